// Drags, drops, Copy and Paste and opening files between real Explore
// windows: one over a local folder, one over a real FTP server on
// 127.0.0.1, driven by real pointer drags and keys through the X server.
// Single-file transfers become Manager entries, whose transfer client is
// the scripted one: what the tests check is the entry each drop makes
// (its URL and local path), the local copies made through the desktop's
// file operations, and the files opened (xdg-open replaced by a recorder).
#include <fwsdk/FluxBrowser.h>
#include <fwsdk/OS.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/treectrl.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "client/fake_transfer_client.h"
#include "client_test_files.h"
#include "core/client_paths.h"
#include "dialog_driving.h"
#include "direct_save_target.h"
#include "explorer/drop_locator.h"
#include "explorer/explore_profile.h"
#include "explorer/opened_files.h"
#include "explorer/wx/drop_data.h"
#include "explorer/wx/explore_frame.h"
#include "peers/real_peers.h"
#include "pointer_drag.h"
#include "queue/transfer_queue.h"
#include "widget_session.h"

namespace {

namespace fs = std::filesystem;
using namespace fwwidget;
using fwexplore::CFtpBrowser;

void write(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string read(const fs::path &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ExploreDropsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, OS_Init("ExploreDropsWindowTest", OSInit_CompanyName, "Maker",
                         OSInit_NoServerStats, OSInit_End));
    ASSERT_EQ(0, FluxBrowserSystem_Init(nullptr, nullptr));
    if (real_transfers_) {
      // The engine's own transfer clients, numbering the names of files
      // that are there already.
      QRTClientSystemParams params{};
      ASSERT_EQ(0, QRTClientSystem_Init(sizeof params, &params));
      set_overwrite(false);
      transfers_ = std::make_unique<fwc::TransferQueue>(manager_windows_, fwc::QueueOptions{});
    } else {
      transfers_ =
          std::make_unique<fwc::TransferQueue>(manager_windows_, fwc::QueueOptions{}, calls_);
    }
    ASSERT_TRUE(transfers_->Open());
    root_ = fwtest::make_temp_folder("explore_drops_window");
    ASSERT_FALSE(root_.empty());
    local_ = root_ / "local";
    write(local_ / "a.txt", "alpha");
    write(local_ / "b.txt", "beta");
    fs::create_directories(local_ / "docs");
    downloads_ = root_ / "downloads";
    fs::create_directories(downloads_);
    // The opener records each path it is given.
    opened_ = root_ / "opened.txt";
    write(root_ / "bin/xdg-open",
          "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_.string() + "'\n");
    ::chmod((root_ / "bin/xdg-open").c_str(), 0755);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ((root_ / "bin").string() + ":" + old_path_).c_str(), 1);
    // A moved file's old place goes into a trash of the test's own.
    const char *data_home = std::getenv("XDG_DATA_HOME");
    old_data_home_ = data_home ? std::optional<std::string>(data_home) : std::nullopt;
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  }
  void TearDown() override {
    EXPECT_TRUE(CloseAndWaitGone({frames_.begin(), frames_.end()}));
    ::setenv("PATH", old_path_.c_str(), 1);
    if (old_data_home_)
      ::setenv("XDG_DATA_HOME", old_data_home_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    transfers_.reset();
    fwc::GetOpenedFileList().RemoveAll();
    if (real_transfers_) {
      set_overwrite(true);
      QRTClientSystem_Exit();
    }
    FluxBrowserSystem_Exit();
    fs::remove_all(root_);
    OS_Exit(0);
  }
  // A window on the profile at the point, with the root's rows listed and
  // the window drawn.
  CFtpBrowser *Open(fwc::CExploreProfile *profile, wxPoint at, size_t rows) {
    auto *frame = new CFtpBrowser(*transfers_, profile, hooks_);
    profile->Release();
    frames_.push_back(frame);
    frame->SetSize(wxSize(500, 400));
    frame->Move(at);
    frame->Show();
    EXPECT_TRUE(WaitFor([&] { return frame->GetListView()->RowCount() == rows; }))
        << "rows: " << frame->GetListView()->RowCount();
    Idle(frame);
    EXPECT_FALSE(DrawnPixels(frame).empty()) << "the window was not drawn";
    return frame;
  }
  CFtpBrowser *OpenLocal() {
    auto *profile = new fwc::CExploreProfile(local_.string());
    profile->SetName("Here");
    return Open(profile, wxPoint(0, 0), 3);
  }
  CFtpBrowser *OpenFtp(const fwpeers::SuitePeer &server, size_t rows = 3) {
    auto *profile = new fwc::CExploreProfile(5, fwpeers::kUser, fwpeers::kPassword, "127.0.0.1",
                                             server->port(), "");
    profile->SetName("Loopback FTP");
    profile->SetDownPath(downloads_.string());
    return Open(profile, wxPoint(516, 0), rows);
  }
  static void set_overwrite(bool on) {
    QRTPrefs *prefs = QRTPrefs_BeginAccess();
    prefs->overwrite = on ? 1 : 0;
    QRTPrefs_EndAccess();
  }
  void StartFtp(fwpeers::SuitePeer &server) {
    server.start([] { return fwpeers::start_pyftpdlib(); });
    ASSERT_TRUE(server.ready());
    const fs::path root = server->root();
    write(root / "r.txt", "remote");
    write(root / "s.bin", "sss");
    write(root / "pub/readme.txt", "read me");
  }
  // Until the window's queue has run every request and the program has
  // handled what that posted.
  void Idle(CFtpBrowser *frame) {
    EXPECT_TRUE(
        WaitFor([&] { return frame->queue().IsQueueEmpty() && !frame->queue().timer_running(); }));
    Settle();
  }
  static long RowOf(CFtpBrowser *frame, const std::string &name) {
    auto *list = frame->GetListView();
    for (long row = 0; row < list->GetItemCount(); ++row)
      if (list->GetItemText(row).utf8_string() == name) return row;
    return -1;
  }
  // The middle of the row's label on the screen.
  static wxPoint RowPoint(CFtpBrowser *frame, const std::string &name) {
    wxRect rect;
    const long row = RowOf(frame, name);
    EXPECT_GE(row, 0) << name;
    EXPECT_TRUE(frame->GetListView()->GetItemRect(row, rect, wxLIST_RECT_LABEL));
    return frame->GetListView()->ClientToScreen(
        wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
  }
  // A point of the list below its rows.
  static wxPoint BelowRows(CFtpBrowser *frame) {
    const wxSize size = frame->GetListView()->GetClientSize();
    return frame->GetListView()->ClientToScreen(wxPoint(size.x / 2, size.y - 20));
  }
  // A click near the corner of the row's label, until the row is
  // selected: a drag then pressed in its middle (RowPoint) lies too far
  // away to make a double-click, however soon it comes.
  void ClickRow(CFtpBrowser *frame, const std::string &name) {
    auto *list = frame->GetListView();
    const long row = RowOf(frame, name);
    ASSERT_GE(row, 0) << name;
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(row, rect, wxLIST_RECT_LABEL));
    Click(list, wxPoint(rect.x + 2, rect.y + 2));
    EXPECT_TRUE(WaitFor([&] { return list->GetItemState(row, wxLIST_STATE_SELECTED) != 0; }))
        << name << " was not selected";
  }
  // A click on the tree's node, until it is selected.
  static void ClickNode(wxTreeCtrl *tree, const wxTreeItemId &node) {
    wxRect rect;
    ASSERT_TRUE(tree->GetBoundingRect(node, rect, true));
    Click(tree, rect.GetPosition() + wxSize(4, 4));
    EXPECT_TRUE(WaitFor([&] { return tree->IsSelected(node); })) << "the node was not selected";
  }
  // Ctrl+C, until the clipboard holds what it copied (another drop list
  // than before).
  static void CopySelection() {
    const auto before = fwexp::ClipboardDropList();
    PressKey('C', wxMOD_CONTROL);
    EXPECT_TRUE(WaitFor([&] {
      const auto now = fwexp::ClipboardDropList();
      return now && now != before;
    })) << "nothing was copied";
  }
  // Drags with the pointer from one point to another and waits for its end
  // (each step handled, see PointerDrag) and what the program posted then.
  void Drag(wxPoint from, wxPoint to, const std::string &screenshot, bool shift = false,
            std::function<void()> target_handled = {}) {
    PointerDrag pointer(from, to, screenshot, shift, std::move(target_handled));
    ASSERT_TRUE(WaitFor([&] { return pointer.finished(); }));
    Settle();
  }
  // The scripted transfer clients the Manager's entries made.
  std::vector<std::pair<std::string, std::string>> Clients() {
    std::vector<std::pair<std::string, std::string>> made;
    for (int i = 0; i < calls_.clients_made.load(); ++i)
      made.emplace_back(calls_.at(i)->url, calls_.at(i)->local);
    return made;
  }
  std::vector<std::string> Opened() {
    std::vector<std::string> lines;
    std::istringstream in(read(opened_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string FtpUrl(const fwpeers::SuitePeer &server, const std::string &scheme,
                     const std::string &path) {
    return scheme + "://" + fwpeers::kUser + ":" + fwpeers::kPassword +
           "@127.0.0.1:" + std::to_string(server->port()) + path;
  }

  bool real_transfers_ = false;  // the engine's clients instead of the scripted ones

  // A right-click at the window's point, then keys into the menu it opens
  // (the menu runs a loop of its own: the keys come from a timer, after a
  // screenshot of the menu).
  void MenuKeys(wxWindow *window, const wxPoint &at, std::vector<int> keys,
                const std::string &screenshot) {
    // The keys go once the menu stands mapped and has the keyboard.
    EXPECT_TRUE(InMenu([&] { Click(window, at, true); },
                       [&] {
                         Screenshot(screenshot);
                         for (int key : keys) PressKey(key);
                       }))
        << "no menu opened for " << screenshot;
    Settle();
  }
  // Open from the menu of the file's row (a double-click on a remote file
  // asks where to download it instead).
  void OpenFromRowMenu(CFtpBrowser *frame, const std::string &name,
                       const std::string &screenshot = "explore_menu_row_open") {
    ClickRow(frame, name);
    MenuKeys(frame->GetListView(), frame->GetListView()->ScreenToClient(RowPoint(frame, name)),
             {'o'}, screenshot);
  }

  fwclienttest::FakeWindows manager_windows_;
  fwclienttest::FakeCalls calls_;
  std::unique_ptr<fwc::TransferQueue> transfers_;
  fwexplore::ExplorerHooks hooks_;
  std::vector<CFtpBrowser *> frames_;
  fs::path root_, local_, downloads_, opened_;
  std::string old_path_;
  std::optional<std::string> old_data_home_;
};

// Local files dragged from one window onto the FTP folder of the other
// become one upload to the folder's ftpu URL; a remote file dragged onto a
// local folder row becomes its download into that folder; a remote folder
// dragged onto a remote folder does nothing.
TEST_F(ExploreDropsWindow, DragsBetweenALocalAndAnFtpWindow) {
  fwpeers::SuitePeer server;
  StartFtp(server);
  CFtpBrowser *here = OpenLocal();
  CFtpBrowser *ftp = OpenFtp(server);
  Screenshot("explore_drops_two_windows");

  ClickRow(here, "a.txt");
  Drag(RowPoint(here, "a.txt"), BelowRows(ftp), "explore_drops_local_over_ftp");
  Idle(ftp);
  ASSERT_TRUE(WaitFor([&] { return calls_.clients_made.load() == 1; }));
  EXPECT_EQ(Clients()[0].first.rfind(FtpUrl(server, "ftpu", "/"), 0), 0u) << Clients()[0].first;
  EXPECT_NE(Clients()[0].first.find("a.txt"), std::string::npos) << Clients()[0].first;
  EXPECT_NE(Clients()[0].second.find("a.txt"), std::string::npos) << Clients()[0].second;
  EXPECT_TRUE(fs::exists(local_ / "a.txt")) << "a copy: the file stays";

  ClickRow(ftp, "r.txt");
  Drag(RowPoint(ftp, "r.txt"), RowPoint(here, "docs"), "explore_drops_remote_over_docs");
  Idle(here);
  ASSERT_TRUE(WaitFor([&] { return calls_.clients_made.load() == 2; }));
  EXPECT_EQ(Clients()[1].first, FtpUrl(server, "ftp", "/r.txt"));
  EXPECT_EQ(Clients()[1].second.rfind(fwc::DosPathToFileName((local_ / "docs").string()), 0), 0u)
      << Clients()[1].second;

  ClickRow(ftp, "pub");
  const wxTreeItemId root = ftp->GetTreeView()->Roots()[0];
  wxRect node;
  ASSERT_TRUE(ftp->GetTreeView()->GetBoundingRect(root, node, true));
  Drag(RowPoint(ftp, "pub"), ftp->GetTreeView()->ClientToScreen(node.GetPosition() + wxSize(4, 4)),
       "explore_drops_remote_over_remote");
  Idle(ftp);
  EXPECT_EQ(calls_.clients_made.load(), 2) << "nothing from remote to remote";
  EXPECT_TRUE(ftp->queue().IsQueueEmpty());
  Screenshot("explore_drops_after_drags");
}

// With Shift a local file dragged onto a local folder row is moved: the
// drop copies it there and the drag source removes it from its old place
// (into the trash). A folder node dragged out of the FTP window's tree
// onto a local folder row is received there, file by file.
TEST_F(ExploreDropsWindow, MovesAndTreeDrags) {
  fwpeers::SuitePeer server;
  StartFtp(server);
  CFtpBrowser *here = OpenLocal();
  CFtpBrowser *ftp = OpenFtp(server);

  ClickRow(here, "b.txt");
  Drag(RowPoint(here, "b.txt"), RowPoint(here, "docs"), "explore_drops_shift_move", true);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(local_ / "docs/b.txt"); }));
  EXPECT_EQ(read(local_ / "docs/b.txt"), "beta");
  ASSERT_TRUE(WaitFor([&] { return !fs::exists(local_ / "b.txt"); })) << "moved";
  ASSERT_TRUE(WaitFor([&] { return RowOf(here, "b.txt") < 0; })) << "the list refreshed";
  EXPECT_TRUE(fs::exists(local_ / "a.txt"));

  const wxTreeItemId root = ftp->GetTreeView()->Roots()[0];
  ftp->GetTreeView()->Expand(root);
  ASSERT_TRUE(WaitFor([&] { return ftp->GetTreeView()->GetChildrenCount(root, false) == 1; }));
  wxTreeItemIdValue cookie;
  const wxTreeItemId pub = ftp->GetTreeView()->GetFirstChild(root, cookie);
  // Until the tree has laid the new node out below its parent.
  wxRect node, parent;
  ASSERT_TRUE(WaitFor([&] {
    Settle();
    return ftp->GetTreeView()->GetBoundingRect(root, parent, true) &&
           ftp->GetTreeView()->GetBoundingRect(pub, node, true) && node.height > 0 &&
           node.y > parent.y;
  }));
  Drag(ftp->GetTreeView()->ClientToScreen(node.GetPosition() + wxSize(6, node.height / 2)),
       RowPoint(here, "docs"), "explore_drops_tree_node_over_docs");
  Idle(here);
  ASSERT_TRUE(WaitFor([&] { return calls_.clients_made.load() == 1; }));
  EXPECT_EQ(Clients()[0].first, FtpUrl(server, "ftp", "/pub/readme.txt"));
  EXPECT_EQ(Clients()[0].second.rfind(fwc::DosPathToFileName((local_ / "docs").string()), 0), 0u)
      << Clients()[0].second;
  Screenshot("explore_drops_after_move");
}

// A remote file dragged out of the FTP window onto a file manager's folder
// (one that names the folder by X Direct Save): the kept drag list is
// dropped there by the window's timer, a download into that folder.
TEST_F(ExploreDropsWindow, ARemoteFileDraggedToAFileManagerIsReceivedThere) {
  fwpeers::SuitePeer server;
  StartFtp(server);
  const fs::path desktop = root_ / "Desktop";
  fs::create_directories(desktop);
  fs::create_directories(root_ / "program");
  fwc::GetDropLocator().SetSignatureDestFile(
      fwc::MakeSignatureFolder((root_ / "program").string()));
  fwc::GetDropLocator().SetSearchFolders({desktop.string()});
  CFtpBrowser *ftp = OpenFtp(server);
  fwwidget::DirectSaveTarget target(100, 450, desktop.string());
  ASSERT_TRUE(target.ok());

  ClickRow(ftp, "r.txt");
  Drag(RowPoint(ftp, "r.txt"), wxPoint(target.middle_x(), target.middle_y()),
       "explore_drops_to_file_manager", false,
       [&] { events_handled(display_name(), target.window(), fwwidget::kPatienceMs); });
  ASSERT_TRUE(WaitFor([&] { return target.done(); }));
  EXPECT_EQ(target.proposed(), "r.txt");
  ASSERT_TRUE(WaitFor([&] { return calls_.clients_made.load() == 1; }));
  EXPECT_EQ(Clients()[0].first, FtpUrl(server, "ftp", "/r.txt"));
  EXPECT_EQ(Clients()[0].second.rfind(fwc::DosPathToFileName(desktop.string()), 0), 0u)
      << Clients()[0].second;
  EXPECT_FALSE(fwc::HasPendingDragList()) << "the kept list was used";
  Screenshot("explore_drops_after_file_manager");
}

// Copy and Paste: a local file pasted on a local folder row is copied
// there; a remote file pasted on the local window's folder becomes its
// download into it. (Without a window manager a click does not move the
// keyboard focus between windows, so the second paste goes to the
// selected tree node, as it does when the list does not have the focus.)
TEST_F(ExploreDropsWindow, CopyThenPaste) {
  fwpeers::SuitePeer server;
  StartFtp(server);
  CFtpBrowser *here = OpenLocal();
  CFtpBrowser *ftp = OpenFtp(server);

  ClickRow(here, "b.txt");
  CopySelection();
  ClickRow(here, "docs");
  PressKey('V', wxMOD_CONTROL);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(local_ / "docs/b.txt"); }));
  EXPECT_EQ(read(local_ / "docs/b.txt"), "beta");
  EXPECT_TRUE(fs::exists(local_ / "b.txt"));
  Screenshot("explore_drops_pasted_local");

  ClickRow(ftp, "s.bin");
  CopySelection();
  ClickNode(here->GetTreeView(), here->GetTreeView()->Roots()[0]);
  PressKey('V', wxMOD_CONTROL);
  Idle(here);
  ASSERT_TRUE(WaitFor([&] { return calls_.clients_made.load() == 1; }));
  EXPECT_EQ(Clients()[0].first, FtpUrl(server, "ftp", "/s.bin"));
  EXPECT_EQ(Clients()[0].second, fwc::DosPathToFileName(local_.string()))
      << "into the folder of the selected node";
  Screenshot("explore_drops_pasted_remote");
}

