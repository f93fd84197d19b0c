// CBitmapTextButton: a push button with a small bitmap left of its text.
// The bitmap holds two equal frames side by side: the first shown while the
// button is enabled, the second while it is disabled. Its callers hand it
// the bitmap.
#pragma once

#include <wx/bitmap.h>
#include <wx/button.h>

#include "res/wx/icons.h"

class CBitmapTextButton : public wxButton {
 public:
  CBitmapTextButton(wxWindow *parent, wxWindowID id, const wxString &label,
                    const wxPoint &pos = wxDefaultPosition, const wxSize &size = wxDefaultSize,
                    long style = 0);

  // Replaces the bitmap; false (and the button keeps what it had) when the
  // bitmap is not valid or cannot be parted into two frames.
  bool LoadBitmap(const wxBitmap &two_frames);
  // The program's image at 16 pixels as the bitmap: itself while enabled,
  // its greyed form while disabled.
  bool LoadBitmap(ProgramImage image);
  const wxBitmap &frame(int which) const { return which == 0 ? normal_ : disabled_; }

 private:
  wxBitmap normal_;
  wxBitmap disabled_;
};
