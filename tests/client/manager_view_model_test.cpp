#include "manager/manager_view_model.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/formatting.h"
#include "res/string_table.h"

namespace {

using fwc::CommandContext;
using fwc::SelectedEntry;
using fwc::SortKeys;

SortKeys keys(const char *name, uint64_t size, uint32_t seconds) {
  SortKeys k;
  k.name = name;
  k.size = size;
  k.seconds = seconds;
  return k;
}

std::string sorted_names(std::vector<SortKeys> rows, int column, bool ascending,
                         uint32_t mask = fwc::kKindReceive) {
  std::stable_sort(rows.begin(), rows.end(), [&](const SortKeys &a, const SortKeys &b) {
    return fwc::CompareSortKeys(a, b, column, ascending, mask) < 0;
  });
  std::string out;
  for (const SortKeys &k : rows) out += k.name;
  return out;
}

TEST(ManagerSort, EveryColumnInBothDirections) {
  const uint64_t unknown_size = ~0ull;
  const uint32_t unknown_seconds = 0xFFFFFFFFu;
  std::vector<SortKeys> rows = {keys("b", 300, 5), keys("A", unknown_size, unknown_seconds),
                                keys("c", 0, 4000000000u), keys("D", 100, 0)};
  rows[0].kind_name = "zip";
  rows[1].kind_name = "Text";
  rows[2].kind_name = "audio";
  rows[3].kind_name = "PDF";
  rows[0].destination = "Desktop";
  rows[1].destination = "cache";
  rows[2].destination = "/srv";
  rows[3].destination = "home";
  struct Case {
    int column;
    bool ascending;
    const char *order;
  } cases[] = {
      // An unknown size or time comes first ascending and last descending;
      // known values compare unsigned (4,000,000,000 s is no negative).
      {fwc::kColumnSize, true, "AcDb"},
      {fwc::kColumnSize, false, "bDcA"},
      {fwc::kColumnEstTime, true, "ADbc"},
      {fwc::kColumnEstTime, false, "cbDA"},
      // Texts without regard to case.
      {fwc::kColumnName, true, "AbcD"},
      {fwc::kColumnName, false, "DcbA"},
      {fwc::kColumnKind, true, "cDAb"},
      {fwc::kColumnDestination, true, "cAbD"},
      // The Move column keeps the order as it is, in both directions.
      {fwc::kColumnMove, true, "bAcD"},
      {fwc::kColumnMove, false, "bAcD"},
      {99, true, "bAcD"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(sorted_names(rows, c.column, c.ascending), c.order)
        << "column " << c.column << (c.ascending ? " ascending" : " descending");
}

TEST(ManagerSort, TimeColumnTakesCompletionTimesInTheFinishedLists) {
  std::vector<SortKeys> rows = {keys("a", 0, 0), keys("b", 0, 0)};
  rows[0].next_time = {100, 0};
  rows[0].completion_time = {900, 0};
  rows[1].next_time = {200, 0};
  rows[1].completion_time = {800, 500};
  EXPECT_EQ(sorted_names(rows, fwc::kColumnDateTime, true, fwc::kKindReceive), "ab");
  EXPECT_EQ(sorted_names(rows, fwc::kColumnDateTime, true, fwc::kKindSend), "ab");
  EXPECT_EQ(sorted_names(rows, fwc::kColumnDateTime, true, fwc::kKindReceived), "ba");
  EXPECT_EQ(sorted_names(rows, fwc::kColumnDateTime, true, fwc::kKindSent), "ba");
}

TEST(ManagerSort, StatusColumnFollowsTheQueueOrder) {
  std::vector<SortKeys> rows = {keys("waiting", 0, 0), keys("running", 0, 0), keys("urgent", 0, 0)};
  rows[0].queue = {1, 0, 1, 50};
  rows[1].queue = {0, -500, 0, 0};
  rows[2].queue = {0, -900, 0, 0};
  EXPECT_EQ(sorted_names(rows, fwc::kColumnStatus, true), "urgentrunningwaiting");
  EXPECT_EQ(sorted_names(rows, fwc::kColumnStatus, false), "waitingrunningurgent");
}

TEST(ManagerHints, WhatEachHintDoesToTheRows) {
  struct Case {
    int hint;
    bool rebuild, clear, add, remove, changed_only;
  } cases[] = {
      {0, true, false, true, false, false},
      {2, true, false, true, false, false},
      {4, true, false, false, true, false},
      {6, true, false, true, true, false},
      // Bit 8 clears only together with bit 2: the list switch.
      {8, false, false, false, false, true},
      {10, true, true, true, false, false},
      {12, true, false, false, true, false},
      {1, false, false, false, false, true},
  };
  for (const Case &c : cases) {
    fwc::HintPlan p = fwc::PlanUpdateHint(c.hint);
    EXPECT_EQ(p.rebuild, c.rebuild) << c.hint;
    EXPECT_EQ(p.clear_first, c.clear) << c.hint;
    EXPECT_EQ(p.add_rows, c.add) << c.hint;
    EXPECT_EQ(p.remove_rows, c.remove) << c.hint;
    EXPECT_EQ(p.changed_only, c.changed_only) << c.hint;
  }
  EXPECT_EQ(fwc::kHintSwitchList, 10);
  EXPECT_TRUE(fwc::PlanUpdateHint(fwc::kHintChanged).changed_only);
}

TEST(ManagerRows, EntriesOfTheShownKindInAStateHaveRows) {
  EXPECT_TRUE(fwc::EntryHasRow(fwc::kStateWaiting, fwc::kKindReceive, fwc::kKindReceive));
  EXPECT_FALSE(fwc::EntryHasRow(fwc::kStateNone, fwc::kKindReceive, fwc::kKindReceive));
  EXPECT_FALSE(fwc::EntryHasRow(fwc::kStateWaiting, fwc::kKindSend, fwc::kKindReceive));
  // A day-log entry shows in both finished lists.
  EXPECT_TRUE(fwc::EntryHasRow(fwc::kStateDone, fwc::kKindDayLog, fwc::kKindReceived));
  EXPECT_TRUE(fwc::EntryHasRow(fwc::kStateDone, fwc::kKindDayLog, fwc::kKindSent));
}

SelectedEntry selected(int kind, int state, bool editable = false, bool info = false,
                       bool move = false) {
  return SelectedEntry{kind, state, editable, info, move};
}

TEST(ManagerCommands, EnabledWhenRules) {
  const SelectedEntry receiving = selected(fwc::kKindReceive, fwc::kStateWaiting, true, true);
  const SelectedEntry running = selected(fwc::kKindReceive, fwc::kStateTransferring, true, true);
  const SelectedEntry stopping = selected(fwc::kKindReceive, fwc::kStateStopping);
  const SelectedEntry fixed_path = selected(fwc::kKindReceive, fwc::kStateWaiting, false);
  const SelectedEntry received = selected(fwc::kKindReceived, fwc::kStateDone, false, true);
  const SelectedEntry no_log = selected(fwc::kKindReceived, fwc::kStateDone, false, false);
  struct Case {
    const char *what;
    int command;
    uint32_t mask;
    std::vector<SelectedEntry> sel;
    bool editing, browsing;
    int stops;
    bool enabled;
  } cases[] = {
      {"remove one", fwc::kCmdRemove, 1, {receiving}, false, false, 0, true},
      {"remove none", fwc::kCmdRemove, 1, {}, false, false, 0, false},
      {"remove while editing", fwc::kCmdRemove, 1, {receiving}, true, false, 0, false},
      {"transfer now waiting", fwc::kCmdTransferNow, 1, {receiving}, false, false, 0, true},
      {"transfer now running", fwc::kCmdTransferNow, 1, {running}, false, false, 0, false},
      {"transfer now stopping", fwc::kCmdTransferNow, 1, {stopping}, false, false, 0, false},
      {"transfer now one of two",
       fwc::kCmdTransferNow,
       1,
       {running, receiving},
       false,
       false,
       0,
       true},
      {"transfer now finished list", fwc::kCmdTransferNow, 4, {received}, false, false, 0, false},
      {"schedule pending", fwc::kCmdSchedule, 1, {running}, false, false, 0, true},
      {"schedule finished", fwc::kCmdSchedule, 4, {received}, false, false, 0, false},
      {"schedule editing", fwc::kCmdSchedule, 1, {receiving}, true, false, 0, false},
      {"destination editable", fwc::kCmdChangeDestination, 1, {receiving}, false, false, 0, true},
      {"destination fixed", fwc::kCmdChangeDestination, 1, {fixed_path}, false, false, 0, false},
      {"destination send list",
       fwc::kCmdChangeDestination,
       2,
       {selected(fwc::kKindSend, 1, true)},
       false,
       false,
       0,
       false},
      {"information with log", fwc::kCmdInformation, 4, {no_log, received}, true, true, 0, true},
      {"information without", fwc::kCmdInformation, 4, {no_log}, false, false, 0, false},
      {"locate finished", fwc::kCmdLocate, 4, {received}, false, false, 0, true},
      {"locate none", fwc::kCmdLocate, 4, {}, false, false, 0, false},
      {"locate to receive", fwc::kCmdLocate, 1, {receiving}, false, false, 0, false},
      {"locate to send", fwc::kCmdLocate, 2, {selected(2, 1)}, false, false, 0, true},
      {"set move pending list", fwc::kCmdSetMove, 2, {}, false, false, 0, true},
      {"set move finished list", fwc::kCmdSetMove, 8, {received}, false, false, 0, false},
      {"preferences", fwc::kCmdPreferences, 1, {}, true, false, 0, true},
      {"preferences browsing", fwc::kCmdPreferences, 1, {}, false, true, 0, false},
      {"about browsing", fwc::kCmdAbout, 1, {}, false, true, 0, false},
      {"quick help browsing", fwc::kCmdQuickHelp, 1, {}, false, true, 0, false},
      {"exit", fwc::kCmdExit, 1, {}, false, false, 0, true},
      {"exit stop waiting", fwc::kCmdExit, 1, {}, false, false, 1, false},
      {"exit editing", fwc::kCmdExit, 1, {}, true, false, 0, false},
      {"exit browsing", fwc::kCmdExit, 1, {}, false, true, 0, false},
      {"progress always", fwc::kCmdProgressWindow, 4, {}, true, true, 3, true},
  };
  for (const Case &c : cases) {
    CommandContext context;
    context.shown_mask = c.mask;
    context.selected = c.sel;
    context.row_count = 3;
    context.editing = c.editing;
    context.browsing = c.browsing;
    context.stops_waiting = c.stops;
    EXPECT_EQ(fwc::GetCommandState(c.command, context).enabled, c.enabled) << c.what;
  }
}

TEST(ManagerCommands, SelectionCommandsNeedRowsAndChecksFollowTheState) {
  CommandContext context;
  EXPECT_FALSE(fwc::GetCommandState(fwc::kCmdSelectAll, context).enabled);
  EXPECT_FALSE(fwc::GetCommandState(fwc::kCmdInvertSelection, context).enabled);
  context.row_count = 1;
  EXPECT_TRUE(fwc::GetCommandState(fwc::kCmdSelectAll, context).enabled);

  context.selected = {selected(1, 1, false, false, true), selected(1, 1)};
  EXPECT_TRUE(fwc::GetCommandState(fwc::kCmdSetMove, context).checked);
  context.selected = {selected(1, 1), selected(1, 1, false, false, true)};
  EXPECT_FALSE(fwc::GetCommandState(fwc::kCmdSetMove, context).checked);

  context.auto_column_resize = false;
  EXPECT_FALSE(fwc::GetCommandState(fwc::kCmdAutoColumnResize, context).checked);

  // The View menu's checks follow the list selector, one at a time.
  for (const fwc::ListChoice &choice : fwc::ListChoices()) {
    context.selector_kind = choice.kind;
    int checked = 0;
    for (int command : {fwc::kCmdFilesSent, fwc::kCmdFilesReceived, fwc::kCmdFilesToReceive,
                        fwc::kCmdFilesToSend})
      if (fwc::GetCommandState(command, context).checked) {
        ++checked;
        EXPECT_EQ(fwc::ListKindOfCommand(command), choice.kind);
        EXPECT_EQ(fwc::CommandOfListKind(choice.kind), command);
      }
    EXPECT_EQ(checked, 1) << choice.kind;
  }
}

TEST(ManagerLists, SelectorItemsInOrder) {
  const auto &choices = fwc::ListChoices();
  ASSERT_EQ(choices.size(), 4u);
  const char *texts[] = {"Files to Receive", "Files to Send", "Files Received", "Files Sent"};
  const uint32_t kinds[] = {1, 2, 4, 8};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(fwc::LoadResString(choices[i].text_id), texts[i]);
    EXPECT_EQ(choices[i].kind, kinds[i]);
  }
  EXPECT_EQ(fwc::ListKindOfCommand(fwc::kCmdRemove), 0u);
}

TEST(ManagerLists, DoubleClickAndRemoveQuestionByList) {
  using A = fwc::DoubleClickAction;
  EXPECT_EQ(fwc::DoubleClickActionFor(false, false, 1), A::kNothing);
  EXPECT_EQ(fwc::DoubleClickActionFor(true, true, 4), A::kInformation);
  EXPECT_EQ(fwc::DoubleClickActionFor(true, false, 2), A::kTransferNow);
  EXPECT_EQ(fwc::DoubleClickActionFor(true, false, 8), A::kLocate);

  struct Case {
    uint32_t mask;
    size_t count;
    int id;
  } cases[] = {{1, 1, 10000}, {2, 3, 10001}, {4, 1, 10019}, {8, 2, 10020},
               {0, 1, 10036}, {0, 2, 10037}, {1, 0, 0}};
  for (const Case &c : cases) EXPECT_EQ(fwc::RemoveQuestionId(c.mask, c.count), c.id);
  EXPECT_EQ(fwc::LoadResString(10036), "Wait! Are you sure you want to remove this title?");
}

std::string marks(const std::vector<bool> &selected) {
  std::string out;
  for (bool s : selected) out += s ? 'x' : '.';
  return out;
}

TEST(ManagerSelection, ShiftClickBeforeAnyPlainClickStartsAtTheFirstRow) {
  fwc::RowSelectionModel model;
  std::vector<bool> rows(6, false);
  auto r = model.Click(rows, 3, false, true);
  EXPECT_TRUE(r.hit);
  EXPECT_EQ(r.focus, 3);
  EXPECT_EQ(marks(rows), "xxxx..");
}

TEST(ManagerSelection, ClicksWithAndWithoutModifiers) {
  fwc::RowSelectionModel model;
  std::vector<bool> rows(6, false);
  model.Click(rows, 4, false, false);
  EXPECT_EQ(marks(rows), "....x.");
  EXPECT_EQ(model.anchor(), 4);
  // Shift extends from the anchor in either direction; the anchor stays.
  model.Click(rows, 1, false, true);
  EXPECT_EQ(marks(rows), ".xxxx.");
  EXPECT_EQ(model.anchor(), 4);
  // Ctrl adds a row, and on a selected row takes it away again.
  model.Click(rows, 5, true, false);
  EXPECT_EQ(marks(rows), ".xxxxx");
  auto r = model.Click(rows, 2, true, false);
  EXPECT_EQ(marks(rows), ".x.xxx");
  EXPECT_EQ(r.focus, 2);
  EXPECT_EQ(model.anchor(), 2);
  // A plain click on no row clears the selection and hits nothing.
  r = model.Click(rows, -1, false, false);
  EXPECT_FALSE(r.hit);
  EXPECT_EQ(marks(rows), "......");
  // Switching lists forgets the anchor.
  model.ResetAnchor();
  model.Click(rows, 2, false, true);
  EXPECT_EQ(marks(rows), "xxx...");
}

TEST(ManagerSelection, OnlyVisibleRowsAreHit) {
  EXPECT_EQ(fwc::RowSelectionModel::VisibleHit(5, 3, 10, 20), 5);
  EXPECT_EQ(fwc::RowSelectionModel::VisibleHit(2, 3, 10, 20), -1);
  EXPECT_EQ(fwc::RowSelectionModel::VisibleHit(14, 3, 10, 20), -1);
  EXPECT_EQ(fwc::RowSelectionModel::VisibleHit(7, 3, 10, 7), -1);
  EXPECT_EQ(fwc::RowSelectionModel::VisibleHit(-1, 0, 10, 7), -1);
}

TEST(ManagerColumns, FitWidthsAndStoredWidths) {
  // Text widths plus 20, the first column 32 more for its icons.
  EXPECT_EQ(fwc::FitColumnWidths({50, 30, 10}, 1000), (std::vector<int>{102, 50, 30}));
  // Too wide for the client area: every column shrinks by one integer
  // percentage, 181 x 100 / (182 + 20) = 89.
  EXPECT_EQ(fwc::FitColumnWidths({50, 30, 10}, 181), (std::vector<int>{90, 44, 26}));
  EXPECT_EQ(fwc::FitColumnWidths({50, 30, 10}, 182), (std::vector<int>{102, 50, 30}));
  // A readable column is raised back to its width; the others give it
  // back in proportion: 181 x 100 / 202 = 89 % gives {90, 44, 26}; the
  // first takes 12 back, 8 from the second and 4 from the third.
  EXPECT_EQ(fwc::FitColumnWidths({50, 30, 10}, 181, {102, 0, 0}), (std::vector<int>{102, 36, 22}));
  // Floors that the others cannot pay for: the list grows wider than the
  // client area.
  EXPECT_EQ(fwc::FitColumnWidths({50, 30, 10}, 100, {102, 50, 0}), (std::vector<int>{102, 50, 0}));
  EXPECT_EQ(fwc::StoredColumnWidths({0x10078, 200}), (std::vector<int>{120, 200}));
  EXPECT_EQ(fwc::StoredColumnWidths(std::vector<unsigned>(12, 5)).size(), 8u);
  EXPECT_EQ(fwc::ManagerColumnSpec(fwc::kColumnSize).width, 70);
  EXPECT_TRUE(fwc::ManagerColumnSpec(fwc::kColumnSize).right_aligned);
  EXPECT_EQ(fwc::LoadResString(fwc::ManagerColumnSpec(fwc::kColumnMove).header_id), "Move");
}

// A long status in a narrow window: name, date and time, size and the
// status's cause stay whole, the other columns pay for them.
TEST(ManagerColumns, ALongStatusLeavesNameSizeAndTimeReadable) {
  // name, date/time, size, kind, est. time, destination, status, move
  fwc::ColumnTextWidths texts;
  texts.widest = {90, 150, 40, 50, 40, 80, 420, 30};
  const int client = 800;
  std::vector<int> readable = fwc::ManagerReadableWidths(texts, client);
  std::vector<int> widths = fwc::FitColumnWidths(texts.widest, client, readable);
  ASSERT_EQ(widths.size(), 8u);
  EXPECT_EQ(widths[fwc::kColumnName], 90 + 52);
  EXPECT_EQ(widths[fwc::kColumnDateTime], 170);
  EXPECT_EQ(widths[fwc::kColumnSize], 60);
  EXPECT_EQ(widths[fwc::kColumnKind], 70);
  EXPECT_EQ(widths[fwc::kColumnEstTime], 60);
  EXPECT_GE(widths[fwc::kColumnStatus], client / 3);
  int sum = 0;
  for (int w : widths) sum += w;
  EXPECT_LE(sum, client);
  for (int column : {fwc::kColumnDestination, fwc::kColumnMove})
    EXPECT_GT(widths[column], 0) << column;
}

// A scheduled row's long date and time in a 940-pixel window (widths as
// DejaVu Sans draws the texts): every header stays whole, so do the
// values of the readable columns, the size column holds every size text
// the formatting gives, and the columns together are wider than the
// window, which then scrolls sideways.
TEST(ManagerColumns, ALongScheduleKeepsEveryHeaderAndValueAndScrolls) {
  // name, date/time, size, kind, est. time, destination, status, move
  const std::vector<int> header = {34, 65, 25, 27, 57, 72, 39, 35};
  const std::vector<int> rows = {68, 320, 14, 47, 42, 58, 160, 17};
  struct Case {
    const char *what;
    int client;
    bool scrolls;
  } cases[] = {{"940 pixels", 940, true}, {"a wide window", 1400, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fwc::ColumnTextWidths texts;
    texts.header = header;
    for (size_t i = 0; i < rows.size(); ++i) texts.widest.push_back(std::max(rows[i], header[i]));
    texts.size_texts = 66;
    std::vector<int> widths =
        fwc::FitColumnWidths(texts.widest, c.client, fwc::ManagerReadableWidths(texts, c.client));
    ASSERT_EQ(widths.size(), 8u);
    int sum = 0;
    for (int column = 0; column < fwc::kColumnCount; ++column) {
      EXPECT_GE(widths[column], header[column] + 20) << "header of column " << column;
      sum += widths[column];
    }
    EXPECT_GE(widths[fwc::kColumnSize], 66 + 20) << "a size text is cut";
    for (int column : {fwc::kColumnName, fwc::kColumnDateTime, fwc::kColumnKind,
                       fwc::kColumnEstTime, fwc::kColumnStatus})
      EXPECT_GE(widths[column], rows[column] + 20 + (column == fwc::kColumnName ? 32 : 0))
          << "value of column " << column;
    EXPECT_EQ(c.scrolls, sum > c.client) << sum;
  }
}

// A text that got wider than its column after the last fit: while the
// columns fit the window every such text asks for a new fit; once they
// had to shrink, only a text of a column kept readable does (a size that
// became known, a longer estimate), not a long destination.
TEST(ManagerColumns, WhichOutgrownTextsAskForANewFit) {
  const struct {
    int column, text, width;
    bool shrunk, refit;
  } cases[] = {
      {fwc::kColumnSize, 40, 60, false, false},   // fits: 40 + 20
      {fwc::kColumnSize, 41, 60, false, true},    // one pixel too wide
      {fwc::kColumnSize, 41, 60, true, true},     // shrunk: the size stays readable
      {fwc::kColumnEstTime, 70, 75, true, true},  // a longer estimate
      {fwc::kColumnKind, 60, 75, true, true},     // the kind
      {fwc::kColumnDestination, 90, 80, false, true},
      {fwc::kColumnDestination, 90, 80, true, false},  // cut where the window is full
      {fwc::kColumnMove, 40, 50, true, false},
      {fwc::kColumnStatus, 400, 313, true, false},  // already at a third of 940
      {fwc::kColumnStatus, 250, 200, true, true},
      {fwc::kColumnName, 60, 90, true, true},  // 60 + 52
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.refit, fwc::TextOutgrowsColumn(c.column, c.text, c.width, c.shrunk, 940))
        << c.column << " " << c.text << " in " << c.width << (c.shrunk ? " shrunk" : "");
}

// The size texts the column is made wide enough for: for every size a row
// can show up to 100 GB, a sample of the same unit that is at least as
// long (digits are equally wide).
TEST(ManagerColumns, SizeSamplesCoverTheRowsSizeTexts) {
  const std::vector<std::string> samples = fwc::SizeColumnSamples();
  auto unit_of = [](const std::string &text) {
    return text.substr(text.find_first_not_of("0123456789,. "));
  };
  constexpr uint64_t kMB = 1024 * 1024;
  const uint64_t sizes[] = {0,
                            1,
                            1023,
                            999 * 1024,
                            10 * kMB - 1,
                            10 * kMB,
                            10 * kMB + 1,
                            999 * kMB,
                            5 * 1024 * kMB,
                            100 * 1024 * kMB};
  for (uint64_t size : sizes) {
    const std::string text = fwc::FormatSize(size, nullptr, 0, true);
    EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [&](const std::string &sample) {
      return unit_of(sample) == unit_of(text) && sample.size() >= text.size();
    })) << text;
  }
}

TEST(ManagerColumns, RowTexts) {
  fwc::RowValues v;
  v.display_name = "data.zip";
  v.file_count = 3;
  v.schedule_text = "Immediate";
  v.size = 2048;
  v.kind_name = "ZIP archive";
  v.seconds = 65;
  v.display_path = "Desktop";
  v.status = "Waiting in queue.";
  v.move = true;
  std::vector<std::string> t = fwc::RowTexts(v);
  EXPECT_EQ(t, (std::vector<std::string>{"{3 Files} data.zip", "Immediate", "2KB", "ZIP archive",
                                         "1 min. 5 sec.", "Desktop", "Waiting in queue.", "Yes"}));
  v.file_count = 1;
  v.size = ~0ull;
  v.seconds = 0xFFFFFFFFu;
  v.move = false;
  t = fwc::RowTexts(v);
  EXPECT_EQ(t[0], "data.zip");
  EXPECT_EQ(t[2], "--");
  EXPECT_EQ(t[4], "--");
  EXPECT_EQ(t[7], "No");
  v.day_log = true;
  t = fwc::RowTexts(v);
  EXPECT_EQ(t[0], "data.zip");
  for (int i = 1; i < fwc::kColumnCount; ++i) EXPECT_EQ(t[i], "") << i;
}

}  // namespace
