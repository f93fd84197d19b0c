/*
 * Checks how worker threads are started, waited for and let go through fwc handles. The routines
 * report through their return value, which WaitWorkerThread hands back as the exit code, and one
 * also through the shared counter runs. A copied handle still watches a thread after the first
 * handle was closed or killed, which clears that one.
 */
#include "queue/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/fw_test.h"

namespace {

// Shared by the tests, so a test that checks it sets it to 0 first.
std::atomic<int> runs{0};

unsigned long count_and_return(void *parameter) {
  ++runs;
  return reinterpret_cast<uintptr_t>(parameter);
}

unsigned long wait_for_flag(void *parameter) {
  auto *flag = static_cast<std::atomic<bool> *>(parameter);
  while (!flag->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 7;
}

TEST(WorkerThread, ExitCodeAfterTheThreadEnds) {
  fwc::WorkerThread t =
      fwc::StartWorkerThread(count_and_return, reinterpret_cast<void *>(42), 256 * 1024, false);
  ASSERT_TRUE(t);
  unsigned long code = 0;
  EXPECT_TRUE(fwc::WaitWorkerThread(t, &code, 120000));
  EXPECT_EQ(code, 42u);
  fwc::CloseThreadHandle(t);
  EXPECT_FALSE(t);
  // No thread counts as ended.
  EXPECT_TRUE(fwc::WaitWorkerThread(nullptr, &code, 0));
  EXPECT_EQ(code, static_cast<unsigned long>(-1));
}

TEST(WorkerThread, SuspendedUntilResumedAndStillActiveWhileRunning) {
  runs = 0;
  fwc::WorkerThread t = fwc::StartWorkerThread(count_and_return, nullptr, 0, true);
  unsigned long code = 0;
  // The thread is suspended and cannot end, so a slow machine cannot upset this short wait.
  EXPECT_FALSE(fwc::WaitWorkerThread(t, &code, 50));
  EXPECT_EQ(code, fwc::kStillActive);
  EXPECT_EQ(runs.load(), 0);
  fwc::ResumeWorkerThread(t);
  EXPECT_TRUE(fwc::WaitWorkerThread(t, &code, 120000));
  EXPECT_EQ(runs.load(), 1);
  // A suspended thread let go never runs its routine: it ends without it
  // (watched through a second handle).
  fwc::WorkerThread never = fwc::StartWorkerThread(count_and_return, nullptr, 0, true);
  fwc::WorkerThread watcher = never;
  fwc::CloseThreadHandle(never);
  EXPECT_TRUE(fwc::WaitWorkerThread(watcher, &code, 120000));
  EXPECT_EQ(code, static_cast<unsigned long>(-1));
  EXPECT_EQ(runs.load(), 1);
}

TEST(WorkerThread, AThreadPastItsTimeOutIsLeftToFinish) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  // The thread gets a bare pointer, so flag has to outlive it: the last wait comes before flag is
  // destroyed.
  fwc::WorkerThread t = fwc::StartWorkerThread(wait_for_flag, flag.get(), 0, false);
  fwc::WorkerThread watcher = t;
  // Emptied first, so that the text found below was written during KillWorkerThread.
  fwtest::take_debug_output();
  fwc::KillWorkerThread(t, 20);
  EXPECT_FALSE(t);
  EXPECT_NE(fwtest::take_debug_output().find("Timeout exceeded."), std::string::npos);
  *flag = true;
  unsigned long code = 0;
  EXPECT_TRUE(fwc::WaitWorkerThread(watcher, &code, 120000));
  EXPECT_EQ(code, 7u);
}

}  // namespace
