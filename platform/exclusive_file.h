// Files created exclusively: the name is claimed by the creation itself
// (O_CREAT|O_EXCL), never by looking first and opening after, so two
// processes can never both believe they made the same file, and a planted
// file or symbolic link is never opened in its place.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace fwplat {

// An open file that was just created, and its path. fd is -1 when none.
struct ExclusiveFile {
  int fd = -1;
  std::string path;
};

// Creates path for reading and writing; fails with 7 when anything (also a
// dangling symbolic link) is already there; other failures mapped from errno.
int create_exclusive(const std::string &path, mode_t mode, int *fd);

// folder '/' prefix number suffix, the number written in decimal ("%ld").
std::string numbered_name(const std::string &folder, std::string_view prefix, int64_t number,
                          std::string_view suffix);

// Creates the first free numbered name of the folder: asks number(attempt)
// for attempt 0, 1, ... up to tries - 1 and creates numbered_name() with
// it, moving on to the next candidate only when that name is taken. 1 when
// every candidate was taken; any other failure ends the search and is
// returned. On success *out holds the open file and its path.
int create_numbered_file(const std::string &folder, std::string_view prefix,
                         std::string_view suffix, unsigned tries,
                         const std::function<int64_t(unsigned attempt)> &number, mode_t mode,
                         ExclusiveFile *out);

// Creates a new hidden file beside target (same folder, so that a rename can
// replace target atomically): ".<name of target>.<random>.tmp", mode 0600.
int create_temporary_beside(const std::string &target, ExclusiveFile *out);

// Writes all bytes to a descriptor, resuming after short writes and EINTR.
int write_all(int fd, const void *data, size_t size);

// How far a replaced file is guaranteed: kSynced puts the new contents and
// the rename on disk before the call returns (settings, records); kUnsynced
// leaves them to the system's own write-back, for files that only save work
// (statistics, caches): the rename still shows old or new contents whole to
// every reader and after a crash of the process, but a power loss may take
// the file back or leave it empty, which their readers take for no file.
enum class Durability { kSynced, kUnsynced };

// Finishes a file made by create_temporary_beside: gives it the mode of the
// existing target (or new_mode when there is no target), syncs it (kSynced),
// closes it and renames it over target, then syncs the folder (kSynced). On
// failure the temporary file is removed and target is left as it was. The
// ExclusiveFile is closed in every case.
int commit_replacement(ExclusiveFile *temporary, const std::string &target, mode_t new_mode,
                       Durability durability = Durability::kSynced);

// Closes and removes a file that is not wanted after all.
void discard_file(ExclusiveFile *file);

// Replaces target's contents atomically with data: temporary file beside it,
// write, sync (kSynced), rename (see commit_replacement). A regular file that
// holds exactly these bytes already is left as it is: nothing is written or
// synced again.
int replace_file(const std::string &target, std::string_view data, mode_t new_mode,
                 Durability durability = Durability::kSynced);

// Moves the file at `from` to the name `to` only while nothing has that
// name: a hard link claims `to` (failing with 7 when it is taken, never
// replacing it), then `from` is unlinked. Where the file system has no hard
// links, `to` is claimed by an exclusive creation and `from` renamed over
// that claim.
int move_without_replacing(const std::string &from, const std::string &to);

// True when both names lead to the same file (device and inode).
bool same_file(const std::string &a, const std::string &b);

// The number of names the file has (0 when it cannot be examined).
unsigned link_count(const std::string &path);

// Syncs the folder that holds path, so a rename or link into it is durable.
int sync_folder_of(const std::string &path);

}  // namespace fwplat
