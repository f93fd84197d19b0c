/*
 * Turns plain values handed in by a caller into decisions for a transfer list: row order, row
 * presence, command states, click selection, cell texts and column widths. The only state kept
 * from call to call is the selection anchor, which one click leaves for the next. Widths pass
 * through two steps: ManagerReadableWidths turns measured texts into a floor per column, and
 * FitColumnWidths shrinks the columns to the client width without going below those floors.
 * TextOutgrowsColumn applies the same floor rule later, to decide whether a new text justifies
 * another fit.
 */
#include "manager/manager_view_model.h"

#include <fwsdk/Time.h>
#include <strings.h>

#include <algorithm>

#include "core/formatting.h"
#include "queue/manager_document.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

namespace {

// Indexed by the ManagerColumn values, so moving or adding a column means changing the enum and
// this table together.
constexpr ColumnSpec kColumns[kColumnCount] = {
    {kIdsColumnName, 120, false},   {kIdsColumnDateTime, 140, false},
    {kIdsColumnSize, 70, true},     {kIdsColumnKind, 100, false},
    {kIdsColumnEstTime, 80, false}, {kIdsColumnDestination, 90, false},
    {kIdsColumnStatus, 110, false}, {kIdsMove, 110, false},
};

constexpr uint32_t kPendingMask = kKindReceive | kKindSend;
constexpr uint32_t kFinishedMask = kKindReceived | kKindSent;
// The lists whose rows Locate can show: all but Files to Receive (0x10 is
// no list's bit today and is kept as it always was).
constexpr uint32_t kLocateMask = kKindSend | kFinishedMask | 0x10;

int sign_of(int value) { return (value > 0) - (value < 0); }

// Case is ignored, so "Report" and "report" tie; the result is reduced to -1, 0 or 1.
int compare_texts(const std::string &a, const std::string &b) {
  return sign_of(strcasecmp(a.c_str(), b.c_str()));
}

// An unknown value (all bits set) is smaller than every known one.
template <typename T> int compare_known_first(T a, T b) {
  constexpr T kUnknown = static_cast<T>(~T{0});
  if (a == b) return 0;
  // Both tests must come before the plain comparison: as an unsigned number, all bits set would
  // otherwise be the largest value.
  if (a == kUnknown) return -1;
  if (b == kUnknown) return 1;
  return a < b ? -1 : 1;
}

int compare_times(const Time &a, const Time &b) {
  if (a.seconds != b.seconds) return a.seconds < b.seconds ? -1 : 1;
  if (a.milliseconds != b.milliseconds) return a.milliseconds < b.milliseconds ? -1 : 1;
  return 0;
}

bool has_selected(const CommandContext &c) { return !c.selected.empty(); }

bool pending(const SelectedEntry &e) { return (e.kind & kPendingMask) != 0; }

// False for an empty selection, which is why the Information command needs no has_selected test of
// its own.
template <typename Pred> bool any_selected(const CommandContext &c, Pred pred) {
  return std::any_of(c.selected.begin(), c.selected.end(), pred);
}

}  // namespace

const ColumnSpec &ManagerColumnSpec(int column) {
  // Out-of-range columns are clamped instead of read past the table: -1 gives the first column, 8
  // the last.
  return kColumns[std::clamp(column, 0, kColumnCount - 1)];
}

int CompareSortKeys(const SortKeys &first, const SortKeys &second, int column, bool ascending,
                    uint32_t shown_mask) {
  // Descending order swaps the operands once, so no case below has to know the direction and ties
  // stay 0.
  const SortKeys &a = ascending ? first : second;
  const SortKeys &b = ascending ? second : first;
  switch (column) {
    case kColumnName:
      return compare_texts(a.name, b.name);
    case kColumnDateTime:
      if (shown_mask & kFinishedMask) return compare_times(a.completion_time, b.completion_time);
      return compare_times(a.next_time, b.next_time);
    case kColumnSize:
      return compare_known_first(a.size, b.size);
    case kColumnKind:
      return compare_texts(a.kind_name, b.kind_name);
    case kColumnEstTime:
      return compare_known_first(a.seconds, b.seconds);
    case kColumnDestination:
      return compare_texts(a.destination, b.destination);
    case kColumnStatus:
      // Relies on the queue key's operator< alone; when neither key is smaller, the rows tie.
      if (b.queue < a.queue) return 1;
      if (a.queue < b.queue) return -1;
      return 0;
    default:
      return 0;
  }
}

