// The program's own images: every SVG built into the program is a
// well-formed drawing that renders, every image the windows ask for is
// there, and a frame showing them all at the sizes the windows use.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/xml/xml.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "res/wx/embedded_images.h"
#include "res/wx/icons.h"
#include "widget_session.h"

namespace {

// Pixels at least half opaque.
int opaque_pixels(const wxBitmap &bitmap) {
  wxImage image = bitmap.ConvertToImage();
  if (!image.HasAlpha()) return image.GetWidth() * image.GetHeight();
  int count = 0;
  const unsigned char *alpha = image.GetAlpha();
  for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i) count += alpha[i] >= 128;
  return count;
}

std::vector<ProgramImage> all_images() {
  std::vector<ProgramImage> images;
  for (int i = 0; i < static_cast<int>(ProgramImage::kCount); ++i)
    images.push_back(static_cast<ProgramImage>(i));
  return images;
}

}  // namespace

TEST(ProgramImages, EveryEmbeddedFileIsAnSvgThatRendersAt16And32Pixels) {
  ASSERT_GT(kEmbeddedImageCount, 0u);
  for (size_t i = 0; i < kEmbeddedImageCount; ++i) {
    const EmbeddedImage &file = kEmbeddedImages[i];
    SCOPED_TRACE(file.name);
    // Well-formed XML with an <svg> root that says its own size (the
    // renderer scales from it).
    wxMemoryInputStream stream(file.data, file.size);
    wxXmlDocument document;
    ASSERT_TRUE(document.Load(stream));
    ASSERT_EQ(document.GetRoot()->GetName(), "svg");
    EXPECT_TRUE(document.GetRoot()->HasAttribute("viewBox"));
    EXPECT_EQ(file.data[file.size], 0) << "the text ends with a zero byte";

    wxBitmapBundle bundle = wxBitmapBundle::FromSVG(file.data, file.size, wxSize(16, 16));
    ASSERT_TRUE(bundle.IsOk());
    for (int size : {16, 32}) {
      wxBitmap bitmap = bundle.GetBitmap(wxSize(size, size));
      ASSERT_TRUE(bitmap.IsOk()) << size;
      EXPECT_EQ(bitmap.GetSize(), wxSize(size, size));
      // Something is drawn: a sixteenth of the pixels at least are
      // opaque (the smallest drawing, the maker's mark, covers more).
      EXPECT_GE(opaque_pixels(bitmap), size * size / 16) << size;
    }
  }
}

TEST(ProgramImages, EveryImageHasItsFileAndEveryFileIsUsed) {
  std::set<std::string> named;
  for (ProgramImage image : all_images()) {
    const std::string name = ProgramImageName(image);
    SCOPED_TRACE(name);
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(named.insert(name).second) << "two images share a file";
    EXPECT_TRUE(ProgramImageBundle(image).IsOk());
  }
  for (size_t i = 0; i < kEmbeddedImageCount; ++i)
    EXPECT_TRUE(named.count(kEmbeddedImages[i].name)) << kEmbeddedImages[i].name << " is unused";
}

// A bitmap asked for at another size than its drawing's is that many
// pixels on the screen too, not a scaled bitmap of the drawing's size
// (which a window would show cut or padded).
TEST(ProgramImages, ABitmapAtAnotherSizeThanItsDrawingShowsAtThatSize) {
  const struct {
    ProgramImage image;
    int size;
  } kCases[] = {{ProgramImage::kToolRemove, 16},
                {ProgramImage::kTrayStill, 24},
                {ProgramImage::kProgressFile, 16},
                {ProgramImage::kApplication, 128},
                {ProgramImage::kRowError, 32}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(ProgramImageName(c.image));
    wxBitmap bitmap = ProgramImageBitmap(c.image, c.size);
    EXPECT_EQ(bitmap.GetSize(), wxSize(c.size, c.size));
    EXPECT_EQ(bitmap.GetLogicalSize(), wxSize(c.size, c.size));
  }
  wxIconBundle icons = ApplicationIcons();
  for (int size : {16, 32, 128})
    EXPECT_EQ(icons.GetIcon(size, wxIconBundle::FALLBACK_NONE).GetLogicalSize(),
              wxSize(size, size));
}

TEST(ProgramImages, TheApplicationIconComesInTheSizesOfADesktop) {
  wxIconBundle icons = ApplicationIcons();
  for (int size : {16, 24, 32, 48, 64, 128}) {
    wxIcon icon = icons.GetIcon(size, wxIconBundle::FALLBACK_NONE);
    ASSERT_TRUE(icon.IsOk()) << size;
    EXPECT_EQ(icon.GetSize(), wxSize(size, size));
    EXPECT_GE(opaque_pixels(icon), size * size / 2) << size;
  }
}

// The maker's mark covers the row image's top left corner and leaves the
// state's badge at the bottom right as it is.
TEST(ProgramImages, TheMakersMarkLiesOverTheRowImage) {
  const wxImage plain = ProgramImageBitmap(ProgramImage::kRowDone, 16).ConvertToImage();
  const wxImage mark = ProgramImageBitmap(ProgramImage::kRowMakerServer, 16).ConvertToImage();
  const wxImage marked =
      OverlaidImageBitmap(ProgramImage::kRowDone, ProgramImage::kRowMakerServer, 16)
          .ConvertToImage();
  ASSERT_TRUE(marked.HasAlpha());
  ASSERT_EQ(marked.GetSize(), wxSize(16, 16));
  // The mark's middle, opaque in the mark, shows the mark's colour.
  ASSERT_EQ(mark.GetAlpha(3, 3), 255);
  EXPECT_EQ(marked.GetAlpha(3, 3), 255);
  EXPECT_EQ(marked.GetRed(3, 3), mark.GetRed(3, 3));
  EXPECT_EQ(marked.GetBlue(3, 3), mark.GetBlue(3, 3));
  // Where the mark is transparent the row image stays, colour and alpha.
  for (wxPoint at : {wxPoint(11, 11), wxPoint(4, 12), wxPoint(15, 0)}) {
    SCOPED_TRACE(at.x * 100 + at.y);
    ASSERT_EQ(mark.GetAlpha(at.x, at.y), 0);
    EXPECT_EQ(marked.GetAlpha(at.x, at.y), plain.GetAlpha(at.x, at.y));
    if (plain.GetAlpha(at.x, at.y) > 0) {
      EXPECT_EQ(marked.GetRed(at.x, at.y), plain.GetRed(at.x, at.y));
      EXPECT_EQ(marked.GetGreen(at.x, at.y), plain.GetGreen(at.x, at.y));
    }
  }
}

