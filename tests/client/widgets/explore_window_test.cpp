// The Explore window over a real folder tree and over a real FTP server on
// 127.0.0.1: a profile opens as the tree's root, a folder's files show in
// the list, and folders are created, renamed and deleted through the
// window's own input (the list's label editing, the Delete key, the
// question box).
#include "explorer/wx/explore_frame.h"

#include <fwsdk/FluxBrowser.h>
#include <fwsdk/OS.h>
#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <execinfo.h>
#include <gtk/gtk.h>
#include <wx/debug.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "client/fake_transfer_client.h"
#include "client_test_files.h"
#include "dialog_driving.h"
#include "explore_waits.h"
#include "explorer/explore_profile.h"
#include "peers/real_peers.h"
#include "queue/transfer_queue.h"

namespace {

namespace fs = std::filesystem;
using namespace fwwidget;
using fwexplore::CFtpBrowser;

class ExploreWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wxSetAssertHandler([](const wxString &file, int line, const wxString &, const wxString &cond,
                          const wxString &msg) {
      fprintf(stderr, "ASSERT %s:%d %s %s\n", file.utf8_str().data(), line, cond.utf8_str().data(),
              msg.utf8_str().data());
      void *frames[64];
      backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
      abort();
    });
    ASSERT_EQ(0, OS_Init("ExploreWindowTest", OSInit_CompanyName, "Maker", OSInit_NoServerStats,
                         OSInit_End));
    ASSERT_EQ(0, FluxBrowserSystem_Init(nullptr, nullptr));
    transfers_ =
        std::make_unique<fwc::TransferQueue>(manager_windows_, fwc::QueueOptions{}, calls_);
    ASSERT_TRUE(transfers_->Open());
    site_ = fs::path(getenv("HOME")) / "explore-site";
    fwtest::write_filled_file(site_ / "docs" / "guide.txt", 1500);
    fwtest::write_filled_file(site_ / "docs" / "notes.txt", 1500);
    fwtest::write_filled_file(site_ / "music" / "song.ogg", 10);
    fwtest::write_filled_file(site_ / "a.txt", 300);
    fwtest::write_filled_file(site_ / "b.bin", 20);
  }
  void TearDown() override {
    if (frame_ != nullptr) {
      EXPECT_TRUE(CloseAndWaitGone(frame_));
    }
    transfers_.reset();
    FluxBrowserSystem_Exit();
    OS_Exit(0);
  }
  // A window on a profile, shown, with the root's listing in the list.
  void Open(fwc::CExploreProfile *profile, size_t rows) {
    frame_ = new CFtpBrowser(*transfers_, profile);
    profile->Release();
    frame_->SetSize(wxSize(1000, 600));
    frame_->Move(0, 0);
    frame_->Show();
    ASSERT_TRUE(WaitFor([&] { return list()->RowCount() == rows; }))
        << "rows: " << list()->RowCount();
  }
  fwexplore::CShellViewListView *list() { return frame_->GetListView(); }
  fwexplore::CShellViewTreeList *tree() { return frame_->GetTreeView(); }
  std::vector<std::string> RowNames() {
    std::vector<std::string> names;
    for (long row = 0; row < list()->GetItemCount(); ++row)
      names.push_back(list()->GetItemText(row).utf8_string());
    return names;
  }
  long RowOf(const std::string &name) { return fwwidget::RowOf(list(), name); }
  // A profile of a folder of 10,000 one-byte files, file00000.dat on.
  fwc::CExploreProfile *BigFolderProfile() {
    const fs::path big = site_ / "big";
    fs::create_directories(big);
    for (int i = 0; i < 10000; ++i) {
      char name[32];
      snprintf(name, sizeof name, "file%05d.dat", i);
      std::ofstream(big / name) << "x";
    }
    auto *profile = new fwc::CExploreProfile(big.string());
    profile->SetName("Big");
    return profile;
  }
  std::string StatusText() { return frame_->GetStatusBar()->GetStatusText(0).utf8_string(); }
  // Waits until the window's queue has run every request (the refreshes
  // after a change included), so that the rows stand still.
  void WaitIdle() { ASSERT_TRUE(WaitExploreIdle(*frame_)); }
  // The same, and the window stands drawn: the rows laid out as shown.
  void WaitDrawn() {
    WaitIdle();
    ASSERT_FALSE(DrawnPixels(frame_).empty()) << "the window was not drawn";
  }
  // A real click in the middle of the row's label; a single click waits
  // until that row alone is selected (a double-click's caller waits for
  // the folder it opens).
  void ClickRow(long row, bool twice = false) {
    wxRect rect;
    ASSERT_TRUE(list()->GetItemRect(row, rect, wxLIST_RECT_LABEL));
    const wxPoint at(rect.x + rect.width / 2, rect.y + rect.height / 2);
    if (twice) {
      DoubleClick(list(), at);
      return;
    }
    Click(list(), at);
    ASSERT_TRUE(WaitFor([&] { return list()->SelectedRows() == std::vector<long>{row}; }))
        << "the click did not select row " << row;
  }
  // Types a label into the list's edit control, once it is open and has
  // the keyboard, and presses Enter.
  void TypeLabel(const std::string &text) {
    wxTextCtrl *editor = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      editor = dynamic_cast<wxTextCtrl *>(wxWindow::FindFocus());
      return editor != nullptr && list()->IsDescendant(editor) && HasKeyboard(editor);
    })) << "no label editor took the keyboard";
    PressKey('A', wxMOD_CONTROL);
    ASSERT_TRUE(TypeInto(editor, text)) << "the editor does not hold " << text;
    PressKey(WXK_RETURN);
  }
  // New folder, rename and delete in the selected folder, whose files are
  // at local_folder.
  void CreateRenameDelete(const fs::path &local_folder) {
    frame_->RunCommand(fwc::kExpCmdNewFolder);
    TypeLabel("fresh");
    ASSERT_TRUE(WaitFor([&] { return fs::is_directory(local_folder / "fresh"); }));
    ASSERT_TRUE(WaitFor([&] { return RowOf("fresh") >= 0; })) << "the folder is listed";
    EXPECT_LT(RowOf("fresh"), RowOf("a.txt")) << "folders come first";

    WaitIdle();
    ClickRow(RowOf("fresh"));
    frame_->RunCommand(fwc::kExpCmdRename);
    TypeLabel("renamed");
    ASSERT_TRUE(WaitFor([&] { return fs::is_directory(local_folder / "renamed"); }));
    EXPECT_FALSE(fs::exists(local_folder / "fresh"));
    ASSERT_TRUE(WaitFor([&] { return RowOf("renamed") >= 0 && RowOf("fresh") < 0; }));

    WaitIdle();
    ClickRow(RowOf("renamed"));
    ASSERT_EQ(1, list()->GetSelectedItemCount());
    ASSERT_EQ("renamed", list()->GetItemText(list()->SelectedRows()[0]).utf8_string());
    // Escape answers the question No: nothing goes (it once answered Yes).
    {
      NextDialogWatch no([](wxDialog &) { PressKey(WXK_ESCAPE); });
      PressKey(WXK_DELETE);
      ASSERT_TRUE(WaitFor([&] { return no.ran() && no.closed(); }));
      // Whatever the answer set off has run once the queue stands idle: a
      // deletion would be done by then, however slowly the machine goes.
      WaitIdle();
      EXPECT_TRUE(fs::exists(local_folder / "renamed")) << "Escape kept the folder";
      ASSERT_EQ(1, list()->GetSelectedItemCount());
    }
    NextDialogWatch yes([](wxDialog &) { PressKey(WXK_RETURN); });
    PressKey(WXK_DELETE);
    const bool deleted = WaitFor([&] { return !fs::exists(local_folder / "renamed"); });
    if (!deleted) Screenshot("explore_window_delete_failed");
    ASSERT_TRUE(deleted);
    EXPECT_TRUE(yes.ran()) << "the deletion was asked first";
    ASSERT_TRUE(WaitFor([&] { return RowOf("renamed") < 0; }));
    EXPECT_TRUE(fs::exists(local_folder / "a.txt")) << "nothing else went";
  }

  fwclienttest::FakeWindows manager_windows_;
  fwclienttest::FakeCalls calls_;
  std::unique_ptr<fwc::TransferQueue> transfers_;
  fs::path site_;
  CFtpBrowser *frame_ = nullptr;
};

