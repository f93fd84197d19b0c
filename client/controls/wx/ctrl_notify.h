// The notification the client's own controls send: one command event type
// carrying a notification code and the control's id, so that a dialog
// handles them by code (EVT_CTRL_NOTIFY or Bind(fwEVT_CTRL_NOTIFY, ...)).
#pragma once

#include <wx/event.h>

enum CtrlNotifyCode {
  kCtrlNotifyValueChanged = 1001,   // calendar, time edit
  kCtrlNotifyDateChosen = 1002,     // calendar: a day clicked, or Enter
  kCtrlNotifyCancelled = 1003,      // calendar: Escape, a click outside the drop-down
  kCtrlNotifyLinkClicked = 1010,    // hyperlink
  kCtrlNotifyDropDownChosen = 2001  // calendar field: a date chosen in its drop-down
};

class CtrlNotifyEvent : public wxCommandEvent {
 public:
  CtrlNotifyEvent(wxEventType type = wxEVT_NULL, int id = 0, int code = 0)
      : wxCommandEvent(type, id), code_(code) {}
  int code() const { return code_; }
  wxEvent *Clone() const override { return new CtrlNotifyEvent(*this); }

 private:
  int code_;
};

wxDECLARE_EVENT(fwEVT_CTRL_NOTIFY, CtrlNotifyEvent);

typedef void (wxEvtHandler::*CtrlNotifyEventFunction)(CtrlNotifyEvent &);
#define CtrlNotifyEventHandler(func) wxEVENT_HANDLER_CAST(CtrlNotifyEventFunction, func)
#define EVT_CTRL_NOTIFY(id, func) \
  wx__DECLARE_EVT1(fwEVT_CTRL_NOTIFY, id, CtrlNotifyEventHandler(func))

// Sends code from control to target at once, as the control's own event
// (id and object); nothing when target is null.
void SendCtrlNotify(wxWindow *target, wxWindow *control, int code);
