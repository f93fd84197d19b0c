// Threads: fire-and-forget records that can be polled, waited for with a
// time-out and released at any time, even while the routine still runs.
#include <fwsdk/OS.h>
#include <fwsdk/Thread.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

#include "foundation/thread_internal.h"

struct Thread {
  // Shared between the thread and the record's owner. The bits change only
  // under the thread lock; the running bit is read without it.
  std::atomic<uint32_t> flags;
  ThreadRoutine routine;
  void *argument;
  std::atomic<int> exit_code;  // written by the thread before it takes the lock
  std::atomic<uint32_t> thread_id;
};

namespace fwsdk {
namespace {

constexpr uint32_t kRunning = 1u << 0;
constexpr uint32_t kFreeWhenFinished = 1u << 31;
constexpr size_t kStackSize = 0x20000;

// Guards the flags of every Thread. Never destroyed: detached threads may
// take it at any time, also while the process shuts down.
std::mutex &thread_lock() {
  static std::mutex &lock = *new std::mutex;
  return lock;
}

void free_record(Thread *thread) {
  thread->~Thread();
  Memory_Delete(thread);
}

void *thread_start(void *record) {
  auto *thread = static_cast<Thread *>(record);
  thread->thread_id.store(static_cast<uint32_t>(::gettid()), std::memory_order_relaxed);
  int result = thread->routine(thread->argument);
  thread->exit_code.store(result, std::memory_order_release);
  {
    std::lock_guard<std::mutex> guard(thread_lock());
    uint32_t flags = thread->flags.load(std::memory_order_relaxed);
    thread->flags.store(flags & ~kRunning, std::memory_order_release);
    if (flags & kFreeWhenFinished) free_record(thread);  // the owner has let go
  }
  return reinterpret_cast<void *>(static_cast<intptr_t>(result));
}

}  // namespace

void Thread_InitSystem() { (void)thread_lock(); }

void Thread_ExitSystem() {}

}  // namespace fwsdk

extern "C" {

FWSDK_API Thread *Thread_New(ThreadRoutine routine, void *argument) {
  if (routine == nullptr) return nullptr;
  void *memory = Memory_New(sizeof(Thread));
  if (memory == nullptr) return nullptr;
  auto *thread = new (memory) Thread;
  thread->flags.store(fwsdk::kRunning, std::memory_order_relaxed);
  thread->routine = routine;
  thread->argument = argument;
  thread->exit_code.store(Err_NotInited, std::memory_order_relaxed);
  thread->thread_id.store(0, std::memory_order_relaxed);
  (void)fwsdk::thread_lock();  // exists before the thread can need it

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    fwsdk::free_record(thread);
    return nullptr;
  }
  size_t stack = std::max<size_t>(fwsdk::kStackSize, static_cast<size_t>(PTHREAD_STACK_MIN));
  pthread_t handle;
  int err = pthread_attr_setstacksize(&attributes, stack);
  if (err == 0) err = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (err == 0) err = pthread_create(&handle, &attributes, fwsdk::thread_start, thread);
  pthread_attr_destroy(&attributes);
  if (err != 0) {
    fwsdk::free_record(thread);
    return nullptr;
  }
  return thread;
}

FWSDK_API int Thread_IsRunning(Thread *thread) {
  if (thread == nullptr) return 0;
  return (thread->flags.load(std::memory_order_acquire) & fwsdk::kRunning) ? 1 : 0;
}

FWSDK_API int Thread_ExitCode(Thread *thread) {
  if (thread == nullptr) return Err_NotInited;
  return thread->exit_code.load(std::memory_order_acquire);
}

FWSDK_API Err Thread_WaitExit(Thread *thread, uint32_t milliseconds) {
  if (thread == nullptr) return Err_Invalid;
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (!Thread_IsRunning(thread)) return Err_None;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (static_cast<uint64_t>(elapsed.count()) >= milliseconds) return Err_Timeout;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FWSDK_API void Thread_Delete(Thread *thread) {
  if (thread == nullptr) return;
  std::lock_guard<std::mutex> guard(fwsdk::thread_lock());
  uint32_t flags = thread->flags.load(std::memory_order_relaxed);
  if (flags & fwsdk::kRunning)
    thread->flags.store(flags | fwsdk::kFreeWhenFinished, std::memory_order_relaxed);
  else
    fwsdk::free_record(thread);
}

FWSDK_API uint32_t Thread_GetCurrentID(void) { return static_cast<uint32_t>(::gettid()); }

FWSDK_API void Thread_Yield(void) { sched_yield(); }

}  // extern "C"