// Paste from the context menus: a copied file pasted through a folder
// row's menu and through a folder node's menu lands in that folder; the
// tree's empty area offers the profiles dialog.
TEST_F(ExploreDropsWindow, TheContextMenusPasteAndTheTreesEmptyAreaExplores) {
  std::vector<CFtpBrowser *> dialogs_for;
  hooks_.profiles_dialog = [&](CFtpBrowser *window) { dialogs_for.push_back(window); };
  CFtpBrowser *here = OpenLocal();
  auto *list = here->GetListView();
  auto *tree = here->GetTreeView();

  ClickRow(here, "b.txt");
  CopySelection();
  MenuKeys(list, list->ScreenToClient(RowPoint(here, "docs")), {'p', WXK_ESCAPE},
           "explore_menu_row_paste");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(local_ / "docs/b.txt"); }));
  EXPECT_EQ(read(local_ / "docs/b.txt"), "beta");
  Idle(here);

  ClickRow(here, "a.txt");
  CopySelection();
  const wxTreeItemId root = tree->Roots()[0];
  tree->Expand(root);
  wxTreeItemId docs;
  ASSERT_TRUE(WaitFor([&] {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(root, cookie); child.IsOk();
         child = tree->GetNextChild(root, cookie))
      if (tree->GetItemText(child) == "docs") docs = child;
    return docs.IsOk();
  }));
  wxRect node;
  ASSERT_TRUE(tree->GetBoundingRect(docs, node, true));
  MenuKeys(tree, node.GetPosition() + wxSize(4, 4), {'p', WXK_ESCAPE}, "explore_menu_node_paste");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(local_ / "docs/a.txt"); }));
  EXPECT_EQ(read(local_ / "docs/a.txt"), "alpha");
  Idle(here);

  // The second right-click comes as soon as a quick user's would.
  QuickSecondClicks quick;
  const wxSize size = tree->GetClientSize();
  MenuKeys(tree, wxPoint(size.x / 2, size.y - 10), {'l'}, "explore_menu_tree_empty");
  ASSERT_TRUE(WaitFor([&] { return dialogs_for.size() == 1; }));
  EXPECT_EQ(dialogs_for[0], here) << "Explore More for this window";
  MenuKeys(tree, wxPoint(size.x / 2, size.y - 10), {'n'}, "explore_menu_tree_empty_new");
  ASSERT_TRUE(WaitFor([&] { return dialogs_for.size() == 2; }));
  EXPECT_EQ(dialogs_for[1], nullptr) << "New Explore";
}

