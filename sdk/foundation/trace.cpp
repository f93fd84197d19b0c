// Trace points of the socket layer and the transfer client. They produce no
// output in this system; the trace table exists for start-up and shutdown to
// manage, and holds no entries.
#include <fwsdk/Error.h>
#include <fwsdk/Hash.h>

#include <atomic>

namespace {

// Made by the SDK's start-up and deleted by its shutdown, on one thread.
std::atomic<Hash *> trace_table{nullptr};

}  // namespace

extern "C" {

FWSDK_API void Trace_Print(const char *, ...) {}

FWSDK_API Err Trace_Init(void) {
  if (trace_table.load() != nullptr) return Err_None;
  // No value destructor: the table never holds values, and a variadic print
  // routine is no destructor.
  Hash *table = Hash_New(0, 0, nullptr, nullptr);
  if (table == nullptr) return Err_Fail;
  trace_table.store(table);
  return Err_None;
}

FWSDK_API void Trace_Exit(void) {
  Hash *table = trace_table.exchange(nullptr);
  if (table != nullptr) Hash_Delete(table);
}

}  // extern "C"
