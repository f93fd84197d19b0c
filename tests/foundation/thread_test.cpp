#include <errno.h>
#include <fwsdk/Thread.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "common/fw_test.h"

namespace {

// Counts the threads of this process.
size_t thread_count() {
  size_t count = 0;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++count;
  }
  return count;
}

// The thread count before a test starts threads of its own. One thread is
// started and joined first: a runtime that adds a helper thread of its own
// with the first thread started (ThreadSanitizer does) has it by then.
size_t thread_count_before() {
  std::thread([] {}).join();
  return thread_count();
}

// Polls until the condition holds, for at most two minutes (a busy machine
// may take long to get there); whether it holds.
bool eventually(const std::function<bool()> &condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!condition() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return condition();
}

// Waits until the process is down to `count` threads.
bool wait_for_thread_count(size_t count) {
  return eventually([count] { return thread_count() <= count; });
}

// A routine held until the test lets it go.
struct Gate {
  std::atomic<bool> open{false};
  std::atomic<bool> entered{false};
  // Routines past their last touch of the gate: a test whose threads were
  // deleted while running waits for them before its gate goes away.
  std::atomic<int> finished{0};
  int result = 42;

  bool wait_finished(int count) const {
    return eventually([this, count] { return finished.load() >= count; });
  }
};