// Upload from the File menu goes the way of a drop: with the preferences
// asking for a schedule on every transfer the schedule sheet comes first;
// cancelled, nothing is sent; confirmed, the file becomes one Manager entry.
TEST_F(ExploreDropsWindow, UploadAsksForTheScheduleAsADropDoes) {
  bool system_started = false;
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  if (prefs == nullptr) {
    QRTClientSystemParams params{};
    ASSERT_EQ(0, QRTClientSystem_Init(sizeof params, &params));
    system_started = true;
    prefs = QRTPrefs_BeginAccess();
  }
  ASSERT_NE(prefs, nullptr);
  prefs->ask_schedule = 1;
  QRTPrefs_EndAccess();
  fwpeers::SuitePeer server;
  StartFtp(server);
  CFtpBrowser *ftp = OpenFtp(server);
  const wxTreeItemId root = ftp->GetTreeView()->Roots()[0];
  for (int answer : {static_cast<int>(WXK_ESCAPE), static_cast<int>(wxID_OK)}) {
    SCOPED_TRACE(answer);
    std::unique_ptr<NextDialogWatch> schedule_watch;
    std::string title;
    NextDialogWatch files([&](wxDialog &dialog) {
      if (auto *chooser = dynamic_cast<wxFileDialog *>(&dialog))
        title = chooser->GetMessage().utf8_string();
      schedule_watch = std::make_unique<NextDialogWatch>([&, answer](wxDialog &sheet) {
        EXPECT_TRUE(TakeKeyboard(&sheet)) << "the schedule sheet has no keyboard";
        DrawnScreenshot(&sheet, answer == wxID_OK ? "explore_upload_schedule"
                                                  : "explore_upload_schedule_escape");
        EndWith(sheet, answer);
      });
      // The path typed into the chooser's location entry, once it has the
      // keyboard, and entered once the entry holds it.
      const std::string path = (local_ / "a.txt").string();
      ASSERT_TRUE(TakeKeyboard(&dialog)) << "the file chooser has no keyboard";
      GtkWindow *chooser = GTK_WINDOW(dialog.GetHandle());
      // The text of the entry that has the keyboard; nothing when none has.
      auto location_entry = [&]() -> std::optional<std::string> {
        GtkWidget *focus = gtk_window_get_focus(chooser);
        if (focus == nullptr || !GTK_IS_ENTRY(focus) || !gtk_widget_get_mapped(focus))
          return std::nullopt;
        return std::string(gtk_entry_get_text(GTK_ENTRY(focus)));
      };
      PressKey('L', wxMOD_CONTROL);
      ASSERT_TRUE(WaitFor([&] { return location_entry().has_value(); }))
          << "Ctrl+L showed no location entry";
      TypeText(path);
      ASSERT_TRUE(WaitFor([&] { return location_entry() == path; }))
          << "the location entry holds " << location_entry().value_or("<none>");
      DrawnScreenshot(&dialog, "explore_upload_dialog");
      PressKey(WXK_RETURN);
    });
    ClickNode(ftp->GetTreeView(), root);
    // File > Upload, the menu opened by its key.
    ASSERT_TRUE(
        ChooseFromMenu([] { PressKey('F', wxMOD_ALT); }, 'u', [&] { return files.entered(); }))
        << "File > Upload opened no dialog";
    ASSERT_TRUE(WaitFor([&] { return files.ran(); }));
    EXPECT_TRUE(files.closed());
    EXPECT_EQ(title, "Upload -> Loopback FTP");
    ASSERT_NE(schedule_watch, nullptr);
    ASSERT_TRUE(WaitFor([&] { return schedule_watch->ran(); })) << "the schedule is asked";
    EXPECT_TRUE(schedule_watch->closed());
    Idle(ftp);
    if (answer == WXK_ESCAPE) {
      EXPECT_EQ(calls_.clients_made.load(), 0) << "a cancelled schedule sends nothing";
      EXPECT_TRUE(transfers_->document().entries().empty());
    }
  }
  ASSERT_TRUE(WaitFor([&] { return calls_.clients_made.load() == 1; }));
  EXPECT_EQ(Clients()[0].first.rfind(FtpUrl(server, "ftpu", "/"), 0), 0u) << Clients()[0].first;
  EXPECT_NE(Clients()[0].first.find("a.txt"), std::string::npos) << Clients()[0].first;
  EXPECT_EQ(transfers_->document().entries().size(), 1u);

  // The upload completes: the folder it went into is listed again at once.
  ASSERT_LT(RowOf(ftp, "a.txt"), 0);
  write(fs::path(server->root()) / "a.txt", "alpha");
  const std::string sent = Clients()[0].first, local = Clients()[0].second;
  std::thread([&] { transfers_->document().PushCompletedFile(sent, local); }).join();
  transfers_->OnTimer();
  ASSERT_TRUE(WaitFor([&] { return RowOf(ftp, "a.txt") >= 0; })) << "no F5 needed";
  Idle(ftp);
  Screenshot("explore_upload_listed");
  if (system_started) QRTClientSystem_Exit();
}

