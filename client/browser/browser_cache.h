// The folder browser's listing cache as the Preferences' Explorer page
// shows and clears it: the files of the cache folder whose names begin,
// ignoring case, with "fluxp" or "fluxd". Clearing unlinks exactly those
// entries, each one only when it is a regular file (never a link or a
// folder), with no name patterns and no shell.
#pragma once

#include <cstdint>
#include <string>

namespace fwc {

struct BrowserCacheStats {
  uint32_t files = 0;
  uint64_t bytes = 0;
};

// The cache's own file names.
bool IsBrowserCacheFileName(const std::string &name);
// Counts the cache's entries that are not folders, and their sizes.
BrowserCacheStats CountBrowserCacheFiles(const std::string &folder);
// Removes the cache's regular files from the folder (native path); the
// number removed.
uint32_t DeleteBrowserCacheFiles(const std::string &folder);
// The folder browser's own cache files first, then what is left in its
// cache folder.
void ClearAllBrowserCacheFiles();

}  // namespace fwc