int gated_routine(void *argument) {
  auto *gate = static_cast<Gate *>(argument);
  gate->entered = true;
  while (!gate->open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const int result = gate->result;
  gate->finished.fetch_add(1);
  return result;
}

TEST(Thread, RunsAndReportsItsExitCode) {
  Gate gate;
  Thread *thread = Thread_New(gated_routine, &gate);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(Thread_IsRunning(thread), 1);
  EXPECT_EQ(Thread_ExitCode(thread), Err_NotInited);
  EXPECT_EQ(Thread_WaitExit(thread, 0), Err_Timeout);
  EXPECT_EQ(Thread_WaitExit(thread, 20), Err_Timeout);
  gate.open = true;
  EXPECT_EQ(Thread_WaitExit(thread, 0xFFFFFFFFu), Err_None);
  EXPECT_EQ(Thread_IsRunning(thread), 0);
  EXPECT_EQ(Thread_ExitCode(thread), 42);
  EXPECT_EQ(Thread_WaitExit(thread, 0), Err_None);
  Thread_Delete(thread);
}

// The record is freed by the thread when its routine returns; ASan reports a
// double free or a leak should either side get it wrong.
TEST(Thread, DeleteWhileRunningFreesTheRecordWhenTheRoutineReturns) {
  size_t before = thread_count_before();
  Gate gate;
  Thread *thread = Thread_New(gated_routine, &gate);
  ASSERT_NE(thread, nullptr);
  while (!gate.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Thread_Delete(thread);  // returns at once
  EXPECT_FALSE(gate.open);
  gate.open = true;
  EXPECT_TRUE(gate.wait_finished(1));
  EXPECT_TRUE(wait_for_thread_count(before));
}

TEST(Thread, DeleteAfterTheRoutineReturnedFreesAtOnce) {
  Gate gate;
  gate.open = true;
  Thread *thread = Thread_New(gated_routine, &gate);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(Thread_WaitExit(thread, 120000), Err_None);
  Thread_Delete(thread);
}

TEST(Thread, ManyShortThreadsDeletedAtRandomMoments) {
  size_t before = thread_count_before();
  Gate gate;
  gate.open = true;
  for (int i = 0; i < 200; ++i) {
    Thread *thread = Thread_New(gated_routine, &gate);
    ASSERT_NE(thread, nullptr);
    if (i % 3 == 0) Thread_Yield();
    Thread_Delete(thread);
  }
  EXPECT_TRUE(gate.wait_finished(200));
  EXPECT_TRUE(wait_for_thread_count(before));
}

int report_id(void *argument) {
  *static_cast<uint32_t *>(argument) = Thread_GetCurrentID();
  return 0;
}

TEST(Thread, IdsOfThreadsAndTheProcess) {
  uint32_t other = 0;
  Thread *thread = Thread_New(report_id, &other);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(Thread_WaitExit(thread, 120000), Err_None);
  Thread_Delete(thread);
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, Thread_GetCurrentID());
  EXPECT_EQ(Thread_GetCurrentID(), Process_GetCurrentID());  // the main thread
  EXPECT_EQ(Process_GetCurrentID(), static_cast<uint32_t>(getpid()));
}

struct Contender {
  Mutex *mutex;
  std::atomic<bool> holds{false};
};

int enter_and_leave(void *argument) {
  auto *contender = static_cast<Contender *>(argument);
  Mutex_Enter(contender->mutex);
  contender->holds = true;
  Mutex_Exit(contender->mutex);
  return 0;
}

TEST(Mutex, ReentersOnOneThreadAndExcludesOthers) {
  Contender contender;
  contender.mutex = Mutex_New();
  ASSERT_NE(contender.mutex, nullptr);
  Mutex_Enter(contender.mutex);
  Mutex_Enter(contender.mutex);  // re-entry does not block
  Thread *thread = Thread_New(enter_and_leave, &contender);
  ASSERT_NE(thread, nullptr);
  Mutex_Exit(contender.mutex);  // still held once
  EXPECT_EQ(Thread_WaitExit(thread, 50), Err_Timeout);
  EXPECT_FALSE(contender.holds);
  Mutex_Exit(contender.mutex);
  EXPECT_EQ(Thread_WaitExit(thread, 120000), Err_None);
  EXPECT_TRUE(contender.holds);
  Thread_Delete(thread);
  Mutex_Delete(contender.mutex);
}

TEST(Semaphore, RefusesInvalidCounts) {
  EXPECT_EQ(Semaphore_New(-1, 1), nullptr);
  EXPECT_EQ(Semaphore_New(0, 0), nullptr);
  EXPECT_EQ(Semaphore_New(3, 2), nullptr);
}

TEST(Semaphore, SignalAtTheMaximumGives10AndKeepsTheCount) {
  Semaphore *semaphore = Semaphore_New(1, 2);
  ASSERT_NE(semaphore, nullptr);
  EXPECT_EQ(Semaphore_Signal(semaphore), Err_None);  // 2
  EXPECT_EQ(Semaphore_Signal(semaphore), Err_Exceed);
  EXPECT_EQ(Semaphore_Wait(semaphore, 0), Err_None);
  EXPECT_EQ(Semaphore_Wait(semaphore, 0), Err_None);
  EXPECT_EQ(Semaphore_Wait(semaphore, 0), Err_Timeout);  // the refused signal added nothing
  EXPECT_EQ(Semaphore_Wait(semaphore, 30), Err_Timeout);
  EXPECT_EQ(Semaphore_Wait(nullptr, 0), Err_Fail);
  Semaphore_Delete(semaphore);
}

int wait_without_limit(void *argument) {
  return Semaphore_Wait(static_cast<Semaphore *>(argument), static_cast<uint32_t>(-1));
}

TEST(Semaphore, WaiterIsWokenBySignal) {
  Semaphore *semaphore = Semaphore_New(0, 1);
  ASSERT_NE(semaphore, nullptr);
  Thread *thread = Thread_New(wait_without_limit, semaphore);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(Thread_WaitExit(thread, 30), Err_Timeout);
  EXPECT_EQ(Semaphore_Signal(semaphore), Err_None);
  EXPECT_EQ(Thread_WaitExit(thread, 120000), Err_None);
  EXPECT_EQ(Thread_ExitCode(thread), Err_None);
  Thread_Delete(thread);
  EXPECT_EQ(Semaphore_Wait(semaphore, 0), Err_Timeout);  // the waiter took the count
  Semaphore_Delete(semaphore);
}

// Runs a command line to its end and returns the program's exit code.
int run_to_end(const char *program, const char *command_line, const char *const *environment) {
  Process *process = nullptr;
  Err err = Process_Launch(program, command_line, environment, &process);
  EXPECT_EQ(err, Err_None);
  if (err != Err_None || process == nullptr) return -1000 - err;
  EXPECT_EQ(Process_WaitTerminate(process), Err_None);
  EXPECT_EQ(Process_IsActive(process), 0);
  int code = process->exit_code;
  Process_Detach(process);
  return code;
}

TEST(Process, IsActiveWhileRunningThenReportsTheExitCode) {
  std::string flag = fwtest::sandbox() + "/go";
  std::string line = "/bin/sh -c \"while [ ! -e " + flag + " ]; do sleep 0.01; done; exit 3\"";
  Process *process = nullptr;
  ASSERT_EQ(Process_Launch(nullptr, line.c_str(), nullptr, &process), Err_None);
  ASSERT_NE(process, nullptr);
  EXPECT_NE(process->process_id, 0u);
  EXPECT_EQ(Process_IsActive(process), 1);
  EXPECT_EQ(process->exit_code, PROCESS_STILL_ACTIVE);
  fwtest::write_sandbox_file("go", "");
  EXPECT_EQ(Process_WaitTerminate(process), Err_None);
  EXPECT_EQ(Process_IsActive(process), 0);
  EXPECT_EQ(process->exit_code, 3);
  Process_Detach(process);
}

TEST(Process, ExitCodesOfEndedPrograms) {
  EXPECT_EQ(run_to_end(nullptr, "sh -c \"exit 0\"", nullptr), 0);  // found through PATH
  EXPECT_EQ(run_to_end("/C|/bin/sh", "sh -c \"exit 7\"", nullptr), 7);
  EXPECT_EQ(run_to_end(nullptr, "/bin/sh -c \"kill -9 $$\"", nullptr), 128 + 9);
}

TEST(Process, ArgumentsReachTheProgramUnchangedAndUnexpanded) {
  // $0 is the first word after the script; the shell must see the texts as
  // they are, never expand or split them again.
  EXPECT_EQ(run_to_end(nullptr,
                       "/bin/sh -c \"test \\\"$0\\\" = 'a b;$HOME' && test \\\"$1\\\" = 'q\\\"q'\" "
                       "\"a b;$HOME\" q\\\"q",
                       nullptr),
            0);
}

TEST(Process, PassesTheGivenEnvironment) {
  ::setenv("FWTEST_INHERITED", "yes", 1);
  const char *environment[] = {"FWTEST_VALUE=hello", "", "FWTEST_OTHER=x", nullptr};
  EXPECT_EQ(run_to_end(nullptr,
                       "/bin/sh -c \"test \\\"$FWTEST_VALUE$FWTEST_OTHER\\\" = hellox && "
                       "test -z \\\"$FWTEST_INHERITED\\\"\"",
                       environment),
            0);
}

TEST(Process, InheritsTheEnvironmentWhenAllTextsAreEmpty) {
  ::setenv("FWTEST_INHERITED", "yes", 1);
  const char *all_empty[] = {"", "", nullptr};
  const char *none[] = {nullptr};
  const char *line = "/bin/sh -c \"test \\\"$FWTEST_INHERITED\\\" = yes\"";
  EXPECT_EQ(run_to_end(nullptr, line, all_empty), 0);
  EXPECT_EQ(run_to_end(nullptr, line, none), 0);
  EXPECT_EQ(run_to_end(nullptr, line, nullptr), 0);
}

TEST(Process, FailuresLeaveNoRecord) {
  Process *process = reinterpret_cast<Process *>(1);
  EXPECT_EQ(Process_Launch(nullptr, "/nonexistent/program arg", nullptr, &process), Err_Fail);
  EXPECT_EQ(process, nullptr);
  process = reinterpret_cast<Process *>(1);
  EXPECT_EQ(Process_Launch("/C|/nonexistent/program", "program", nullptr, &process), Err_Fail);
  EXPECT_EQ(process, nullptr);
  process = reinterpret_cast<Process *>(1);
  EXPECT_EQ(Process_Launch(nullptr, "   ", nullptr, &process), Err_Fail);
  EXPECT_EQ(process, nullptr);
  process = reinterpret_cast<Process *>(1);
  // A drive that is not mapped: the path conversion's error.
  EXPECT_EQ(Process_Launch("/Q|/bin/sh", "sh", nullptr, &process), Err_NotFound);
  EXPECT_EQ(process, nullptr);
}

TEST(Process, DetachedRunningProgramIsReapedNotLeftAsZombie) {
  std::string flag = fwtest::sandbox() + "/go";
  std::string line = "/bin/sh -c \"while [ ! -e " + flag + " ]; do sleep 0.01; done\"";
  Process *process = nullptr;
  ASSERT_EQ(Process_Launch(nullptr, line.c_str(), nullptr, &process), Err_None);
  pid_t pid = static_cast<pid_t>(process->process_id);
  EXPECT_EQ(Process_IsActive(process), 1);
  Process_Detach(process);
  std::string proc_entry = "/proc/" + std::to_string(pid);
  EXPECT_TRUE(std::filesystem::exists(proc_entry));  // keeps running
  fwtest::write_sandbox_file("go", "");
  // Once reaped, the child's entry goes away; a zombie would keep it.
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(proc_entry); }));
}

TEST(Process, PathnameIsTheProgramFileInSdkForm) {
  char pathname[1024];
  ASSERT_EQ(Process_GetPathname(pathname), Err_None);
  std::string path = pathname;
  EXPECT_EQ(path.rfind("/C|/", 0), 0u) << path;
  std::string name = std::string("/") + program_invocation_short_name;
  ASSERT_GE(path.size(), name.size());
  EXPECT_EQ(path.substr(path.size() - name.size()), name) << path;
}

}  // namespace