// File rows show the desktop's icon of their type; a remote file whose
// download completed carries the local-copy mark.
TEST_F(ExploreDropsWindow, RowsShowTheirTypesIconAndTheLocalCopyMark) {
  write(local_ / "photo.png", "png");
  write(local_ / "odd.zzqx", "?");
  CFtpBrowser *here = Open(
      [&] {
        auto *profile = new fwc::CExploreProfile(local_.string());
        profile->SetName("Here");
        return profile;
      }(),
      wxPoint(0, 0), 5);
  auto image = [](CFtpBrowser *frame, const std::string &name) {
    wxListItem item;
    item.SetId(RowOf(frame, name));
    item.SetMask(wxLIST_MASK_IMAGE);
    return frame->GetListView()->GetItem(item) ? item.GetImage() : -2;
  };
  const int text = image(here, "a.txt"), png = image(here, "photo.png");
  const int odd = image(here, "odd.zzqx");
  EXPECT_NE(text, png);
  EXPECT_NE(text, odd);
  EXPECT_NE(png, odd);
  EXPECT_EQ(odd, here->images().IndexOf(ProgramImage::kExploreFile)) << "an unknown type";
  Screenshot("explore_type_icons");

  fwpeers::SuitePeer server;
  StartFtp(server);
  CFtpBrowser *ftp = OpenFtp(server);
  const int before = image(ftp, "r.txt"), other = image(ftp, "s.bin");
  OpenFromRowMenu(ftp, "r.txt");
  Idle(ftp);
  ASSERT_TRUE(WaitFor([&] { return calls_.clients_made.load() == 1; }));
  const std::string url = FtpUrl(server, "ftp", "/r.txt");
  const fs::path copy = downloads_ / "r.txt";
  write(copy, "remote");
  std::thread([&] { transfers_->document().PushCompletedFile(url, copy.string()); }).join();
  transfers_->OnTimer();
  ASSERT_TRUE(WaitFor([&] { return image(ftp, "r.txt") != before; }));
  EXPECT_EQ(image(ftp, "r.txt"), ftp->images().MarkedIndexOf(before));
  EXPECT_EQ(image(ftp, "s.bin"), other) << "no copy, no mark";
  Idle(ftp);
  Screenshot("explore_local_copy_mark");
}

