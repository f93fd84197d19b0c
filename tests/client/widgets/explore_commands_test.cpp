// The Explore window's Properties, Quote and Change Password commands,
// chosen by real clicks and keys: from the panes' context menus the
// Properties sheet over a local file, over a file of a real FTP server on
// 127.0.0.1 and over a root; from the File menu a quoted command whose
// reply reaches the server's protocol log, and password changes the server
// refuses and makes.
#include <fwsdk/FTPc.h>
#include <fwsdk/FluxBrowser.h>
#include <fwsdk/OS.h>
#include <fwsdk/URL.h>
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
// After wx/msgdlg.h, which it builds on.
#include <wx/generic/msgdlgg.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "client/fake_transfer_client.h"
#include "client_test_files.h"
#include "core/client_paths.h"
#include "dialog_driving.h"
#include "dialogs/prompt_forms.h"
#include "explore_waits.h"
#include "explorer/explore_paths.h"
#include "explorer/explore_profile.h"
#include "explorer/explore_view_rules.h"
#include "explorer/profile_forms.h"
#include "explorer/properties_fill.h"
#include "explorer/wx/explore_frame.h"
#include "explorer/wx/properties_sheet.h"
#include "peers/real_peers.h"
#include "queue/transfer_queue.h"

namespace {

namespace fs = std::filesystem;
using namespace fwwidget;
using fwexplore::CFtpBrowser;

std::string read(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// pyftpdlib with the two SITE commands of a server that changes passwords:
// SITE FEAT names CHPWD, SITE CHPWD takes user, old and new password in
// Base64 and changes the account's password when the old one is right.
constexpr const char *kChangePasswordServer = R"PY(
import base64
class ChangePasswordHandler(FTPHandler):
    proto_cmds = FTPHandler.proto_cmds.copy()
    proto_cmds.update({
        'SITE FEAT': dict(perm=None, auth=False, arg=None, help='Syntax: SITE FEAT'),
        'SITE CHPWD': dict(perm=None, auth=False, arg=True,
                           help='Syntax: SITE CHPWD user old new (Base64)'),
    })
    def ftp_SITE_FEAT(self, line):
        self.respond('200 CHPWD')
    def ftp_SITE_CHPWD(self, line):
        try:
            user, old, new = [base64.b64decode(p).decode() for p in line.split()]
        except Exception:
            self.respond('501 Invalid SITE CHPWD format.')
            return
        table = self.authorizer.user_table
        if user in table and table[user]['pwd'] == old:
            table[user]['pwd'] = new
            self.respond('200 Password changed.')
        else:
            self.respond('530 Password not changed.')
Handler = ChangePasswordHandler
)PY";

// pyftpdlib logging each user into /home/user, as a server with home
// folders does: PWD names that folder after the login.
constexpr const char *kHomeFolderServer = R"PY(
class HomeFolderHandler(FTPHandler):
    def on_login(self, username):
        self.fs.cwd = '/home/user'
Handler = HomeFolderHandler
)PY";

class ExploreCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, OS_Init("ExploreCommandsTest", OSInit_CompanyName, "Maker", OSInit_NoServerStats,
                         OSInit_End));
    ASSERT_EQ(0, FluxBrowserSystem_Init(nullptr, nullptr));
    transfers_ =
        std::make_unique<fwc::TransferQueue>(manager_windows_, fwc::QueueOptions{}, calls_);
    ASSERT_TRUE(transfers_->Open());
  }
  void TearDown() override {
    if (frame_ != nullptr) {
      EXPECT_TRUE(CloseAndWaitGone(frame_));
    }
    transfers_.reset();
    FluxBrowserSystem_Exit();
    FTPc_EnableLog(0);
    OS_Exit(0);
  }
  // A window on a profile of the program's list, shown, with the root's
  // listing in the list.
  void Open(const fwc::CExploreProfile &profile, size_t rows) {
    listed_ = fwc::GetExploreProfiles().AddCopy(profile);
    ASSERT_NE(listed_, nullptr);
    fwexplore::ExplorerHooks hooks;
    hooks.manager_command = [this](int command) { manager_commands_.push_back(command); };
    frame_ = new CFtpBrowser(*transfers_, listed_, hooks);
    frame_->SetSize(wxSize(900, 500));
    frame_->Move(0, 0);
    frame_->Show();
    ASSERT_TRUE(WaitFor([&] { return list()->RowCount() == rows; }))
        << "rows: " << list()->RowCount();
    WaitIdle();
  }
  fwexplore::CShellViewListView *list() { return frame_->GetListView(); }
  fwexplore::CShellViewTreeList *tree() { return frame_->GetTreeView(); }
  wxTreeItemId root() { return tree()->Roots().at(0); }
  void WaitIdle() { ASSERT_TRUE(WaitExploreIdle(*frame_)); }
  long RowOf(const std::string &name) { return fwwidget::RowOf(list(), name); }
  // A right-click on the window's point, then the menu item's mnemonic key
  // (the menu runs a loop of its own: the key comes from a timer).
  void MenuCommand(wxWindow *window, const wxPoint &at, std::vector<int> keys) {
    // The keys go once the menu stands mapped and has the keyboard.
    ASSERT_TRUE(InMenu([&] { Click(window, at, true); },
                       [&] {
                         for (int key : keys) PressKey(key);
                       }))
        << "no menu opened";
  }
  void RowMenuCommand(long row, std::vector<int> key) {
    wxRect rect;
    ASSERT_TRUE(list()->GetItemRect(row, rect, wxLIST_RECT_LABEL));
    MenuCommand(list(), wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2), key);
  }
  void NodeMenuCommand(const wxTreeItemId &node, std::vector<int> key) {
    wxRect rect;
    ASSERT_TRUE(tree()->GetBoundingRect(node, rect, true));
    MenuCommand(tree(), wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2), key);
  }
  // A click on the node's image: it selects the node and gives the tree
  // the keyboard. (A click on the label of the node already selected
  // would start editing the label a moment later, which takes the keys.)
  void ClickNode(const wxTreeItemId &node) {
    wxRect rect;
    ASSERT_TRUE(tree()->GetBoundingRect(node, rect, true));
    const int y = rect.y + rect.height / 2;
    int x = rect.x - 1;
    int flags = 0;
    while (x > 0 && !(tree()->HitTest(wxPoint(x, y), flags) == node &&
                      (flags & wxTREE_HITTEST_ONITEMICON) != 0))
      --x;
    ASSERT_GT(x, 0) << "the node shows no image";
    Click(tree(), wxPoint(x - 4, y));
    ASSERT_TRUE(WaitFor([&] { return tree()->selected_node() == node && HasKeyboard(tree()); }))
        << "the click did not select the node";
  }
  // A command of the window's File menu by its mnemonic, on the selected
  // tree node (clicked), until opened holds (the command's dialog has
  // opened). The key goes once the menu stands mapped and the program is
  // idle.
  void FileMenuCommand(const wxTreeItemId &node, int key, const std::function<bool()> &opened) {
    ClickNode(node);
    WaitIdle();
    ASSERT_TRUE(ChooseFromMenu([] { PressKey('F', wxMOD_ALT); }, key, opened))
        << "File menu key " << static_cast<char>(key) << " opened nothing";
  }
  // The text of a control of the sheet's page.
  static std::string PageText(wxWindow &sheet, int id) { return text_of(sheet.FindWindow(id)); }

  fwclienttest::FakeWindows manager_windows_;
  fwclienttest::FakeCalls calls_;
  std::unique_ptr<fwc::TransferQueue> transfers_;
  CFtpBrowser *frame_ = nullptr;
  fwc::CExploreProfile *listed_ = nullptr;
  std::vector<int> manager_commands_;
};

