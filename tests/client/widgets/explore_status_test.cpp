// The "Transferring Status" window of an explore request queue over a
// scripted folder browser: it shows for a folder transfer with the
// request's three lines, its timer runs the queue, Cancel (clicked or
// Escape) stops the queue and hides it; and the explorer's images.
#include "explorer/wx/explore_status_window.h"

#include <fwsdk/OS.h>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <set>

#include "client/fake_folder_browser.h"
#include "dialog_driving.h"

namespace {

using namespace fwwidget;

// The queue drives the window: QueueDownload hands it one folder request and starts it, and its
// timer then steps through the fake browser while the tests handle events.
class ExploreStatusWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With this result the request stays unfinished, so the window remains up long enough to be
    // examined and cancelled.
    browser_.default_script.final = Err_Block;  // the listing is on its way
    window_.set_queue(&queue_);
  }
  void TearDown() override { queue_.StopQueue(); }
  void QueueDownload() {
    // A failed assertion here returns from this helper only, not from the test that called it.
    ASSERT_EQ(0, queue_.QueueReceiveFolder("ftp://files.example/pub/reports/", "/tmp/reports", "",
                                           false, nullptr, false, nullptr));
    queue_.StartQueue(false);
  }

  fwclienttest::FakeFolderBrowser browser_;
  fwclienttest::FakeExploreWindows windows_;
  fwexplore::ExploreStatusWindowWx window_;
  // Declared last because it is built on references to the three members above; it is therefore
  // also destroyed before them.
  fwc::CExploreStatusDlg queue_{window_, windows_, browser_};
};

TEST_F(ExploreStatusWindowTest, AFolderDownloadShowsItsLinesUntilCancelClicked) {
  QueueDownload();
  wxDialog *dialog = window_.dialog();
  ASSERT_NE(nullptr, dialog);
  ASSERT_TRUE(WaitFor([&] { return !browser_.log.empty(); })) << "the timer ran a step";
  EXPECT_TRUE(dialog->IsShown());
  EXPECT_EQ("Transferring Status", dialog->GetTitle());
  EXPECT_EQ("Prepare for downloading...", text_of(control(*dialog, fwexplore::kIdStatusLine1)));
  EXPECT_EQ("/pub/reports/", text_of(control(*dialog, fwexplore::kIdStatusLine2)));
  EXPECT_EQ("--> /tmp/reports", text_of(control(*dialog, fwexplore::kIdStatusLine3)));
  // The busy animation moves on: the window's picture changes three times
  // (drawn at all, drawn whole, a dot lit after another at the least).
  std::string last = WindowPixels(dialog);
  int changes = 0;
  EXPECT_TRUE(WaitFor([&] {
    Settle();
    const std::string now = WindowPixels(dialog);
    // An empty capture is not counted but still becomes last, so the first drawn picture after it
    // counts as a change.
    if (!now.empty() && now != last) ++changes;
    last = now;
    return changes >= 3;
  })) << "the animation stands still";
  Screenshot("explore_status_window");
  Click(control(*dialog, wxID_CANCEL));
  EXPECT_TRUE(WaitFor([&] { return !dialog->IsShown(); }));
  // The blocked listing never completed, so the queue is empty because Cancel dropped the request.
  EXPECT_TRUE(queue_.IsQueueEmpty());
  EXPECT_FALSE(queue_.timer_running());
}

TEST_F(ExploreStatusWindowTest, EscapeCancelsAndTheWindowComesBackForTheNextStart) {
  QueueDownload();
  wxDialog *dialog = window_.dialog();
  ASSERT_TRUE(WaitFor([&] { return dialog->IsShown() && !browser_.log.empty(); }));
  dialog->SetFocus();
  // Escape goes to whatever has the keyboard, so the dialog is clicked first, near its corner and
  // away from the button.
  Click(dialog, wxPoint(4, 4));
  PressKey(WXK_ESCAPE);
  EXPECT_TRUE(WaitFor([&] { return !dialog->IsShown(); }));
  EXPECT_TRUE(queue_.IsQueueEmpty());
  QueueDownload();
  EXPECT_EQ(dialog, window_.dialog()) << "hidden, not destroyed";
  EXPECT_TRUE(WaitFor([&] { return dialog->IsShown(); }));
  // The second transfer must be cancellable too, so the first cancel may not leave the button
  // disabled.
  EXPECT_TRUE(control(*dialog, wxID_CANCEL)->IsEnabled());
}

TEST(ExplorerImages, EveryRoleHasItsImage) {
  using Role = fwc::ExploreIconRole;
  const Role roles[] = {
      Role::kFolderLoaded,        Role::kFolderLoadedOpen, Role::kFolderNotLoaded,
      Role::kFolderNotLoadedOpen, Role::kFolderCancelled,  Role::kFolderCancelledOpen,
      Role::kGenericFile,         Role::kLocalComputer,    Role::kDrive,
      Role::kFtpServer,           Role::kFtpServerSecured, Role::kHttpServer,
      Role::kHttpsServer};
  auto *frame = new wxFrame(nullptr, wxID_ANY, "Explorer images", wxPoint(0, 0), wxSize(520, 120));
  auto *panel = new wxPanel(frame);
  auto *row = new wxBoxSizer(wxHORIZONTAL);
  // The set drops duplicates: if two of the 13 roles shared an image it would hold 12 and the size
  // check below would fail.
  std::set<ProgramImage> images;
  for (Role role : roles) {
    ProgramImage image = fwexplore::ExploreIconImage(fwc::ExploreIcon(role));
    images.insert(image);
    wxBitmap bitmap = ProgramImageBitmap(image, 16);
    EXPECT_TRUE(bitmap.IsOk());
    row->Add(new wxStaticBitmap(panel, wxID_ANY, bitmap), 0, wxALL, 6);
  }
  EXPECT_EQ(std::size(roles), images.size()) << "each role looks different";
  panel->SetSizer(row);
  frame->Show();
  DrawnScreenshot(frame, "explorer_images");
  // Destroy on a top-level window deletes it later, from the event loop, so the test waits for it
  // to go.
  frame->Destroy();
  EXPECT_TRUE(WaitGone(frame));
}

}  // namespace
