// The Manager window over a queue of scripted transfers, in this process:
// what its list shows of a scheduled row whose date and time is long in a
// 940-pixel window, and of a transfer paused from the progress window by a
// real click; the progress window's hidden controls at each of its levels;
// the Manager window of a hidden run, shown later, and its progress
// window, made only when it is asked for.
// Screenshots go into the build folder.
#include <fwsdk/OS.h>
#include <fwsdk/Schedule.h>
#include <fwsdk/Time.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/tooltip.h>

#include <memory>
#include <string>

#include "browser_test_seeds.h"
#include "client/fake_transfer_client.h"
#include "controls/wx/ctrl_notify.h"
#include "core/profile_settings.h"
#include "dialog_driving.h"
#include "gui/gui_session.h"
#include "help_file_turn.h"
#include "manager/wx/manager_list_view.h"
#include "manager/wx/manager_windows.h"
#include "manager_session.h"
#include "queue/transfer_queue.h"
#include "widget_session.h"

namespace {

using fwclienttest::FakeCalls;
using fwclienttest::Step;

class ManagerListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0,
              OS_Init("Ferrowyn", OSInit_CompanyName, "Nembrix", OSInit_NoServerStats, OSInit_End));
    manager_.Open();
  }
  void TearDown() override {
    manager_.Close();
    OS_Exit(0);
  }

  ManagerFrame *frame() { return manager_.windows->frame(); }
  ManagerListView *list() { return frame()->view(); }
  std::string text(long row, int column) { return list()->GetItemText(row, column).utf8_string(); }
  long row_of(fwc::CTransferEntry *entry) { return list()->RowOf(entry); }

  // A download of the URL, scheduled at the local time given (none: now).
  fwc::CTransferEntry *Download(const char *url, const TimeData *when = nullptr) {
    Schedule *schedule = nullptr;
    if (when != nullptr) {
      schedule = Schedule_New();
      Time at{};
      Time_FromData(when, &at);
      ScheduleEvent event{};
      ScheduleEvent_SetAbsolute(&at, &event);
      Schedule_AddEvent(schedule, nullptr, &event);
    }
    fwc::ReceiveRequest request;
    request.source = url;
    request.schedule = schedule;
    EXPECT_EQ(0, manager_.queue->Add(request));
    if (schedule != nullptr) Schedule_Delete(schedule);
    return manager_.queue->document().entries().back();
  }

  fwwidget::ManagerSession manager_;
};