TEST_F(ExploreCommandsTest, TheRowMenuShowsALocalFilesProperties) {
  const fs::path site = fs::path(getenv("HOME")) / "site";
  fwtest::write_filled_file(site / "report.bin", 1234567);
  fwtest::write_filled_file(site / "docs" / "a.txt", 1);
  fs::permissions(site / "report.bin", fs::perms::owner_write, fs::perm_options::remove);
  fwc::CExploreProfile profile(site.string());
  profile.SetName("Local Site");
  Open(profile, 2);

  bool shown = false;
  std::string title;
  std::map<int, std::string> texts;
  std::map<int, std::pair<bool, bool>> boxes;  // value, enabled
  bool apply = true, help = false;
  NextDialogWatch sheet_watch([&](wxDialog &sheet) {
    shown = true;
    title = sheet.GetTitle().utf8_string();
    for (int id : {fwc::kIdPropName, fwc::kIdPropType, fwc::kIdPropLocation, fwc::kIdPropSize,
                   fwc::kIdPropShortName, fwc::kIdPropModified})
      texts[id] = PageText(sheet, id);
    for (int id : {fwc::kIdPropReadOnly, fwc::kIdPropHidden, fwc::kIdPropArchive}) {
      auto *box = control<wxCheckBox>(sheet, id);
      if (box != nullptr) boxes[id] = {box->GetValue(), box->IsEnabled()};
    }
    apply = sheet.FindWindow(wxID_APPLY) != nullptr;
    help = sheet.FindWindow(wxID_HELP) != nullptr;
    DrawnScreenshot(&sheet, "explore_properties_local");
    // Help goes to the Manager; the sheet stays until Escape.
    if (help) {
      Click(sheet.FindWindow(wxID_HELP));
      WaitFor([&] { return !manager_commands_.empty(); });
    }
    PressKey(WXK_ESCAPE);
  });
  RowMenuCommand(RowOf("report.bin"), {'r'});
  ASSERT_TRUE(WaitFor([&] { return sheet_watch.ran(); }));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(sheet_watch.closed()) << "Escape ends the sheet";
  EXPECT_EQ(title, "Properties");
  EXPECT_EQ(texts[fwc::kIdPropName], "report.bin");
  EXPECT_EQ(texts[fwc::kIdPropShortName], "report.bin");
  EXPECT_EQ(texts[fwc::kIdPropLocation], site.string());
  EXPECT_EQ(texts[fwc::kIdPropSize], "1,234,567 bytes");
  EXPECT_FALSE(texts[fwc::kIdPropModified].empty());
  EXPECT_FALSE(texts[fwc::kIdPropType].empty());
  using Box = std::pair<bool, bool>;
  EXPECT_EQ(boxes[fwc::kIdPropReadOnly], Box(true, false));
  EXPECT_EQ(boxes[fwc::kIdPropHidden], Box(false, false));
  EXPECT_EQ(boxes[fwc::kIdPropArchive], Box(true, false));
  EXPECT_FALSE(apply) << "the sheet changes nothing";
  EXPECT_TRUE(help);
  EXPECT_TRUE(WaitFor([&] { return !manager_commands_.empty(); }));
  EXPECT_EQ(manager_commands_, std::vector<int>{fwc::kExpCmdQuickHelp});
}

// In the details view the column header sits above the rows: a right-click
// on a row is that row's, also on the last one (the toolkit's own hit test
// counted from the header's top, giving the row below or none).
TEST_F(ExploreCommandsTest, TheDetailsViewsRowMenuIsTheClickedRows) {
  const fs::path site = fs::path(getenv("HOME")) / "site";
  fwtest::write_filled_file(site / "docs" / "inner.txt", 1);
  fwtest::write_filled_file(site / "first.txt", 10);
  fwtest::write_filled_file(site / "last.txt", 20);
  fwc::CExploreProfile profile(site.string());
  profile.SetName("Local Site");
  Open(profile, 3);
  frame_->RunCommand(fwc::kExpCmdDetails);
  ASSERT_TRUE(WaitFor([&] { return list()->InReportView() && list()->GetItemCount() == 3; }));
  WaitIdle();
  for (const char *name : {"last.txt", "first.txt"}) {
    SCOPED_TRACE(name);
    std::string shown;
    NextDialogWatch sheet_watch([&](wxDialog &sheet) {
      shown = PageText(sheet, fwc::kIdPropName);
      PressKey(WXK_ESCAPE);
    });
    RowMenuCommand(RowOf(name), {'r'});
    ASSERT_TRUE(WaitFor([&] { return sheet_watch.ran(); }));
    EXPECT_EQ(shown, name);
    WaitIdle();
  }
}