TEST_F(ExploreWindowTest, ALocalFolderOpensListsBrowsesAndChangesItsFolders) {
  auto *profile = new fwc::CExploreProfile(site_.string());
  profile->SetName("Site");
  Open(profile, 4);
  EXPECT_EQ((std::vector<std::string>{"docs", "music", "a.txt", "b.bin"}), RowNames());
  EXPECT_EQ("4 object(s)", StatusText());
  ASSERT_EQ(1u, tree()->Roots().size());
  EXPECT_EQ("Site", tree()->GetItemText(tree()->Roots()[0]).utf8_string());
  EXPECT_EQ(std::vector<CFtpBrowser *>{frame_}, fwexplore::OpenExploreWindows());

  // The window's frame: menus, the toolbar in its order, one status pane.
  wxMenuBar *bar = frame_->GetMenuBar();
  ASSERT_EQ(4u, bar->GetMenuCount());
  EXPECT_EQ("&File", bar->GetMenuLabel(0));
  EXPECT_EQ("&Edit", bar->GetMenuLabel(1));
  EXPECT_EQ("&View", bar->GetMenuLabel(2));
  EXPECT_EQ("&Help", bar->GetMenuLabel(3));
  wxToolBar *tools = frame_->GetToolBar();
  std::vector<int> order;
  for (size_t i = 0; i < tools->GetToolsCount(); ++i) {
    const wxToolBarToolBase *tool = tools->GetToolByPos(static_cast<int>(i));
    order.push_back(tool->IsSeparator() ? 0 : fwexplore::ExploreCommandOfMenuId(tool->GetId()));
  }
  EXPECT_EQ(fwc::ExploreToolbarCommands(), order);
  EXPECT_EQ(1, frame_->GetStatusBar()->GetFieldsCount());
  DrawnScreenshot(frame_, "explore_window_local");

  // A selection of two files shows its count and size.
  ClickRow(RowOf("a.txt"));
  EXPECT_TRUE(WaitFor([&] { return StatusText().rfind("1 object(s) selected, ", 0) == 0; }))
      << StatusText();

  // A folder row opens the folder in the tree, whose list shows its files.
  ClickRow(RowOf("docs"), true);
  ASSERT_TRUE(WaitFor(
      [&] {
        return RowNames() == std::vector<std::string>{"guide.txt", "notes.txt"};
      },
      fwwidget::kPatienceMs));
  EXPECT_EQ("docs", tree()->GetItemText(tree()->selected_node()).utf8_string());
  EXPECT_TRUE(frame_->GetTitle().EndsWith(" - Site/docs")) << frame_->GetTitle();
  EXPECT_FALSE(frame_->GetTitle().Contains("\\")) << frame_->GetTitle();
  ClickRow(0);
  PressKey(WXK_DOWN, wxMOD_SHIFT);
  EXPECT_TRUE(WaitFor([&] { return StatusText().rfind("2 object(s) selected, ", 0) == 0; }))
      << StatusText();

  // The details view shows the five columns.
  frame_->RunCommand(fwc::kExpCmdDetails);
  ASSERT_EQ(5, list()->GetColumnCount());
  const char *columns[] = {"Name", "Size", "Type", "Modified", "URL"};
  for (int i = 0; i < 5; ++i) {
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    list()->GetColumn(i, column);
    EXPECT_EQ(columns[i], column.GetText());
  }
  wxListItem size;
  size.SetId(0);
  size.SetColumn(4);
  size.SetMask(wxLIST_MASK_TEXT);
  list()->GetItem(size);
  EXPECT_NE(std::string::npos, size.GetText().utf8_string().find("guide.txt")) << "the URL column";
  WaitIdle();
  DrawnScreenshot(frame_, "explore_window_details");

  // Up One Level and back in the root: create, rename, delete.
  frame_->RunCommand(fwc::kExpCmdUpOneLevel);
  ASSERT_TRUE(WaitFor([&] { return RowOf("a.txt") >= 0; }));
  list()->SetFocus();
  CreateRenameDelete(site_);
  WaitIdle();
  DrawnScreenshot(frame_, "explore_window_after_changes");
}

