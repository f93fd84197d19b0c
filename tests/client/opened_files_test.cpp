#include "explorer/opened_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "client_test_files.h"
#include "core/client_paths.h"

namespace {

namespace fs = std::filesystem;

class OpenedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fwtest::make_temp_folder("opened_files");
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override { fs::remove_all(root_); }
  // A downloaded copy: its native path, and its SDK path.
  std::string download(const std::string &name, const std::string &content) {
    std::ofstream(root_ / name, std::ios::binary) << content;
    return fwc::DosPathToFileName((root_ / name).string());
  }
  fs::path root_;
};

TEST_F(OpenedFiles, OpeningTwiceDownloadsOnce) {
  fwc::COpenedFileList files;
  fwc::OpenPendingList pending;
  const std::string url = "ftp://h/pub/a.txt";
  // The first open: the URL waits for its download, which is then opened
  // and is a copy only for opening.
  pending.Add(url);
  const std::string sdk = download("a.txt", "abc");
  EXPECT_EQ(fwc::RecordCompletedDownload(files, pending, url, sdk), (root_ / "a.txt").string());
  EXPECT_TRUE(pending.empty());
  fwc::COpenedFile *record = files.Find(url);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->IsDownloaded());
  EXPECT_TRUE(record->delete_copy());
  EXPECT_EQ(record->local_copy(), (root_ / "a.txt").string());
  // The second open finds the copy.
  EXPECT_EQ(files.Find("ftp://h/pub/A.txt"), nullptr);
  // A download of the same URL the user did not ask to open keeps the copy.
  EXPECT_EQ(fwc::RecordCompletedDownload(files, pending, url, sdk), "");
  EXPECT_FALSE(record->delete_copy());
  EXPECT_EQ(files.size(), 1u);
  // Opened again while it is still there: not a first completion, so it
  // stays a kept copy.
  pending.Add(url);
  EXPECT_EQ(fwc::RecordCompletedDownload(files, pending, url, sdk), (root_ / "a.txt").string());
  EXPECT_FALSE(record->delete_copy());
  // Opened after the copy was removed, downloaded elsewhere: a first
  // completion again.
  fs::remove(root_ / "a.txt");
  EXPECT_FALSE(record->IsDownloaded());
  pending.Add(url);
  EXPECT_EQ(fwc::RecordCompletedDownload(files, pending, url, download("b.txt", "new")),
            (root_ / "b.txt").string());
  EXPECT_TRUE(record->delete_copy());
}

TEST_F(OpenedFiles, ACopyTheUserChangedOutlivesTheRegister) {
  struct Case {
    const char *what;
    bool open;   // downloaded to be opened
    int change;  // 0 none, 1 content of another size, 2 same size, newer time
    bool deleted;
  } cases[] = {
      {"opened and untouched", true, 0, true},
      {"opened and edited", true, 1, false},
      {"opened and rewritten in place", true, 2, false},
      {"downloaded, not for opening", false, 0, false},
  };
  for (const Case &c : cases) {
    const std::string name = std::string(c.what) + ".txt";
    {
      fwc::COpenedFileList files;
      fwc::OpenPendingList pending;
      if (c.open) pending.Add("ftp://h/x");
      fwc::RecordCompletedDownload(files, pending, "ftp://h/x", download(name, "downloaded"));
      if (c.change == 1) std::ofstream(root_ / name, std::ios::app) << " and edited";
      if (c.change == 2) {
        std::ofstream(root_ / name, std::ios::binary) << "DOWNLOADED";
        fs::last_write_time(root_ / name,
                            fs::last_write_time(root_ / name) + std::chrono::seconds(5));
      }
    }
    EXPECT_EQ(!fs::exists(root_ / name), c.deleted) << c.what;
  }
}

TEST_F(OpenedFiles, DownloadedMeansAFileThere) {
  fwc::COpenedFileList files;
  fwc::COpenedFile &record = files.Add("http://h/f", download("f", "x"));
  EXPECT_FALSE(record.IsDownloaded());  // not yet marked
  record.MarkDownloaded();
  EXPECT_TRUE(record.IsDownloaded());
  fs::create_directory(root_ / "dir");
  record.SetLocalCopy(fwc::DosPathToFileName((root_ / "dir").string()));
  EXPECT_FALSE(record.IsDownloaded());  // a folder is no copy
  fwc::OpenPendingList pending;
  pending.Add("u");
  pending.Add("u");
  EXPECT_TRUE(pending.Remove("u"));
  EXPECT_TRUE(pending.Contains("u"));
  EXPECT_TRUE(pending.Remove("u"));
  EXPECT_FALSE(pending.Remove("u"));
}

}  // namespace