HintPlan PlanUpdateHint(int hint) {
  HintPlan plan;
  // A list switch (2 | 8 = 10) rebuilds, clears first and adds rows. Added with removed (6) does
  // both without clearing. Clear alone (8) matches neither bit here and falls to the else branch,
  // so it clears nothing.
  if (hint == kHintNone || (hint & (kHintAdded | kHintRemoved)) != 0) {
    plan.rebuild = true;
    plan.clear_first = (hint & kHintClear) && (hint & kHintAdded);
    plan.add_rows = hint == kHintNone || (hint & kHintAdded);
    plan.remove_rows = (hint & kHintRemoved) != 0;
  } else {
    plan.changed_only = true;
  }
  return plan;
}

bool EntryHasRow(int state, int kind, uint32_t shown_mask) {
  return state != kStateNone && (static_cast<uint32_t>(kind) & shown_mask) != 0;
}

CommandState GetCommandState(int command, const CommandContext &c) {
  // Starts as enabled and unchecked; a case writes only the fields it rules on, so the list
  // commands stay enabled while their check mark changes.
  CommandState s;
  const bool pending_list = (c.shown_mask & kPendingMask) != 0;
  switch (command) {
    case kCmdRemove:
      s.enabled = !c.editing && has_selected(c);
      break;
    case kCmdTransferNow:
      // One startable entry is enough: with one row transferring and another pending and idle, the
      // command is enabled for the whole selection.
      s.enabled = !c.editing && has_selected(c) && pending_list &&
                  any_selected(c, [](const SelectedEntry &e) {
                    return pending(e) && e.state != kStateTransferring && e.state != kStateStopping;
                  });
      break;
    case kCmdSchedule:
      s.enabled = !c.editing && has_selected(c) && pending_list && any_selected(c, pending);
      break;
    case kCmdChangeDestination:
      s.enabled = !c.editing && (c.shown_mask & kKindReceive) && has_selected(c) &&
                  any_selected(c, [](const SelectedEntry &e) {
                    // Compares the kind for equality, unlike the mask tests elsewhere, so an entry
                    // with further kind bits set does not count.
                    return e.kind == kKindReceive && e.local_path_editable;
                  });
      break;
    case kCmdInformation:
      s.enabled = any_selected(c, [](const SelectedEntry &e) { return e.has_information; });
      break;
    case kCmdLocate:
      s.enabled = has_selected(c) && (c.shown_mask & kLocateMask) != 0;
      break;
    case kCmdSetMove:
      s.enabled = pending_list;
      // The mark follows the topmost selected row alone, even when the others differ; has_selected
      // guards front() against an empty vector.
      s.checked = has_selected(c) && c.selected.front().move;
      break;
    case kCmdAutoColumnResize:
      s.checked = c.auto_column_resize;
      break;
    case kCmdExit:
      s.enabled = c.stops_waiting == 0 && !c.editing && !c.browsing;
      break;
    case kCmdPreferences:
    case kCmdQuickHelp:
    case kCmdHelpPage:
    case kCmdReport:
    case kCmdFrontPage:
    case kCmdAbout:
      s.enabled = !c.browsing;
      break;
    case kCmdSelectAll:
    case kCmdInvertSelection:
      s.enabled = c.row_count > 0;
      break;
    case kCmdFilesSent:
    case kCmdFilesReceived:
    case kCmdFilesToReceive:
    case kCmdFilesToSend:
      // Looks at the selector's choice, not at shown_mask.
      s.checked = c.selector_kind == ListKindOfCommand(command);
      break;
    default:
      break;
  }
  return s;
}

uint32_t ListKindOfCommand(int command) {
  switch (command) {
    case kCmdFilesSent:
      return kKindSent;
    case kCmdFilesReceived:
      return kKindReceived;
    case kCmdFilesToReceive:
      return kKindReceive;
    case kCmdFilesToSend:
      return kKindSend;
    default:
      return 0;
  }
}

int CommandOfListKind(uint32_t kind) {
  // Inverts ListKindOfCommand by trying its four commands, so the mapping is written down once. A
  // mask of two kinds equals none of them and gives 0.
  for (int command : {kCmdFilesSent, kCmdFilesReceived, kCmdFilesToReceive, kCmdFilesToSend})
    if (ListKindOfCommand(command) == kind) return command;
  return 0;
}

const std::vector<ListChoice> &ListChoices() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<ListChoice> choices = {{kIdsFilesToReceive, kKindReceive},
                                                  {kIdsFilesToSend, kKindSend},
                                                  {kIdsFilesReceived, kKindReceived},
                                                  {kIdsFilesSent, kKindSent}};
  return choices;
}