// Every image in a frame: the toolbar images on a real toolbar (24 pixels,
// as the Manager's) and at 16, the list's rows in a real list (16), the
// tray's images, the progress window's file icon (32) and the application
// icon in its sizes. The screenshot is for a look at each at its size.
TEST(ProgramImages, AFrameShowsEveryImageAtTheSizesTheWindowsUse) {
  auto *frame = new wxFrame(nullptr, wxID_ANY, "Images", wxPoint(0, 0), wxSize(760, 560));
  frame->SetIcons(ApplicationIcons());
  wxToolBar *tools = frame->CreateToolBar(wxTB_HORIZONTAL | wxTB_TEXT | wxTB_HORZ_LAYOUT);
  const ProgramImage kTools[] = {ProgramImage::kToolTransferNow,
                                 ProgramImage::kToolSchedule,
                                 ProgramImage::kToolChangeDestination,
                                 ProgramImage::kToolInformation,
                                 ProgramImage::kToolRemove,
                                 ProgramImage::kToolExplore,
                                 ProgramImage::kToolProgress,
                                 ProgramImage::kToolPreferences,
                                 ProgramImage::kToolQuickHelp,
                                 ProgramImage::kToolOpenURL,
                                 ProgramImage::kToolSendFiles,
                                 ProgramImage::kToolReceiveFiles};
  int id = 100;
  for (ProgramImage image : kTools) tools->AddTool(id++, "", ProgramImageBundle(image));
  tools->Realize();

  auto *panel = new wxPanel(frame);
  auto *column = new wxBoxSizer(wxVERTICAL);
  auto add_row = [&](const wxString &label, const std::vector<ProgramImage> &images, int size) {
    auto *row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(panel, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    for (ProgramImage image : images)
      row->Add(new wxStaticBitmap(panel, wxID_ANY, ProgramImageBitmap(image, size)), 0,
               wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    column->Add(row, 0, wxALL, 4);
  };
  add_row("Toolbar at 16:", std::vector<ProgramImage>(std::begin(kTools), std::end(kTools)), 16);
  add_row("Tray:",
          {ProgramImage::kTrayStill, ProgramImage::kTrayStep1, ProgramImage::kTrayStep2,
           ProgramImage::kTrayStep3},
          16);
  add_row("Tray at 24:",
          {ProgramImage::kTrayStill, ProgramImage::kTrayStep1, ProgramImage::kTrayStep2,
           ProgramImage::kTrayStep3},
          24);
  add_row("File:", {ProgramImage::kProgressFile}, 32);
  auto *application = new wxBoxSizer(wxHORIZONTAL);
  application->Add(new wxStaticText(panel, wxID_ANY, "Application:"), 0,
                   wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  wxIconBundle icons = ApplicationIcons();
  for (int size : {16, 24, 32, 48, 128})
    application->Add(new wxStaticBitmap(panel, wxID_ANY, icons.GetIcon(size)), 0,
                     wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  column->Add(application, 0, wxALL, 4);

  const ProgramImage kRows[] = {ProgramImage::kRowWaiting,      ProgramImage::kRowReady,
                                ProgramImage::kRowTransferring, ProgramImage::kRowStopping,
                                ProgramImage::kRowStopped,      ProgramImage::kRowError,
                                ProgramImage::kRowDone};
  const char *const kRowNames[] = {"Waiting", "Ready", "Transferring", "Stopping",
                                   "Stopped", "Error", "Done"};
  auto *list = new wxListCtrl(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, 160),
                              wxLC_LIST | wxBORDER_SUNKEN);
  wxImageList rows(16, 16, false);
  for (ProgramImage image : kRows) rows.Add(ProgramImageBitmap(image, 16));
  for (ProgramImage image : kRows)
    rows.Add(OverlaidImageBitmap(image, ProgramImage::kRowMakerServer, 16));
  list->SetImageList(&rows, wxIMAGE_LIST_SMALL);
  for (int i = 0; i < 14; ++i)
    list->InsertItem(i, wxString(kRowNames[i % 7]) + (i >= 7 ? " (maker)" : ""), i);
  column->Add(list, 1, wxEXPAND | wxALL, 4);
  panel->SetSizer(column);
  frame->Show();
  ASSERT_TRUE(fwwidget::WaitFor([&] { return frame->IsShownOnScreen(); }));

  // The toolbar takes the size the tools are drawn for.
  EXPECT_EQ(tools->GetToolBitmapSize(), wxSize(24, 24));
  EXPECT_EQ(tools->GetToolsCount(), std::size(kTools));
  EXPECT_EQ(list->GetItemCount(), 14);
  fwwidget::DrawnScreenshot(frame, "program_images");
  list->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
  frame->Destroy();
  EXPECT_TRUE(fwwidget::WaitGone(frame));
}
