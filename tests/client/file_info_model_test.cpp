#include "manager/file_info_model.h"

#include <gtest/gtest.h>

namespace {

TEST(FileInfo, CaptionRefreshAndScroll) {
  EXPECT_EQ(fwc::FileInfoCaption("a.zip", false), "Ferrowyn File Info");
  EXPECT_EQ(fwc::FileInfoCaption("a.zip", true), "a.zip");
  EXPECT_TRUE(fwc::FileInfoNeedsRefresh(true, 120, 0));
  // No new log text: the reader's scroll position stays.
  EXPECT_FALSE(fwc::FileInfoNeedsRefresh(true, 120, 120));
  EXPECT_FALSE(fwc::FileInfoNeedsRefresh(false, 120, 0));
  EXPECT_EQ(fwc::FileInfoLinesToScroll(50, 0, 10), 39);
  EXPECT_EQ(fwc::FileInfoLinesToScroll(50, 39, 10), 0);
  EXPECT_EQ(fwc::FileInfoLinesToScroll(5, 0, 10), 0);
}

// After a failure the window's first lines are the status that names the
// cause; otherwise the log alone.
TEST(FileInfo, FailureStatusComesFirst) {
  EXPECT_EQ(fwc::FileInfoText("", "Selecting server...\r\n"), "Selecting server...\r\n");
  EXPECT_EQ(fwc::FileInfoText("Waiting for attempt #2.\nNot Found", "Selecting server...\r\n"),
            "Waiting for attempt #2.\r\nNot Found\r\n\r\nSelecting server...\r\n");
}

TEST(FileInfo, OneWindowPerEntry) {
  int entry_a = 0, entry_b = 0;
  int window_1 = 0, window_2 = 0;
  fwc::FileInfoWindowList<int, int> list;
  EXPECT_EQ(list.Find(&entry_a), nullptr);
  list.Add(&entry_a, &window_1);
  list.Add(&entry_b, &window_2);
  EXPECT_EQ(list.Find(&entry_a), &window_1);
  EXPECT_EQ(list.WindowsOf(&entry_b), (std::vector<int *>{&window_2}));
  list.Remove(&window_1);
  EXPECT_EQ(list.Find(&entry_a), nullptr);
  EXPECT_EQ(list.All(), (std::vector<int *>{&window_2}));
}

}  // namespace
