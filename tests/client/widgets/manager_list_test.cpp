// The Manager window over a queue of scripted transfers, in this process:
// what its list shows of a scheduled row whose date and time is long in a
// 940-pixel window, and of a transfer paused from the progress window by a
// real click. Screenshots go into the build folder.
#include <fwsdk/OS.h>
#include <fwsdk/Schedule.h>
#include <fwsdk/Time.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <memory>
#include <string>

#include "client/fake_transfer_client.h"
#include "explorer/manager_explore_queue.h"
#include "gui/gui_session.h"
#include "manager/wx/manager_list_view.h"
#include "manager/wx/manager_windows.h"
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
    windows_ = std::make_unique<ManagerWindows>(false, [] {});
    queue_ = std::make_unique<fwc::TransferQueue>(*windows_, fwc::QueueOptions{}, calls_);
    ASSERT_TRUE(queue_->Open());
    folders_ = std::make_unique<fwc::ManagerExploreQueue>();
    folders_->Attach(queue_.get());
    windows_->Open(*queue_, *folders_);
    queue_->Start();
    frame()->SetSize(0, 0, 940, 420);
    frame()->Show();
    fwwidget::WaitFor([&] { return frame()->IsShownOnScreen(); });
  }
  // As the program ends: the windows let go of the queue, whose transfers
  // stop before the SDK ends.
  void TearDown() override {
    windows_->Detach();
    folders_.reset();
    queue_.reset();
    if (windows_->frame()) windows_->frame()->Destroy();
    windows_.reset();
    fwwidget::Pump(50);
    OS_Exit(0);
  }

  ManagerFrame *frame() { return windows_->frame(); }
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
    EXPECT_EQ(0, queue_->Add(request));
    if (schedule != nullptr) Schedule_Delete(schedule);
    return queue_->document().entries().back();
  }

  FakeCalls calls_;
  std::unique_ptr<ManagerWindows> windows_;
  std::unique_ptr<fwc::TransferQueue> queue_;
  std::unique_ptr<fwc::ManagerExploreQueue> folders_;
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
  fwwidget::Settle();
  fwwidget::Screenshot("manager_long_schedule_940");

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
  fwwidget::Settle();
  fwwidget::Pump(1000);
  fwwidget::Screenshot("manager_long_schedule_940_scrolled");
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
  calls_.Script(calls_.last(), {{1, 0, false, true}, block, {5, 0}});
  ASSERT_TRUE(fwwidget::WaitFor([&] {
    const long row = row_of(entry);
    return row >= 0 && text(row, fwc::kColumnEstTime) == "7 sec.";
  })) << "the running transfer's estimate never showed";
  ProgressWindow *progress = windows_->progress();
  ASSERT_TRUE(fwwidget::WaitFor([&] { return progress->IsShownOnScreen(); }));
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
  fwwidget::Settle();
  fwwidget::Screenshot("manager_paused_row");
}

}  // namespace