// A root's properties are its profile's: the profile sheet with the
// connection fields locked; a new name reaches the node and the program's
// list.
TEST_F(ExploreCommandsTest, ARootsPropertiesAreItsProfile) {
  const fs::path site = fs::path(getenv("HOME")) / "site";
  fwtest::write_filled_file(site / "a.txt", 1);
  fwc::CExploreProfile profile(site.string());
  profile.SetName("Local Site");
  Open(profile, 1);
  std::string title;
  bool name_enabled = false, path_enabled = true;
  NextDialogWatch sheet_watch([&](wxDialog &sheet) {
    title = sheet.GetTitle().utf8_string();
    auto *name = control<wxTextCtrl>(sheet, fwc::kIdProfileLocalName);
    auto *path = control<wxTextCtrl>(sheet, fwc::kIdProfileName);
    if (name == nullptr || path == nullptr) return;
    name_enabled = name->IsEnabled();
    path_enabled = path->IsEnabled();
    Click(name);
    PressKey('A', wxMOD_CONTROL);
    if (!TypeInto(name, "Renamed Site")) return;
    DrawnScreenshot(&sheet, "explore_properties_root");
    Click(sheet.FindWindow(wxID_OK));
  });
  // The node's menu ends with Properties.
  NodeMenuCommand(root(), {WXK_UP, WXK_RETURN});
  ASSERT_TRUE(WaitFor([&] { return sheet_watch.ran(); }));
  EXPECT_TRUE(sheet_watch.closed());
  EXPECT_EQ(title, "Explore Profile");
  EXPECT_TRUE(name_enabled);
  EXPECT_FALSE(path_enabled) << "the connection is locked";
  EXPECT_EQ(tree()->GetItemText(root()).utf8_string(), "Renamed Site");
  EXPECT_EQ(fwc::GetExploreProfiles().FindById(listed_->id())->name(), "Renamed Site");
  EXPECT_EQ(tree()->ItemOf(root())->profile()->name(), "Renamed Site");
}

