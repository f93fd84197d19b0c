/*
 * Works out, without touching a window, the order of list rows, the texts shown and how URLs
 * relate. Folder matching, parent URLs, shown URLs and log paths go through ParseExploreUrl and
 * answer false, an empty text or the input itself when it fails; the two prefix tests compare raw
 * text. Folder matching and log names share one rule for default ports.
 */
#include "explorer/explore_view_rules.h"

#include <strings.h>

#include <cinttypes>
#include <cstdio>

#include "core/client_paths.h"
#include "core/formatting.h"
#include "dialogs/folder_choice.h"
#include "explorer/explore_paths.h"
#include "explorer/explorer_settings.h"
#include "explorer/shell_file_ops.h"

namespace fwc {

namespace {

int compare_text(const std::string &a, const std::string &b) {
  return strcasecmp(a.c_str(), b.c_str());
}

int compare_ascending(const ExploreRowKey &a, const ExploreRowKey &b, int key) {
  switch (key) {
    case kSortUrl:
      return compare_text(a.url, b.url);
    case kSortDate:
      return Time_Compare(&a.modified, &b.modified);
    case kSortType:
      return compare_text(a.type, b.type);
    case kSortSize:
      // CompareExploreRows lets only two containers or two non-containers meet here, so testing a
      // is enough. Sizes are compared, not subtracted, since a 64-bit difference does not fit an
      // int.
      if (!a.container) return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
      return compare_text(a.name, b.name);
    default:
      return compare_text(a.name, b.name);
  }
}

std::string without_trailing_slash(std::string path) {
  if (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// Makes an implied port equal to a written one: ftp with no port and ftp with port 21 both give
// 21.
int effective_port(const ExploreUrl &url) {
  if (url.port > 0) return url.port;
  switch (url.type) {
    case ProtocolType_HTTP:
      return 80;
    case ProtocolType_HTTPS:
      return 443;
    case ProtocolType_FTP:
      return 21;
    default:
      return 0;
  }
}

}  // namespace

int CompareExploreRows(const ExploreRowKey &a, const ExploreRowKey &b, int key, bool ascending) {
  // Decided before the operands are swapped, which keeps containers on top in descending order
  // too.
  if (a.container != b.container) return a.container ? -1 : 1;
  return ascending ? compare_ascending(a, b, key) : compare_ascending(b, a, key);
}

std::string ObjectCountText(size_t rows) {
  char text[64];
  snprintf(text, sizeof text, "%zu object(s)", rows);
  return text;
}

std::string SelectionSummaryText(size_t selected, uint64_t file_bytes, size_t files) {
  char text[64];
  snprintf(text, sizeof text, "%zu object(s) selected", selected);
  std::string summary = text;
  // The file count matters for empty files: one file of 0 bytes still shows a size.
  if (file_bytes != 0 || files != 0)
    summary += ", " + FormatSize(file_bytes, nullptr, UINT32_MAX, true);
  return summary;
}

std::string TrimLabel(const std::string &text) {
  const char *blanks = " \n\r\t";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  // A non-blank exists here, so the last one is found too: " a b\n" has first 1 and last 3, giving
  // 3 characters.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string UploadDialogTitle(const std::string *profile_name, bool root,
                              const std::string &item_name) {
  std::string title = "Upload";
  if (profile_name != nullptr) {
    title += " -> " + *profile_name;
    if (!root) title += "{" + item_name + "}";
  }
  return title;
}

bool UrlShowsSameFolder(const std::string &node_url, const std::string &url) {
  ExploreUrl a = ParseExploreUrl(node_url), b = ParseExploreUrl(url);
  if (!a.ok || !b.ok) return false;
  if (a.scheme != b.scheme || a.host != b.host || effective_port(a) != effective_port(b) ||
      a.user != b.user)
    return false;
  std::string pa = a.path.empty() ? "/" : a.path, pb = b.path.empty() ? "/" : b.path;
  return pa == pb || without_trailing_slash(pa) == without_trailing_slash(pb);
}

bool RootCoversUrl(const std::string &root_url, const std::string &url) {
  std::string root = without_trailing_slash(root_url);
  // A zero-length compare succeeds for any URL, so an empty root is refused first.
  return !root.empty() && strncasecmp(root.c_str(), url.c_str(), root.size()) == 0;
}

bool UrlHeadsMatch(const std::string &a, const std::string &b) {
  size_t n = std::min(a.size(), b.size());
  return strncasecmp(a.c_str(), b.c_str(), n) == 0;
}

std::string ParentFolderUrl(const std::string &url) {
  ExploreUrl parsed = ParseExploreUrl(url);
  if (!parsed.ok || parsed.path.empty() || parsed.path == "/") return "";
  std::string path = without_trailing_slash(parsed.path);
  // "/pub/a/" is "/pub/a" by now and becomes "/pub/", keeping its slash; "/pub" becomes "/".
  path.erase(path.rfind('/') + 1);
  return UrlWithPath(url, path);
}

std::string ShownUrlText(const std::string &url) {
  ExploreUrl parsed = ParseExploreUrl(url);
  if (!parsed.ok || parsed.type != ProtocolType_File) return url;
  std::string path = NativeOfSdkPath(parsed.path.empty() ? "/" : parsed.path);
  // A path with no absolute native form leaves the URL as it came.
  if (path.empty() || path[0] != '/') return url;
  return FileUrlOfPath(path);
}

std::string ProtocolLogPath(const std::string &cache_folder, const std::string &url) {
  ExploreUrl parsed = ParseExploreUrl(url);
  if (!parsed.ok || parsed.host.empty()) return "";
  if (parsed.type != ProtocolType_FTP && parsed.type != ProtocolType_HTTP &&
      parsed.type != ProtocolType_HTTPS)
    return "";
  std::string path = cache_folder;
  if (!path.empty() && path.back() != '/') path += '/';
  char port[32];
  // The port is in the name even when the URL leaves it out: folder "/c" and ftp host "h" give
  // "/c/h-21.log".
  snprintf(port, sizeof port, "-%d.log", effective_port(parsed));
  return path + parsed.host + port;
}

}  // namespace fwc