DoubleClickAction DoubleClickActionFor(bool row_hit, bool day_log, uint32_t shown_mask) {
  if (!row_hit) return DoubleClickAction::kNothing;
  // Tested before the mask, so a day log row asks for information in whichever list it appears.
  if (day_log) return DoubleClickAction::kInformation;
  if (shown_mask & kPendingMask) return DoubleClickAction::kTransferNow;
  return DoubleClickAction::kLocate;
}

int RemoveQuestionId(uint32_t shown_mask, size_t count) {
  if (count == 0) return 0;
  const bool one = count == 1;
  if (shown_mask & kPendingMask) return one ? kIdsRemoveEntry : kIdsRemoveEntries;
  if (shown_mask & kFinishedMask) return one ? kIdsRemoveHistoryEntry : kIdsRemoveHistoryEntries;
  return one ? kIdsRemoveTitle : kIdsRemoveTitles;
}

int RowSelectionModel::VisibleHit(int row, int top, int per_page, int row_count) {
  if (row < 0 || row_count <= 0) return -1;
  // Reaches one row past a full page. With top 10, 20 per page and 25 rows, last is min(30, 24) =
  // 24, so row 24 hits and row 25 gives -1.
  const int last = std::min(top + per_page, row_count - 1);
  return row >= top && row <= last ? row : -1;
}

RowSelectionModel::Result RowSelectionModel::Click(std::vector<bool> &selected, int row, bool ctrl,
                                                   bool shift) {
  Result result;
  const int count = static_cast<int>(selected.size());
  // Runs before the row check, so a plain click beside the rows clears the selection, while one
  // with Ctrl or Shift leaves it alone.
  if (!ctrl && !shift) std::fill(selected.begin(), selected.end(), false);
  if (row < 0 || row >= count) return result;
  result.hit = true;
  result.focus = row;
  if (shift) {
    // The list may have shrunk since the anchor was set, hence the bound. anchor_ itself is not
    // moved: with anchor 3, a Shift-click on 6 selects 3 to 6, and a next one on 1 selects 1 to 3.
    const int anchor = std::min(anchor_, count - 1);
    for (int i = std::min(anchor, row); i <= std::max(anchor, row); ++i) selected[i] = true;
    return result;
  }
  // A Ctrl-click moves the anchor too, even when it deselects the row.
  anchor_ = row;
  if (ctrl && selected[row])
    selected[row] = false;
  else
    selected[row] = true;
  return result;
}

std::vector<int> FitColumnWidths(const std::vector<int> &widest_texts, int client_width,
                                 const std::vector<int> &readable) {
  std::vector<int> widths;
  std::vector<int> floors(widest_texts.size(), 0);
  long sum = 0;
  for (size_t i = 0; i < widest_texts.size(); ++i) {
    floors[i] = i < readable.size() ? std::max(readable[i], 0) : 0;
    // A readable width above the column's texts (a header or size text no
    // row holds yet) is the column's width too.
    int width = std::max(widest_texts[i] + 20 + (i == 0 ? 32 : 0), floors[i]);
    widths.push_back(width);
    sum += width;
  }
  // Columns that fit are returned as they are; spare client width is not shared out.
  if (client_width >= sum) return widths;
  // The extra 20 and the rounding down keep the shrunk total under the client width. Texts of 100
  // and 100 give widths 152 and 120, sum 272; for a client width of 200 that is 20000 / 292 = 68
  // percent, so 103 and 81.
  const long percent = static_cast<long>(client_width) * 100 / (sum + 20);
  long owed = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    widths[i] = static_cast<int>(widths[i] * percent / 100);
    if (widths[i] < floors[i]) {
      // With a floor of 100 for the second column in that example, 81 is raised to 100 and 19 is
      // owed; the first column then drops from 103 to 84.
      owed += floors[i] - widths[i];
      widths[i] = floors[i];
    }
  }
  // The others give back what the readable columns took, each in
  // proportion to what it has above its own floor.
  long spare = 0;
  for (size_t i = 0; i < widths.size(); ++i) spare += widths[i] - floors[i];
  if (owed > 0 && spare > 0) {
    // When the floors ask for more than the others can spare, every column ends exactly at its
    // floor.
    const long taken = std::min(owed, spare);
    long given = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
      const long above = widths[i] - floors[i];
      // As taken never exceeds spare, a share never exceeds what the column has above its floor.
      const long share = above * taken / spare;
      widths[i] -= static_cast<int>(share);
      given += share;
    }
    // What integer division left over comes from the first that still can.
    for (size_t i = 0; i < widths.size() && given < taken; ++i) {
      const long more = std::min<long>(widths[i] - floors[i], taken - given);
      widths[i] -= static_cast<int>(more);
      given += more;
    }
  }
  return widths;
}

