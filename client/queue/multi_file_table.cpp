/*
 * Keeps a batch's file names in one character block, with a parallel record per file that finds
 * its name by an offset into the block. SetFileList or a cache read fills both. After that the
 * record states steer which file comes next, while files_done_ is a separate count that marking a
 * file does not move. Selection goes through FindNextFile, which finds nothing once files_done_
 * reaches file_count_. Both traverse methods pass the same sequence of fields for reading and
 * writing, so the order of those calls is the stored format.
 */
#include "queue/multi_file_table.h"

#include <fwsdk/Error.h>

#include <cstring>

#include "queue/transfer_state.h"

namespace fwc {

namespace {

// Bounds of the table read back: far above any real batch, and low enough
// that a damaged count cannot ask for an absurd allocation.
constexpr uint32_t kMaxNamesSize = 64u << 20;

}  // namespace

// SetFileList comes through here first, so layout_ moves even when the new list ends up keeping no
// table.
void MultiFileTable::Clear() {
  ++layout_;
  records_.clear();
  names_.clear();
  file_count_ = files_done_ = current_file_ = 0;
}

Err MultiFileTable::SetFileList(const char *names) {
  Clear();
  if (names == nullptr) return 0;
  std::vector<uint32_t> offsets;
  size_t at = 0;
  // An empty name ends the list. For "a\0b\0\0" the offsets are 0 and 2, and at stops at 4, on the
  // closing zero.
  while (names[at] != '\0') {
    offsets.push_back(static_cast<uint32_t>(at));
    at += std::strlen(names + at) + 1;
  }
  if (offsets.size() < 2) return 0;
  // The extra byte takes the closing zero along, so the example above stores 5 bytes.
  names_.assign(names, names + at + 1);
  for (uint32_t offset : offsets) records_.push_back({offset, kStateReady, 0});
  file_count_ = static_cast<uint32_t>(offsets.size());
  return 0;
}

Err MultiFileTable::SetFileList(const std::vector<std::string> &names) {
  std::string block;
  for (const std::string &name : names) {
    // Checked before the other overload clears the table. An empty name would end the block early,
    // and an embedded zero would split one name in two.
    if (name.empty() || name.find('\0') != std::string::npos) return Err_Invalid;
    block += name;
    block += '\0';
  }
  block += '\0';
  return SetFileList(block.c_str());
}

bool MultiFileTable::IsMultiFile() const {
  return file_count_ > 1 && !records_.empty() && names_.size() > 2;
}

std::string MultiFileTable::FileNameAt(uint32_t index) const {
  if (index >= records_.size() || records_[index].name_offset >= names_.size()) return "";
  return std::string(names_.data() + records_[index].name_offset);
}

std::vector<std::string> MultiFileTable::FileNames() const {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < records_.size(); ++i) names.push_back(FileNameAt(i));
  return names;
}

const FileRecord *MultiFileTable::CurrentRecord() const {
  if (!IsMultiFile() || files_done_ >= file_count_ || current_file_ >= records_.size())
    return nullptr;
  return &records_[current_file_];
}

bool MultiFileTable::MarkCurrentFile(uint32_t state) {
  if (CurrentRecord() == nullptr) return false;
  records_[current_file_].state = state;
  return true;
}

// Changes the state alone: files_done_ stays, so a caller that reopens or finishes a file this way
// has to adjust the count itself.
bool MultiFileTable::MarkFile(uint32_t index, uint32_t state) {
  if (index >= records_.size()) return false;
  records_[index].state = state;
  return true;
}

uint32_t MultiFileTable::AttemptsAt(uint32_t index) const {
  return index < records_.size() ? records_[index].attempts : 0;
}

void MultiFileTable::SetAttemptsAt(uint32_t index, uint32_t attempts) {
  if (index < records_.size()) records_[index].attempts = attempts;
}

