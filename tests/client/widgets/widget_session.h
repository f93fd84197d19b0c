// What the tests of single windows share: the toolkit started in this
// process on an X server of its own, event pumping while waiting, real
// mouse and keyboard input through the X server, and screenshots into the
// build folder.
#pragma once

#include <wx/dialog.h>
#include <wx/window.h>

#include <functional>
#include <string>
#include <vector>

namespace fwwidget {

// The limit of every wait: a busy machine may take long to get there, and
// a wait returns as soon as its condition holds.
constexpr int kPatienceMs = 90000;

// Handles the toolkit's events for about ms milliseconds.
void Pump(int ms);
// Handles events until the condition holds or ms pass; the condition's value.
bool WaitFor(const std::function<bool()> &condition, int ms = kPatienceMs);
// Handles every event the X server has made for this program so far (the
// input sent before included) and what they posted in turn.
void Settle();

// Real input, sent to the X server: a click at a point of the window (in
// its client coordinates; the middle of it when none is given), keys typed
// into the window that has the focus.
void Click(wxWindow *window, wxPoint at = wxDefaultPosition, bool right = false);
void DoubleClick(wxWindow *window, wxPoint at = wxDefaultPosition);
void TypeText(const std::string &text);
// A key with modifiers (wxMOD_SHIFT, wxMOD_CONTROL, wxMOD_ALT): WXK_* or a
// character code.
void PressKey(int key, int modifiers = wxMOD_NONE);

// Shows the dialog modally; script runs inside its modal loop once it is
// shown and drives it (it ends when the dialog closes, or is ended with
// wxID_CANCEL when the script returns with the dialog still open). The
// dialog's return code.
int RunModal(wxDialog &dialog, const std::function<void()> &script);

// Opens a menu by the input open sends (a right-click, a menu key, a
// click on a list box) and, once the menu stands mapped, takes keys (a
// menu of the menu bar once an item of it is selected) and the program
// has handled what came before (the menu has the keyboard then), runs
// script: keys into the menu. The script runs from a timer, so that it
// runs inside the loop of a menu that has one of its own. Whether the
// menu opened within kPatienceMs, and no other after it: a menu that the
// same input opens again once the script closed the first is closed by
// Escape and fails the test.
bool InMenu(const std::function<void()> &open, const std::function<void()> &script);

// Chooses a menu's item by its key: the menu opened by open (see InMenu),
// the key pressed into it once it has the keyboard, then events handled
// until done holds (what the item does: a dialog open, a state changed).
// The key is pressed once: a menu that stands mapped has the keyboard, and
// a second try could land in what the first one opened. Whether done holds.
bool ChooseFromMenu(const std::function<void()> &open, int key, const std::function<bool()> &done);

// While it lives, a click that follows another one of its button at the
// same place is a double-click to the toolkit, however long the test took
// between them (the double-click time is made as long as any wait), so
// that what the second of two quick clicks does is tested on any machine.
class QuickSecondClicks {
 public:
  QuickSecondClicks();
  ~QuickSecondClicks();
  QuickSecondClicks(const QuickSecondClicks &) = delete;
  QuickSecondClicks &operator=(const QuickSecondClicks &) = delete;

 private:
  int before_ = 0;  // the toolkit's double-click time, milliseconds
};

// Whether the window has the keyboard: the toolkit's focus in its
// top-level window is in the window, so that keys that window gets go to
// it. (The top-level window need not be the active one: with no window
// manager the X server sends keys to the window under the pointer.)
bool HasKeyboard(wxWindow *window);
// Types text into a text field once the field has the keyboard, and waits
// until the field holds it; whether it does.
bool TypeInto(wxWindow *field, const std::string &text);

// Handles events until the top-level window is deleted (Close and Destroy
// leave that to the idle time after them); whether it went within
// kPatienceMs. The pointer is only compared, never followed.
bool WaitGone(const wxWindow *window);

// The whole screen as <build folder>/<name>.png.
void Screenshot(const std::string &name);
// The same once the window (or the top-level window it lies in) stands
// drawn (see DrawnPixels); a failure of the test when it does not.
void DrawnScreenshot(wxWindow *window, const std::string &name);

// The pixels of a top-level window as the X server shows them now (what
// lies over it included); "" when they cannot be read.
std::string WindowPixels(wxWindow *window);
// Handles events until the window stands drawn: two pictures of it in a
// row, taken once the program has handled what came before, are the same.
// Its pixels then ("" when it did not settle within kPatienceMs).
std::string DrawnPixels(wxWindow *window);

// Gives the keyboard to the top-level window the window lies in, as a user
// does without a window manager: the pointer moved into it when it does
// not hold the keyboard yet. Whether it holds it within kPatienceMs.
bool TakeKeyboard(wxWindow *window);

// Closes the windows (their close handlers run) and handles events until
// each of them is deleted; whether all were within kPatienceMs.
bool CloseAndWaitGone(const std::vector<wxWindow *> &windows);

}  // namespace fwwidget
