// Runs a call on the user-interface thread and waits for its answer, for the
// prompts that a worker thread raises inside an SDK callback (a certificate
// to accept, a key's password): the dialog runs on the user-interface thread,
// never on the worker, while the worker waits for the user's answer.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace fwc {

class UiThreadCall {
 public:
  // post hands a call to the user-interface thread's event loop (any
  // thread); the thread constructing this object is the user-interface
  // thread.
  explicit UiThreadCall(std::function<void(std::function<void()>)> post)
      : post_(std::move(post)), ui_thread_(std::this_thread::get_id()) {}
  // Answers every call still waiting with its fallback: the program quits.
  ~UiThreadCall() { Shutdown(); }
  UiThreadCall(const UiThreadCall &) = delete;
  UiThreadCall &operator=(const UiThreadCall &) = delete;

  // The call's result. On the user-interface thread it runs at once; from
  // another thread it runs in the event loop and the caller waits. After
  // Shutdown (or when the loop drops the call) the fallback is returned.
  template <typename T> T Run(std::function<T()> call, T fallback) {
    if (std::this_thread::get_id() == ui_thread_) return call();
    auto slot = std::make_shared<Slot<T>>();
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (state_->shut_down) return fallback;
    }
    std::shared_ptr<State> state = state_;
    post_([state, slot, call] {
      T value = call();
      std::lock_guard<std::mutex> lock(state->mutex);
      slot->value = std::move(value);
      state->changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->changed.wait(lock, [&] { return slot->value.has_value() || state_->shut_down; });
    return slot->value.has_value() ? std::move(*slot->value) : fallback;
  }

  void Shutdown() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->shut_down = true;
    state_->changed.notify_all();
  }

 private:
  template <typename T> struct Slot { std::optional<T> value; };
  // Shared with the posted calls, which may outlive this object in the
  // event loop's queue.
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool shut_down = false;
  };

  std::function<void(std::function<void()>)> post_;
  std::thread::id ui_thread_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace fwc
