// What the tests of Explore windows wait on: the window's queue at rest,
// a row by its name, the window closed and gone.
#pragma once

#include <string>

#include "explorer/wx/explore_frame.h"
#include "widget_session.h"

namespace fwwidget {

// Handles events until the window's queue has run every request (the
// refreshes after a change included) and nothing fills the list, then
// what those posted in turn: the rows stand still. Whether it got there.
inline bool WaitExploreIdle(fwexplore::CFtpBrowser &frame) {
  const bool idle = WaitFor([&frame] {
    return frame.queue().IsQueueEmpty() && !frame.queue().timer_running() &&
           !frame.GetListView()->filling();
  });
  Settle();
  return idle;
}

// The list's row named name; -1 when there is none.
inline long RowOf(fwexplore::CShellViewListView *list, const std::string &name) {
  for (long row = 0; row < list->GetItemCount(); ++row)
    if (list->GetItemText(row).utf8_string() == name) return row;
  return -1;
}

// Closes the window (no veto) and waits until it is deleted; whether it is.
inline bool CloseAndWaitGone(wxTopLevelWindow *window) {
  window->Close(true);
  return WaitGone(window);
}

}  // namespace fwwidget
