/*
 * Syncing a file's data and the folder that holds it succeeds for a written file, and fails for a
 * missing file, a missing folder or a symbolic link.
 */
#include "core/durable_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/fw_test.h"

namespace {

TEST(DurableFiles, SyncsWhatIsThereAndReportsWhatIsNot) {
  std::string file = fwtest::write_sandbox_file("record", "bytes");
  EXPECT_TRUE(fwc::SyncFileData(file));
  EXPECT_TRUE(fwc::SyncFolderOf(file));
  EXPECT_FALSE(fwc::SyncFileData(fwtest::sandbox() + "/missing"));
  EXPECT_FALSE(fwc::SyncFolderOf(fwtest::sandbox() + "/missing/record"));
  // A link is not followed: the record written is never one.
  std::string link = fwtest::sandbox() + "/link";
  // Asserted, since without the link the next check would fail to sync a missing path and so pass
  // for the wrong reason.
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  EXPECT_FALSE(fwc::SyncFileData(link));
}

}  // namespace
