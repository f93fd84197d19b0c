// Memory routines and the small process-wide services of the OS module.
#include <fwsdk/OS.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/os_values.h"

namespace fwsdk {
namespace {

// Written by OS_Init and OS_Exit on one thread before the first and after the
// last other SDK call; read without a lock.
char application_name[OS_TEXT_BUFFER_SIZE];
char company_name[OS_TEXT_BUFFER_SIZE];
char user_name[OS_TEXT_BUFFER_SIZE];
int processor_endian = 0;
void *instance_handle = nullptr;
uintptr_t instance_second_word = 0;

// NULL is stored as an empty string, so the getters always return terminated text. The text must
// not overlap the slot, because snprintf does not allow that.
void copy_name(const char *text, char *slot) {
  if (text == nullptr) text = "";
  std::snprintf(slot, OS_TEXT_BUFFER_SIZE, "%s", text);  // cuts at 1,023 characters
}

}  // namespace

void set_application_name(const char *text) { copy_name(text, application_name); }
void set_company_name(const char *text) { copy_name(text, company_name); }
void set_user_name(const char *text) { copy_name(text, user_name); }
void set_processor_endian(int endian) { processor_endian = endian; }
void set_instance(void *instance, uintptr_t second_word) {
  instance_handle = instance;
  instance_second_word = second_word;
}

}  // namespace fwsdk

extern "C" {

// Hands out the static buffer itself: callers must not free it, and a later set_application_name
// changes what they see.
FWSDK_API const char *OS_GetApplicationName(void) { return fwsdk::application_name; }
FWSDK_API const char *OS_GetCompanyName(void) { return fwsdk::company_name; }
FWSDK_API const char *OS_GetUserName(void) { return fwsdk::user_name; }
FWSDK_API void *WinOS_GetInstance(void) { return fwsdk::instance_handle; }
FWSDK_API int OS_GetProcessorEndian(void) { return fwsdk::processor_endian; }

FWSDK_API int OS_Random(void) { return std::rand(); }

FWSDK_API void OS_Delay(float seconds) {
  // Written as a negation so that NaN returns here as well as zero and negative values.
  if (!(seconds > 0.0f)) return;
  double ms = static_cast<double>(seconds) * 1000.0;
  // Caps the delay at 2^32 - 1 milliseconds, about 49.7 days, which also keeps infinity out of the
  // integer cast.
  if (ms >= 4294967295.0) ms = 4294967295.0;
  auto whole = static_cast<uint64_t>(ms);  // truncated to whole milliseconds
  if (whole == 0) return;
  struct timespec request;
  request.tv_sec = static_cast<time_t>(whole / 1000);
  // 1.5 seconds gives 1500, split into 1 second and 500,000,000 nanoseconds; the remainder keeps
  // this field below the billion nanosleep rejects.
  request.tv_nsec = static_cast<long>((whole % 1000) * 1000000L);
  // When a signal interrupts the sleep, nanosleep writes the time left into request, so the loop
  // resumes with only the remainder.
  while (nanosleep(&request, &request) != 0) {
  }
}

FWSDK_API int OS_vsprintf(char *buffer, const char *format, va_list args) {
  // The buffer must have room for OS_TEXT_BUFFER_SIZE bytes, as no size is passed in.
  int n = std::vsnprintf(buffer, OS_TEXT_BUFFER_SIZE, format, args);
  if (n < 0) {
    buffer[0] = '\0';
    return -Err_Invalid;
  }
  // vsnprintf returns the uncut length, so reaching the buffer size means truncation; the buffer
  // still holds the terminated beginning.
  if (n >= OS_TEXT_BUFFER_SIZE) return -Err_Exceed;
  return n;
}

FWSDK_API int OS_sprintf(char *buffer, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = OS_vsprintf(buffer, format, args);
  va_end(args);
  return n;
}

// Asking for at least one byte makes NULL mean failure, even for a size of zero.
FWSDK_API void *Memory_New(size_t n) { return std::malloc(n == 0 ? 1 : n); }

FWSDK_API void *Memory_NewZero(size_t n) { return std::calloc(n == 0 ? 1 : n, 1); }

// On failure the old block stays valid and still belongs to the caller, so the result must be
// checked before overwriting the old pointer.
FWSDK_API void *Memory_Realloc(void *block, size_t n) {
  return std::realloc(block, n == 0 ? 1 : n);
}

FWSDK_API void *Memory_ReallocZero(void *block, size_t old_size, size_t new_size) {
  void *grown = Memory_Realloc(block, new_size);
  // Going from 8 to 20 bytes clears bytes 8 to 19; old_size must be the block's real size.
  if (grown != nullptr && new_size > old_size)
    std::memset(static_cast<char *>(grown) + old_size, 0, new_size - old_size);
  return grown;
}

FWSDK_API void Memory_Delete(void *block) { std::free(block); }

FWSDK_API void Memory_Copy(size_t n, const void *source, void *destination) {
  // memmove permits overlapping ranges, and the test lets a zero count come with null pointers.
  if (n != 0) std::memmove(destination, source, n);
}

FWSDK_API void Memory_Set(int value, size_t n, void *destination) {
  if (n != 0) std::memset(destination, value & 0xFF, n);
}

// Bytes compare as signed, unlike memcmp: 0x80 against 0x01 gives -128 - 1 = -129, so 0x80 sorts
// first.
FWSDK_API int Memory_Compare(size_t n, const void *a, const void *b) {
  auto pa = static_cast<const signed char *>(a);
  auto pb = static_cast<const signed char *>(b);
  for (size_t i = 0; i < n; ++i)
    if (pa[i] != pb[i]) return pa[i] - pb[i];
  return 0;
}

}  // extern "C"
