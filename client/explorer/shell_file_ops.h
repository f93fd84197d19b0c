// The explorer's file operations on local names: delete into the user's
// trash, copy or move into a folder, rename, and open with the desktop's
// application. The name lists are DropList blocks (core/drop_list.h)
// holding native paths; local folders carry no trailing '/'.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fwc {

// Moves every named file or folder into the user's trash, so that it can be
// restored: the freedesktop.org trash of $XDG_DATA_HOME (else
// ~/.local/share), Trash/files and Trash/info/<name>.trashinfo; a name on
// another file system goes into the trash folder at the top of that file
// system (.Trash/<uid> when the administrator made one, else .Trash-<uid>).
// Without no_confirmation the confirm callback, when given, sees the list
// first and may refuse it. Stops at the first name that cannot be moved;
// true when all were moved.
bool DeleteDropList(const std::vector<uint8_t> &drop_list, bool no_confirmation,
                    const std::function<bool(const std::vector<std::string> &)> &confirm = {});

// Copies (or, with move, moves) every named file or folder into the folder
// the way a file manager does: a name already present there gets the next
// free "name (2).ext", "name (3).ext"; folders are copied with their whole
// content; a symbolic link is copied as a link, never followed; modes and
// modification times are kept. A folder is never copied into itself. Moves
// within one file system are renames; across file systems a source is
// removed only after its whole copy was made. Goes on after a name that
// fails; true when every name was copied or moved.
bool CopyDropList(const std::vector<uint8_t> &drop_list, const std::string &destination_folder,
                  bool move);

// Renames a local file or folder; fails (false) when the new name exists.
bool RenameLocal(const std::string &old_path, const std::string &new_path);

// Opens a local file with the desktop's default application: xdg-open with
// the file's absolute path as its one argument, started from the file's
// folder, never through a shell. False for an empty path or when the
// program cannot be started. The opener may stay until the application it
// started ends; when it ends with a failure, failed is called with its
// exit status (128 + the signal for one that was killed) on a thread of
// its own.
bool ShellOpenFile(const std::string &path, std::function<void(int status)> failed = {});

// The opener's own exit statuses: 2 no such file, 3 no application for
// the file's type, 4 the application's start failed; kOpenerNotStarted: it
// could not be run.
constexpr int kOpenerNoFile = 2, kOpenerNoHandler = 3, kOpenerActionFailed = 4,
              kOpenerNotStarted = -1;

// What the user is told when a file could not be opened: one sentence
// naming the file and why.
std::string OpenFailureText(const std::string &path, int status);

// The file URL of a local path ("file:///a%20b"): bytes other than letters,
// digits and the path's safe marks are percent-encoded.
std::string FileUrlOfPath(const std::string &path);

// The name a copy takes in a folder where the name is taken: "name (n).ext"
// for the first free n from 2; a folder, and a name without a dot or
// whose only dot leads (".bashrc"), get "name (n)".
std::string FreeNameInFolder(const std::string &folder, const std::string &name, bool is_folder);

}  // namespace fwc
