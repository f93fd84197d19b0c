// How the program opens Explore windows: on a profile, on the profiles the
// user picks in the explore profiles dialog (New Explore, Explore More),
// and on a folder URL the user opened for browsing.
#pragma once

#include <wx/toplevel.h>
#include <wx/window.h>

#include <functional>
#include <string>

#include "explorer/wx/explore_frame.h"

namespace fwc {
class CExploreProfile;
class TransferQueue;
}  // namespace fwc

namespace fwexplore {

// What an Explore window reaches of the Manager: bring it to the front,
// and run one of its commands (Preferences, help, About).
struct ManagerLinks {
  std::function<void()> show_manager;
  std::function<void(int command)> manager_command;
};

// A new window on the profile (none: an empty tree), shown in front.
CFtpBrowser *OpenExploreWindow(fwc::TransferQueue &queue, fwc::CExploreProfile *profile,
                               const ManagerLinks &links);

// The explore profiles dialog over the parent. Without a target window
// (New Explore) the first profile chosen opens a new window and the others
// become further roots of it; with one (Explore More) every profile chosen
// becomes a root of the target.
void RunExploreProfiles(wxWindow *parent, fwc::TransferQueue &queue, const ManagerLinks &links,
                        CFtpBrowser *target);

// A folder URL opened for browsing: an ftp URL opens a window on a new
// profile named after the host, followed by "-" and the path when it has
// one. False for a URL that does not parse or is not ftp.
bool OpenURLInExplorer(fwc::TransferQueue &queue, const std::string &url,
                       const ManagerLinks &links);

// Runs `open` once the window that was just shown stands on the screen
// with the focus (its first activation), so that what `open` shows comes in
// front of it; at once when the window is missing, hidden or already
// active, and after a moment when no activation comes (no window manager).
// Nothing runs when the window goes first.
void RunAfterFirstActivation(wxTopLevelWindow *window, std::function<void()> open);

}  // namespace fwexplore
