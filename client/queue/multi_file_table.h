// The files of a multi-file transfer entry: the zero-separated names as they
// were given, and one record per file with its state and its attempts. The
// entry transfers one file at a time, the current one; the others wait with
// the state they ended in. The table is the entry's part of the cache file
// from version 5 on, stored as the names and the records byte for byte.
//
// The table has no lock of its own: the entry keeps it under its data
// mutex wherever its worker runs, which moves it on from a finished file
// to the next ready one.
#pragma once

#include <fwsdk/Base.h>
#include <fwsdk/Traverse.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fwc {

struct FileRecord {
  uint32_t name_offset;
  uint32_t state;
  uint32_t attempts;
};
static_assert(sizeof(FileRecord) == 12);

class MultiFileTable {
 public:
  // What SelectNextFile found.
  enum class NextFile {
    kNone,        // no file is left to transfer
    kReady,       // a ready file became current
    kRetryRound,  // only files waiting for a retry were left: they are ready
                  // again, the last of them waiting and current
  };

  // names: zero-separated names ending with one more zero byte; fewer than
  // two names keep no table. Always 0.
  Err SetFileList(const char *names);
  // The same from a list of names: Err_Invalid (the table as it was) when a
  // name is empty or holds a zero byte.
  Err SetFileList(const std::vector<std::string> &names);
  void Clear();
  bool IsMultiFile() const;
  // The current file's record while one is left to transfer, else null.
  const FileRecord *CurrentRecord() const;
  bool MarkCurrentFile(uint32_t state);
  void SetCurrentAttempts(uint32_t attempts);
  // From *index on, circularly: the next file whose state equals state (or,
  // with different, differs from it).
  bool FindNextFile(uint32_t state, uint32_t *index, bool different) const;
  NextFile SelectNextFile();
  // A ready file other than the current one is left: SelectNextFile, once
  // the current file is marked, makes it current (kReady).
  bool ReadyFileFollows() const;
  void CountFileDone() { files_done_ += 1; }
  void UncountFileDone() {
    if (files_done_ > 0) files_done_ -= 1;
  }
  // Sets the state of the file at index (false: no such file).
  bool MarkFile(uint32_t index, uint32_t state);
  // The attempts made at the file at index (0: no such file), and set.
  uint32_t AttemptsAt(uint32_t index) const;
  void SetAttemptsAt(uint32_t index, uint32_t attempts);
  // The indexes of the files in state, in order.
  std::vector<uint32_t> FilesIn(uint32_t state) const;
  // True when the file that ends now is the entry's last one.
  bool IsLastFile() const;
  // The files in a state (-1: all); a table below two files counts as the
  // entry's one file, in entry_state.
  uint32_t CountFiles(int state, int entry_state) const;
  std::string FileNameAt(uint32_t index) const;
  // Every file's name, in the order given.
  std::vector<std::string> FileNames() const;

  // A table below two files, or one without names, is not kept; changes
  // nothing when there is nothing to drop.
  void DropIncomplete();
  // The cache record's table part in the traverse's mode. A read refuses a
  // damaged size (Err_Invalid); a fault the traverse holds is returned where
  // the table could not go on, else left in the traverse for the caller.
  Err TraverseCache(Traverse *t);
  // The table's changes since base, in the traverse's mode: written, the
  // counts and every record that differs from base (base as long as the
  // table); read, the counts and those records taken over. A read refuses
  // a change that does not fit the table (Err_Invalid).
  Err TraverseChanges(Traverse *t, const std::vector<FileRecord> &base);
  // Counts the changes of the names and the size of the table (a new list,
  // a table dropped or read): a change of the records alone keeps it.
  uint32_t layout() const { return layout_; }
  // Parked files (counted done in memory) are written as ready and not
  // done: read back, they are fetched again.

  uint32_t file_count() const { return file_count_; }
  uint32_t files_done() const { return files_done_; }
  uint32_t current_file() const { return current_file_; }
  const std::vector<FileRecord> &records() const { return records_; }
  const std::vector<char> &names() const { return names_; }

 private:
  static FileRecord as_saved(const FileRecord &record);
  uint32_t done_as_saved() const;

  uint32_t file_count_ = 0, files_done_ = 0, current_file_ = 0;
  uint32_t layout_ = 0;
  std::vector<FileRecord> records_;
  std::vector<char> names_;
};

}  // namespace fwc