TEST_F(ExploreWindowTest, AnFtpServerOpensListsAndChangesItsFolders) {
  fwpeers::SuitePeer server;
  server.start([] { return fwpeers::start_pyftpdlib(); });
  ASSERT_TRUE(server.ready());
  const fs::path root = server->root();
  fwtest::write_filled_file(root / "a.txt", 300);
  fwtest::write_filled_file(root / "b.bin", 20);
  fwtest::write_filled_file(root / "pub" / "readme.txt", 1500);

  auto *profile = new fwc::CExploreProfile(5, fwpeers::kUser, fwpeers::kPassword, "127.0.0.1",
                                           server->port(), "");
  profile->SetName("Loopback FTP");
  Open(profile, 3);
  EXPECT_EQ((std::vector<std::string>{"pub", "a.txt", "b.bin"}), RowNames());
  WaitIdle();
  DrawnScreenshot(frame_, "explore_window_ftp");

  // Expanding the root's folder in the tree lists it lazily.
  ASSERT_TRUE(WaitFor([&] { return tree()->GetChildrenCount(tree()->Roots()[0], false) == 1; }));
  wxTreeItemIdValue cookie;
  const wxTreeItemId pub = tree()->GetFirstChild(tree()->Roots()[0], cookie);
  EXPECT_EQ("pub", tree()->GetItemText(pub).utf8_string());
  tree()->SelectItem(pub);
  ASSERT_TRUE(WaitFor([&] { return RowNames() == std::vector<std::string>{"readme.txt"}; }));
  frame_->RunCommand(fwc::kExpCmdUpOneLevel);
  ASSERT_TRUE(WaitFor([&] { return RowOf("a.txt") >= 0; }));

  list()->SetFocus();
  CreateRenameDelete(root);
}

