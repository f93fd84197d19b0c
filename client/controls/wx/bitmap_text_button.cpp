/*
 * Gives a push button separate pictures for its enabled and disabled states, cut from one strip of
 * two frames. The overload for a program image builds such a strip itself and passes it to the
 * other overload.
 */
#include "controls/wx/bitmap_text_button.h"

#include <algorithm>

CBitmapTextButton::CBitmapTextButton(wxWindow *parent, wxWindowID id, const wxString &label,
                                     const wxPoint &pos, const wxSize &size, long style)
    : wxButton(parent, id, label, pos, size, style) {}

bool CBitmapTextButton::LoadBitmap(const wxBitmap &two_frames) {
  if (!two_frames.IsOk() || two_frames.GetWidth() < 2) return false;
  // An odd width loses its last column: 33 pixels give two frames of 16.
  int width = two_frames.GetWidth() / 2, height = two_frames.GetHeight();
  normal_ = two_frames.GetSubBitmap(wxRect(0, 0, width, height));
  disabled_ = two_frames.GetSubBitmap(wxRect(width, 0, width, height));
  SetBitmap(normal_, wxLEFT);
  SetBitmapDisabled(disabled_);
  // The text stands 4 pixels right of the bitmap.
  SetBitmapMargins(4, 0);
  // The cached best size predates the bitmap, so it is dropped before the button is sized again.
  InvalidateBestSize();
  SetInitialSize();
  return true;
}

bool CBitmapTextButton::LoadBitmap(ProgramImage image) {
  const wxBitmap normal = ProgramImageBitmap(image, 16);
  if (!normal.IsOk()) return false;
  const wxImage disabled = normal.ConvertToImage().ConvertToDisabled();
  wxImage frames(normal.GetWidth() * 2, normal.GetHeight());
  frames.SetAlpha();
  // SetAlpha() leaves the new alpha values undefined. Starting fully transparent lets the composed
  // pastes keep the transparency of the images.
  std::fill_n(frames.GetAlpha(), frames.GetWidth() * frames.GetHeight(), 0);
  frames.Paste(normal.ConvertToImage(), 0, 0, wxIMAGE_ALPHA_BLEND_COMPOSE);
  frames.Paste(disabled, normal.GetWidth(), 0, wxIMAGE_ALPHA_BLEND_COMPOSE);
  return LoadBitmap(wxBitmap(frames));
}
