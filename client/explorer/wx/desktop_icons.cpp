/*
 * Turns a file extension into a bitmap from the GTK icon theme, and draws a small badge over a
 * given bitmap. The lookup goes from a made-up file name to a content type, an icon, a theme entry
 * and a pixbuf, whose pixels are then copied into a wxImage; a failure on the way gives an invalid
 * bitmap. The badge is drawn on a copy, so the caller's bitmap stays as it was.
 */
#include "explorer/wx/desktop_icons.h"

#include <gtk/gtk.h>
#include <wx/brush.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/pen.h>

#include <algorithm>

#include <memory>

namespace fwexplore {

namespace {

// Deleter for unique_ptr: drops the one reference held, also on the early returns.
template <typename T> struct GUnref {
  void operator()(T *object) const { g_object_unref(object); }
};

// The pixbuf's pixels as an image with an alpha channel.
wxImage image_of(GdkPixbuf *pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) return wxImage();
  const guchar *pixels = gdk_pixbuf_read_pixels(pixbuf);
  wxImage image(width, height, false);
  image.InitAlpha();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Rows lie stride bytes apart, which padding can make more than width * channels: with 3
      // channels, width 5 and stride 16, pixel (2, 1) starts at byte 22.
      const guchar *p = pixels + y * stride + x * channels;
      image.SetRGB(x, y, p[0], p[1], p[2]);
      image.SetAlpha(x, y, alpha && channels == 4 ? p[3] : 255);
    }
  return image;
}

}  // namespace

wxBitmap DesktopFileTypeBitmap(const std::string &extension, int size) {
  if (extension.empty()) return wxBitmap();
  const std::string name = "file." + extension;
  gboolean uncertain = FALSE;
  // With no content passed, the guess rests on the name's extension alone; no file is read.
  gchar *type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
  if (type == nullptr) return wxBitmap();
  const bool unknown = g_content_type_is_unknown(type);
  std::unique_ptr<GIcon, GUnref<GIcon>> icon(unknown ? nullptr : g_content_type_get_icon(type));
  g_free(type);
  if (!icon) return wxBitmap();
  GtkIconInfo *found = gtk_icon_theme_lookup_by_gicon(gtk_icon_theme_get_default(), icon.get(),
                                                      size, GTK_ICON_LOOKUP_FORCE_SIZE);
  if (found == nullptr) return wxBitmap();
  std::unique_ptr<GtkIconInfo, GUnref<GtkIconInfo>> info(found);
  std::unique_ptr<GdkPixbuf, GUnref<GdkPixbuf>> pixbuf(
      gtk_icon_info_load_icon(info.get(), nullptr));
  if (!pixbuf) return wxBitmap();
  wxImage image = image_of(pixbuf.get());
  if (!image.IsOk()) return wxBitmap();
  // Rescale keeps no aspect ratio, so an image that is not square is stretched to fill the square.
  if (image.GetWidth() != size || image.GetHeight() != size)
    image.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
  return wxBitmap(image);
}

wxBitmap WithLocalCopyMark(const wxBitmap &image) {
  if (!image.IsOk()) return image;
  wxImage marked = image.ConvertToImage();
  if (!marked.HasAlpha()) marked.InitAlpha();
  const double size = marked.GetWidth();
  {
    // The drawing is sure to reach the image only when the context is destroyed, so this block
    // must end before marked becomes a bitmap.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(marked));
    if (!gc) return image;
    // A green disc with a white arrow pointing down: the file came here.
    const double disc = size * 0.56, left = 0, top = marked.GetHeight() - disc;
    gc->SetPen(wxPen(*wxWHITE, std::max(1.0, size / 16)));
    gc->SetBrush(wxBrush(wxColour(0x2e, 0x8b, 0x3e)));
    gc->DrawEllipse(left, top, disc - 1, disc - 1);
    // The arrow is laid out in eighths of the disc: at size 16 the disc is 8.96 wide from y 7.04,
    // unit is 1.12, and the arrow runs from y 9.28 down to its tip at 13.76.
    const double cx = left + disc / 2, unit = disc / 8;
    wxGraphicsPath arrow = gc->CreatePath();
    arrow.MoveToPoint(cx, top + disc - 2 * unit);
    arrow.AddLineToPoint(cx - 2 * unit, top + 4 * unit);
    arrow.AddLineToPoint(cx - unit, top + 4 * unit);
    arrow.AddLineToPoint(cx - unit, top + 2 * unit);
    arrow.AddLineToPoint(cx + unit, top + 2 * unit);
    arrow.AddLineToPoint(cx + unit, top + 4 * unit);
    arrow.AddLineToPoint(cx + 2 * unit, top + 4 * unit);
    arrow.CloseSubpath();
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(*wxWHITE_BRUSH);
    gc->FillPath(arrow);
  }
  return wxBitmap(marked);
}

}  // namespace fwexplore
