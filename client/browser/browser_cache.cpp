/*
 * Counts and removes the folder browser's cached listings. One helper opens the folder, picks out
 * the entries that carry the cache's names and hands the state of each to a callback; counting and
 * deleting are two such callbacks. Both work through the open folder descriptor, so renaming the
 * folder halfway cannot send them to another place.
 */
#include "browser/browser_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <fwsdk/Error.h>
#include <fwsdk/FluxBrowser.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/client_paths.h"

namespace fwc {

namespace {

// Calls back for every cache entry of the folder with the folder's
// descriptor and the entry's own state (links not followed).
template <typename Visit> void for_each_cache_entry(const std::string &folder, Visit visit) {
  int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (dir_fd < 0) return;
  // On success the stream owns dir_fd and closedir closes it; after a failure the descriptor is
  // still ours to close.
  DIR *dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    ::close(dir_fd);
    return;
  }
  while (dirent *entry = ::readdir(dir)) {
    if (!IsBrowserCacheFileName(entry->d_name)) continue;
    struct stat st;
    // An entry whose state cannot be read, such as one removed since readdir returned it, is
    // skipped.
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    visit(dir_fd, entry->d_name, st);
  }
  ::closedir(dir);
}

}  // namespace

bool IsBrowserCacheFileName(const std::string &name) {
  return strncasecmp(name.c_str(), "fluxp", 5) == 0 || strncasecmp(name.c_str(), "fluxd", 5) == 0;
}

BrowserCacheStats CountBrowserCacheFiles(const std::string &folder) {
  BrowserCacheStats stats;
  for_each_cache_entry(folder, [&](int, const char *, const struct stat &st) {
    if (S_ISDIR(st.st_mode)) return;
    ++stats.files;
    // A 5 GiB file therefore adds 1 GiB, while the 64-bit total itself can pass 4 GiB.
    stats.bytes += static_cast<uint32_t>(st.st_size);  // 32-bit sizes, as the SDK gives them
  });
  return stats;
}

uint32_t DeleteBrowserCacheFiles(const std::string &folder) {
  uint32_t removed = 0;
  for_each_cache_entry(folder, [&](int dir_fd, const char *name, const struct stat &st) {
    if (!S_ISREG(st.st_mode)) return;
    if (::unlinkat(dir_fd, name, 0) == 0)
      ++removed;
    else
      Error("Cache file %s/%s cannot be removed: %s", folder.c_str(), name, std::strerror(errno));
  });
  return removed;
}

void ClearAllBrowserCacheFiles() {
  FluxBrowser_DeleteAllServerCacheFiles();
  char path[1024] = {};
  if (FluxBrowser_GetCachePath(path) != 0 || path[0] == '\0') return;
  DeleteBrowserCacheFiles(NativePathsInText(path));
}

}  // namespace fwc
