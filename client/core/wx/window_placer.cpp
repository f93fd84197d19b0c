#include "core/wx/window_placer.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

// The window outlives its placer, which it holds: the placer's handlers go
// with it.
WindowPlacer::~WindowPlacer() {
  if (widget_ != nullptr) g_signal_handlers_disconnect_by_data(widget_, this);
}

void WindowPlacer::Begin(wxTopLevelWindow *window, const wxPoint &where) {
  if (window_ == nullptr) {
    window_ = window;
    widget_ = window->GetHandle();
    // The map comes once the window manager has framed and placed the
    // window; a notice of the window's place from the display server may
    // follow it, or come with a late placement of the window manager's.
    // Both are seen after the toolkit's own handling of them.
    g_signal_connect_swapped(static_cast<GtkWidget *>(widget_), "map-event",
                             G_CALLBACK(+[](WindowPlacer *placer) {
                               placer->note_mapped();
                               return FALSE;
                             }),
                             this);
    g_signal_connect_swapped(static_cast<GtkWidget *>(widget_), "configure-event",
                             G_CALLBACK(+[](WindowPlacer *placer) {
                               if (placer->mapped_ && !placer->settled_ && placer->tries_ > 0)
                                 placer->settled_ = placer->stands_at_place();
                               return FALSE;
                             }),
                             this);
  }
  where_ = where;
  tries_ = kTries;
  mapped_ = false;
  settled_ = false;
  window->Move(where_);
  // Shown already, the window gets no map to wait for.
  if (gtk_widget_get_mapped(static_cast<GtkWidget *>(widget_))) note_mapped();
}

void WindowPlacer::note_mapped() {
  mapped_ = true;
  if (tries_ > 0 && !settled_) settled_ = stands_at_place();
}

bool WindowPlacer::stands_at_place() const {
  GdkWindow *gdk = gtk_widget_get_window(static_cast<GtkWidget *>(widget_));
  if (!mapped_ || gdk == nullptr) return false;
  // The frame's outer rectangle, asked of the display server: the place the
  // toolkit reports may still be one the window manager has since changed.
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  return frame.x == where_.x && frame.y == where_.y;
}

bool WindowPlacer::TakeMove(wxTopLevelWindow *window) {
  if (tries_ == 0 || window != window_) return false;
  if (window->IsMaximized()) {
    tries_ = 0;
    return true;
  }
  if (settled_) {
    // A notice of a place the window has already left is the placement's;
    // a move away from the place the user's.
    if (stands_at_place()) return true;
    tries_ = 0;
    return false;
  }
  if (window->GetPosition() == where_) return true;  // the placer's own move
  --tries_;
  window->Move(where_);
  return true;
}