std::vector<uint32_t> MultiFileTable::FilesIn(uint32_t state) const {
  std::vector<uint32_t> found;
  for (uint32_t i = 0; i < records_.size(); ++i)
    if (records_[i].state == state) found.push_back(i);
  return found;
}

void MultiFileTable::SetCurrentAttempts(uint32_t attempts) {
  // Needs only a valid index, unlike MarkCurrentFile, so attempts can still be set once every file
  // is counted done.
  if (current_file_ < records_.size()) records_[current_file_].attempts = attempts;
}

bool MultiFileTable::FindNextFile(uint32_t state, uint32_t *index, bool different) const {
  if (!IsMultiFile() || files_done_ >= file_count_ || *index >= records_.size()) return false;
  uint32_t count = static_cast<uint32_t>(records_.size());
  // Starts behind *index and looks at *index itself last: with 3 files and *index 1 the order is
  // 2, 0, 1. A match may therefore be the starting file, and without a match *index keeps its
  // value.
  for (uint32_t step = 1; step <= count; ++step) {
    uint32_t i = (*index + step) % count;
    bool equal = records_[i].state == state;
    if (equal != different) {
      *index = i;
      return true;
    }
  }
  return false;
}

// The current file must have its new state before this call; if it were still ready, the circular
// search could come back to it.
MultiFileTable::NextFile MultiFileTable::SelectNextFile() {
  uint32_t index = current_file_;
  if (FindNextFile(kStateReady, &index, false)) {
    current_file_ = index;
    return NextFile::kReady;
  }
  index = current_file_;
  if (!FindNextFile(kStateWaiting, &index, false)) return NextFile::kNone;
  // One file stays waiting to carry the delay for the whole round. With states waiting, done,
  // waiting, file 0 becomes ready while file 2 stays waiting and becomes current.
  uint32_t last = index;
  for (FileRecord &record : records_) {
    if (record.state == kStateWaiting) {
      record.state = kStateReady;
      last = static_cast<uint32_t>(&record - records_.data());
    }
  }
  records_[last].state = kStateWaiting;
  current_file_ = last;
  return NextFile::kRetryRound;
}

bool MultiFileTable::ReadyFileFollows() const {
  uint32_t index = current_file_;
  // The search ends at the current file, so getting its own index back means that no other file is
  // ready.
  return FindNextFile(kStateReady, &index, false) && index != current_file_;
}

// The file that is ending must not be counted yet: of 3 files with 2 done, the running one is the
// last.
bool MultiFileTable::IsLastFile() const { return !IsMultiFile() || files_done_ + 1 >= file_count_; }

uint32_t MultiFileTable::CountFiles(int state, int entry_state) const {
  if (file_count_ > 1 && names_.size() > 1 && !records_.empty()) {
    if (state == -1) return file_count_;
    uint32_t n = 0;
    for (const FileRecord &record : records_)
      if (static_cast<int>(record.state) == state) ++n;
    return n;
  }
  if (state == -1) return 1;
  return entry_state == state ? 1 : 0;
}

void MultiFileTable::DropIncomplete() {
  if ((file_count_ < 2 || records_.empty() || names_.empty()) &&
      (file_count_ != 0 || !records_.empty() || !names_.empty())) {
    ++layout_;
    file_count_ = 0;
    records_.clear();
    names_.clear();
  }
}

// Works on a copy, so a parked file stays parked in memory while its saved form is ready.
FileRecord MultiFileTable::as_saved(const FileRecord &record) {
  FileRecord saved = record;
  if (saved.state == kStateParked) saved.state = kStateReady;
  return saved;
}

// Takes the parked files out of the count to match as_saved: 3 done with 1 parked is saved as 2.
uint32_t MultiFileTable::done_as_saved() const {
  uint32_t parked = 0;
  for (const FileRecord &record : records_)
    if (record.state == kStateParked) ++parked;
  return files_done_ >= parked ? files_done_ - parked : 0;
}