// Delete on a local root asks before the folder goes to the trash: No
// keeps the folder and the root; Yes moves the folder and the root goes.
TEST_F(ExploreCommandsTest, DeletingALocalRootRemovesItOnlyWhenTheFolderWent) {
  struct Case {
    const char *name;
    int answer;
    bool deleted;
  };
  const Case cases[] = {{"escape", WXK_ESCAPE, false}, {"yes", WXK_RETURN, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path site = fs::path(getenv("HOME")) / (std::string("site-") + c.name);
    fwtest::write_filled_file(site / "a.txt", 1);
    fwtest::write_filled_file(site / "docs" / "b.txt", 1);
    fwc::CExploreProfile profile(site.string());
    profile.SetName("Local Site");
    Open(profile, 2);
    ClickNode(root());
    std::string question;
    NextDialogWatch watch([&](wxDialog &box) {
      if (auto *message = dynamic_cast<wxMessageDialogBase *>(&box))
        question = message->GetMessage().utf8_string();
      DrawnScreenshot(&box, std::string("explore_delete_root_") + c.name);
      PressKey(c.answer);
    });
    PressKey(WXK_DELETE);
    ASSERT_TRUE(WaitFor([&] { return watch.ran(); }));
    EXPECT_TRUE(watch.closed());
    EXPECT_EQ(question, "Are you sure you want to move " + site.string() + " to the trash?");
    WaitIdle();
    EXPECT_EQ(fs::exists(site / "docs" / "b.txt"), !c.deleted);
    EXPECT_EQ(tree()->Roots().size(), c.deleted ? 0u : 1u);
    EXPECT_EQ(list()->RowCount(), c.deleted ? 0u : 2u);
    EXPECT_TRUE(CloseAndWaitGone(frame_));
    frame_ = nullptr;
  }
}

class ExploreFtpCommandsTest : public ExploreCommandsTest {
 protected:
  void StartServer(const std::string &python = "") {
    fwpeers::PyFtpdOptions options;
    options.python = python;
    server_.start([options] { return fwpeers::start_pyftpdlib(options); });
    ASSERT_TRUE(server_.ready());
    fwtest::write_filled_file(fs::path(server_->root()) / "README", 1234567);
    fwtest::write_filled_file(fs::path(server_->root()) / "pub" / "a.txt", 10);
  }
  // A window on the server's root, which holds README and pub (and the
  // rows more the test made).
  void OpenServer(size_t rows = 2) {
    fwc::CExploreProfile profile(ProtocolType_FTP, fwpeers::kUser, fwpeers::kPassword, "127.0.0.1",
                                 server_->port(), "");
    profile.SetName("Loopback FTP");
    Open(profile, rows);
  }
  std::string StatusText() { return frame_->GetStatusBar()->GetStatusText(0).utf8_string(); }
  // Whether the server lets the account in with the password.
  bool ServerAccepts(const std::string &password) {
    FTPc *session = nullptr;
    ServerReply reply{};
    if (FTPc_Open(nullptr, "127.0.0.1", server_->port(), 0, &session, &reply) != 0) return false;
    const bool in = FTPc_Login(session, fwpeers::kUser, password.c_str(), &reply) == 0;
    FTPc_Close(session, nullptr);
    return in;
  }
  // Runs Change Password from the root's menu with the old and new
  // passwords typed; the box that tells the outcome: its text and whether
  // it has the error icon.
  void ChangePassword(const std::string &old_password, const std::string &new_password,
                      const std::string &shot, std::string *box_text, bool *error_icon) {
    std::unique_ptr<NextDialogWatch> box_watch;
    std::string prompt, user;
    NextDialogWatch prompt_watch([&](wxDialog &dialog) {
      prompt = PageText(dialog, fwc::kIdPromptText);
      user = PageText(dialog, fwc::kIdUserName);
      // Each field once it has the keyboard, Tab to the next.
      if (!TypeInto(dialog.FindWindow(fwc::kIdOldPassword), old_password)) return;
      PressKey(WXK_TAB);
      if (!TypeInto(dialog.FindWindow(fwc::kIdPassword), new_password)) return;
      PressKey(WXK_TAB);
      if (!TypeInto(dialog.FindWindow(fwc::kIdRetypedPassword), new_password)) return;
      DrawnScreenshot(&dialog, "explore_change_password_prompt");
      // The outcome comes in a box of its own.
      box_watch = std::make_unique<NextDialogWatch>([&](wxDialog &box) {
        if (auto *message = dynamic_cast<wxMessageDialogBase *>(&box)) {
          *box_text = message->GetMessage().utf8_string();
          *error_icon = (message->GetMessageDialogStyle() & wxICON_ERROR) != 0;
        }
        DrawnScreenshot(&box, "explore_change_password_box_" + shot);
        Click(box.FindWindow(wxID_OK));
      });
      PressKey(WXK_RETURN);
    });
    FileMenuCommand(root(), 'w', [&] { return prompt_watch.entered(); });
    ASSERT_TRUE(WaitFor([&] { return prompt_watch.ran(); }));
    EXPECT_TRUE(prompt_watch.closed());
    EXPECT_EQ(prompt, "Please enter the new password:");
    EXPECT_EQ(user, fwpeers::kUser);
    ASSERT_NE(box_watch, nullptr);
    ASSERT_TRUE(WaitFor([&] { return box_watch->ran(); }));
    EXPECT_TRUE(box_watch->closed());
    WaitIdle();
  }

  fwpeers::SuitePeer server_;
};

TEST_F(ExploreFtpCommandsTest, TheRowMenuShowsARemoteFilesProperties) {
  StartServer();
  OpenServer();
  std::map<int, std::string> texts;
  NextDialogWatch sheet_watch([&](wxDialog &sheet) {
    for (int id : {fwc::kIdPropName, fwc::kIdPropType, fwc::kIdPropLocation, fwc::kIdPropSize,
                   fwc::kIdPropUrl, fwc::kIdPropDate, fwc::kIdPropPermissions, fwc::kIdPropOwner})
      texts[id] = PageText(sheet, id);
    DrawnScreenshot(&sheet, "explore_properties_remote");
    Click(sheet.FindWindow(wxID_OK));
  });
  RowMenuCommand(RowOf("README"), {'r'});
  ASSERT_TRUE(WaitFor([&] { return sheet_watch.ran(); }));
  EXPECT_TRUE(sheet_watch.closed()) << "OK ends the sheet";
  EXPECT_EQ(texts[fwc::kIdPropName], "README");
  EXPECT_EQ(texts[fwc::kIdPropLocation], "/README");
  EXPECT_EQ(texts[fwc::kIdPropSize], "1,234,567 bytes");
  EXPECT_EQ(texts[fwc::kIdPropUrl], "ftp://" + std::string(fwpeers::kUser) +
                                        "@127.0.0.1:" + std::to_string(server_->port()) + "/README")
      << "no password in the URL";
  EXPECT_FALSE(texts[fwc::kIdPropDate].empty());
  EXPECT_NE(texts[fwc::kIdPropPermissions].find("rw"), std::string::npos)
      << texts[fwc::kIdPropPermissions];
  EXPECT_FALSE(texts[fwc::kIdPropOwner].empty());
}

TEST_F(ExploreFtpCommandsTest, AQuotedCommandsReplyReachesTheProtocolLog) {
  StartServer();
  FTPc_EnableLog(1);
  OpenServer();
  std::string label;
  bool ok_enabled_before = true;
  NextDialogWatch quote_watch([&](wxDialog &dialog) {
    label = dialog.GetTitle().utf8_string();
    ok_enabled_before = dialog.FindWindow(wxID_OK)->IsEnabled();
    if (!TypeInto(dialog.FindWindow(fwc::kIdQuoteCommand), "SITE HELP")) return;
    WaitFor([&] { return dialog.FindWindow(wxID_OK)->IsEnabled(); });
    DrawnScreenshot(&dialog, "explore_quote");
    Click(dialog.FindWindow(wxID_OK));
  });
  FileMenuCommand(root(), 'q', [&] { return quote_watch.entered(); });
  ASSERT_TRUE(WaitFor([&] { return quote_watch.ran(); }));
  EXPECT_TRUE(quote_watch.closed());
  EXPECT_EQ(label, "Quote");
  EXPECT_FALSE(ok_enabled_before);
  const std::string log = fwc::ProtocolLogPath(fwc::GetSystemDirPath(SystemDirectory_Cache),
                                               tree()->ItemOf(root())->GetUrl());
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(WaitFor(
      [&] { return read(log).find("214 Help SITE command successful") != std::string::npos; },
      fwwidget::kPatienceMs))
      << read(log);
  EXPECT_NE(read(log).find("SITE HELP"), std::string::npos);
  WaitIdle();
  EXPECT_GE(RowOf("README"), 0) << "the folder is read again after the command";
}

TEST_F(ExploreFtpCommandsTest, APasswordChangeTheServerRefusesSaysSo) {
  StartServer(kChangePasswordServer);
  OpenServer();
  std::string text;
  bool error_icon = false;
  ChangePassword("wrong-old", "brand-new", "refused", &text, &error_icon);
  EXPECT_EQ(text, "Failed to change password.");
  EXPECT_TRUE(error_icon);
  EXPECT_TRUE(ServerAccepts(fwpeers::kPassword));
  EXPECT_EQ(fwc::GetExploreProfiles().FindById(listed_->id())->GetPassword(), fwpeers::kPassword);
}

TEST_F(ExploreFtpCommandsTest, APasswordChangeIsMadeAndStoredInTheProfile) {
  StartServer(kChangePasswordServer);
  OpenServer();
  std::string text;
  bool error_icon = true;
  ChangePassword(fwpeers::kPassword, "brand-new", "changed", &text, &error_icon);
  EXPECT_EQ(text, "Password successfully changed.");
  EXPECT_FALSE(error_icon);
  EXPECT_TRUE(ServerAccepts("brand-new"));
  EXPECT_FALSE(ServerAccepts(fwpeers::kPassword));
  EXPECT_EQ(fwc::GetExploreProfiles().FindById(listed_->id())->GetPassword(), "brand-new")
      << "the program's list keeps the new password";
  EXPECT_EQ(tree()->ItemOf(root())->profile()->GetPassword(), "brand-new");
}

// A server that logs the user into a folder of its own: the root shows the
// server's top folder, with the nodes down to the user's folder, which is
// selected and listed.
TEST_F(ExploreFtpCommandsTest, TheServersInitialFolderIsShownBelowTheRoot) {
  StartServer(kHomeFolderServer);
  fwtest::write_filled_file(fs::path(server_->root()) / "home" / "user" / "mine.txt", 5);
  fwtest::write_filled_file(fs::path(server_->root()) / "home" / "user" / "sub" / "deep.txt", 5);
  fwc::CExploreProfile profile(ProtocolType_FTP, fwpeers::kUser, fwpeers::kPassword, "127.0.0.1",
                               server_->port(), "");
  profile.SetName("Home FTP");
  Open(profile, 2);
  ASSERT_TRUE(WaitFor([&] { return RowOf("mine.txt") >= 0 && RowOf("sub") >= 0; }));
  const wxTreeItemId user = tree()->selected_node();
  ASSERT_TRUE(user.IsOk());
  EXPECT_EQ(tree()->GetItemText(user).utf8_string(), "user");
  const wxTreeItemId home = tree()->GetItemParent(user);
  EXPECT_EQ(tree()->GetItemText(home).utf8_string(), "home");
  EXPECT_EQ(tree()->GetItemParent(home), root());
  EXPECT_TRUE(tree()->IsExpanded(root()));
  EXPECT_TRUE(tree()->IsExpanded(home));
  EXPECT_EQ(fwc::ParseExploreUrl(tree()->ItemOf(user)->GetUrl()).path, "/home/user");
  EXPECT_EQ(fwc::ParseExploreUrl(tree()->ItemOf(root())->GetUrl()).path, "/");
  WaitIdle();
  DrawnScreenshot(frame_, "explore_initial_folder");

  // The root itself lists the server's top folder.
  wxRect rect;
  ASSERT_TRUE(tree()->GetBoundingRect(root(), rect, true));
  Click(tree(), wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
  ASSERT_TRUE(WaitFor([&] { return RowOf("README") >= 0 && RowOf("home") >= 0; }));
  WaitIdle();
  EXPECT_EQ(tree()->GetItemText(tree()->GetItemParent(user)).utf8_string(), "home")
      << "the listed folder keeps its node";
}

// An empty remote folder opened from its row: the status bar counts no
// objects.
TEST_F(ExploreFtpCommandsTest, AnEmptyRemoteFolderCountsNoObjects) {
  StartServer();
  fs::create_directories(fs::path(server_->root()) / "empty");
  OpenServer(3);
  wxRect rect;
  ASSERT_TRUE(list()->GetItemRect(RowOf("empty"), rect, wxLIST_RECT_LABEL));
  DoubleClick(list(), wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
  ASSERT_TRUE(WaitFor([&] {
    return tree()->GetItemText(tree()->selected_node()) == "empty" && list()->RowCount() == 0;
  }));
  WaitIdle();
  EXPECT_EQ(StatusText(), "0 object(s)");
  DrawnScreenshot(frame_, "explore_empty_remote_folder");
}

// Exploring a plain web server (nginx), which answers but lists no
// folders: the box says what the server is, not that it could not be
// reached.
TEST_F(ExploreCommandsTest, APlainWebServerIsNamedForWhatItIs) {
  fwpeers::SuitePeer web;
  web.start([] { return fwpeers::start_nginx(); });
  ASSERT_TRUE(web.ready());
  fwc::CExploreProfile profile(ProtocolType_HTTP, "", "", "127.0.0.1", web->port(), "");
  profile.SetName("Web");
  std::string text;
  NextDialogWatch box([&](wxDialog &dialog) {
    if (auto *message = dynamic_cast<wxMessageDialogBase *>(&dialog))
      text = message->GetMessage().utf8_string();
    DrawnScreenshot(&dialog, "explore_plain_web_server");
    PressKey(WXK_RETURN);
  });
  Open(profile, 0);
  ASSERT_TRUE(WaitFor([&] { return box.ran(); }));
  EXPECT_EQ(text, "\"127.0.0.1\" is not a Ferrowyn Server.");
}

TEST_F(ExploreFtpCommandsTest, WithoutTheServersSupportChangePasswordIsGrayed) {
  StartServer();
  OpenServer();
  tree()->SelectItem(root());
  ASSERT_TRUE(WaitFor([&] { return tree()->selected_node() == root(); }));
  WaitIdle();
  EXPECT_FALSE(fwc::IsExploreCommandEnabled(fwc::kExpCmdChangePassword, frame_->CommandFacts()));
  EXPECT_TRUE(fwc::IsExploreCommandEnabled(fwc::kExpCmdQuote, frame_->CommandFacts()));
}

}  // namespace