// Opening a remote file twice (Open in its row's menu): the first Open
// downloads it into the download folder and it opens when the transfer completes; the second
// opens the same copy at once.
TEST_F(ExploreDropsWindow, ARemoteFileOpensOnceDownloaded) {
  fwpeers::SuitePeer server;
  StartFtp(server);
  CFtpBrowser *ftp = OpenFtp(server);

  OpenFromRowMenu(ftp, "r.txt");
  Idle(ftp);
  ASSERT_TRUE(WaitFor([&] { return calls_.clients_made.load() == 1; }));
  const std::string url = FtpUrl(server, "ftp", "/r.txt");
  EXPECT_EQ(Clients()[0].first, url);
  EXPECT_TRUE(Opened().empty()) << "not before the download";

  // The transfer completes: the copy is there and the engine tells.
  const fs::path copy = downloads_ / "r.txt";
  write(copy, "remote");
  // A worker reports it; the queue's next pass hands it to the window.
  std::thread([&] { transfers_->document().PushCompletedFile(url, copy.string()); }).join();
  EXPECT_TRUE(Opened().empty()) << "not before the queue's pass";
  transfers_->OnTimer();
  ASSERT_TRUE(WaitFor([&] { return Opened().size() == 1; }));
  EXPECT_EQ(Opened()[0], copy.string());

  OpenFromRowMenu(ftp, "r.txt");
  ASSERT_TRUE(WaitFor([&] { return Opened().size() == 2; }));
  EXPECT_EQ(Opened()[1], copy.string());
  EXPECT_EQ(calls_.clients_made.load(), 1) << "no second download";
  Screenshot("explore_drops_opened");
}

