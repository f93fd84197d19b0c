// The Send Files form apart from its window: the rows of local files and
// folders to send (each with its own schedule and move flag), what each
// column shows and how it sorts, the enabled buttons, the total, the
// remembered folder and column widths, the answer in SDK path form, and
// the batches a sender makes of that answer.
#pragma once

#include <fwsdk/Schedule.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fwc {

constexpr int kSendFilesFormTemplate = 161;

enum SendFilesControlId : int {
  kIdSendFilesSchedule = 1067,
  kIdSendFilesAddFiles = 1068,
  kIdSendFilesList = 1069,
  kIdSendFilesRemove = 1070,
  kIdSendFilesTotal = 1071,
  kIdSendFilesDestination = 1072,
  kIdSendFilesAddFolder = 1161,
  kIdSendFilesToggleMove = 1186,
  kIdSendFilesSetMove = 32842,
};
// The row menu's resource.
constexpr int kSendFilesRowMenu = 206;

struct ScheduleDeleter {
  void operator()(Schedule *schedule) const { Schedule_Delete(schedule); }
};
// A schedule and its one owner.
using ScheduleHandle = std::unique_ptr<Schedule, ScheduleDeleter>;
// A copy of a schedule, or none for none (also when the copy fails).
ScheduleHandle CopySchedule(const Schedule *schedule);

// The size of a row whose size is not known.
constexpr uint64_t kUnknownSize = ~uint64_t{0};

struct SendFileRow {
  std::string path;         // system path form: a file, a folder, or a folder, '/' and a wildcard
  ScheduleHandle schedule;  // none: immediate
  uint64_t size = kUnknownSize;
  bool is_folder = false;
  bool move = false;
};
// A row for a path: its size and kind found on the disk (a wildcard path
// and a path that is not found have an unknown size).
SendFileRow MakeSendFileRow(const std::string &path);
// Whether a path holds a wildcard ('*' or '?').
bool HasWildcard(const std::string &path);

// The columns, in order.
enum SendFilesColumn : int {
  kSendColumnPath = 0,
  kSendColumnDateTime,
  kSendColumnSize,
  kSendColumnMove
};
constexpr int kSendFilesColumns = 4;
struct SendFilesColumnSpec {
  int title_id;
  int width;
  bool right_aligned;
};
const SendFilesColumnSpec &SendFilesColumnAt(int column);
// The text a row shows in a column.
std::string SendFileCell(const SendFileRow &row, int column);

// The send files shown in their list order.
class SendFilesList {
 public:
  const std::vector<SendFileRow> &rows() const { return rows_; }
  size_t size() const { return rows_.size(); }

  void Add(SendFileRow row) { rows_.push_back(std::move(row)); }
  // Removes the rows at the given indices.
  void Remove(const std::vector<size_t> &selected);
  // Every selected row takes the inverse of the first selected row's flag.
  void ToggleMove(const std::vector<size_t> &selected);
  // Every selected row takes its own copy of schedule (none for none).
  void SetSchedule(const std::vector<size_t> &selected, const Schedule *schedule);
  // Sorts ascending by a column at now: paths without regard to case,
  // schedules by their next time (none first), sizes with unknown ones
  // first. The move column does not sort; false then.
  bool Sort(int column, const Time &now);

  // The sum of the known sizes.
  uint64_t TotalSize() const;

 private:
  std::vector<SendFileRow> rows_;
};

// Which buttons are enabled: "&Send" while there is a row; "&Remove",
// "Toggle &Move" and "Sche&dule..." while a row is selected.
struct SendFilesButtons {
  bool send, remove, toggle_move, schedule;
};
SendFilesButtons SendFilesButtonState(size_t rows, size_t selected);

// The destination line's URL: the destination without its password (the
// text itself when it does not parse).
std::string DestinationWithoutPassword(const std::string &url);
// Whether an HTTP destination makes the folder chooser require a wildcard.
bool FolderNeedsWildcard(const std::string &destination_url);

// The remembered folder (SendFilesDlg/LastPath) with a last part that holds
// a wildcard cut off: where the file and folder choosers start.
std::string SendFilesStartFolder();
void RememberSendFilesFolder(const std::string &folder);
// Stored column widths (each the low 16 bits of its value, as many as are
// stored), and the widths to store.
std::vector<int> LoadSendFilesColumnWidths();
void RememberSendFilesColumnWidths(const std::vector<int> &widths);

// Dropped names: at most this many are taken.
constexpr size_t kMaxDroppedFiles = 1000;
// The names of a drop that become rows: the first 1,000 (more are reported
// through Error), those that exist.
std::vector<std::string> AcceptedDrop(const std::vector<std::string> &names);

// The answer: three lists in step, in list order.
struct SendFilesAnswer {
  bool ok = false;
  std::vector<std::string> files;         // SDK path form
  std::vector<uint32_t> move_flags;       // 1 move, 0 keep
  std::vector<ScheduleHandle> schedules;  // none where a row had none
};
SendFilesAnswer SendFilesResult(const SendFilesList &list);

// One batch of a send: consecutive files with the same move flag and
// equivalent schedules; the batch takes the schedule of its first file.
struct SendBatch {
  std::vector<std::string> files;
  bool move = false;
  ScheduleHandle schedule;
};
std::vector<SendBatch> SendBatches(SendFilesAnswer &answer);

}  // namespace fwc