// A scheduled row's long date and time in a 940-pixel window: every header
// is whole, the values of the columns kept readable are whole, the size
// column holds the size texts of the formatting, and the list scrolls
// sideways for what does not fit.
TEST_F(ManagerListTest, ALongScheduleLeavesHeadersAndValuesWholeAndScrolls) {
  // Wednesday, September 25th, 2030 7:22:53 PM: the widest weekday, a long
  // month and a two-digit day.
  const TimeData when{2030, 9, 3, 25, 19, 22, 53, 0};
  fwc::CTransferEntry *scheduled = Download("ftp://127.0.0.1/pub/payload.bin", &when);
  ASSERT_TRUE(fwwidget::WaitFor([&] { return row_of(scheduled) >= 0; }));
  const long row = row_of(scheduled);
  EXPECT_EQ("On Wednesday, September 25th, 2030 7:22:53 PM", text(row, fwc::kColumnDateTime));
  fwwidget::DrawnScreenshot(list(), "manager_long_schedule_940");

  ManagerListView *view = list();
  int sum = 0;
  for (int column = 0; column < fwc::kColumnCount; ++column) {
    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    view->GetColumn(column, header);
    const int width = view->GetColumnWidth(column);
    sum += width;
    EXPECT_GE(width, view->GetTextExtent(header.GetText()).GetWidth() + 20)
        << "header " << header.GetText() << " is cut";
  }
  for (int column : {fwc::kColumnName, fwc::kColumnDateTime, fwc::kColumnSize, fwc::kColumnKind,
                     fwc::kColumnEstTime, fwc::kColumnStatus}) {
    const int icons = column == fwc::kColumnName ? 32 : 0;
    EXPECT_GE(view->GetColumnWidth(column),
              view->GetTextExtent(view->GetItemText(row, column)).GetWidth() + 20 + icons)
        << text(row, column) << " is cut";
  }
  for (const std::string &size : fwc::SizeColumnSamples())
    EXPECT_GE(view->GetColumnWidth(fwc::kColumnSize),
              view->GetTextExtent(wxString::FromUTF8(size)).GetWidth() + 20)
        << size << " would be cut";
  // Too wide for the window: the list is wider than its view and scrolls.
  const int shown = view->GetClientSize().GetWidth();
  ASSERT_GT(sum, shown) << "the columns fit; nothing to scroll";
  EXPECT_GT(view->GetScrollRange(wxHORIZONTAL), view->GetScrollThumb(wxHORIZONTAL))
      << sum << " pixels in " << shown << ": no sideways scrolling";
  // The mouse's sideways wheel (buttons 6 and 7) scrolls the list to its
  // last column.
  const wxPoint at = view->ClientToScreen(wxPoint(300, view->GetClientSize().GetHeight() / 2));
  const char *display = std::getenv("DISPLAY");
  xdotool(display ? display : "", {"mousemove", std::to_string(at.x), std::to_string(at.y), "click",
                                   "--repeat", "10", "7"});
  EXPECT_TRUE(fwwidget::WaitFor([&] { return view->GetScrollPos(wxHORIZONTAL) > 0; }))
      << "the wheel did not scroll the list sideways";
  fwwidget::DrawnScreenshot(view, "manager_long_schedule_940_scrolled");
}

// Paused from the progress window while the row shows the estimate of the
// running transfer: the row then shows no time remaining, and the progress
// window the bytes last counted without a rate.
TEST_F(ManagerListTest, APausedTransfersRowShowsNoTimeRemaining) {
  fwc::CTransferEntry *entry = Download("ftp://127.0.0.1/pub/payload.bin");
  Step block;
  block.block = true;
  // The first step reports 500 of 1000 bytes and 7 seconds remaining, the
  // second runs until it is stopped.
  manager_.calls.Script(manager_.calls.last(), {{1, 0, false, true}, block, {5, 0}});
  ASSERT_TRUE(fwwidget::WaitFor([&] {
    const long row = row_of(entry);
    return row >= 0 && text(row, fwc::kColumnEstTime) == "7 sec.";
  })) << "the running transfer's estimate never showed";
  // The window is made when the transfer first shows it.
  ProgressWindow *progress = nullptr;
  ASSERT_TRUE(fwwidget::WaitFor([&] {
    progress = manager_.windows->progress();
    return progress != nullptr && progress->IsShownOnScreen();
  }));
  progress->Move(520, 300);
  auto *pause = wxDynamicCast(wxWindow::FindWindowById(1004, progress), wxButton);
  ASSERT_NE(nullptr, pause);
  ASSERT_TRUE(fwwidget::WaitFor([&] { return pause->IsEnabled(); }));
  fwwidget::Settle();
  fwwidget::Click(pause);
  ASSERT_TRUE(fwwidget::WaitFor([&] { return entry->state() == fwc::kStateStoppedByUser; }));
  ASSERT_TRUE(fwwidget::WaitFor(
      [&] { return text(row_of(entry), fwc::kColumnStatus) == "Transfer stopped by the user."; }));
  const long row = row_of(entry);
  EXPECT_EQ("--", text(row, fwc::kColumnEstTime)) << "the estimate stayed";
  EXPECT_EQ("1KB", text(row, fwc::kColumnSize));
  auto label = [&](int id) {
    auto *control = wxDynamicCast(wxWindow::FindWindowById(id, progress), wxStaticText);
    return control ? control->GetLabel().utf8_string() : std::string("?");
  };
  EXPECT_EQ("1KB", label(104)) << "size without a rate";
  EXPECT_EQ("500 byte(s)", label(1013)) << "the bytes last counted, no time left";
  fwwidget::DrawnScreenshot(frame(), "manager_paused_row");
}