// A listing of 10,000 files fills the list in one go; the figure is printed,
// not asserted.
TEST_F(ExploreWindowTest, TenThousandFilesFillTheList) {
  auto *profile = BigFolderProfile();
  const auto start = std::chrono::steady_clock::now();
  Open(profile, 10000);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  printf("10000 rows listed and shown in %lld ms\n", static_cast<long long>(took.count()));
  EXPECT_EQ("10000 object(s)", StatusText());
  EXPECT_EQ("file00000.dat", list()->GetItemText(0).utf8_string());
  EXPECT_EQ("file09999.dat", list()->GetItemText(9999).utf8_string());
  frame_->RunCommand(fwc::kExpCmdSelectAll);
  EXPECT_TRUE(WaitFor([&] { return StatusText().rfind("10000 object(s) selected", 0) == 0; }))
      << StatusText();
}

// A close asked (as the window manager's close button asks) while a long
// listing is read leaves the window open; once the listing is in, the
// window closes. The refreshes go on until a close lands in a read.
TEST_F(ExploreWindowTest, AClosedWindowStaysOpenWhileAListingIsRead) {
  // The program's events run in its main loop; a read pumps that loop.
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  auto *profile = BigFolderProfile();
  Open(profile, 10000);
  WaitIdle();
  bool asked = false, refused = false;
  std::string status;
  wxTimer watch;
  watch.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
    if (asked || !frame_->queue().reading_listing()) return;
    asked = true;
    refused = !frame_->Close();
    status = StatusText();
  });
  watch.Start(1);
  tree()->SetFocus();
  ASSERT_TRUE(WaitFor([&] {
    if (!asked && frame_->queue().IsQueueEmpty() && !frame_->queue().timer_running())
      PressKey(WXK_F5);
    return asked;
  }));
  watch.Stop();
  EXPECT_TRUE(refused) << "the close was refused";
  EXPECT_EQ(status.rfind("Parsing", 0), 0u) << status;
  WaitIdle();
  ASSERT_TRUE(WaitFor([&] { return list()->RowCount() == 10000; }));
  EXPECT_TRUE(frame_->IsShown());
  DrawnScreenshot(frame_, "explore_close_refused_while_reading");
  EXPECT_TRUE(frame_->Close()) << "closes once the listing is in";
  EXPECT_TRUE(WaitGone(frame_));
  frame_ = nullptr;
}

