/*
 * Checks the rows behind a list of files to send, from building a row out of a path to grouping
 * the rows for sending. Data runs from MakeSendFileRow through SendFilesList::Add to
 * SendFilesResult, whose answer SendBatches then groups. Every test starts with fresh files of
 * 1000, 20 and 300 bytes, and the expected totals and sort orders follow from these sizes. The
 * last test also needs a profile in which no folder or column widths have been remembered yet.
 */
#include "dialogs/send_files_list.h"

#include <fwsdk/Error.h>
#include <fwsdk/Schedule.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "client_test_files.h"

namespace {

namespace fs = std::filesystem;

// The returned handle owns the schedule. Some tests pass a temporary handle's raw pointer to
// SetSchedule, and that schedule is gone at the end of the statement, so the list has to keep
// copies.
fwc::ScheduleHandle absolute_at(uint32_t seconds) {
  fwc::ScheduleHandle schedule(Schedule_New());
  ScheduleEvent event;
  Time time{seconds, 0};
  ScheduleEvent_SetAbsolute(&time, &event);
  Schedule_AddEvent(schedule.get(), nullptr, &event);
  return schedule;
}

// A folder of files of known sizes.
class SendFilesListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / "send-files-list";
    // The folder name is fixed and nothing removes it after a test, so files left by an earlier
    // test are cleared here.
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "sub");
    write("a.bin", 1000);
    write("B.txt", 20);
    write("c.dat", 300);
  }
  void write(const std::string &name, size_t size) {
    std::ofstream(folder_ / name, std::ios::binary) << std::string(size, 'x');
  }
  std::string path(const std::string &name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

TEST_F(SendFilesListTest, RowsShowPathScheduleSizeAndMove) {
  fwc::SendFileRow file = fwc::MakeSendFileRow(path("a.bin"));
  EXPECT_EQ(file.size, 1000u);
  EXPECT_EQ(fwc::SendFileCell(file, fwc::kSendColumnPath), path("a.bin"));
  EXPECT_EQ(fwc::SendFileCell(file, fwc::kSendColumnDateTime), "Immediate");
  // 1000 bytes must read as 1KB and not fall to 0KB.
  EXPECT_EQ(fwc::SendFileCell(file, fwc::kSendColumnSize), "1KB");
  EXPECT_EQ(fwc::SendFileCell(file, fwc::kSendColumnMove), "No");
  file.move = true;
  EXPECT_EQ(fwc::SendFileCell(file, fwc::kSendColumnMove), "Yes");

  // A folder, a folder with a wildcard and a missing path.
  fwc::SendFileRow folder = fwc::MakeSendFileRow(path("sub"));
  EXPECT_EQ(fwc::SendFileCell(folder, fwc::kSendColumnSize), "---");
  fwc::SendFileRow wildcard = fwc::MakeSendFileRow(path("sub/*.txt"));
  EXPECT_EQ(fwc::SendFileCell(wildcard, fwc::kSendColumnSize), "---");
  // A wildcard names no single file, so its row carries the marker size that a missing path also
  // gets.
  EXPECT_EQ(wildcard.size, fwc::kUnknownSize);
  fwc::SendFileRow missing = fwc::MakeSendFileRow(path("missing"));
  EXPECT_EQ(missing.size, fwc::kUnknownSize);

  fwc::SendFilesList list;
  list.Add(std::move(file));
  list.Add(std::move(folder));
  list.Add(std::move(wildcard));
  list.Add(fwc::MakeSendFileRow(path("c.dat")));
  // Only a.bin and c.dat count: 1000 + 300 = 1300. The folder and wildcard rows must add nothing,
  // or the marker value would spoil the sum.
  EXPECT_EQ(list.TotalSize(), 1300u);
}

TEST_F(SendFilesListTest, ButtonsFollowRowsAndSelection) {
  struct Case {
    size_t rows, selected;
    // Sending needs only a row in the list; the other three buttons need a selection and share one
    // expected value.
    bool send, others;
  } cases[] = {{0, 0, false, false}, {2, 0, true, false}, {2, 1, true, true}};
  for (const Case &c : cases) {
    fwc::SendFilesButtons b = fwc::SendFilesButtonState(c.rows, c.selected);
    EXPECT_EQ(b.send, c.send);
    EXPECT_EQ(b.remove, c.others);
    EXPECT_EQ(b.toggle_move, c.others);
    EXPECT_EQ(b.schedule, c.others);
  }
}

TEST_F(SendFilesListTest, SelectionCommandsActOnEverySelectedRow) {
  fwc::SendFilesList list;
  for (const char *name : {"a.bin", "B.txt", "c.dat"}) list.Add(fwc::MakeSendFileRow(path(name)));
  list.ToggleMove({1});
  // The first selected row is set: all selected rows are cleared.
  list.ToggleMove({2, 1, 7});
  // "First" goes by row index, not by the order of the argument: row 1 was set and row 2 clear, so
  // going by the leading 2 would have set both. Index 7 lies beyond the three rows and is ignored.
  EXPECT_FALSE(list.rows()[1].move);
  EXPECT_FALSE(list.rows()[2].move);
  // The first selected row is clear: all selected rows are set.
  list.ToggleMove({2, 0});
  EXPECT_TRUE(list.rows()[0].move);
  EXPECT_FALSE(list.rows()[1].move);
  EXPECT_TRUE(list.rows()[2].move);

  fwc::ScheduleHandle schedule = absolute_at(2000000000);
  list.SetSchedule({0, 2}, schedule.get());
  ASSERT_NE(list.rows()[0].schedule, nullptr);
  // Each row has its own copy of the schedule, equivalent to the one passed in but a different
  // object.
  EXPECT_NE(list.rows()[0].schedule.get(), list.rows()[2].schedule.get());
  EXPECT_TRUE(Schedule_IsEquivalent(list.rows()[0].schedule.get(), schedule.get()));
  EXPECT_EQ(list.rows()[1].schedule, nullptr);

  // The indexes refer to the list as it was before the call. Removing row 0 first and then using 2
  // unchanged would miss c.dat, and the repeated 2 must not take a further row.
  list.Remove({0, 2, 2});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.rows()[0].path, path("B.txt"));
  list.Remove({0});
  EXPECT_EQ(list.size(), 0u);
}

