/*
 * Turns a ProgramImage value into something wxWidgets can draw, from SVG texts built into the
 * program. Each request goes from the enumerator to its row in kImageFiles, from there by name to
 * the embedded SVG, and then to a bitmap bundle that is rendered at the size asked for. Overlaid
 * images and the application's icons are built on those same bitmaps. A failed lookup travels up
 * as an empty bundle or an invalid bitmap, which callers can test with IsOk. Nothing is cached
 * here, so each call looks up and renders anew.
 */
#include "res/wx/icons.h"

#include <wx/icon.h>
#include <wx/image.h>

#include <cstring>
#include <iterator>

#include "res/wx/embedded_images.h"

namespace {

// Links an enumerator to its drawing. The name must equal an EmbeddedImage name, without ".svg",
// or the image comes out empty.
struct ImageFile {
  ProgramImage image;
  const char *name;
  int drawn_size;  // the pixel grid the drawing is made for
};

// The order is free because file_of searches by enumerator and not by position.
constexpr ImageFile kImageFiles[] = {
    {ProgramImage::kApplicationSmall, "app-16", 16},
    {ProgramImage::kApplication, "app", 48},
    {ProgramImage::kToolTransferNow, "tool-transfer-now", 24},
    {ProgramImage::kToolSchedule, "tool-schedule", 24},
    {ProgramImage::kToolChangeDestination, "tool-change-destination", 24},
    {ProgramImage::kToolInformation, "tool-information", 24},
    {ProgramImage::kToolRemove, "tool-remove", 24},
    {ProgramImage::kToolExplore, "tool-explore", 24},
    {ProgramImage::kToolProgress, "tool-progress", 24},
    {ProgramImage::kToolPreferences, "tool-preferences", 24},
    {ProgramImage::kToolQuickHelp, "tool-quick-help", 24},
    {ProgramImage::kToolOpenURL, "tool-open-url", 24},
    {ProgramImage::kToolSendFiles, "tool-send-files", 24},
    {ProgramImage::kToolReceiveFiles, "tool-receive-files", 24},
    {ProgramImage::kToolUpOneLevel, "tool-up-one-level", 24},
    {ProgramImage::kToolExploreFromHere, "tool-explore-from-here", 24},
    {ProgramImage::kToolRefresh, "tool-refresh", 24},
    {ProgramImage::kToolDownloadTo, "tool-download-to", 24},
    {ProgramImage::kToolCopy, "tool-copy", 24},
    {ProgramImage::kToolPaste, "tool-paste", 24},
    {ProgramImage::kToolLargeIcons, "tool-large-icons", 24},
    {ProgramImage::kToolSmallIcons, "tool-small-icons", 24},
    {ProgramImage::kToolList, "tool-list", 24},
    {ProgramImage::kToolDetails, "tool-details", 24},
    {ProgramImage::kTrayStill, "tray-still", 16},
    {ProgramImage::kTrayStep1, "tray-step-1", 16},
    {ProgramImage::kTrayStep2, "tray-step-2", 16},
    {ProgramImage::kTrayStep3, "tray-step-3", 16},
    {ProgramImage::kRowWaiting, "row-waiting", 16},
    {ProgramImage::kRowReady, "row-ready", 16},
    {ProgramImage::kRowTransferring, "row-transferring", 16},
    {ProgramImage::kRowStopping, "row-stopping", 16},
    {ProgramImage::kRowStopped, "row-stopped", 16},
    {ProgramImage::kRowError, "row-error", 16},
    {ProgramImage::kRowDone, "row-done", 16},
    {ProgramImage::kRowMakerServer, "row-maker-server", 16},
    {ProgramImage::kProgressFile, "progress-file", 32},
    {ProgramImage::kExploreFolder, "explore-folder", 16},
    {ProgramImage::kExploreFolderOpen, "explore-folder-open", 16},
    {ProgramImage::kExploreFolderUnlisted, "explore-folder-unlisted", 16},
    {ProgramImage::kExploreFolderUnlistedOpen, "explore-folder-unlisted-open", 16},
    {ProgramImage::kExploreFolderCancelled, "explore-folder-cancelled", 16},
    {ProgramImage::kExploreFolderCancelledOpen, "explore-folder-cancelled-open", 16},
    {ProgramImage::kExploreFile, "explore-file", 16},
    {ProgramImage::kExploreLocalComputer, "explore-local-computer", 16},
    {ProgramImage::kExploreDrive, "explore-drive", 16},
    {ProgramImage::kExploreFtpServer, "explore-ftp-server", 16},
    {ProgramImage::kExploreFtpServerSecured, "explore-ftp-server-secured", 16},
    {ProgramImage::kExploreHttpServer, "explore-http-server", 16},
    {ProgramImage::kExploreHttpsServer, "explore-https-server", 16},
};
// Compares the counts only, at compile time: a new enumerator before kCount stops the build until
// a row is added. Each enumerator needs exactly one row.
static_assert(std::size(kImageFiles) == static_cast<size_t>(ProgramImage::kCount),
              "every image has its file");

// Gives nullptr for a value without a row, such as kCount itself; both callers test for it.
const ImageFile *file_of(ProgramImage image) {
  for (const ImageFile &file : kImageFiles)
    if (file.image == image) return &file;
  return nullptr;
}

// The result points into the generated table and is not owned by the caller.
const EmbeddedImage *embedded(const char *name) {
  for (size_t i = 0; i < kEmbeddedImageCount; ++i)
    if (std::strcmp(kEmbeddedImages[i].name, name) == 0) return &kEmbeddedImages[i];
  return nullptr;
}

// Lays overlay over base ("over" compositing), both of the same size with
// an alpha channel.
void lay_over(wxImage &base, const wxImage &overlay) {
  // Both images must have an alpha channel, because GetAlpha gives no buffer without one. The
  // pointers lead into the images' own data, so the writes below change base in place.
  const int pixels = base.GetWidth() * base.GetHeight();
  unsigned char *rgb = base.GetData();
  unsigned char *alpha = base.GetAlpha();
  const unsigned char *top_rgb = overlay.GetData();
  const unsigned char *top_alpha = overlay.GetAlpha();
  for (int i = 0; i < pixels; ++i) {
    const int top = top_alpha[i];
    // The share of the base that still shows through. With an overlay alpha of 128 over an opaque
    // base, below is 255 * 127 / 255 = 127 and out is 255. The sum cannot exceed 255, since below
    // is at most 255 - top.
    const int below = alpha[i] * (255 - top) / 255;
    const int out = top + below;
    // Both pixels are fully transparent; going on would divide by zero.
    if (out == 0) continue;
    // A mean weighted by the two shares: 200 over 100 with shares 128 and 127 gives 38300 / 255 =
    // 150.
    for (int c = 0; c < 3; ++c)
      rgb[3 * i + c] =
          static_cast<unsigned char>((top_rgb[3 * i + c] * top + rgb[3 * i + c] * below) / out);
    alpha[i] = static_cast<unsigned char>(out);
  }
}

// Meets the precondition of lay_over. If the bitmap has no alpha, InitAlpha makes the pixels
// opaque, apart from those a mask hides.
wxImage image_with_alpha(const wxBitmap &bitmap) {
  wxImage image = bitmap.ConvertToImage();
  if (!image.HasAlpha()) image.InitAlpha();
  return image;
}

}  // namespace