// The details view of a listing of 10,000 rows answers real input: a click
// on the "Size" header sorts by size (folders first), a second click
// reverses the order, a click selects a row and a double-click on a folder
// row opens that folder.
TEST_F(ExploreWindowTest, TenThousandRowsSortSelectAndOpenByRealInput) {
  const fs::path big = site_ / "big";
  for (int i = 0; i < 10; ++i)
    fwtest::write_filled_file(big / ("dir" + std::to_string(i)) / "inside.txt", 5);
  for (int i = 0; i < 9990; ++i) {
    char name[32];
    snprintf(name, sizeof name, "file%05d.dat", i);
    // Sizes that do not follow the names' order.
    std::ofstream(big / name) << std::string(static_cast<size_t>((i * 37) % 101), 'x');
  }
  auto *profile = new fwc::CExploreProfile(big.string());
  profile->SetName("Big");
  Open(profile, 10000);
  frame_->RunCommand(fwc::kExpCmdDetails);
  ASSERT_EQ(5, list()->GetColumnCount());
  EXPECT_EQ(10000, list()->GetItemCount());
  EXPECT_EQ("dir0", list()->GetItemText(0).utf8_string());
  EXPECT_EQ("file00000.dat", list()->GetItemText(10).utf8_string());
  EXPECT_EQ("file09989.dat", list()->GetItemText(9999).utf8_string());
  EXPECT_EQ("10000 object(s)", StatusText());

  // Every column is as wide as its header and the texts of the first rows.
  for (int column = 0; column < 5; ++column) {
    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    list()->GetColumn(column, header);
    int widest = list()->GetTextExtent(header.GetText()).x;
    for (long row = 0; row < 40; ++row)
      widest = std::max(widest, list()->GetTextExtent(list()->GetItemText(row, column)).x);
    EXPECT_GE(list()->GetColumnWidth(column), widest) << header.GetText();
  }
  EXPECT_EQ(wxString("file://") + wxString::FromUTF8((big / "dir0").string()) + "/",
            list()->GetItemText(0, 4))
      << "the URL column in the system's form";

  // Sizes of the file rows, checked to be in order.
  auto sizes_in_order = [&](bool ascending) {
    for (long row = 0; row < 10; ++row)
      if (!list()->ItemAt(row)->IsContainer()) return false;
    for (long row = 11; row < list()->GetItemCount(); ++row) {
      const uint64_t before = list()->ItemAt(row - 1)->GetSize(),
                     now = list()->ItemAt(row)->GetSize();
      if (ascending ? before > now : before < now) return false;
    }
    return true;
  };
  wxPoint size_header(list()->GetColumnWidth(0) + list()->GetColumnWidth(1) / 2, 8);
  Click(list(), size_header);
  ASSERT_TRUE(WaitFor([&] { return list()->sort_key() == fwc::kSortSize; }));
  ASSERT_TRUE(WaitFor([&] { return list()->RowCount() == 10000 && sizes_in_order(true); }));
  EXPECT_TRUE(list()->ascending());
  EXPECT_EQ("dir0", list()->GetItemText(0).utf8_string());
  EXPECT_EQ(0u, list()->ItemAt(10)->GetSize());
  WaitIdle();
  DrawnScreenshot(frame_, "explore_window_ten_thousand_by_size");

  WaitIdle();
  Click(list(), size_header);
  ASSERT_TRUE(WaitFor([&] { return !list()->ascending(); }));
  ASSERT_TRUE(WaitFor([&] { return list()->RowCount() == 10000 && sizes_in_order(false); }));
  EXPECT_EQ("dir9", list()->GetItemText(0).utf8_string()) << "folders by name, reversed";
  EXPECT_EQ(100u, list()->ItemAt(10)->GetSize());

  // A click selects one file row; the status bar sums it up.
  WaitIdle();
  ClickRow(12);
  EXPECT_TRUE(WaitFor([&] { return list()->GetSelectedItemCount() == 1; }));
  ASSERT_EQ(std::vector<long>{12}, list()->SelectedRows());
  EXPECT_TRUE(WaitFor([&] { return StatusText().rfind("1 object(s) selected, ", 0) == 0; }))
      << StatusText();
  DrawnScreenshot(frame_, "explore_window_ten_thousand_selected");

  // The other view styles hold the same rows in the same order, and the
  // selection goes with them.
  const std::string selected_name = list()->GetItemText(12).utf8_string();
  const std::pair<int, int> styles[] = {{fwc::kExpCmdLargeIcons, fwc::kViewLargeIcons},
                                        {fwc::kExpCmdSmallIcons, fwc::kViewSmallIcons},
                                        {fwc::kExpCmdList, fwc::kViewList},
                                        {fwc::kExpCmdDetails, fwc::kViewDetails}};
  for (const auto &[command, style] : styles) {
    frame_->RunCommand(command);
    ASSERT_TRUE(WaitFor([&] { return list()->GetViewStyle() == style; })) << command;
    WaitIdle();
    EXPECT_EQ(10000, list()->GetItemCount()) << command;
    EXPECT_EQ("dir9", list()->GetItemText(0).utf8_string()) << command;
    EXPECT_EQ(selected_name, list()->GetItemText(12).utf8_string()) << command;
    EXPECT_EQ(std::vector<long>{12}, list()->SelectedRows()) << command;
    EXPECT_EQ(StatusText().rfind("1 object(s) selected, ", 0), 0u)
        << command << ": the summary stays: " << StatusText();
  }

  // A double-click on a folder row opens it.
  ClickRow(3, true);
  ASSERT_TRUE(WaitFor([&] { return RowNames() == std::vector<std::string>{"inside.txt"}; }));
  EXPECT_EQ("dir6", tree()->GetItemText(tree()->selected_node()).utf8_string());
}

