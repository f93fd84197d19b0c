#include "core/wx/window_placer.h"

#include <wx/toplevel.h>

void WindowPlacer::Begin(wxTopLevelWindow *window, const wxPoint &where) {
  where_ = where;
  tries_ = kTries;
  window->Move(where_);
}

bool WindowPlacer::TakeMove(wxTopLevelWindow *window) {
  if (tries_ == 0) return false;
  if (window->GetPosition() == where_ || window->IsMaximized()) {
    tries_ = 0;
  } else {
    --tries_;
    window->Move(where_);
  }
  return true;
}
