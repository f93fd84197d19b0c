// Puts a top-level window at its stored place once it shows. A window
// manager may place a window anew when it maps it, whatever place was asked
// for before, and tells the program of that placement late on a busy
// desktop: the place is applied again, a few times at most, until the
// window manager has mapped the window and the window stands there; moves
// meanwhile are the placement's, not the user's. Afterwards a move that
// left the window where it is (a late notice of an earlier placement) is
// still the placement's; one that moved it is the user's.
#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;

class WindowPlacer {
 public:
  WindowPlacer() = default;
  WindowPlacer(const WindowPlacer &) = delete;
  WindowPlacer &operator=(const WindowPlacer &) = delete;
  ~WindowPlacer();

  // Before the window shows: moves it there and watches its next moves.
  void Begin(wxTopLevelWindow *window, const wxPoint &where);
  // From the window's move handler: true while the move is the placement's
  // own (and not to be stored).
  bool TakeMove(wxTopLevelWindow *window);

 private:
  static constexpr int kTries = 5;
  // Whether the window manager has mapped the window and its frame stands
  // at the place, as the display server has it now.
  bool stands_at_place() const;
  void note_mapped();

  wxTopLevelWindow *window_ = nullptr;  // watched for its mapping; set by Begin
  void *widget_ = nullptr;              // the window's toolkit widget
  wxPoint where_;
  int tries_ = 0;
  bool mapped_ = false;   // the window manager has mapped the window since Begin
  bool settled_ = false;  // mapped and seen at its place
};