// Download from the menu of a remote file row, then of a folder row whose
// listing is long enough to show its running count: once the command has
// run, the window on the screen is the window as it draws itself anew (the
// menu's picture gone), and the count is gone from the status bar.
TEST_F(ExploreDropsWindow, DownloadFromARowsMenuLeavesTheWindowDrawn) {
  // The program's events run in its main loop; a read pumps that loop.
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  fwpeers::SuitePeer server;
  StartFtp(server);
  for (int i = 0; i < 250; ++i)
    write(server->root() + "/pub/z" + std::to_string(1000 + i) + ".txt", "z");
  CFtpBrowser *ftp = OpenFtp(server);
  auto *list = ftp->GetListView();
  const char *rows[] = {"r.txt", "pub"};
  int made = 0;
  for (const char *row : rows) {
    SCOPED_TRACE(row);
    ClickRow(ftp, row);
    MenuKeys(list, list->ScreenToClient(RowPoint(ftp, row)), {'d'},
             std::string("explore_menu_download_") + row);
    Idle(ftp);
    ASSERT_TRUE(WaitFor([&] { return calls_.clients_made.load() == made + 1; }));
    ++made;
    const std::string shown = DrawnPixels(ftp);
    ASSERT_FALSE(shown.empty()) << "the window settles";
    Screenshot(std::string("explore_drawn_after_download_") + row);
    // The window drawn anew from its own state: the same picture.
    ftp->Refresh();
    ftp->Update();
    const std::string redrawn = DrawnPixels(ftp);
    ASSERT_EQ(shown.size(), redrawn.size());
    size_t differing = 0;
    for (size_t i = 0; i < shown.size(); ++i) differing += shown[i] != redrawn[i];
    EXPECT_EQ(differing, 0u) << "bytes of the window not drawn after the command";
    // The folder's listing for its download showed its running count; the
    // status bar has the window's own text again.
    const std::string status = ftp->GetStatusBar()->GetStatusText(0).utf8_string();
    EXPECT_EQ(status.rfind("Parsing", 0), std::string::npos) << status;
  }
}

