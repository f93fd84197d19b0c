/* Threads, mutexes, semaphores and started programs. */
#ifndef FWSDK_THREAD_H
#define FWSDK_THREAD_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

/* A started thread. The record can be polled, waited for and released at
 * any time, even while its routine still runs. */
typedef struct Thread Thread;

/* Routine of a thread: gets the argument pointer, returns the exit code. */
typedef int (*ThreadRoutine)(void *argument);

/* Starts routine(argument) on a new thread; NULL when it cannot be started. */
FWSDK_API Thread *Thread_New(ThreadRoutine routine, void *argument);
/* 1 while the routine has not returned, else 0. */
FWSDK_API int Thread_IsRunning(Thread *thread);
/* 6 (NotInited) until the routine has returned, then its result. */
FWSDK_API int Thread_ExitCode(Thread *thread);
/* 0 once the routine has returned, 15 (Timeout) when the given number of
 * milliseconds has passed first. */
FWSDK_API Err Thread_WaitExit(Thread *thread, uint32_t milliseconds);
/* Releases the record; while the routine still runs the thread releases it
 * when the routine returns. The record must not be touched afterwards. */
FWSDK_API void Thread_Delete(Thread *thread);
/* System id of the calling thread. */
FWSDK_API uint32_t Thread_GetCurrentID(void);
/* Gives up the rest of the calling thread's time slice. */
FWSDK_API void Thread_Yield(void);

/* A re-entrant lock: the thread that holds it may enter it again and must
 * exit it as many times. */
typedef struct Mutex Mutex;

FWSDK_API Mutex *Mutex_New(void);
FWSDK_API void Mutex_Enter(Mutex *mutex);
FWSDK_API void Mutex_Exit(Mutex *mutex);
FWSDK_API void Mutex_Delete(Mutex *mutex);

/* A counting semaphore with a maximum count. */
typedef struct Semaphore Semaphore;

/* NULL when the counts are invalid (initial < 0, maximum < 1, initial >
 * maximum) or memory is short. */
FWSDK_API Semaphore *Semaphore_New(int32_t initial_count, int32_t maximum_count);
/* Takes one count, waiting up to the given milliseconds; (uint32_t)-1 waits
 * without limit. 0 acquired, 15 (Timeout), 1 (Fail) for anything else. */
FWSDK_API Err Semaphore_Wait(Semaphore *semaphore, uint32_t milliseconds);
/* Gives one count back: 0, or 10 (Exceed) at the maximum count (the count
 * stays as it was). */
FWSDK_API Err Semaphore_Signal(Semaphore *semaphore);
FWSDK_API void Semaphore_Delete(Semaphore *semaphore);

/* Exit code of a program that is still running. */
#define PROCESS_STILL_ACTIVE 259

/* A started program. */
typedef struct Process {
  uint32_t process_id;
  /* PROCESS_STILL_ACTIVE while the program runs; once it has ended its exit
   * status, or 128 + the signal number when a signal ended it; -1 when its
   * state could not be read. Updated by Process_IsActive. */
  int exit_code;
  /* Set once the program has ended and has been waited for. */
  int ended;
} Process;

/* Starts a program, never through a shell. program: an SDK path, or NULL
 * to take the program from the first word of the command line (looked up
 * through PATH). The command line is split into arguments by the Windows
 * rules; its first word is the program's argument 0. environment: a
 * NULL-ended array of "name=value" texts; NULL, an empty array, or one whose
 * texts are all empty passes the caller's environment. 0 and *process set;
 * 3 out of memory, the path conversion's error, or 1 when the program cannot
 * be started, with *process NULL. */
FWSDK_API Err Process_Launch(const char *program, const char *command_line,
                             const char *const *environment, Process **process);
/* 1 while the program runs, else 0. */
FWSDK_API int Process_IsActive(Process *process);
/* Waits until the program has ended: 0. */
FWSDK_API Err Process_WaitTerminate(Process *process);
/* Releases the record; the program keeps running. */
FWSDK_API void Process_Detach(Process *process);
/* System id of the calling process. */
FWSDK_API uint32_t Process_GetCurrentID(void);
/* SDK path of the module whose instance the start-up received, or of the
 * program file when none was given, into a buffer of 1,024 bytes. 1 when
 * the name cannot be read, 10 when it does not fit. */
FWSDK_API Err Process_GetPathname(char *pathname);

FWSDK_EXTERN_C_END

#endif /* FWSDK_THREAD_H */
