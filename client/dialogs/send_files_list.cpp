/*
 * Keeps the rows of files to send, with their size, schedule and move flag, and groups them into
 * batches. MakeSendFileRow fills a row from the disk; SendFilesList edits rows by index, first
 * putting the selection through valid_selection. SendFilesResult copies the rows into three
 * parallel lists, and SendBatches groups these, taking schedules out of the answer as it goes. A
 * schedule is duplicated wherever a second holder needs it. The last folder and the column widths
 * are kept in the profile.
 */
#include "dialogs/send_files_list.h"

#include <fwsdk/Error.h>
#include <fwsdk/OS.h>
#include <fwsdk/Time.h>
#include <fwsdk/URL.h>

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <numeric>

#include "core/client_paths.h"
#include "core/formatting.h"
#include "core/profile_settings.h"
#include "queue/transfer_entry.h"
#include "res/string_ids.h"

namespace fwc {

namespace {

constexpr SendFilesColumnSpec kColumns[kSendFilesColumns] = {
    {kIdsColumnFilePath, 180, false},
    {kIdsColumnDateTimeSendFiles, 140, false},
    {kIdsColumnSizeSendFiles, 70, true},
    {kIdsMove, 70, false},
};

// The rows at the given indices, each once, in list order.
std::vector<size_t> valid_selection(const std::vector<size_t> &selected, size_t rows) {
  // Indices past the end are dropped and repeats merged: with 6 rows, 5, 1, 1, 9 becomes 1, 5.
  // Remove relies on both, and on the ascending order.
  std::vector<size_t> valid;
  for (size_t index : selected)
    if (index < rows) valid.push_back(index);
  std::sort(valid.begin(), valid.end());
  valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
  return valid;
}

// Cuts a last part holding a wildcard off a folder.
std::string without_wildcard_part(const std::string &folder) {
  size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos) return HasWildcard(folder) ? "" : folder;
  if (!HasWildcard(folder.substr(slash + 1))) return folder;
  return slash == 0 ? "/" : folder.substr(0, slash);
}

}  // namespace

ScheduleHandle CopySchedule(const Schedule *schedule) {
  return ScheduleHandle(schedule ? Schedule_Duplicate(schedule) : nullptr);
}

bool HasWildcard(const std::string &path) { return path.find_first_of("*?") != std::string::npos; }

SendFileRow MakeSendFileRow(const std::string &path) {
  SendFileRow row;
  row.path = path;
  struct stat state {};
  // A path with a wildcard, or one that stat fails on, keeps the row's default size and folder
  // flag.
  if (!HasWildcard(path) && ::stat(path.c_str(), &state) == 0) {
    row.is_folder = S_ISDIR(state.st_mode);
    row.size = row.is_folder ? 0 : static_cast<uint64_t>(state.st_size);
  }
  return row;
}

const SendFilesColumnSpec &SendFilesColumnAt(int column) {
  return kColumns[std::clamp(column, 0, kSendFilesColumns - 1)];
}

std::string SendFileCell(const SendFileRow &row, int column) {
  switch (column) {
    case kSendColumnPath:
      return row.path;
    case kSendColumnDateTime:
      return FormatScheduleText(row.schedule.get(), false);
    case kSendColumnSize:
      if (HasWildcard(row.path) || row.is_folder) return "---";
      return FormatSize(row.size, nullptr, 0, true);
    case kSendColumnMove:
      return row.move ? "Yes" : "No";
    default:
      return "";
  }
}

void SendFilesList::Remove(const std::vector<size_t> &selected) {
  std::vector<size_t> valid = valid_selection(selected, rows_.size());
  // Erasing from the highest index down keeps the remaining indices right; going upwards, each
  // erase would shift the later rows by one.
  for (auto it = valid.rbegin(); it != valid.rend(); ++it)
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*it));
}

void SendFilesList::ToggleMove(const std::vector<size_t> &selected) {
  std::vector<size_t> valid = valid_selection(selected, rows_.size());
  if (valid.empty()) return;
  // The topmost selected row decides for all: with rows 2 (off) and 5 (on), both end up on,
  // whatever the order of selection.
  bool move = !rows_[valid.front()].move;
  for (size_t index : valid) rows_[index].move = move;
}

void SendFilesList::SetSchedule(const std::vector<size_t> &selected, const Schedule *schedule) {
  for (size_t index : valid_selection(selected, rows_.size()))
    rows_[index].schedule = CopySchedule(schedule);
}

// The sorts are stable, so rows that compare equal keep the order of an earlier sort; an unknown
// column changes nothing and gives false.
bool SendFilesList::Sort(int column, const Time &now) {
  switch (column) {
    case kSendColumnPath:
      std::stable_sort(rows_.begin(), rows_.end(), [](const SendFileRow &a, const SendFileRow &b) {
        return strcasecmp(a.path.c_str(), b.path.c_str()) < 0;
      });
      return true;
    case kSendColumnDateTime: {
      // Each schedule's next time once, all seen from the same moment.
      std::vector<std::pair<Time, size_t>> keys;
      for (size_t i = 0; i < rows_.size(); ++i)
        keys.emplace_back(CTransferEntry::GetNextScheduledTime(rows_[i].schedule.get(), now), i);
      std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
        return Time_Compare(&a.first, &b.first) < 0;
      });
      std::vector<SendFileRow> sorted;
      for (auto &key : keys) sorted.push_back(std::move(rows_[key.second]));
      rows_ = std::move(sorted);
      return true;
    }
    case kSendColumnSize:
      // Unknown sizes (all bits set) first, then ascending.
      std::stable_sort(rows_.begin(), rows_.end(), [](const SendFileRow &a, const SendFileRow &b) {
        // Adding 1 wraps the all-ones value to 0, so an unknown size comes before an empty file,
        // which counts as 1.
        return a.size + 1 < b.size + 1;
      });
      return true;
    default:
      return false;
  }
}