TEST_F(SendFilesListTest, ColumnsSortAscendingAndMoveDoesNotSort) {
  fwc::SendFilesList list;
  list.Add(fwc::MakeSendFileRow(path("c.dat")));
  list.Add(fwc::MakeSendFileRow(path("sub/*.txt")));
  list.Add(fwc::MakeSendFileRow(path("a.bin")));
  list.Add(fwc::MakeSendFileRow(path("B.txt")));
  list.SetSchedule({0}, absolute_at(2000000000).get());
  list.SetSchedule({2}, absolute_at(1900000000).get());
  auto order = [&list] {
    std::string names;
    for (const auto &row : list.rows()) names += fs::path(row.path).filename().string() + " ";
    return names;
  };
  const Time now{1800000000, 0};
  ASSERT_TRUE(list.Sort(fwc::kSendColumnPath, now));
  // Case is ignored, or B.txt would come before a.bin. The whole path is compared, so the wildcard
  // sorts under "sub" and lands after c.dat, although only its last part is printed.
  EXPECT_EQ(order(), "a.bin B.txt c.dat *.txt ");
  ASSERT_TRUE(list.Sort(fwc::kSendColumnSize, now));
  // The unknown size sorts before the real ones: unknown, 20, 300, 1000.
  EXPECT_EQ(order(), "*.txt B.txt c.dat a.bin ");
  // Rows without a schedule first (their next time is zero).
  ASSERT_TRUE(list.Sort(fwc::kSendColumnDateTime, now));
  // The two rows without a schedule keep the order the size sort gave them. Then comes a.bin at
  // 1900000000 before c.dat at 2000000000; both times lie after now, and the schedules moved along
  // with their rows.
  EXPECT_EQ(order(), "*.txt B.txt a.bin c.dat ");
  EXPECT_FALSE(list.Sort(fwc::kSendColumnMove, now));
  EXPECT_EQ(order(), "*.txt B.txt a.bin c.dat ");
}

TEST_F(SendFilesListTest, DropsTakeTheFirstThousandNamesThatExist) {
  std::vector<std::string> names(1500, path("a.bin"));
  names[1] = path("missing");
  names[1200] = path("B.txt");
  std::vector<std::string> accepted = fwc::AcceptedDrop(names);
  // Only the first 1000 of the 1500 names are looked at, and one of those is missing, which leaves
  // 999. B.txt at index 1200 is past the cut.
  EXPECT_EQ(accepted.size(), 999u);
  // The diagnostic goes to the debug output, a file in the tests.
  const char *debug_log = std::getenv("FWSDK_DEBUG");
  ASSERT_NE(debug_log, nullptr);
  EXPECT_NE(
      fwtest::read_whole_file(debug_log).find("Number of files sanity check failed on drag/drop."),
      std::string::npos);
  // A folder is accepted as well as a file.
  EXPECT_EQ(fwc::AcceptedDrop({path("B.txt"), path("sub")}).size(), 2u);
}

