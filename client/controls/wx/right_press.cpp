/*
 * Replays a right double-click as a right press, and as a context menu request when no handler
 * takes the press.
 */
#include "controls/wx/right_press.h"

#include <wx/event.h>

void TakeRightDoubleClicksAsPresses(wxWindow *window) {
  window->Bind(wxEVT_RIGHT_DCLICK, [window](wxMouseEvent &event) {
    wxMouseEvent press(event);
    press.SetEventType(wxEVT_RIGHT_DOWN);
    if (window->GetEventHandler()->ProcessEvent(press)) return;
    // Mouse events carry client coordinates, context menu events screen coordinates.
    wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, window->GetId(),
                            window->ClientToScreen(event.GetPosition()));
    menu.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(menu);
  });
}