// At 720 pixels wide every tool of the toolbar shows (none goes to the
// overflow menu), each button about as wide as its image, each with its tip.
TEST_F(ExploreWindowTest, TheToolbarShowsEveryToolAt720Pixels) {
  auto *profile = new fwc::CExploreProfile(site_.string());
  profile->SetName("Site");
  Open(profile, 4);
  frame_->SetSize(wxSize(720, 500));
  // Laid out at the new width once it stands drawn at it.
  ASSERT_TRUE(WaitFor([&] { return frame_->GetSize() == wxSize(720, 500); }));
  WaitDrawn();
  wxToolBar *tools = frame_->GetToolBar();
  for (size_t i = 0; i < tools->GetToolsCount(); ++i) {
    const wxToolBarToolBase *tool = tools->GetToolByPos(static_cast<int>(i));
    if (tool->IsSeparator()) continue;
    EXPECT_FALSE(tool->GetShortHelp().empty()) << i;
  }
  GtkToolbar *bar = GTK_TOOLBAR(gtk_bin_get_child(GTK_BIN(tools->GetHandle())));
  ASSERT_NE(nullptr, bar);
  const int items = gtk_toolbar_get_n_items(bar);
  ASSERT_EQ(static_cast<int>(tools->GetToolsCount()), items);
  const int image = tools->FromDIP(24);
  for (int i = 0; i < items; ++i) {
    GtkToolItem *item = gtk_toolbar_get_nth_item(bar, i);
    EXPECT_TRUE(gtk_widget_get_child_visible(GTK_WIDGET(item))) << "tool " << i << " overflows";
    if (GTK_IS_SEPARATOR_TOOL_ITEM(item)) continue;
    const int width = gtk_widget_get_allocated_width(GTK_WIDGET(item));
    EXPECT_GE(width, image) << "tool " << i;
    EXPECT_LT(width, 2 * image) << "tool " << i << " is far wider than its image";
  }
  Screenshot("explore_window_toolbar_720");
}