// Two right-clicks on a row, the second as soon after the first as the
// toolkit takes it for a double-click (a menu closed and opened again at
// once): each opens the row's menu.
TEST_F(ManagerListTest, ASecondQuickRightClickOpensTheRowMenuAgain) {
  const TimeData when{2030, 9, 3, 25, 19, 22, 53, 0};
  fwc::CTransferEntry *entry = Download("ftp://127.0.0.1/pub/payload.bin", &when);
  ASSERT_TRUE(fwwidget::WaitFor([&] { return row_of(entry) >= 0; }));
  wxRect rect;
  ASSERT_TRUE(list()->GetItemRect(row_of(entry), rect));
  const wxPoint at(rect.GetLeft() + 40, rect.GetTop() + rect.GetHeight() / 2);
  fwwidget::QuickSecondClicks quick;
  for (int click = 1; click <= 2; ++click) {
    EXPECT_TRUE(fwwidget::InMenu([&] { fwwidget::Click(list(), at, true); },
                                 [&] {
                                   fwwidget::Screenshot("manager_row_menu_click_" +
                                                        std::to_string(click));
                                   fwwidget::PressKey(WXK_ESCAPE);
                                 }))
        << "no row menu at right-click " << click;
    fwwidget::Settle();
  }
}

// The progress window's icon opens About at a click. Its product name
// (20508), update button (20509), help button (20510) and report link
// (1087) are made with their texts and the
// update button's tip, and stay hidden at every level the window takes: the
// full detail of a running transfer, the same once paused, the counts alone
// once the entry is gone. What they do is the Manager's: the update button
// and the link open the report page, the help button asks for Quick Help
// (here the help file is missing, which a box says).
TEST_F(ManagerListTest, TheProgressWindowsHiddenControlsStayHiddenAtEveryLevel) {
  browser_seed::Stand_ins browsers(false);
  browser_seed::set(fwc::GetAppRegistryKey(), "ReportURL", "http://127.0.0.1/report");
  fwc::CTransferEntry *entry = Download("ftp://127.0.0.1/pub/payload.bin");
  Step block;
  block.block = true;
  manager_.calls.Script(manager_.calls.last(), {{1, 0, false, true}, block, {5, 0}});
  // The window is made when the transfer first shows it.
  ProgressWindow *progress = nullptr;
  ASSERT_TRUE(fwwidget::WaitFor([&] {
    progress = manager_.windows->progress();
    return progress != nullptr && progress->IsShownOnScreen();
  }));
  progress->Move(520, 300);
  auto *pause = wxDynamicCast(wxWindow::FindWindowById(1004, progress), wxButton);
  ASSERT_NE(nullptr, pause);
  ASSERT_TRUE(
      fwwidget::WaitFor([&] { return pause->IsEnabled() && progress->shown_level() == 2; }));

  struct Hidden {
    int id;
    const char *text;
  } const hidden[] = {
      {20508, "Ferrowyn"}, {20509, "HOMEBUTTON"}, {20510, "H&elp"}, {1087, "Update Report"}};
  auto check = [&](const std::string &state) {
    SCOPED_TRACE(state);
    for (const Hidden &h : hidden) {
      wxWindow *control = wxWindow::FindWindowById(h.id, progress);
      ASSERT_NE(nullptr, control) << h.id;
      EXPECT_EQ(h.text, control->GetLabel().utf8_string()) << h.id;
      EXPECT_FALSE(control->IsShown()) << h.id;
    }
    fwwidget::DrawnScreenshot(progress, "progress_hidden_controls_" + state);
  };
  check("level2_running");
  wxWindow *update = wxWindow::FindWindowById(20509, progress);
  ASSERT_NE(nullptr, update->GetToolTip());
  EXPECT_EQ("Click here to update software that you have downloaded.",
            update->GetToolTip()->GetTip().utf8_string());
  EXPECT_TRUE(wxWindow::FindWindowById(20508, progress)->GetFont().GetUnderlined());

  // The program's icon beside the counts opens About at a click.
  std::string about_title;
  {
    fwwidget::NextDialogWatch about([&](wxDialog &dialog) {
      about_title = dialog.GetTitle().utf8_string();
      fwwidget::DrawnScreenshot(&dialog, "progress_icon_about");
      fwwidget::PressKey(WXK_ESCAPE);
    });
    wxWindow *icon = wxWindow::FindWindowById(1017, progress);
    ASSERT_NE(nullptr, icon);
    EXPECT_TRUE(icon->IsShown());
    fwwidget::Click(icon);
    ASSERT_TRUE(fwwidget::WaitFor([&] { return about.ran(); })) << "no About at a click";
  }
  EXPECT_NE(about_title.find("About"), std::string::npos) << about_title;

  fwwidget::Settle();
  fwwidget::Click(pause);
  ASSERT_TRUE(fwwidget::WaitFor([&] { return entry->state() == fwc::kStateStoppedByUser; }));
  EXPECT_EQ(progress->shown_level(), 2);
  check("level2_paused");

  // What the hidden controls do (no pointer can reach them): their own
  // events, as a click would send them.
  auto press = [&](int id) {
    wxWindow *control = wxWindow::FindWindowById(id, progress);
    if (id == 1087) {
      SendCtrlNotify(control->GetParent(), control, kCtrlNotifyLinkClicked);
      return;
    }
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(click);
  };
  press(20509);
  ASSERT_TRUE(fwwidget::WaitFor([&] { return browsers.opened.size() == 1; }));
  EXPECT_EQ("http://127.0.0.1/report?", browsers.opened[0]);
  press(1087);
  ASSERT_TRUE(fwwidget::WaitFor([&] { return browsers.opened.size() == 2; }));
  EXPECT_EQ("http://127.0.0.1/report?", browsers.opened[1]);
  std::string said;
  fwwidget::NextDialogWatch box([&](wxDialog &dialog) {
    if (auto *message = dynamic_cast<wxMessageDialogBase *>(&dialog))
      said = message->GetMessage().utf8_string();
    fwwidget::Click(dialog.FindWindow(wxID_OK));
  });
  {
    HelpFileTurn turn;  // no other test makes the help file meanwhile
    press(20510);
    ASSERT_TRUE(fwwidget::WaitFor([&] { return box.ran(); })) << "Quick Help said nothing";
  }
  EXPECT_EQ("The local Help file has been moved or deleted!", said);

  // The entry gone: the counts alone.
  manager_.queue->document().RemoveEntry(entry, true);
  ASSERT_TRUE(fwwidget::WaitFor([&] { return progress->shown_level() == 0; }));
  check("level0_counts");
}

