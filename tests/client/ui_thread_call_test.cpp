// A call made from a worker runs on the user-interface thread, and a worker
// still waiting when the program quits gets its fallback instead of hanging.
#include "core/ui_thread_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace {

// An event loop of its own: posted calls run when the test pumps them.
class Loop {
 public:
  void Post(std::function<void()> call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  }
  // Runs what was posted; the number of calls run.
  int Pump() {
    std::deque<std::function<void()>> calls;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls.swap(calls_);
    }
    for (auto &call : calls) call();
    return static_cast<int>(calls.size());
  }
  // Calls posted and not yet pumped.
  size_t Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.size();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
};

TEST(UiThreadCall, AWorkersCallRunsOnTheUserInterfaceThread) {
  Loop loop;
  fwc::UiThreadCall ui([&](std::function<void()> call) { loop.Post(std::move(call)); });
  const std::thread::id ui_thread = std::this_thread::get_id();
  std::thread::id ran_on;
  std::future<int> answer = std::async(std::launch::async, [&] {
    return ui.Run<int>([&] { return ran_on = std::this_thread::get_id(), 42; }, -1);
  });
  int pumped = 0;
  while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
    pumped += loop.Pump();
  EXPECT_EQ(42, answer.get());
  EXPECT_EQ(1, pumped);
  EXPECT_EQ(ui_thread, ran_on);
}

TEST(UiThreadCall, OnTheUserInterfaceThreadItRunsAtOnce) {
  Loop loop;
  fwc::UiThreadCall ui([&](std::function<void()> call) { loop.Post(std::move(call)); });
  EXPECT_EQ(7, ui.Run<int>([] { return 7; }, -1));
  EXPECT_EQ(0, loop.Pump()) << "nothing was posted";
}

TEST(UiThreadCall, AWaitingWorkerGetsTheFallbackAtShutdown) {
  Loop loop;
  auto ui = std::make_unique<fwc::UiThreadCall>(
      [&](std::function<void()> call) { loop.Post(std::move(call)); });
  std::atomic<bool> ran{false};
  std::future<int> answer = std::async(
      std::launch::async, [&] { return ui->Run<int>([&] { return ran = true, 1; }, -1); });
  // The call waits in the loop, never pumped; the program quits.
  while (loop.Waiting() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ui->Shutdown();
  EXPECT_EQ(-1, answer.get());
  ui.reset();
  // The loop's queue still holds the call; running it late harms nothing.
  loop.Pump();
  EXPECT_TRUE(ran);
  // After the shutdown no call is posted at all.
  fwc::UiThreadCall closed([&](std::function<void()> call) { loop.Post(std::move(call)); });
  closed.Shutdown();
  std::future<int> late =
      std::async(std::launch::async, [&] { return closed.Run<int>([] { return 1; }, -2); });
  EXPECT_EQ(-2, late.get());
  EXPECT_EQ(0, loop.Pump());
}

}  // namespace
