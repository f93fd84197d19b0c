#include "explorer/manager_explore_queue.h"

#include <fwsdk/Error.h>

namespace fwc {

ManagerExploreQueue::ManagerExploreQueue(FolderBrowserCalls &calls)
    : calls_(calls), queue_(*this, *this, calls) {}

void ManagerExploreQueue::StartTimer(int milliseconds) {
  timer_ = true;
  if (window_) window_->StartTimer(milliseconds);
}

void ManagerExploreQueue::StopTimer() {
  timer_ = false;
  if (window_) window_->StopTimer();
}

void ManagerExploreQueue::ShowMessage(const std::string &text, const std::string &title,
                                      Icon icon) {
  if (window_) {
    window_->ShowMessage(text, title, icon);
    return;
  }
  Error("%s: %s", title.c_str(), text.c_str());
}

void ManagerExploreQueue::DisconnectServerIfUnused(const std::string &server_url) {
  calls_.Disconnect(server_url.c_str(), nullptr, nullptr);
}

}  // namespace fwc