// A hidden run's Manager window is made without its menus, toolbar and
// status bar (nothing of them is stored, and they cost the run's start
// time); shown later (a transfer that needs the user brings it to the
// front), it has them all, its selector on the list it shows and the list
// filling the room between the bars.
TEST(HiddenManagerTest, TheBarsComeWhenTheWindowIsFirstShown) {
  ASSERT_EQ(0,
            OS_Init("Ferrowyn", OSInit_CompanyName, "Nembrix", OSInit_NoServerStats, OSInit_End));
  fwwidget::ManagerSession manager;
  manager.Open(true);
  ManagerFrame *frame = manager.windows->frame();
  ASSERT_NE(nullptr, frame);
  EXPECT_FALSE(frame->IsShown());
  EXPECT_EQ(nullptr, frame->GetMenuBar());
  EXPECT_EQ(nullptr, frame->GetToolBar());
  EXPECT_EQ(nullptr, frame->GetStatusBar());
  const uint32_t shown = frame->view()->shown_mask();
  EXPECT_EQ(shown, frame->GetSelectedListKind());
  fwwidget::Settle();  // idle time for a window without its status bar

  manager.windows->BringManagerToFront();
  ASSERT_TRUE(fwwidget::WaitFor([&] { return frame->IsShownOnScreen(); }));
  fwwidget::Settle();
  EXPECT_NE(nullptr, frame->GetMenuBar());
  ASSERT_NE(nullptr, frame->GetToolBar());
  EXPECT_TRUE(frame->GetToolBar()->IsShown());
  ASSERT_NE(nullptr, frame->GetStatusBar());
  EXPECT_EQ("Ready", frame->GetStatusBar()->GetStatusText(0).utf8_string());
  EXPECT_EQ(shown, frame->GetSelectedListKind());
  EXPECT_GT(frame->SelectListInCombo(shown), 0) << "the selector has its lists";
  EXPECT_EQ(frame->GetClientSize(), frame->view()->GetSize());
  fwwidget::DrawnScreenshot(frame, "manager_shown_after_hidden_start");
  manager.Close();
  OS_Exit(0);
}

