// The folder chooser's lists and the receive-destination choice without a
// display.
#include "dialogs/folder_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/fw_test.h"
#include "core/profile_settings.h"
#include "res/string_ids.h"

namespace {

namespace fs = std::filesystem;

// Blanks, tabs and line ends are trimmed from both ends of the wildcard, while inner ones stay: "
// a b " gives "a b". A wildcard that is blank or empty returns the folder unchanged.
TEST(FolderChooser, WildcardIsStrippedAndJoinedWithOneSeparator) {
  struct Case {
    const char *folder;
    const char *wildcard;
    const char *expected;
  } cases[] = {
      {"/data/", "  *.txt ", "/data/*.txt"},
      {"/data", "*.txt", "/data/*.txt"},
      {"/", "\t*.txt\r\n", "/*.txt"},
      {"/data/", " \t ", "/data/"},
      {"/data/", "", "/data/"},
      {"/data/", " a b ", "/data/a b"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(fwc::AppendWildcard(c.folder, c.wildcard), c.expected)
        << c.folder << " + [" << c.wildcard << "]";
  EXPECT_EQ(fwc::FolderChooserTitle({}), "Select Folder");
  fwc::FolderChooserRequest titled;
  titled.title = "Download To";
  EXPECT_EQ(fwc::FolderChooserTitle(titled), "Download To");
}

// Builds a small tree with a hidden folder and a plain file, both of which the listing has to
// leave out. root_ ends in a slash because the model reports its folders that way.
class FolderBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fwtest::sandbox() + "/tree/";
    // gamma gets a subfolder so that opening it has something to list.
    for (const char *folder : {"tree/beta", "tree/Alpha", "tree/.hidden", "tree/gamma/inner"})
      fs::create_directories(fwtest::sandbox() + "/" + folder);
    std::ofstream(root_ + "file.txt") << "x";
  }
  // Names of the rows from the given index to the end; starting one past the current row gives
  // just the subfolders.
  std::vector<std::string> names(const fwc::FolderBrowserModel &model, size_t from) {
    std::vector<std::string> out;
    for (size_t i = from; i < model.rows().size(); ++i) out.push_back(model.rows()[i].name);
    return out;
  }
  std::string root_;
};

// The rows are a flattened tree: the ancestors from "/" down, each one level deeper, then the
// current folder's children. For /a/b/ the rows would be "/", "a", "b" at depths 0, 1 and 2, with
// current_row 2 and the children at depth 3.
TEST_F(FolderBrowserTest, ListsThePathDownToTheFolderThenItsSubfolders) {
  fwc::FolderBrowserModel model(root_);
  EXPECT_EQ(model.folder(), root_);
  const size_t current = static_cast<size_t>(model.current_row());
  EXPECT_EQ(model.rows()[0].name, "/");
  EXPECT_EQ(model.rows()[current].name, "tree");
  EXPECT_EQ(model.rows()[current].path, root_);
  EXPECT_EQ(static_cast<int>(current), model.rows()[current].depth);
  for (size_t i = 0; i <= current; ++i) EXPECT_TRUE(model.rows()[i].open) << i;
  // Subfolders only, hidden ones left out, without regard to case.
  EXPECT_EQ(names(model, current + 1), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  EXPECT_EQ(model.rows().back().depth, static_cast<int>(current) + 1);

  // Opening a row rebuilds the list around that folder, so row indexes taken before the call no
  // longer apply and current_row is asked again.
  ASSERT_TRUE(model.Open(model.rows().size() - 1));  // gamma
  EXPECT_EQ(model.folder(), root_ + "gamma/");
  EXPECT_EQ(names(model, static_cast<size_t>(model.current_row()) + 1),
            std::vector<std::string>{"inner"});
  ASSERT_TRUE(model.Open(0));
  EXPECT_EQ(model.folder(), "/");
  // One past the last row is refused.
  EXPECT_FALSE(model.Open(model.rows().size()));
}

// The constructor climbs until it finds an existing folder, here over two missing levels, and a
// file's path leads to the folder that holds it. OpenFolder does not climb: it returns false and
// leaves the model where it was.
TEST_F(FolderBrowserTest, AFolderThatIsGoneStartsAtItsNearestParent) {
  fwc::FolderBrowserModel model(root_ + "gone/deeper/");
  EXPECT_EQ(model.folder(), root_);
  fwc::FolderBrowserModel from_file(root_ + "file.txt");
  EXPECT_EQ(from_file.folder(), root_);
  EXPECT_FALSE(model.OpenFolder(root_ + "gone"));
  EXPECT_EQ(model.folder(), root_);
}

TEST_F(FolderBrowserTest, DrivesAreTheRootAndTheMappedLetters) {
  fs::create_directories(fwtest::sandbox() + "/cd");
  ::setenv("FWSDK_DRIVES", ("D=" + fwtest::sandbox() + "/cd").c_str(), 1);
  // The model is built while the variable is set, and the checks come after it is unset, so they
  // rely on the drive list taken at construction.
  fwc::FolderBrowserModel model(fwtest::sandbox() + "/cd");
  ::unsetenv("FWSDK_DRIVES");
  ASSERT_EQ(model.drives().size(), 2u);
  EXPECT_EQ(model.drives()[0].letter, 'C');
  EXPECT_EQ(model.drives()[0].label, "/") << "shown as the system names it";
  EXPECT_EQ(model.drives()[1].folder, fwtest::sandbox() + "/cd/");
  EXPECT_EQ(model.drives()[1].label, fwtest::sandbox() + "/cd/");
  // The folder lies below both drives' folders, and the more specific mapping wins over the root.
  EXPECT_EQ(model.current_drive(), 1);
  ASSERT_TRUE(model.OpenFolder("/"));
  EXPECT_EQ(model.current_drive(), 0);
}

// Stands in for the two windows: records what they were given and answers
// as scripted.
class ScriptedWindows : public fwc::ReceiveDestinationWindows {
 public:
  // Left unset, an answer is nullopt, which is how a window reports that the user cancelled.
  std::optional<std::string> folder_answer, file_answer;
  // Requests are kept in call order, so a test can look at what each window was asked after the
  // choice has returned.
  std::vector<fwc::FolderChooserRequest> folder_requests;
  std::vector<fwc::SaveFileRequest> file_requests;

  std::optional<std::string> ChooseFolder(const fwc::FolderChooserRequest &request) override {
    folder_requests.push_back(request);
    return folder_answer;
  }
  std::optional<std::string> ChooseFile(const fwc::SaveFileRequest &request) override {
    file_requests.push_back(request);
    return file_answer;
  }
};

std::string retrieve_dir() {
  return fwc::GetProfileStringById(fwc::kIdsSectionAddURL, fwc::kIdsEntryRetrieveDir, "<none>");
}

// The SDK form carries a "/C|" prefix that the window and the profile do not see: "/C|/start/" is
// asked as "/start/", and the answer "/srv/in" is returned as "/C|/srv/in/" but stored as
// "/srv/in/". The closing slash is added when the answer lacks it.
TEST(ReceiveDestination, FolderModeGivesTheFolderInSdkFormAndKeepsTheName) {
  ScriptedWindows windows;
  windows.folder_answer = "/srv/in";
  fwc::ReceiveDestinationAnswer answer =
      fwc::ChooseReceiveDestination({"report.pdf", std::string("/C|/start/"), true}, windows);
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.file_name, "report.pdf");
  EXPECT_EQ(answer.folder, "/C|/srv/in/");
  ASSERT_EQ(windows.folder_requests.size(), 1u);
  EXPECT_EQ(windows.folder_requests[0].folder, "/start/");
  EXPECT_EQ(windows.folder_requests[0].template_id, fwc::kSelectFolderTemplate);
  EXPECT_EQ(retrieve_dir(), "/srv/in/");

  // Without a folder (or without a name) it starts in the last one used.
  windows.folder_answer = "/srv/next/";
  answer = fwc::ChooseReceiveDestination({"report.pdf", std::nullopt, true}, windows);
  EXPECT_EQ(windows.folder_requests[1].folder, "/srv/in/");
  EXPECT_EQ(answer.folder, "/C|/srv/next/");
  // The empty name makes the given /start/ count for nothing: the window opens in /srv/next/,
  // which the call before stored.
  answer = fwc::ChooseReceiveDestination({"", std::string("/C|/start/"), true}, windows);
  EXPECT_EQ(windows.folder_requests[2].folder, "/srv/next/");
}

TEST(ReceiveDestination, FileModeAsksTheSaveDialogAndSplitsItsAnswer) {
  // Seeds the remembered folder, so the expected starting folder does not depend on another test.
  ASSERT_TRUE(
      fwc::WriteProfileStringById(fwc::kIdsSectionAddURL, fwc::kIdsEntryRetrieveDir, "/srv/last/"));
  ScriptedWindows windows;
  windows.file_answer = "/srv/out/renamed.pdf";
  fwc::ReceiveDestinationAnswer answer =
      fwc::ChooseReceiveDestination({"report.pdf", std::nullopt, false}, windows);
  ASSERT_EQ(windows.file_requests.size(), 1u);
  // A reference into the recorded list: the next ChooseFile call may reallocate the vector, so it
  // is read only before the later choices.
  const fwc::SaveFileRequest &asked = windows.file_requests[0];
  EXPECT_EQ(asked.title, "Receive File and Save As");
  EXPECT_EQ(asked.initial_name, "report.pdf");
  EXPECT_EQ(asked.initial_folder, "/srv/last/");
  EXPECT_EQ(asked.default_extension, "pdf");
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.file_name, "renamed.pdf");
  EXPECT_EQ(answer.folder, "/C|/srv/out/");
  // Only the folder part of the chosen path is remembered, not the file name.
  EXPECT_EQ(retrieve_dir(), "/srv/out/");

