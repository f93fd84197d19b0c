#include "core/wx/window_placer.h"

#include <wx/time.h>
#include <wx/toplevel.h>

namespace {

uint64_t now_ms() { return static_cast<uint64_t>(wxGetLocalTimeMillis().GetValue()); }

}  // namespace

void WindowPlacer::Begin(wxTopLevelWindow *window, const wxPoint &where) {
  where_ = where;
  tries_ = kTries;
  settled_until_ = 0;
  window->Move(where_);
}

bool WindowPlacer::TakeMove(wxTopLevelWindow *window) {
  if (tries_ == 0) return false;
  if (window->IsMaximized()) {
    tries_ = 0;
    return true;
  }
  if (window->GetPosition() == where_) {
    // At its place; the window manager may still place it once more as it
    // finishes mapping it (other windows of the program coming and going
    // meanwhile), so the placer watches a moment longer.
    if (settled_until_ == 0) settled_until_ = now_ms() + kSettleMs;
    return true;
  }
  if (settled_until_ != 0 && now_ms() > settled_until_) {
    tries_ = 0;  // a later move is the user's
    return false;
  }
  --tries_;
  window->Move(where_);
  return true;
}