Err MultiFileTable::TraverseCache(Traverse *t) {
  const bool reading = Traverse_GetMode(t) == TraverseMode_Read;
  uint32_t names_size = static_cast<uint32_t>(names_.size());
  uint32_t done = reading ? 0 : done_as_saved();
  Traverse_Uns32(t, &file_count_);
  Traverse_Uns32(t, &done);
  Traverse_Uns32(t, &current_file_);
  Traverse_Uns32(t, &names_size);
  // The sizes just read must be known good before they decide any allocation.
  if (Traverse_GetError(t) != 0) return Traverse_GetError(t);
  if (reading) {
    ++layout_;
    files_done_ = done;
    // Each name takes at least one byte, so there cannot be more files than name bytes. This also
    // bounds the records: 64 Mi of them at 12 bytes are 805306368 bytes, which fits the 32-bit
    // product below.
    if (names_size > kMaxNamesSize || file_count_ > names_size) return Err_Invalid;
    names_.assign(names_size, '\0');
    records_.assign(file_count_, FileRecord{0, 0, 0});
  }
  if (names_size != 0) Traverse_Raw(t, names_size, names_.data());
  if (file_count_ == 0) return 0;
  const uint32_t bytes = file_count_ * static_cast<uint32_t>(sizeof(FileRecord));
  if (reading) {
    Traverse_Raw(t, bytes, records_.data());
  } else {
    // The records go out as one block, so the saved forms are gathered in a temporary vector
    // first.
    std::vector<FileRecord> saved;
    saved.reserve(records_.size());
    for (const FileRecord &record : records_) saved.push_back(as_saved(record));
    Traverse_Raw(t, bytes, saved.data());
  }
  return 0;
}

Err MultiFileTable::TraverseChanges(Traverse *t, const std::vector<FileRecord> &base) {
  const bool reading = Traverse_GetMode(t) == TraverseMode_Read;
  // Local copies, so that a refused read leaves the table's own counts alone.
  uint32_t count = file_count_, done = reading ? files_done_ : done_as_saved(),
           current = current_file_;
  std::vector<uint32_t> changed;
  if (!reading) {
    // The record is three 32-bit fields without padding, so comparing bytes compares exactly the
    // fields. A record beyond the end of base counts as changed.
    for (uint32_t i = 0; i < records_.size(); ++i)
      if (i >= base.size() || std::memcmp(&records_[i], &base[i], sizeof(FileRecord)) != 0)
        changed.push_back(i);
  }
  uint32_t changes = static_cast<uint32_t>(changed.size());
  Traverse_Uns32(t, &count);
  Traverse_Uns32(t, &done);
  Traverse_Uns32(t, &current);
  Traverse_Uns32(t, &changes);
  if (Traverse_GetError(t) != 0) return Traverse_GetError(t);
  // Changes apply only to a table of the same size, since no names are stored with them. An empty
  // table accepts any current index, as there is no file it could point at.
  if (reading && (count != file_count_ || count != records_.size() || changes > count ||
                  done > count || (count != 0 && current >= count)))
    return Err_Invalid;
  for (uint32_t n = 0; n < changes; ++n) {
    uint32_t index = reading ? 0 : changed[n];
    FileRecord record = reading ? FileRecord{0, 0, 0} : as_saved(records_[index]);
    Traverse_Uns32(t, &index);
    Traverse_Uns32(t, &record.name_offset);
    Traverse_Uns32(t, &record.state);
    Traverse_Uns32(t, &record.attempts);
    if (Traverse_GetError(t) != 0) return Traverse_GetError(t);
    if (!reading) continue;
    // Checked before the record is stored, so an index outside the table never reaches records_
    // and an offset outside the names is not taken over.
    if (index >= count || record.name_offset >= names_.size()) return Err_Invalid;
    records_[index] = record;
  }
  if (reading) {
    // Taken over last, once every changed record has been read and accepted.
    files_done_ = done;
    current_file_ = current;
  }
  return 0;
}

}  // namespace fwc