uint64_t SendFilesList::TotalSize() const {
  uint64_t total = 0;
  for (const SendFileRow &row : rows_)
    if (row.size != kUnknownSize) total += row.size;
  return total;
}

SendFilesButtons SendFilesButtonState(size_t rows, size_t selected) {
  bool any = selected > 0;
  return {rows > 0, any, any, any};
}

std::string DestinationWithoutPassword(const std::string &url) {
  URLData *data = nullptr;
  if (URL_NewData(url.c_str(), &data) != 0) return url;
  data->password = nullptr;
  char out[URL_TEXT_SIZE];
  std::string shown = URL_FromData(data, out) == 0 ? out : url;
  Memory_Delete(data);
  return shown;
}

bool FolderNeedsWildcard(const std::string &destination_url) {
  ProtocolType type = URL_GetProtocolType(destination_url.c_str());
  // A range test, so it depends on the order of the ProtocolType values: a type placed between
  // these two would need a wildcard as well.
  return type >= ProtocolType_HTTP && type <= ProtocolType_HTTPSUpload;
}

// The stored path may end in a wildcard, as RememberSendFilesFolder writes its text unchanged; the
// wildcard is cut off on reading.
std::string SendFilesStartFolder() {
  return without_wildcard_part(
      GetProfileStringById(kIdsSectionSendFilesDlg, kIdsEntryLastPath, ""));
}

void RememberSendFilesFolder(const std::string &folder) {
  WriteProfileStringById(kIdsSectionSendFilesDlg, kIdsEntryLastPath, folder);
}

std::vector<int> LoadSendFilesColumnWidths() {
  std::vector<unsigned> stored;
  GetProfileUIntArrayById(kIdsSectionSendFilesDlg, kIdsEntrySendFilesColWidths, stored, 0);
  std::vector<int> widths;
  // Only the low 16 bits count as a width: 65616 gives 80. Values beyond the column count are
  // ignored, and fewer stored values give a shorter list.
  for (size_t i = 0; i < stored.size() && i < kSendFilesColumns; ++i)
    widths.push_back(static_cast<int>(stored[i] & 0xFFFFu));
  return widths;
}

void RememberSendFilesColumnWidths(const std::vector<int> &widths) {
  std::vector<unsigned> stored;
  for (int width : widths) stored.push_back(static_cast<unsigned>(std::max(width, 0)));
  WriteProfileUIntArrayById(kIdsSectionSendFilesDlg, kIdsEntrySendFilesColWidths, stored);
}

std::vector<std::string> AcceptedDrop(const std::vector<std::string> &names) {
  size_t count = names.size();
  // The limit is applied before the files are looked up, so missing ones count towards it.
  if (count > kMaxDroppedFiles) {
    Error("Number of files sanity check failed on drag/drop.");
    count = kMaxDroppedFiles;
  }
  std::vector<std::string> accepted;
  for (size_t i = 0; i < count; ++i) {
    struct stat state {};
    if (::stat(names[i].c_str(), &state) == 0) accepted.push_back(names[i]);
  }
  return accepted;
}

SendFilesAnswer SendFilesResult(const SendFilesList &list) {
  SendFilesAnswer answer;
  answer.ok = true;
  for (const SendFileRow &row : list.rows()) {
    answer.files.push_back(DosPathToFileName(row.path));
    answer.schedules.push_back(CopySchedule(row.schedule.get()));
    answer.move_flags.push_back(row.move ? 1u : 0u);
  }
  return answer;
}

std::vector<SendBatch> SendBatches(SendFilesAnswer &answer) {
  std::vector<SendBatch> batches;
  size_t count = std::min({answer.files.size(), answer.move_flags.size(), answer.schedules.size()});
  const Schedule *batch_schedule = nullptr;
  for (size_t i = 0; i < count; ++i) {
    bool move = answer.move_flags[i] != 0;
    const Schedule *schedule = answer.schedules[i].get();
    // Only neighbours join, which keeps the list's order: move flags 0, 0, 1, 0 with equal
    // schedules give batches of 2, 1 and 1 files.
    if (batches.empty() || batches.back().move != move ||
        !Schedule_IsEquivalent(batch_schedule, schedule)) {
      // The schedule passes from the answer to the batch, so the answer cannot be batched again
      // with the same result; later rows are compared with the batch's own schedule.
      batches.push_back({{}, move, std::move(answer.schedules[i])});
      batch_schedule = batches.back().schedule.get();
    }
    batches.back().files.push_back(answer.files[i]);
  }
  return batches;
}

}  // namespace fwc
