// Re-entrant mutexes and counting semaphores.
#include <fwsdk/OS.h>
#include <fwsdk/Thread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

// Puts a recursive mutex and a counting semaphore behind C handles. Both kinds are constructed in
// Memory_New storage by new_record and torn down by delete_record. A semaphore's count changes
// only under its lock: Wait blocks until it is positive and takes one, Signal adds one up to the
// maximum and wakes a waiter.
struct Mutex {
  std::recursive_mutex lock;
};

// The system semaphore has no maximum count, so the count is kept here.
struct Semaphore {
  std::mutex lock;  // guards count
  std::condition_variable counted;
  int32_t count;
  int32_t maximum;
};

namespace {

template <typename Record> Record *new_record() {
  void *memory = Memory_New(sizeof(Record));
  // Default initialization leaves plain integers unset, so Semaphore_New must fill count and
  // maximum before handing the record out.
  return memory == nullptr ? nullptr : new (memory) Record;
}

template <typename Record> void delete_record(Record *record) {
  if (record == nullptr) return;
  // The destructor has to run before the storage goes; no thread may still hold or wait on the
  // record.
  record->~Record();
  Memory_Delete(record);
}

constexpr uint32_t kWaitWithoutLimit = 0xFFFFFFFFu;

}  // namespace

extern "C" {

FWSDK_API Mutex *Mutex_New(void) { return new_record<Mutex>(); }

FWSDK_API void Mutex_Enter(Mutex *mutex) {
  if (mutex != nullptr) mutex->lock.lock();
}

FWSDK_API void Mutex_Exit(Mutex *mutex) {
  // Must come from the thread that entered, once per Mutex_Enter; the lock is released only at the
  // last one.
  if (mutex != nullptr) mutex->lock.unlock();
}

FWSDK_API void Mutex_Delete(Mutex *mutex) { delete_record(mutex); }

FWSDK_API Semaphore *Semaphore_New(int32_t initial_count, int32_t maximum_count) {
  if (initial_count < 0 || maximum_count < 1 || initial_count > maximum_count) return nullptr;
  Semaphore *semaphore = new_record<Semaphore>();
  if (semaphore == nullptr) return nullptr;
  semaphore->count = initial_count;
  semaphore->maximum = maximum_count;
  return semaphore;
}

FWSDK_API Err Semaphore_Wait(Semaphore *semaphore, uint32_t milliseconds) {
  if (semaphore == nullptr) return Err_Fail;
  std::unique_lock<std::mutex> guard(semaphore->lock);
  auto available = [semaphore] { return semaphore->count > 0; };
  if (milliseconds == kWaitWithoutLimit) {
    semaphore->counted.wait(guard, available);
  } else {
    // One fixed deadline keeps spurious wakeups from extending the wait. With 0 milliseconds this
    // is a poll, since the predicate is tested before any sleep.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    if (!semaphore->counted.wait_until(guard, deadline, available)) return Err_Timeout;
  }
  --semaphore->count;
  return Err_None;
}

FWSDK_API Err Semaphore_Signal(Semaphore *semaphore) {
  if (semaphore == nullptr) return Err_Invalid;
  {
    std::lock_guard<std::mutex> guard(semaphore->lock);
    if (semaphore->count >= semaphore->maximum) return Err_Exceed;
    ++semaphore->count;
  }
  semaphore->counted.notify_one();
  return Err_None;
}

FWSDK_API void Semaphore_Delete(Semaphore *semaphore) { delete_record(semaphore); }

}  // extern "C"