// An opener that fails is told in a box naming the file and the failure:
// the desktop has no application for the type (xdg-open's status 3) when
// the copy downloaded by Open from the row's menu opens, the application
// failed (status 4) when a second Open opens that copy again. The test
// answers each box with its OK button.
TEST_F(ExploreDropsWindow, AFailingOpenerIsToldInABox) {
  fwpeers::SuitePeer server;
  StartFtp(server);
  CFtpBrowser *ftp = OpenFtp(server);
  const std::string url = FtpUrl(server, "ftp", "/r.txt");
  const fs::path copy = downloads_ / "r.txt";
  struct Case {
    int status;
    const char *says;
    bool downloads;  // the open fetches the file first
  } cases[] = {{3, "the desktop has no application to open files of this type", true},
               {4, "the application for files of this type failed to open it", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    // The opener records the path, then fails.
    write(root_ / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_.string() +
                                      "'\nexit " + std::to_string(c.status) + "\n");
    const size_t opened = Opened().size();
    std::string text, title;
    NextDialogWatch box([&](wxDialog &dialog) {
      if (auto *message = dynamic_cast<wxMessageDialogBase *>(&dialog))
        text = message->GetMessage().utf8_string();
      title = dialog.GetTitle().utf8_string();
      Screenshot("explore_open_failed_" + std::to_string(c.status));
      Click(dialog.FindWindow(wxID_OK));
    });
    OpenFromRowMenu(ftp, "r.txt");
    if (c.downloads) {
      Idle(ftp);
      ASSERT_TRUE(WaitFor([&] { return calls_.clients_made.load() == 1; }));
      write(copy, "remote");
      std::thread([&] { transfers_->document().PushCompletedFile(url, copy.string()); }).join();
      transfers_->OnTimer();
    }
    ASSERT_TRUE(WaitFor([&] { return box.ran(); })) << "a box tells";
    EXPECT_TRUE(box.closed()) << "its OK button closed it";
    EXPECT_EQ(Opened().size(), opened + 1);
    EXPECT_EQ(Opened().back(), copy.string()) << "the opener was given the copy";
    EXPECT_NE(text.find("\"" + copy.string() + "\""), std::string::npos) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_EQ(title, "Open");
  }
  EXPECT_EQ(calls_.clients_made.load(), 1) << "the second open used the copy";
  Screenshot("explore_open_failed_after");
}

// The same with the engine's own transfers: the Manager's entries download
// for real.
class ExploreOpenedCopy : public ExploreDropsWindow {
 protected:
  ExploreOpenedCopy() { real_transfers_ = true; }
};

// With numbered names for existing files, opening a remote file whose name
// the download folder already holds (the user's own file) writes the copy
// under the next free name: that copy is what opens and what goes when the
// program ends; the user's file stays byte for byte. A name that reads as
// another one once %-decoded ("m%41.bin" as "mA.bin") keeps its own.
TEST_F(ExploreOpenedCopy, TheCopyOpenedAndDeletedIsTheOneWrittenNotTheUsersFile) {
  struct Case {
    const char *remote;  // the file on the server
    const char *users;   // the user's file there before
    const char *copy;    // the copy the download writes
  } cases[] = {
      {"mid.bin", "mid.bin", "mid.0.bin"},
      {"m%41.bin", "mA.bin", "m%41.bin"},
  };
  fwpeers::SuitePeer server;
  StartFtp(server);
  for (const Case &c : cases) {
    write(server->root() + "/" + c.remote, std::string("remote ") + c.remote + "\n");
    write(downloads_ / c.users, std::string("the user's own ") + c.users + "\n");
  }
  struct stat before[2]{};
  for (size_t i = 0; i < 2; ++i)
    ASSERT_EQ(0, ::stat((downloads_ / cases[i].users).c_str(), &before[i]));
  CFtpBrowser *ftp = OpenFtp(server, 5);

  for (const Case &c : cases) {
    SCOPED_TRACE(c.remote);
    const size_t opened = Opened().size();
    OpenFromRowMenu(ftp, c.remote);
    // The queue's passes start the entry and hand its completion to the
    // window.
    ASSERT_TRUE(WaitFor([&] {
      transfers_->OnTimer();
      return Opened().size() > opened;
    }));
    const fs::path copy = downloads_ / c.copy;
    EXPECT_EQ(Opened().back(), copy.string());
    EXPECT_EQ(read(copy), std::string("remote ") + c.remote + "\n");
    EXPECT_EQ(read(downloads_ / c.users), std::string("the user's own ") + c.users + "\n");

    // Opened again: the same copy, at once.
    OpenFromRowMenu(ftp, c.remote);
    ASSERT_TRUE(WaitFor([&] { return Opened().size() == opened + 2; }));
    EXPECT_EQ(Opened().back(), copy.string());
  }
  Screenshot("explore_opened_numbered_copy");

  // The program's end destroys the register: the copies fetched only to be
  // opened go, the user's files stay as they were.
  fwc::GetOpenedFileList().RemoveAll();
  for (size_t i = 0; i < 2; ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.remote);
    EXPECT_FALSE(fs::exists(downloads_ / c.copy));
    EXPECT_EQ(read(downloads_ / c.users), std::string("the user's own ") + c.users + "\n");
    struct stat after {};
    ASSERT_EQ(0, ::stat((downloads_ / c.users).c_str(), &after));
    EXPECT_EQ(after.st_size, before[i].st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before[i].st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before[i].st_mtim.tv_nsec);
  }
}

}  // namespace