// A hidden run never makes the progress window: the transfer runs and
// finishes without it. Asked for afterwards (the tray's Progress), the
// window is made then and shows what it followed: the finished transfer's
// completion text at the detail it ran at.
TEST(HiddenManagerTest, TheProgressWindowIsMadeWhenAskedForAndShowsWhatItFollowed) {
  ASSERT_EQ(0,
            OS_Init("Ferrowyn", OSInit_CompanyName, "Nembrix", OSInit_NoServerStats, OSInit_End));
  fwwidget::ManagerSession manager;
  manager.Open(true);
  fwc::ReceiveRequest request;
  request.source = "ftp://127.0.0.1/pub/hidden.bin";
  ASSERT_EQ(0, manager.queue->Add(request));
  fwc::CTransferEntry *entry = manager.queue->document().entries().back();
  manager.calls.Script(manager.calls.last(), {{1, 0, false, true}, {5, 0}});
  ASSERT_TRUE(fwwidget::WaitFor([&] { return entry->state() == fwc::kStateDone; }));
  // The queue has let go of the transfer: nothing more will show.
  ASSERT_TRUE(fwwidget::WaitFor([&] { return !entry->has_worker(); }));
  fwwidget::Settle();
  EXPECT_EQ(nullptr, manager.windows->progress()) << "a hidden run made the progress window";
  EXPECT_FALSE(manager.windows->ProgressWindowExists());

  manager.windows->ShowProgress(true);
  ProgressWindow *progress = manager.windows->progress();
  ASSERT_NE(nullptr, progress);
  ASSERT_TRUE(fwwidget::WaitFor([&] { return progress->IsShownOnScreen(); }));
  fwwidget::Settle();
  auto label = [&](int id) {
    auto *control = wxDynamicCast(wxWindow::FindWindowById(id, progress), wxStaticText);
    return control ? control->GetLabel().utf8_string() : std::string("?");
  };
  EXPECT_EQ(0u, label(107).rfind("Transfer completed on ", 0)) << label(107);
  EXPECT_EQ("0 File(s) to Receive", label(1008));
  EXPECT_EQ("100%", label(1009));
  fwwidget::DrawnScreenshot(progress, "progress_made_after_hidden_run");
  // Its menu ("Always On Top") opens at a right-click, also at a second
  // one that comes as soon as the toolkit takes it for a double-click.
  {
    fwwidget::QuickSecondClicks quick;
    wxWindow *panel = wxWindow::FindWindowById(1008, progress)->GetParent();
    for (int click = 1; click <= 2; ++click) {
      EXPECT_TRUE(fwwidget::InMenu(
          [&] { fwwidget::Click(panel, wxPoint(panel->GetClientSize().x - 20, 10), true); },
          [] { fwwidget::PressKey(WXK_ESCAPE); }))
          << "no menu at right-click " << click;
      fwwidget::Settle();
    }
  }
  manager.Close();
  OS_Exit(0);
}

}  // namespace
