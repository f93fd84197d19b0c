// Putting what the program wrote on disk, for the files a power loss must
// not take back (a transfer entry's record).
#pragma once

#include <string>

namespace fwc {

// Syncs the data of the file at the native path (written and closed
// already); false when it cannot be opened or synced.
bool SyncFileData(const std::string &path);

// Syncs the folder holding the native path, so that a name made or renamed
// in it is on disk; false on failure.
bool SyncFolderOf(const std::string &path);

// The whole content of the file at the native path into text; false when
// it cannot be opened or read.
bool ReadWholeFile(const std::string &path, std::string *text);

}  // namespace fwc