namespace {

// What a column shows in full: its text plus 20, the first column 32 more
// for its icons.
int full_width(int column, int text_width) {
  return text_width + 20 + (column == kColumnName ? 32 : 0);
}

// The readable width a column's values ask for (0 for the columns that
// keep only their header): name and status at most a third of the client
// width.
int value_floor(int column, int text_width, int client_width) {
  switch (column) {
    case kColumnName:
    case kColumnStatus:
      // For a client width of 900, a name text of 400 needs 452 but is held to 300, so one long
      // name cannot crowd out the rest.
      return std::min(full_width(column, text_width), client_width / 3);
    case kColumnDateTime:
    case kColumnSize:
    case kColumnKind:
    case kColumnEstTime:
      return full_width(column, text_width);
    default:
      return 0;
  }
}

}  // namespace

std::vector<std::string> SizeColumnSamples() {
  // With the byte limit of the rows, only 0 is shown in bytes; the widest
  // KB text is the largest size still shown in KB; a six-digit MB count
  // covers files up to 100 GB.
  constexpr uint64_t kLargestInKB = 10240ull * 1024;
  constexpr uint64_t kHundredGB = 100ull * 1024 * 1024 * 1024;
  return {FormatSize(0, nullptr, 0, true), FormatSize(kLargestInKB, nullptr, 0, true),
          FormatSize(kHundredGB, nullptr, 0, true)};
}

std::vector<int> ManagerReadableWidths(const ColumnTextWidths &texts, int client_width) {
  std::vector<int> readable(texts.widest.size(), 0);
  // Without a measurement for every column all floors stay 0, which leaves FitColumnWidths with
  // plain proportional shrinking.
  if (texts.widest.size() < static_cast<size_t>(kColumnCount)) return readable;
  for (int column = 0; column < kColumnCount; ++column) {
    const size_t i = static_cast<size_t>(column);
    int widest = texts.widest[i];
    if (column == kColumnSize) widest = std::max(widest, texts.size_texts);
    readable[i] = value_floor(column, widest, client_width);
    // Applied after the one-third cap, so a header can lift a column above it.
    if (i < texts.header.size()) readable[i] = std::max(readable[i], texts.header[i] + 20);
  }
  return readable;
}

bool TextOutgrowsColumn(int column, int text_width, int column_width, bool shrunk,
                        int client_width) {
  if (full_width(column, text_width) <= column_width) return false;
  // Stops endless refitting after a shrink. With a client width of 600 the status floor is at most
  // 200: a text of 300 asks for a fit while the column is 150 wide, but not once it has 200.
  return !shrunk || value_floor(column, text_width, client_width) > column_width;
}

std::vector<int> StoredColumnWidths(const std::vector<unsigned> &stored) {
  std::vector<int> widths;
  // A shorter stored list gives a shorter result, so callers cannot count on eight widths; surplus
  // items are dropped.
  for (size_t i = 0; i < stored.size() && i < kColumnCount; ++i)
    widths.push_back(static_cast<int>(stored[i] & 0xFFFFu));
  return widths;
}

std::vector<std::string> RowTexts(const RowValues &v) {
  std::vector<std::string> texts(kColumnCount);
  texts[kColumnName] =
      v.file_count > 1
          ? FormatString("{%d Files} %s", static_cast<int>(v.file_count), v.display_name.c_str())
          : v.display_name;
  // The other seven texts stay empty, but the vector still has one per column.
  if (v.day_log) return texts;
  texts[kColumnDateTime] = v.finished_kind
                               ? FormatDateTime(v.completion_time, nullptr, nullptr, false)
                               : v.schedule_text;
  texts[kColumnSize] = FormatSize(v.size, nullptr, 0, true);
  texts[kColumnKind] = v.kind_name;
  texts[kColumnEstTime] = FormatDuration(v.seconds, nullptr);
  texts[kColumnDestination] = v.display_path;
  texts[kColumnStatus] = v.status;
  texts[kColumnMove] = v.move ? "Yes" : "No";
  return texts;
}

}  // namespace fwc
