/*
 * Opens browsing windows for profiles and FTP URLs and ties them to the Manager through a small
 * set of callbacks. The dialog path and the URL path both come to the function that builds, shows
 * and raises a window. That window's own hook leads back to the dialog with the window as target,
 * so what is chosen there becomes further roots in it. A separate one-shot helper holds back a
 * call until a shown window is first activated or a wait runs out.
 */
#include "explorer/wx/explore_open.h"

#include <fwsdk/URL.h>
#include <wx/app.h>
#include <wx/timer.h>

#include "explorer/explore_profile.h"
#include "explorer/wx/explore_profile_dialogs.h"

namespace fwexplore {

namespace {

ExplorerHooks hooks_for(fwc::TransferQueue &queue, const ManagerLinks &links) {
  ExplorerHooks hooks;
  hooks.show_manager = links.show_manager;
  hooks.manager_command = links.manager_command;
  // The links are captured by value because the hook runs long after this call has returned. The
  // queue is held by reference and must outlive the windows that get these hooks.
  hooks.profiles_dialog = [&queue, links](CFtpBrowser *window) {
    RunExploreProfiles(window, queue, links, window);
  };
  return hooks;
}

// Waits for a window's first activation, at most kWaitMs, then runs its
// call once and goes; it goes without running when the window goes.
class FirstActivation : public wxEvtHandler {
 public:
  static constexpr int kWaitMs = 3000;

  FirstActivation(wxTopLevelWindow *window, std::function<void()> run)
      : window_(window), run_(std::move(run)), timer_(this) {
    window_->Bind(wxEVT_ACTIVATE, &FirstActivation::OnActivate, this);
    window_->Bind(wxEVT_DESTROY, &FirstActivation::OnDestroy, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent &) { Fire(); });
    timer_.StartOnce(kWaitMs);
  }

 private:
  void OnActivate(wxActivateEvent &event) {
    event.Skip();
    if (event.GetActive()) Fire();
  }
  void OnDestroy(wxWindowDestroyEvent &event) {
    event.Skip();
    // Destroy events also come up from child windows, so only the window's own end counts.
    if (event.GetEventObject() != window_) return;
    Finish();
  }
  void Fire() {
    // Moved out before Finish hands this object over for deletion, so the deferred call owns its
    // function and does not depend on this object.
    std::function<void()> run = std::move(run_);
    Finish();
    // After the activation's own handling.
    if (run) wxTheApp->CallAfter(run);
  }
  void Finish() {
    // Activation, the timer and destruction all lead here. The flag keeps a second arrival from
    // unbinding or scheduling the deletion twice.
    if (finished_) return;
    finished_ = true;
    timer_.Stop();
    window_->Unbind(wxEVT_ACTIVATE, &FirstActivation::OnActivate, this);
    window_->Unbind(wxEVT_DESTROY, &FirstActivation::OnDestroy, this);
    // Deleted when the program next idles, or as it ends (a window
    // destroyed at the exit finishes this after the last idle time).
    wxTheApp->ScheduleForDestruction(this);
  }

  wxTopLevelWindow *window_;
  std::function<void()> run_;
  wxTimer timer_;
  bool finished_ = false;
};

}  // namespace

void RunAfterFirstActivation(wxTopLevelWindow *window, std::function<void()> open) {
  if (window == nullptr || !window->IsShown() || window->IsActive()) {
    open();
    return;
  }
  new FirstActivation(window, std::move(open));
}

CFtpBrowser *OpenExploreWindow(fwc::TransferQueue &queue, fwc::CExploreProfile *profile,
                               const ManagerLinks &links) {
  auto *window = new CFtpBrowser(queue, profile, hooks_for(queue, links));
  window->Show();
  window->Raise();
  return window;
}

void RunExploreProfiles(wxWindow *parent, fwc::TransferQueue &queue, const ManagerLinks &links,
                        CFtpBrowser *target) {
  fwc::CExploreProfileList &profiles = fwc::GetExploreProfiles();
  // A list emptied since the start (or never read) is read again.
  if (profiles.GetCount() == 0) profiles.Load();
  wxWindow *target_tree = target != nullptr ? target->GetTreeView() : nullptr;
  RunExploreProfilesDialog(parent, target_tree, [&](const std::vector<int> &ids) {
    CFtpBrowser *window = target;
    for (int id : ids) {
      fwc::CExploreProfile *profile = profiles.FindById(id);
      if (profile == nullptr) continue;
      if (window == nullptr)
        window = OpenExploreWindow(queue, profile, links);
      else
        window->GetTreeView()->InsertProfileRoot(profile);
    }
  });
}

bool OpenURLInExplorer(fwc::TransferQueue &queue, const std::string &url,
                       const ManagerLinks &links) {
  auto *profile = new fwc::CExploreProfile();
  profile->SetUrl(url);
  const int protocol = profile->GetProtocol();
  if (protocol != ProtocolType_FTP && protocol != ProtocolType_FTPUpload) {
    profile->Release();
    return false;
  }
  std::string name = profile->GetHost();
  if (profile->HasFolderPath()) name += std::string("-") + profile->GetPath();
  profile->SetName(name);
  OpenExploreWindow(queue, profile, links);
  // The creator's reference is given up only after the window has been built on the profile.
  profile->Release();
  return true;
}

}  // namespace fwexplore