// Large Icons and Small Icons lay a short listing out in rows, left to
// right: the four rows of the folder stand side by side. Picked from the
// View menu by its keys; the clicks, keys and double-click on the rows
// select and open as in the other views.
TEST_F(ExploreWindowTest, TheIconViewsFillRowsLeftToRight) {
  auto *profile = new fwc::CExploreProfile(site_.string());
  profile->SetName("Site");
  Open(profile, 4);
  WaitIdle();
  struct View {
    int key;  // the View menu's key
    int style;
    const char *screenshot;
  } views[] = {{'g', fwc::kViewLargeIcons, "explore_window_large_icons"},
               {'m', fwc::kViewSmallIcons, "explore_window_small_icons"}};
  for (const View &view : views) {
    SCOPED_TRACE(view.screenshot);
    list()->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return HasKeyboard(list()); })) << "the list has no keyboard";
    // The View menu once it stands mapped, then the item's key.
    ASSERT_TRUE(ChooseFromMenu([] { PressKey('V', wxMOD_ALT); }, view.key,
                               [&] { return list()->GetViewStyle() == view.style; }))
        << "the View menu did not switch the view";
    WaitDrawn();
    std::vector<wxRect> cells;
    for (long row = 0; row < 4; ++row) {
      wxRect rect;
      ASSERT_TRUE(list()->GetItemRect(row, rect)) << row;
      cells.push_back(rect);
    }
    for (long row = 1; row < 4; ++row) {
      EXPECT_EQ(cells[0].y, cells[row].y) << "row " << row << " stands in the first row";
      EXPECT_GT(cells[row].x, cells[row - 1].x) << "row " << row << " right of the one before";
    }
    // A click selects a row, Right and Left move along the row, Shift
    // widens the selection.
    ClickRow(RowOf("a.txt"));
    ASSERT_TRUE(WaitFor([&] { return list()->SelectedRows() == std::vector<long>{2}; }));
    EXPECT_TRUE(WaitFor([&] { return StatusText().rfind("1 object(s) selected, ", 0) == 0; }))
        << StatusText();
    PressKey(WXK_RIGHT);
    EXPECT_TRUE(WaitFor([&] { return list()->SelectedRows() == std::vector<long>{3}; }));
    PressKey(WXK_LEFT, wxMOD_SHIFT);
    EXPECT_TRUE(WaitFor([&] { return list()->SelectedRows() == std::vector<long>{2, 3}; }));
    EXPECT_TRUE(WaitFor([&] { return StatusText().rfind("2 object(s) selected, ", 0) == 0; }))
        << StatusText();
    DrawnScreenshot(frame_, view.screenshot);
    // A double-click on a folder opens it; Up One Level comes back.
    ClickRow(RowOf("docs"), true);
    ASSERT_TRUE(WaitFor([&] {
      return RowNames() == std::vector<std::string>{"guide.txt", "notes.txt"};
    }));
    frame_->RunCommand(fwc::kExpCmdUpOneLevel);
    ASSERT_TRUE(WaitFor([&] { return RowNames().size() == 4; }));
    WaitIdle();
  }
  // In the icon views too the label is edited in place: a new folder.
  list()->SetFocus();
  CreateRenameDelete(site_);
  WaitIdle();
  DrawnScreenshot(frame_, "explore_window_small_icons_after_changes");
}

