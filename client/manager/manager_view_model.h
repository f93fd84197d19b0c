// What the Manager list decides, apart from its window: the row order of
// every column, what an update hint does to the rows, which entries have a
// row, which commands are enabled, what a click selects, the lists the
// selector offers and the widths the columns fit to. The wxWidgets view
// gathers the values of its entries and applies the answers.
#pragma once

#include <fwsdk/Base.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/command_ids.h"
#include "queue/manager_document.h"
#include "queue/transfer_entry.h"

namespace fwc {

enum ManagerColumn : int {
  kColumnName = 0,
  kColumnDateTime = 1,
  kColumnSize = 2,
  kColumnKind = 3,
  kColumnEstTime = 4,
  kColumnDestination = 5,
  kColumnStatus = 6,
  kColumnMove = 7,
  kColumnCount = 8,
};

struct ColumnSpec {
  int header_id;  // string-table number of the header text
  int width;
  bool right_aligned;
};
// The eight columns in their order.
const ColumnSpec &ManagerColumnSpec(int column);

// The values a row is sorted by.
struct SortKeys {
  std::string name;
  Time completion_time{0, 0};  // the finished lists
  Time next_time{0, 0};        // the lists to receive or send
  uint64_t size = ~0ull;       // all bits set: unknown
  std::string kind_name;
  uint32_t seconds = 0xFFFFFFFFu;  // all bits set: unknown
  std::string destination;
  CTransferEntry::QueueKey queue{};
};

// The sort callback: negative when a goes first. shown_mask picks the time
// column's values (completion times when it has bit 4 or 8).
int CompareSortKeys(const SortKeys &a, const SortKeys &b, int column, bool ascending,
                    uint32_t shown_mask);

// The list view's update hints: kHintNone rebuilds the list, kHintChanged
// redraws the rows already shown, the others add or remove rows.
enum DocumentHint : int {
  kHintNone = 0,
  kHintChanged = 1,
  kHintAdded = 2,
  kHintRemoved = 4,
  kHintClear = 8,
};

// What an update hint does to the list.
struct HintPlan {
  bool rebuild = false;       // hint 0 or bit 2 or 4: the whole list is walked
  bool clear_first = false;   // bits 8 and 2 together
  bool add_rows = false;      // hint 0 or bit 2: every qualifying entry gets a row
  bool remove_rows = false;   // bit 4: rows of gone or other-kind entries go
  bool changed_only = false;  // any other hint: only rows marked changed
};
HintPlan PlanUpdateHint(int hint);
// The hint of a switch between lists: clear and refill.
constexpr int kHintSwitchList = kHintAdded | kHintClear;

// The status bar's panes after the message pane: the Caps Lock, Num Lock
// and Scroll Lock keys, each named while it is on, empty while it is off.
constexpr const char *kLockKeyPaneTexts[3] = {"CAP", "NUM", "SCRL"};

// Whether an entry has a row in the list of shown_mask.
bool EntryHasRow(int state, int kind, uint32_t shown_mask);

// One selected row, as far as the enabling rules look at it.
struct SelectedEntry {
  int kind = 0;
  int state = 0;
  bool local_path_editable = false;  // the client's edit flag 0x2
  bool has_information = false;      // a client whose information log can be read
  bool move = false;
};

struct CommandContext {
  bool editing = false;
  bool browsing = false;
  int stops_waiting = 0;
  uint32_t shown_mask = kKindReceive;
  int row_count = 0;
  std::vector<SelectedEntry> selected;  // from row 0 upwards
  uint32_t selector_kind = 0;           // item data of the list selector's choice
  bool auto_column_resize = true;
};

struct CommandState {
  bool enabled = true;
  bool checked = false;
};
// The "enabled when" rule (and check mark) of a command; commands the view
// does not rule on are enabled.
CommandState GetCommandState(int command, const CommandContext &context);

// The list a View menu command selects, 0 for other commands.
uint32_t ListKindOfCommand(int command);
// The View menu command that shows a list, 0 for none.
int CommandOfListKind(uint32_t kind);

// The list selector's items, in order.
struct ListChoice {
  int text_id;
  uint32_t kind;
};
const std::vector<ListChoice> &ListChoices();

// A double-click on a row.
enum class DoubleClickAction { kNothing, kInformation, kTransferNow, kLocate };
DoubleClickAction DoubleClickActionFor(bool row_hit, bool day_log, uint32_t shown_mask);

// The Remove question for count selected rows (0: none is asked).
int RemoveQuestionId(uint32_t shown_mask, size_t count);

// The left-click selection of the list. The anchor (the row clicked last
// without Shift) starts at row 0, so a Shift-click before any plain click
// selects from the first row.
class RowSelectionModel {
 public:
  // The row under the cursor when it lies among the visible rows (top to
  // top + per_page, bounded by the last row), else -1.
  static int VisibleHit(int row, int top, int per_page, int row_count);

