// Puts a top-level window at its stored place once it shows. A window
// manager may place a window anew when it maps it, whatever place was asked
// for before: the place is applied again, a few times at most, until the
// window stands there; moves meanwhile are the placement's, not the user's.
#pragma once

#include <cstdint>

#include <wx/gdicmn.h>

class wxTopLevelWindow;

class WindowPlacer {
 public:
  // Before the window shows: moves it there and watches its next moves.
  void Begin(wxTopLevelWindow *window, const wxPoint &where);
  // From the window's move handler: true while the move is the placement's
  // own (and not to be stored).
  bool TakeMove(wxTopLevelWindow *window);

 private:
  static constexpr int kTries = 5;
  static constexpr uint64_t kSettleMs = 500;
  wxPoint where_;
  int tries_ = 0;
  uint64_t settled_until_ = 0;  // tick count; 0 until the window stood at its place
};
