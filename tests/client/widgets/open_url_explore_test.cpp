// File > Open URL in the Manager window with an FTP folder URL, typed as a
// user does: the Explore window that opens on a temporary profile of the
// URL has that folder as its root and lists the folder, not the server's
// top folder, for anonymous logins and for a user and password in the URL.
// Screenshots go into the build folder.
#include <fwsdk/FluxBrowser.h>
#include <fwsdk/OS.h>
#include <gtest/gtest.h>
#include <wx/statusbr.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/fake_transfer_client.h"
#include "client_test_files.h"
#include "dialog_driving.h"
#include "dialogs/small_forms.h"
#include "explore_waits.h"
#include "explorer/explore_paths.h"
#include "explorer/wx/explore_frame.h"
#include "manager/wx/manager_list_view.h"
#include "manager_session.h"
#include "peers/real_peers.h"
#include "widget_session.h"

namespace {

namespace fs = std::filesystem;
using namespace fwwidget;
using fwexplore::CFtpBrowser;

class OpenUrlExploreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_.start([] { return fwpeers::start_pyftpdlib(); });
    if (!server_.ready()) return;
    // The server's top folder and the folder the URLs name hold different
    // names, so a listing of the wrong one shows.
    const fs::path root = server_->root();
    fwtest::write_filled_file(root / "big.bin", 2048);
    fwtest::write_filled_file(root / "small.txt", 10);
    fwtest::write_filled_file(root / "folder" / "f1.txt", 1);
    fwtest::write_filled_file(root / "folder" / "f2.txt", 2);
    fwtest::write_filled_file(root / "folder" / "f3.txt", 3);
    fwtest::write_filled_file(root / "folder" / "sub" / "deep.txt", 4);
  }
  static void TearDownTestSuite() { server_.stop(); }

  void SetUp() override {
    ASSERT_TRUE(server_.ready());
    ASSERT_EQ(0,
              OS_Init("Ferrowyn", OSInit_CompanyName, "Nembrix", OSInit_NoServerStats, OSInit_End));
    ASSERT_EQ(0, FluxBrowserSystem_Init(nullptr, nullptr));
    manager_.Open();
  }
  void TearDown() override {
    for (CFtpBrowser *explorer : Explorers()) EXPECT_TRUE(CloseAndWaitGone(explorer));
    if (manager_.windows == nullptr) return;
    manager_.Close();
    FluxBrowserSystem_Exit();
    OS_Exit(0);
  }

  static std::vector<CFtpBrowser *> Explorers() {
    std::vector<CFtpBrowser *> found;
    for (wxWindow *window : wxTopLevelWindows)
      if (auto *explorer = dynamic_cast<CFtpBrowser *>(window))
        if (!explorer->IsBeingDeleted()) found.push_back(explorer);
    return found;
  }

  // File > Open URL by its keys in the Manager window, the URL typed over
  // whatever the dialog offers, and Enter.
  void OpenUrl(const std::string &url) {
    NextDialogWatch watch([&](wxDialog &dialog) {
      PressKey('A', wxMOD_CONTROL);
      if (!TypeInto(dialog.FindWindow(fwc::kIdOpenUrlEdit), url)) return;
      PressKey(WXK_RETURN);
    });
    ManagerListView *view = manager_.windows->frame()->view();
    Click(view, wxPoint(400, 200));
    ASSERT_TRUE(WaitFor([&] { return HasKeyboard(view); })) << "the Manager window has no keyboard";
    // The File menu once it stands mapped, then its Open URL item.
    ASSERT_TRUE(ChooseFromMenu([] { PressKey('F', wxMOD_ALT); }, 'o', [&] { return watch.ran(); }))
        << "File > Open URL opened no dialog";
    EXPECT_TRUE(watch.closed()) << "Enter left the Open URL dialog open";
  }

  static std::vector<std::string> RowNames(CFtpBrowser *explorer) {
    std::vector<std::string> names;
    fwexplore::CShellViewListView *list = explorer->GetListView();
    for (long row = 0; row < list->GetItemCount(); ++row)
      names.push_back(list->GetItemText(row).utf8_string());
    return names;
  }

  static fwpeers::SuitePeer server_;
  ManagerSession manager_;
};

fwpeers::SuitePeer OpenUrlExploreTest::server_;

// The folder URL opens one Explore window named after the host and the
// path; its one root is that folder, selected, and the list and the status
// bar show the folder's own objects.
TEST_F(OpenUrlExploreTest, AFolderUrlOpensTheExplorerOnThatFolder) {
  const std::string port = std::to_string(server_->port());
  struct Case {
    const char *login;  // what comes before the host in the URL
    const char *shot;
  };
  for (const Case &c : {Case{"", "open_url_explore_folder_anonymous"},
                        Case{"fwuser:fwpass@", "open_url_explore_folder_user"}}) {
    SCOPED_TRACE(c.shot);
    OpenUrl(std::string("ftp://") + c.login + "127.0.0.1:" + port + "/folder/");
    ASSERT_TRUE(WaitFor([&] { return Explorers().size() == 1; })) << "no Explore window opened";
    CFtpBrowser *explorer = Explorers().front();
    ASSERT_TRUE(WaitFor([&] { return explorer->IsShownOnScreen(); }));
    const std::vector<std::string> expected{"sub", "f1.txt", "f2.txt", "f3.txt"};
    EXPECT_TRUE(WaitFor([&] {
      return RowNames(explorer) == expected &&
             explorer->GetStatusBar()->GetStatusText(0) == "4 object(s)";
    })) << "rows: "
        << testing::PrintToString(RowNames(explorer))
        << ", status bar: " << explorer->GetStatusBar()->GetStatusText(0).utf8_string();
    // Once the queue stands idle, a second listing would have come in.
    ASSERT_TRUE(WaitExploreIdle(*explorer));
    EXPECT_EQ(RowNames(explorer), expected) << "the list changed after the first listing";

    fwexplore::CShellViewTreeList *tree = explorer->GetTreeView();
    ASSERT_EQ(tree->Roots().size(), 1u);
    const wxTreeItemId root = tree->Roots().front();
    EXPECT_EQ(tree->GetItemText(root).utf8_string(), "127.0.0.1-/folder/");
    EXPECT_EQ(tree->GetSelection(), root);
    EXPECT_EQ(fwc::ParseExploreUrl(tree->ItemOf(root)->GetUrl()).path, "/folder/");
    // The root's only folder is the one below it.
    ASSERT_TRUE(WaitFor([&] { return tree->GetChildrenCount(root, false) == 1; }));
    wxTreeItemIdValue cookie;
    EXPECT_EQ(tree->GetItemText(tree->GetFirstChild(root, cookie)).utf8_string(), "sub");
    DrawnScreenshot(explorer, c.shot);

    ASSERT_TRUE(CloseAndWaitGone(explorer));
  }
}

}  // namespace