  // A name typed without an extension takes the file's own.
  windows.file_answer = "/srv/out/plain";
  answer = fwc::ChooseReceiveDestination({"report.pdf", std::nullopt, false}, windows);
  EXPECT_EQ(answer.file_name, "plain.pdf");
  windows.file_answer = "/srv/out/plain";
  // README has no extension to lend, so the typed name stays as it is.
  answer = fwc::ChooseReceiveDestination({"README", std::nullopt, false}, windows);
  EXPECT_EQ(windows.file_requests.back().default_extension, "");
  EXPECT_EQ(answer.file_name, "plain");
}

// Both modes run against windows without a scripted answer. The profile is seeded first, so an
// overwritten or cleared entry would show as a difference from /srv/last/.
TEST(ReceiveDestination, CancelChangesNeitherTheProfileNorTheAnswer) {
  ASSERT_TRUE(
      fwc::WriteProfileStringById(fwc::kIdsSectionAddURL, fwc::kIdsEntryRetrieveDir, "/srv/last/"));
  ScriptedWindows windows;
  for (bool folder_mode : {true, false}) {
    fwc::ReceiveDestinationAnswer answer =
        fwc::ChooseReceiveDestination({"report.pdf", std::nullopt, folder_mode}, windows);
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.file_name.empty());
    EXPECT_TRUE(answer.folder.empty());
    EXPECT_EQ(retrieve_dir(), "/srv/last/");
  }
}

}  // namespace
