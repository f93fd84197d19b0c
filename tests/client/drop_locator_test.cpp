#include "explorer/drop_locator.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "client_test_files.h"
#include "core/drop_decision.h"
#include "explorer/shell_file_ops.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DropLocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fwtest::make_temp_folder("drop_locator");
    ASSERT_FALSE(root_.empty());
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "program");
    signature_ = fwc::MakeSignatureFolder((root_ / "program").string());
    ASSERT_EQ(signature_, (root_ / "program/MVDrop/MVDrop").string());
    locator_.SetSignatureDestFile(signature_);
    locator_.SetSearchFolders({(root_ / "home").string()});
    fwc::SetPendingDragList(fwc::BuildDropList({"ftp://h/pub/a.bin"}));
  }
  void TearDown() override {
    fwc::SetPendingDragList(std::nullopt);
    fs::remove_all(root_);
  }
  std::string most_recent(size_t size = 1024) {
    std::vector<char> buffer(size, 'x');
    locator_.GetMostRecentDestFile(buffer.data(), buffer.size());
    return buffer.data();
  }
  // Polls as the Explore window's timer does, for at most two minutes.
  std::string wait_for_destination() {
    for (int i = 0; i < 6000; ++i) {
      std::string folder = most_recent();
      if (!folder.empty()) return folder;
      std::this_thread::sleep_for(20ms);
    }
    return "";
  }
  fs::path root_;
  std::string signature_;
  fwc::DropLocator locator_;
};

TEST_F(DropLocatorTest, FindsTheCopiedSignatureFolderAndRemovesIt) {
  // Folders of the same name that are not this run's copies stay alone: a
  // user's own MVDrop in the drop folder, and a copy with another token.
  fs::create_directories(root_ / "home/docs/drop here/MVDrop");
  std::ofstream(root_ / "home/docs/drop here/MVDrop/mine.txt") << "mine";
  fs::create_directories(root_ / "home/old/MVDrop");
  std::ofstream(root_ / "home/old/MVDrop" / fwc::kSignatureTokenName) << "another run";
  int asked = 0;
  locator_.SetFolderAsker([&] {
    ++asked;
    return std::optional<std::string>();
  });
  // Searched for as long as the copy may take on a busy machine.
  locator_.SetSearchTime(120s);
  locator_.DragStarted();
  locator_.DragEnded(true);
  EXPECT_EQ(most_recent(), "");
  // The file manager copies the offered folder a moment after the drop,
  // renaming it since the name is taken.
  std::thread file_manager([&] {
    std::this_thread::sleep_for(300ms);
    fwc::CopyDropList(fwc::BuildDropList({signature_}), (root_ / "home/docs/drop here").string(),
                      false);
  });
  const std::string folder = wait_for_destination();
  file_manager.join();
  EXPECT_EQ(folder, (root_ / "home/docs/drop here").string());
  EXPECT_FALSE(fs::exists(root_ / "home/docs/drop here/MVDrop (2)"));
  EXPECT_TRUE(fs::exists(root_ / "home/docs/drop here/MVDrop/mine.txt"));
  EXPECT_TRUE(fs::exists(root_ / "home/old/MVDrop" / fwc::kSignatureTokenName));
  EXPECT_TRUE(fs::exists(fs::path(signature_) / fwc::kSignatureTokenName));
  // Reported until cleared, then no more.
  EXPECT_EQ(most_recent(), folder);
  locator_.ClearMostRecentDestFile();
  EXPECT_EQ(most_recent(), "");
  EXPECT_EQ(asked, 0);
}

TEST_F(DropLocatorTest, WhoTellsTheFolder) {
  struct Case {
    const char *what;
    const char *reported;  // by the drop target during the drag, or null
    bool handled_here;
    bool accepted;
    bool kept_list;
    std::optional<std::string> answer;  // the user's, when asked
    int asked;
    const char *folder;
  } cases[] = {
      {"the drop target told the folder", "/srv/dest", false, true, true, "/other", 0, "/srv/dest"},
      {"refused drop", nullptr, false, false, true, "/other", 0, ""},
      {"dropped on a window of this program", nullptr, true, true, true, "/other", 0, ""},
      {"nobody tells: the user is asked", nullptr, false, true, true, "/chosen", 1, "/chosen"},
      {"the user cancels", nullptr, false, true, true, std::nullopt, 1, ""},
      {"no list kept: nothing to ask for", nullptr, false, true, false, "/chosen", 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.kept_list) fwc::SetPendingDragList(std::nullopt);
    int asked = 0;
    locator_.SetFolderAsker([&] {
      ++asked;
      // The timer polls again inside the dialog's event loop.
      EXPECT_EQ(most_recent(), "");
      return c.answer;
    });
    locator_.SetSearchTime(300ms);
    locator_.DragStarted();
    if (c.reported) locator_.ReportDestination(c.reported);
    if (c.handled_here) locator_.DropHandledHere();
    locator_.DragEnded(c.accepted);
    // Looked at once the search is over (at once where none ran): the
    // copy was looked for and no copy came, so the user is asked now or
    // never.
    for (int i = 0; i < 6000 && locator_.Searching(); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(locator_.Searching());
    const std::string folder = most_recent();
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(asked, c.asked);
    locator_.ClearMostRecentDestFile();
    fwc::SetPendingDragList(fwc::BuildDropList({"ftp://h/pub/a.bin"}));
  }
}

TEST_F(DropLocatorTest, BufferAndKeptList) {
  locator_.DragStarted();
  locator_.ReportDestination("/home/user/Desktop/");
  EXPECT_EQ(most_recent(), "/home/user/Desktop");  // no trailing separator
  EXPECT_EQ(most_recent(6), "/home");              // cut to the buffer
  // A new drag forgets the last folder.
  locator_.DragStarted();
  EXPECT_EQ(most_recent(), "");

  fwc::SetPendingDragList(fwc::BuildDropList({"ftp://h/b"}));
  EXPECT_TRUE(fwc::HasPendingDragList());
  auto list = fwc::TakePendingDragList();
  ASSERT_TRUE(list);
  EXPECT_EQ(fwc::ParseDropList(*list), std::vector<std::string>{"ftp://h/b"});
  EXPECT_FALSE(fwc::HasPendingDragList());
  EXPECT_FALSE(fwc::TakePendingDragList());
}

}  // namespace

namespace {

TEST(DirectSave, TheFolderTheDropTargetNames) {
  const std::string root = fwtest::make_temp_folder("direct_save").string();
  ASSERT_FALSE(root.empty());
  std::filesystem::create_directories(root + "/a b");
  struct Case {
    std::string uri;
    std::optional<std::string> folder;
  } cases[] = {
      {"file://" + root + "/a%20b/report.pdf", root + "/a b"},
      {"file://localhost" + root + "/a%20b/report.pdf", root + "/a b"},
      {"file://workstation" + root + "/report.pdf", root},
      {"FILE://WORKSTATION" + root + "/report.pdf", root},
      {"file://elsewhere" + root + "/report.pdf", std::nullopt},
      {"file://" + root + "/missing/report.pdf", std::nullopt},
      {"ftp://workstation" + root + "/report.pdf", std::nullopt},
      {"file://workstation", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(fwc::DirectSaveFolder(c.uri, "workstation"), c.folder) << c.uri;
  std::filesystem::remove_all(root);
}

}  // namespace
