/*
 * Delivers a control's notification synchronously: the target's handlers have run by the time
 * SendCtrlNotify returns.
 */
#include "controls/wx/ctrl_notify.h"

#include <wx/window.h>

wxDEFINE_EVENT(fwEVT_CTRL_NOTIFY, CtrlNotifyEvent);

void SendCtrlNotify(wxWindow *target, wxWindow *control, int code) {
  if (target == nullptr) return;
  CtrlNotifyEvent event(fwEVT_CTRL_NOTIFY, control->GetId(), code);
  event.SetEventObject(control);
  target->GetEventHandler()->ProcessEvent(event);
}
