// Worker threads of the desktop program: started (optionally suspended),
// waited for with a time-out, and let go. A thread cannot be killed safely,
// so a thread that outlives its time-out is left to finish on its own: its
// state stays alive as long as the thread or any handle holds it.
#pragma once

#include <cstddef>
#include <memory>

namespace fwc {

// Exit code reported while a thread still runs.
constexpr unsigned long kStillActive = 259;

struct WorkerThreadState;
// A handle; an empty handle stands for "no thread" (the -1 handle).
using WorkerThread = std::shared_ptr<WorkerThreadState>;

using WorkerRoutine = unsigned long (*)(void *parameter);

// Starts routine(parameter) on a new thread with the given stack size (0:
// the default); with suspended set it waits for ResumeWorkerThread. An empty
// handle after "Error creating thread." was reported.
WorkerThread StartWorkerThread(WorkerRoutine routine, void *parameter, size_t stack_size,
                               bool suspended);
void ResumeWorkerThread(const WorkerThread &thread);

// True when the thread has ended (an empty handle counts as ended, exit code
// (unsigned long)-1); false with kStillActive when it still runs after the
// time-out. exit_code may be null.
bool WaitWorkerThread(const WorkerThread &thread, unsigned long *exit_code, unsigned timeout_ms);

// Waits up to the time-out; a thread still running is reported and left to
// finish. Always lets the handle go.
void KillWorkerThread(WorkerThread &thread, unsigned timeout_ms);

// Lets the handle go (nothing for an empty one).
void CloseThreadHandle(WorkerThread &thread);

}  // namespace fwc