const char *ProgramImageName(ProgramImage image) {
  const ImageFile *file = file_of(image);
  return file ? file->name : "";
}

// The drawing's own grid becomes the bundle's default size; other sizes are rendered from the SVG.
wxBitmapBundle ProgramImageBundle(ProgramImage image) {
  const ImageFile *file = file_of(image);
  const EmbeddedImage *svg = file ? embedded(file->name) : nullptr;
  if (svg == nullptr) return wxBitmapBundle();
  return wxBitmapBundle::FromSVG(svg->data, svg->size, wxSize(file->drawn_size, file->drawn_size));
}

// size counts physical pixels, both for the width and for the height.
wxBitmap ProgramImageBitmap(ProgramImage image, int size) {
  wxBitmapBundle bundle = ProgramImageBundle(image);
  if (!bundle.IsOk()) return wxBitmap();
  wxBitmap bitmap = bundle.GetBitmap(wxSize(size, size));
  // The bundle marks a bitmap of another size than the drawing's as scaled
  // (16 pixels of a 24-pixel drawing count as 24 logical pixels); this one
  // is meant as size pixels on the screen.
  bitmap.SetScaleFactor(1.0);
  return bitmap;
}

wxBitmap OverlaidImageBitmap(ProgramImage base, ProgramImage overlay, int size) {
  wxBitmap below = ProgramImageBitmap(base, size);
  wxBitmap above = ProgramImageBitmap(overlay, size);
  // Without the overlay the plain base is still returned. If the base itself failed, the result is
  // invalid.
  if (!below.IsOk() || !above.IsOk()) return below;
  wxImage image = image_with_alpha(below);
  // Both bitmaps were requested with the same size, as lay_over requires.
  lay_over(image, image_with_alpha(above));
  return wxBitmap(image);
}

wxIconBundle ApplicationIcons() {
  wxIconBundle icons;
  for (int size : {16, 24, 32, 48, 64, 128}) {
    // Up to 16 pixels the drawing made for that grid is used; from 24 on, the one made for 48 is
    // scaled.
    wxBitmap bitmap = ProgramImageBitmap(
        size <= 16 ? ProgramImage::kApplicationSmall : ProgramImage::kApplication, size);
    // A size that cannot be rendered is left out, so the bundle may hold fewer icons or none.
    if (!bitmap.IsOk()) continue;
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    icons.AddIcon(icon);
  }
  return icons;
}
