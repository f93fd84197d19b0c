// The Explore window over a real folder tree and over a real FTP server on
// 127.0.0.1: a profile opens as the tree's root, a folder's files show in
// the list, and folders are created, renamed and deleted through the
// window's own input (the list's label editing, the Delete key, the
// question box).
#include "explorer/wx/explore_frame.h"

#include <fwsdk/FluxBrowser.h>
#include <fwsdk/OS.h>
#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <execinfo.h>
#include <wx/debug.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "client/fake_transfer_client.h"
#include "dialog_driving.h"
#include "explorer/explore_profile.h"
#include "peers/real_peers.h"
#include "queue/transfer_queue.h"

namespace {

namespace fs = std::filesystem;
using namespace fwwidget;
using fwexplore::CFtpBrowser;

void write(const fs::path &path, size_t bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << std::string(bytes, 'x');
}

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
    transfers_ = std::make_unique<fwc::TransferQueue>(manager_windows_, fwc::QueueOptions{}, calls_);
    ASSERT_TRUE(transfers_->Open());
    site_ = fs::path(getenv("HOME")) / "explore-site";
    write(site_ / "docs" / "guide.txt", 1500);
    write(site_ / "docs" / "notes.txt", 1500);
    write(site_ / "music" / "song.ogg", 10);
    write(site_ / "a.txt", 300);
    write(site_ / "b.bin", 20);
  }
  void TearDown() override {
    if (frame_ != nullptr) {
      frame_->Close(true);
      Pump(200);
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
    ASSERT_TRUE(WaitFor([&] { return list()->RowCount() == rows; }, 20000))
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
  long RowOf(const std::string &name) {
    for (long row = 0; row < list()->GetItemCount(); ++row)
      if (list()->GetItemText(row).utf8_string() == name) return row;
    return -1;
  }
  std::string StatusText() { return frame_->GetStatusBar()->GetStatusText(0).utf8_string(); }
  // Waits until the window's queue has run every request (the refreshes
  // after a change included), so that the rows stand still.
  void WaitIdle() {
    ASSERT_TRUE(WaitFor([&] { return frame_->queue().IsQueueEmpty() && !frame_->queue().timer_running(); },
                        20000));
    Pump(300);
  }
  // A real click in the middle of the row's label.
  void ClickRow(long row, bool twice = false) {
    wxRect rect;
    ASSERT_TRUE(list()->GetItemRect(row, rect, wxLIST_RECT_LABEL));
    const wxPoint at(rect.x + rect.width / 2, rect.y + rect.height / 2);
    if (twice)
      DoubleClick(list(), at);
    else
      Click(list(), at);
    Pump(200);
  }
  // Types a label into the list's edit control and presses Enter.
  void TypeLabel(const std::string &text) {
    Pump(300);
    PressKey('A', wxMOD_CONTROL);
    TypeText(text);
    PressKey(WXK_RETURN);
  }
  // New folder, rename and delete in the selected folder, whose files are
  // at local_folder.
  void CreateRenameDelete(const fs::path &local_folder) {
    frame_->RunCommand(fwc::kExpCmdNewFolder);
    TypeLabel("fresh");
    ASSERT_TRUE(WaitFor([&] { return fs::is_directory(local_folder / "fresh"); }, 20000));
    ASSERT_TRUE(WaitFor([&] { return RowOf("fresh") >= 0; }, 20000)) << "the folder is listed";
    EXPECT_LT(RowOf("fresh"), RowOf("a.txt")) << "folders come first";

    WaitIdle();
    ClickRow(RowOf("fresh"));
    frame_->RunCommand(fwc::kExpCmdRename);
    TypeLabel("renamed");
    ASSERT_TRUE(WaitFor([&] { return fs::is_directory(local_folder / "renamed"); }, 20000));
    EXPECT_FALSE(fs::exists(local_folder / "fresh"));
    ASSERT_TRUE(WaitFor([&] { return RowOf("renamed") >= 0 && RowOf("fresh") < 0; }, 20000));

    WaitIdle();
    ClickRow(RowOf("renamed"));
    ASSERT_EQ(1, list()->GetSelectedItemCount());
    ASSERT_EQ("renamed", list()->GetItemText(list()->SelectedRows()[0]).utf8_string());
    NextDialogWatch yes([](wxDialog &) { PressKey(WXK_RETURN); });
    PressKey(WXK_DELETE);
    const bool deleted = WaitFor([&] { return !fs::exists(local_folder / "renamed"); }, 20000);
    if (!deleted) Screenshot("explore_window_delete_failed");
    ASSERT_TRUE(deleted);
    EXPECT_TRUE(yes.ran()) << "the deletion was asked first";
    ASSERT_TRUE(WaitFor([&] { return RowOf("renamed") < 0; }, 20000));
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
  EXPECT_EQ(1u, transfers_->document().GetExplorerCount());
  EXPECT_EQ(frame_, transfers_->document().GetExplorer(0));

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
  Pump(500);
  Screenshot("explore_window_local");

  // A selection of two files shows its count and size.
  ClickRow(RowOf("a.txt"));
  EXPECT_TRUE(WaitFor([&] { return StatusText().rfind("1 object(s) selected, ", 0) == 0; }))
      << StatusText();

  // A folder row opens the folder in the tree, whose list shows its files.
  ClickRow(RowOf("docs"), true);
  ASSERT_TRUE(WaitFor([&] { return RowNames() == std::vector<std::string>{"guide.txt", "notes.txt"}; },
                      20000));
  EXPECT_EQ("docs", tree()->GetItemText(tree()->selected_node()).utf8_string());
  EXPECT_TRUE(frame_->GetTitle().EndsWith("Site\\docs\\")) << frame_->GetTitle();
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
  Pump(500);
  Screenshot("explore_window_details");

  // Up One Level and back in the root: create, rename, delete.
  frame_->RunCommand(fwc::kExpCmdUpOneLevel);
  ASSERT_TRUE(WaitFor([&] { return RowOf("a.txt") >= 0; }, 20000));
  list()->SetFocus();
  CreateRenameDelete(site_);
  Pump(500);
  Screenshot("explore_window_after_changes");
}

TEST_F(ExploreWindowTest, AnFtpServerOpensListsAndChangesItsFolders) {
  fwpeers::SuitePeer server;
  server.start([] { return fwpeers::start_pyftpdlib(); });
  ASSERT_TRUE(server.ready());
  const fs::path root = server->root();
  write(root / "a.txt", 300);
  write(root / "b.bin", 20);
  write(root / "pub" / "readme.txt", 1500);

  auto *profile = new fwc::CExploreProfile(5, fwpeers::kUser, fwpeers::kPassword, "127.0.0.1",
                                           server->port(), "");
  profile->SetName("Loopback FTP");
  Open(profile, 3);
  EXPECT_EQ((std::vector<std::string>{"pub", "a.txt", "b.bin"}), RowNames());
  Pump(500);
  Screenshot("explore_window_ftp");

  // Expanding the root's folder in the tree lists it lazily.
  ASSERT_TRUE(WaitFor([&] { return tree()->GetChildrenCount(tree()->Roots()[0], false) == 1; }));
  wxTreeItemIdValue cookie;
  const wxTreeItemId pub = tree()->GetFirstChild(tree()->Roots()[0], cookie);
  EXPECT_EQ("pub", tree()->GetItemText(pub).utf8_string());
  tree()->SelectItem(pub);
  ASSERT_TRUE(WaitFor([&] { return RowNames() == std::vector<std::string>{"readme.txt"}; }, 20000));
  frame_->RunCommand(fwc::kExpCmdUpOneLevel);
  ASSERT_TRUE(WaitFor([&] { return RowOf("a.txt") >= 0; }, 20000));

  list()->SetFocus();
  CreateRenameDelete(root);
}

// A listing of 10,000 files fills the list in one go; the figure is printed,
// not asserted.
TEST_F(ExploreWindowTest, TenThousandFilesFillTheList) {
  const fs::path big = site_ / "big";
  fs::create_directories(big);
  for (int i = 0; i < 10000; ++i) {
    char name[32];
    snprintf(name, sizeof name, "file%05d.dat", i);
    std::ofstream(big / name) << "x";
  }
  auto *profile = new fwc::CExploreProfile(big.string());
  profile->SetName("Big");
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

}  // namespace
