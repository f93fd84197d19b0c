/*
 * Runs routines on detached POSIX threads whose end can be waited for with a time-out. Starter,
 * waiters and the thread itself meet in one shared state block: its mutex guards the flags, and
 * its single condition variable announces both the release of a suspended thread and its end.
 */
#include "queue/worker_thread.h"

#include <fwsdk/Error.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace fwc {

struct WorkerThreadState {
  WorkerRoutine routine = nullptr;
  void *parameter = nullptr;
  std::mutex state_mutex;  // guards the fields below
  std::condition_variable changed;
  bool released = false;   // the thread may run its routine
  bool cancelled = false;  // let go while suspended: the routine never runs
  bool ended = false;
  unsigned long exit_code = kStillActive;
  unsigned long id = 0;
};

namespace {

void *thread_main(void *argument) {
  // The thread holds its own reference for as long as it runs.
  std::unique_ptr<WorkerThread> self(static_cast<WorkerThread *>(argument));
  WorkerThreadState &state = **self;
  {
    std::unique_lock<std::mutex> lock(state.state_mutex);
    // The predicate is tested before sleeping, so a release given before the thread got here is
    // not lost.
    state.changed.wait(lock, [&] { return state.released; });
  }
  // The routine runs without the mutex, so waiters can time out meanwhile. Reading cancelled needs
  // no lock here, because let_go sets it only while released is still false.
  unsigned long code =
      state.cancelled ? static_cast<unsigned long>(-1) : state.routine(state.parameter);
  {
    std::lock_guard<std::mutex> lock(state.state_mutex);
    state.exit_code = code;
    state.ended = true;
  }
  state.changed.notify_all();
  return nullptr;
}

}  // namespace

WorkerThread StartWorkerThread(WorkerRoutine routine, void *parameter, size_t stack_size,
                               bool suspended) {
  auto state = std::make_shared<WorkerThreadState>();
  state->routine = routine;
  state->parameter = parameter;
  state->released = !suspended;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stack_size != 0) pthread_attr_setstacksize(&attributes, stack_size);
  // pthread_create passes one raw pointer, so the handle travels as a heap copy; thread_main frees
  // it, or the failure branch below when no thread exists to do so.
  auto *reference = new WorkerThread(state);
  pthread_t thread;
  int result = pthread_create(&thread, &attributes, thread_main, reference);
  pthread_attr_destroy(&attributes);
  if (result != 0) {
    delete reference;
    Error("Error creating thread.");
    return nullptr;
  }
  state->id = static_cast<unsigned long>(thread);
  return state;
}

void ResumeWorkerThread(const WorkerThread &thread) {
  if (!thread) return;
  {
    std::lock_guard<std::mutex> lock(thread->state_mutex);
    thread->released = true;
  }
  thread->changed.notify_all();
}

bool WaitWorkerThread(const WorkerThread &thread, unsigned long *exit_code, unsigned timeout_ms) {
  if (!thread) {
    if (exit_code) *exit_code = static_cast<unsigned long>(-1);
    return true;
  }
  std::unique_lock<std::mutex> lock(thread->state_mutex);
  // Waiting on the flag absorbs spurious wake-ups and returns at once for a thread already ended;
  // a time-out of 0 merely asks.
  bool ended = thread->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                        [&] { return thread->ended; });
  if (exit_code) *exit_code = ended ? thread->exit_code : kStillActive;
  return ended;
}

namespace {

// A thread still waiting to be resumed when its last handle goes would wait
// for ever: it is released without running its routine.
void let_go(WorkerThread &thread) {
  {
    std::lock_guard<std::mutex> lock(thread->state_mutex);
    // Both flags change under one lock, so the thread cannot wake to released without seeing
    // cancelled. A thread already released is not cancelled and runs on to its own exit code.
    if (!thread->released) thread->released = thread->cancelled = true;
  }
  thread->changed.notify_all();
  thread.reset();
}

}  // namespace

void KillWorkerThread(WorkerThread &thread, unsigned timeout_ms) {
  if (!thread) return;
  if (!WaitWorkerThread(thread, nullptr, timeout_ms))
    Error("Timeout exceeded. Thread %lx left to finish", thread->id);
  let_go(thread);
}

void CloseThreadHandle(WorkerThread &thread) {
  if (thread) let_go(thread);
}

}  // namespace fwc