TEST_F(SendFilesListTest, TheAnswerIsInSdkFormAndBatchesJoinLikeNeighbours) {
  fwc::SendFilesList list;
  for (const char *name : {"a.bin", "B.txt", "c.dat", "sub", "sub/*.txt"})
    list.Add(fwc::MakeSendFileRow(path(name)));
  list.ToggleMove({2, 3});
  list.SetSchedule({3, 4}, absolute_at(2000000000).get());
  fwc::SendFilesAnswer answer = fwc::SendFilesResult(list);
  ASSERT_EQ(answer.files.size(), 5u);
  EXPECT_EQ(answer.files[0], "/C|" + path("a.bin"));
  EXPECT_EQ(answer.move_flags, (std::vector<uint32_t>{0, 0, 1, 1, 0}));
  EXPECT_EQ(answer.schedules[0], nullptr);
  ASSERT_NE(answer.schedules[3], nullptr);
  // The answer holds copies, so it does not depend on the list's own schedules.
  EXPECT_NE(answer.schedules[3].get(), list.rows()[3].schedule.get());

  // a+B (keep, now) | c (move, now) | sub (move, later) | sub/*.txt (keep, later)
  std::vector<fwc::SendBatch> batches = fwc::SendBatches(answer);
  // A new batch starts wherever the move flag or the schedule differs from the file before, so
  // five files give four batches in list order.
  ASSERT_EQ(batches.size(), 4u);
  EXPECT_EQ(batches[0].files.size(), 2u);
  EXPECT_FALSE(batches[0].move);
  EXPECT_EQ(batches[0].schedule, nullptr);
  EXPECT_EQ(batches[1].files, std::vector<std::string>{"/C|" + path("c.dat")});
  EXPECT_TRUE(batches[2].move);
  ASSERT_NE(batches[2].schedule, nullptr);
  EXPECT_FALSE(batches[3].move);
  ASSERT_NE(batches[3].schedule, nullptr);

  // Equivalent schedules of different objects join one batch, which keeps
  // the first file's schedule.
  fwc::SendFilesList same;
  same.Add(fwc::MakeSendFileRow(path("a.bin")));
  same.Add(fwc::MakeSendFileRow(path("B.txt")));
  same.SetSchedule({0, 1}, absolute_at(2000000000).get());
  fwc::SendFilesAnswer joined = fwc::SendFilesResult(same);
  // Taken before batching, to show below that the batch receives this very object and not a copy
  // of it.
  Schedule *first = joined.schedules[0].get();
  std::vector<fwc::SendBatch> one = fwc::SendBatches(joined);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].files.size(), 2u);
  EXPECT_EQ(one[0].schedule.get(), first);
}

TEST_F(SendFilesListTest, DestinationFolderAndWidthsFromTheProfile) {
  // Only the password goes, the user name stays. Text that does not parse as a URL comes back
  // unchanged.
  EXPECT_EQ(fwc::DestinationWithoutPassword("ftpu://u:secret@h/in"), "ftpu://u@h/in");
  EXPECT_EQ(fwc::DestinationWithoutPassword("not a url"), "not a url");
  EXPECT_TRUE(fwc::FolderNeedsWildcard("httpu://h/in"));
  EXPECT_TRUE(fwc::FolderNeedsWildcard("https://h/in"));
  EXPECT_FALSE(fwc::FolderNeedsWildcard("ftpu://h/in"));

  EXPECT_EQ(fwc::SendFilesStartFolder(), "");
  fwc::RememberSendFilesFolder(path("sub") + "/*.txt");
  // The wildcard part is cut off before the folder is remembered, while a plain folder, as below,
  // is kept whole and not cut to its parent.
  EXPECT_EQ(fwc::SendFilesStartFolder(), path("sub"));
  fwc::RememberSendFilesFolder(path("sub"));
  EXPECT_EQ(fwc::SendFilesStartFolder(), path("sub"));

  EXPECT_TRUE(fwc::LoadSendFilesColumnWidths().empty());
  fwc::RememberSendFilesColumnWidths({200, 150, 80, 60});
  EXPECT_EQ(fwc::LoadSendFilesColumnWidths(), (std::vector<int>{200, 150, 80, 60}));
}

}  // namespace
