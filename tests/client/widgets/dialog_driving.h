// Helpers of the dialog tests: controls found by id, the dialog that opens
// inside a call found and driven, the keyboard focus.
#pragma once

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <functional>
#include <string>
#include <utility>

#include "widget_session.h"

namespace fwwidget {

template <typename Control = wxWindow> Control *control(wxWindow &dialog, int id) {
  return dynamic_cast<Control *>(dialog.FindWindow(id));
}

inline std::string text_of(wxWindow *window) {
  if (auto *edit = dynamic_cast<wxTextCtrl *>(window)) return edit->GetValue().utf8_string();
  return window ? window->GetLabel().utf8_string() : "<no control>";
}

inline bool has_focus(wxWindow &dialog, int id) {
  wxWindow *focus = wxWindow::FindFocus();
  return focus != nullptr && focus == dialog.FindWindow(id);
}

// The way a test ends a dialog: WXK_ESCAPE or WXK_RETURN is pressed, any
// other number is the id of the button clicked.
inline void EndWith(wxWindow &dialog, int how) {
  if (how == WXK_ESCAPE || how == WXK_RETURN)
    PressKey(how);
  else
    Click(dialog.FindWindow(how));
}

// Waits until the dialog has left its modal loop; whether it did (a key's
// effect can take longer than its own handling).
inline bool WaitClosed(wxDialog &dialog) {
  return WaitFor([&dialog] { return !dialog.IsModal(); });
}

// RunModal for a script that ends the dialog itself: the dialog's return
// code, or -1 when it was still open after the script (it is then
// cancelled).
inline int RunToEnd(wxDialog &dialog, const std::function<void()> &script) {
  bool closed = false;
  int code = RunModal(dialog, [&] {
    script();
    closed = WaitClosed(dialog);
  });
  return closed ? code : -1;
}

// Clicks the tab of a page of a book control: the tab row is searched for
// the point the book control places in that tab.
inline void ClickTab(wxBookCtrlBase *book, int page) {
  for (int y = 4; y < 40; y += 4) {
    for (int x = 2; x < book->GetClientSize().x; x += 4) {
      long flags = 0;
      if (book->HitTest(wxPoint(x, y), &flags) == page) {
        Click(book, wxPoint(x + 8, y + 2));
        WaitFor([&] { return book->GetSelection() == page; });
        return;
      }
    }
  }
  ADD_FAILURE() << "no tab for page " << page;
}

// Runs script inside the next dialog that opens modally after this call
// (one that a function under test makes itself, the toolkit's own file
// dialog included), learnt from the toolkit's modal-dialog hook and
// driven from a timer of the event loop, so that it runs inside that
// dialog's own modal loop; the dialog is cancelled when the script leaves
// it open.
class NextDialogWatch : public wxTimer, public wxModalDialogHook {
 public:
  explicit NextDialogWatch(std::function<void(wxDialog &)> script) : script_(std::move(script)) {
    Register();
    Start(20);
  }
  ~NextDialogWatch() override { Unregister(); }

  void Notify() override {
    if (++ticks_ > kPatienceMs / 20) {  // no dialog came
      Stop();
      return;
    }
    if (dialog_ == nullptr || !dialog_->IsShownOnScreen()) return;
    Stop();
    Settle();
    script_(*dialog_);
    closed_ = WaitClosed(*dialog_);
    if (dialog_->IsModal()) dialog_->EndModal(wxID_CANCEL);
    ran_ = true;
  }
  bool ran() const { return ran_; }
  // Whether a dialog has opened modally.
  bool entered() const { return dialog_ != nullptr; }
  // Whether the script's own input ended the dialog.
  bool closed() const { return closed_; }

 protected:
  int Enter(wxDialog *dialog) override {
    if (dialog_ == nullptr && !ran_) dialog_ = dialog;
    return wxID_NONE;
  }
  void Exit(wxDialog *) override {}

 private:
  std::function<void(wxDialog &)> script_;
  wxDialog *dialog_ = nullptr;
  int ticks_ = 0;
  bool ran_ = false;
  bool closed_ = false;
};

}  // namespace fwwidget
