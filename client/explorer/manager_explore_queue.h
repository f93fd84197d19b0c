// The transfer queue's folder expander: the folder and wildcard transfers
// that transfer entries hand over run through this explore request queue,
// and the files it finds come back to the transfer queue as entries.
// Plugged into the queue at start (Attach) and unplugged before it goes. Its window (the status
// dialog and the timer) is the main frame's, given once the frame exists;
// without one, the queue's timer is only marked as running and whoever
// holds the queue ticks it. No Explore window shows the Manager's
// servers, so every server a folder transfer touched is disconnected when
// the queue stops.
#pragma once

#include "explorer/explore_queue.h"
#include "queue/folder_expansion.h"

namespace fwc {

class ManagerExploreQueue : public ExploreStatusWindow,
                            public ExploreWindows,
                            public FolderExpander {
 public:
  explicit ManagerExploreQueue(FolderBrowserCalls &calls = SdkFolderBrowserCalls());
  // Unplugs itself from the transfer queue it is attached to.
  ~ManagerExploreQueue() override;
  ManagerExploreQueue(const ManagerExploreQueue &) = delete;
  ManagerExploreQueue &operator=(const ManagerExploreQueue &) = delete;

  // Becomes the queue's folder expander, and the files it finds go to the
  // queue (null: unplugged).
  void Attach(TransferQueue *queue);

  // FolderExpander
  Err ExpandFolder(const FolderTransfer &transfer) override;
  void StartExpanding(bool quiet) override { queue_.StartQueue(quiet); }
  bool ExpansionIdle() const override { return queue_.IsQueueEmpty(); }
  bool HasStatusFile(const std::string &path) const override { return queue_.HasStatusFile(path); }
  bool StatusFileFailed(const std::string &path) const override {
    return queue_.StatusFileFailed(path);
  }
  bool AnyExpansionFailed() const override { return queue_.TransferFailed(); }

  CExploreStatusDlg &queue() { return queue_; }
  const CExploreStatusDlg &queue() const { return queue_; }
  // The main frame's window for the queue (null: none).
  void set_window(ExploreStatusWindow *window) { window_ = window; }
  bool timer_marked() const { return timer_; }

  // ExploreStatusWindow: the main frame's, else nothing shown and no one
  // asked (the prompts answer Cancel).
  bool Create() override { return window_ ? window_->Create() : true; }
  void Show() override {
    if (window_) window_->Show();
  }
  void Hide() override {
    if (window_) window_->Hide();
  }
  bool IsShown() override { return window_ && window_->IsShown(); }
  void SetLines(const std::string &a, const std::string &b, const std::string &c) override {
    if (window_) window_->SetLines(a, b, c);
  }
  void EnableCancel(bool on) override {
    if (window_) window_->EnableCancel(on);
  }
  void StartTimer(int milliseconds) override;
  void StopTimer() override;
  void DrawAnimationFrame(int frame) override {
    if (window_) window_->DrawAnimationFrame(frame);
  }
  bool PumpOneEvent() override { return window_ ? window_->PumpOneEvent() : true; }
  void SetStatusText(const std::string &) override {}
  void ShowMessage(const std::string &text, const std::string &title, Icon icon) override;
  CredentialsAnswer AskCredentials(const CredentialsRequest &request) override {
    return window_ ? window_->AskCredentials(request) : CredentialsAnswer{};
  }
  ChangePasswordAnswer AskChangePassword(const ChangePasswordRequest &request) override {
    return window_ ? window_->AskChangePassword(request) : ChangePasswordAnswer{};
  }

  // ExploreWindows: no Explore window shows anything of this queue.
  bool HasRootForUrl(const std::string &) override { return false; }
  FluxBrowser *FindListingInMemory(const std::string &) override { return nullptr; }
  FluxBrowser *FindNodeListing(const std::string &) override { return nullptr; }
  void ListingPending(FluxBrowser *, const std::string &, bool) override {}
  void ListingDone(FluxBrowser *, const std::string &) override {}
  void RestoreListing(const std::string &) override {}
  void MarkSecured(const std::string &) override {}
  void StopBusyAnimations(const std::string &) override {}
  void StoreChangedPassword(const std::string &) override {}
  void DisconnectServerIfUnused(const std::string &server_url) override;

 private:
  FolderBrowserCalls &calls_;
  TransferQueue *transfers_ = nullptr;
  ExploreStatusWindow *window_ = nullptr;
  bool timer_ = false;
  CExploreStatusDlg queue_;
};

}  // namespace fwc