  struct Result {
    bool hit = false;
    int focus = -1;  // the row that gets the focus, -1 unchanged
  };
  // Applies a click on row (-1: none) to selected, one flag per row.
  Result Click(std::vector<bool> &selected, int row, bool ctrl, bool shift);
  void ResetAnchor() { anchor_ = 0; }
  int anchor() const { return anchor_; }

 private:
  int anchor_ = 0;
};

// Automatic column widths from the widest text of each column (header and
// rows, in pixels): each column takes its widest text plus 20, the first 32
// more for its icons, or its readable width (readable[i]) when that is
// more; when the sum exceeds the client width every column shrinks by the
// same integer percentage. A column is not left below its readable width:
// what it takes back comes
// from the other columns in proportion to their widths, none of those
// below its own readable width; when they cannot give it all, the columns
// are wider than the client area together and the list scrolls.
std::vector<int> FitColumnWidths(const std::vector<int> &widest_texts, int client_width,
                                 const std::vector<int> &readable = {});

// What the Manager's columns measure, in pixels: per column the widest of
// its header and its rows' texts, and its header alone; and the widest
// text the size formatting gives a row (size_texts, SizeColumnSamples).
struct ColumnTextWidths {
  std::vector<int> widest;
  std::vector<int> header;
  int size_texts = 0;
};

// Size texts as wide as any the size formatting gives a row of a file up
// to 100 GB, one of each unit: the Size column is made wide enough for
// them, so a size that becomes known or grows is not cut.
std::vector<std::string> SizeColumnSamples();

// The Manager's readable widths for FitColumnWidths. Every column keeps
// its whole header; beyond that the name (at most a third of the client
// width), the whole date and time, the whole size (and every size text,
// size_texts), the whole kind and estimated time, and the status with its
// cause (at most a third of the client width). Destination and Move keep
// their headers only.
std::vector<int> ManagerReadableWidths(const ColumnTextWidths &texts, int client_width);

// Whether a row's text that is wider than its column (text_width, the
// text alone) asks for a new fit. After a fit that had to shrink the
// columns (shrunk), only where the column's readable width would hold it.
bool TextOutgrowsColumn(int column, int text_width, int column_width, bool shrunk,
                        int client_width);

// The widths stored under "ColWidths" applied to the columns: the low 16
// bits of each item, as far as the list goes.
std::vector<int> StoredColumnWidths(const std::vector<unsigned> &stored);

// The texts of a row.
struct RowValues {
  std::string display_name;
  uint32_t file_count = 0;  // several files: "{n Files} name"
  bool day_log = false;
  bool finished_kind = false;  // kind 4 or 8
  Time completion_time{0, 0};
  std::string schedule_text;  // the schedule's description
  uint64_t size = ~0ull;
  std::string kind_name;
  uint32_t seconds = 0xFFFFFFFFu;
  std::string display_path;
  std::string status;  // one-line form
  bool move = false;
};
std::vector<std::string> RowTexts(const RowValues &values);

}  // namespace fwc