// Two right-clicks in a row at the same place on a row of the Details
// view, a row of the icon view and a folder of the tree: the toolkit
// reports the second as a double-click only, and it opens the menu again.
// Each click opens one menu, which Escape closes.
// A right-click on a file, the first click in the window, selects it; once
// its menu closes the status bar tells the selection, as after a click.
TEST_F(ExploreWindowTest, ARightClickSelectionIsSummarisedOnceItsMenuCloses) {
  auto *profile = new fwc::CExploreProfile(site_.string());
  profile->SetName("Site");
  Open(profile, 4);
  WaitIdle();
  wxRect rect;
  ASSERT_TRUE(list()->GetItemRect(RowOf("a.txt"), rect, wxLIST_RECT_LABEL));
  const wxPoint at(rect.x + rect.width / 2, rect.y + rect.height / 2);
  EXPECT_TRUE(InMenu([&] { Click(list(), at, true); }, [&] { PressKey(WXK_ESCAPE); }));
  EXPECT_TRUE(WaitFor([&] { return StatusText().rfind("1 object(s) selected, ", 0) == 0; }))
      << StatusText();
  DrawnScreenshot(frame_, "explore_right_click_selection");
}

TEST_F(ExploreWindowTest, ASecondQuickRightClickOpensTheMenuAgainInEveryPane) {
  auto *profile = new fwc::CExploreProfile(site_.string());
  profile->SetName("Site");
  Open(profile, 4);
  WaitIdle();
  const auto middle = [](const wxRect &rect) {
    return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
  };
  struct Place {
    wxWindow *window = nullptr;
    wxPoint at;
  };
  struct Pane {
    const char *name;
    int view;                      // the list's view command
    std::function<Place()> place;  // where to click, once the view is shown
  } const panes[] = {
      {"details_row", fwc::kExpCmdDetails,
       [&] {
         wxRect rect;
         EXPECT_TRUE(list()->GetItemRect(RowOf("a.txt"), rect, wxLIST_RECT_LABEL));
         return Place{list(), middle(rect)};
       }},
      {"icon_row", fwc::kExpCmdLargeIcons,
       [&] {
         wxRect rect;
         EXPECT_TRUE(list()->GetItemRect(RowOf("a.txt"), rect));
         return Place{list(), middle(rect)};
       }},
      {"tree_folder", fwc::kExpCmdDetails,
       [&] {
         const wxTreeItemId root = tree()->Roots().at(0);
         tree()->Expand(root);
         wxTreeItemIdValue cookie;
         wxRect rect;
         for (wxTreeItemId node = tree()->GetFirstChild(root, cookie); node.IsOk();
              node = tree()->GetNextChild(root, cookie))
           if (tree()->GetItemText(node) == "docs") tree()->GetBoundingRect(node, rect, true);
         EXPECT_FALSE(rect.IsEmpty()) << "the tree shows no docs folder";
         return Place{tree(), middle(rect)};
       }},
  };
  for (const Pane &pane : panes) {
    SCOPED_TRACE(pane.name);
    frame_->RunCommand(pane.view);
    WaitDrawn();
    const Place place = pane.place();
    QuickSecondClicks quick;
    for (int click = 1; click <= 2; ++click) {
      EXPECT_TRUE(InMenu([&] { Click(place.window, place.at, true); },
                         [&] {
                           if (click == 2)
                             Screenshot(std::string("explore_menu_again_") + pane.name);
                           PressKey(WXK_ESCAPE);
                         }))
          << "right-click " << click << " did not open one menu";
      Settle();
    }
  }
}

}  // namespace
