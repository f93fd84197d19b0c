/*
 * Takes URL texts, native paths and names apart and puts them together again, with plain functions
 * that share no state. ParseExploreUrl and FormatExploreUrl are a pair: UrlWithPath goes through
 * both, so its result is a newly written text, while UrlFolderPart cuts the raw text and leaves
 * its escapes as they are. LocalPathToUrl asks the file system, because the path must exist and
 * only a folder gets a trailing '/'.
 */
#include "explorer/explore_paths.h"

#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/client_paths.h"

namespace fwc {

namespace {

std::string text_or_empty(const char *text) { return text == nullptr ? std::string() : text; }

}  // namespace

std::string ShownUrlPath(const ExploreUrl &url) {
  return url.type == ProtocolType_File ? NativeOfLocalPath(url.path) : url.path;
}

std::string JoinShownNames(const std::vector<std::string> &names) {
  std::string joined;
  for (const std::string &name : names) {
    if (name.empty()) continue;
    if (joined.empty()) {
      joined = name;
      continue;
    }
    while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
    // A root of "/" is its own separator: "/" and "home" give "/home".
    if (joined != "/") joined += '/';
    // For a name of slashes only the search gives npos; clamped to the size, substr yields an
    // empty text instead of throwing.
    joined += name.substr(std::min(name.find_first_not_of('/'), name.size()));
  }
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  return joined;
}

ExploreUrl ParseExploreUrl(const std::string &url) {
  ExploreUrl parsed;
  if (url.empty() || url.size() >= URL_TEXT_SIZE) return parsed;
  // The parser gets a writable copy, and the parts are copied into strings while that buffer still
  // exists.
  std::vector<char> copy(url.begin(), url.end());
  copy.push_back('\0');
  URLData data;
  if (URL_ToData(copy.data(), &data) != 0) return parsed;
  parsed.ok = true;
  parsed.scheme = text_or_empty(data.scheme);
  // A null part is absent, an empty one is present; text_or_empty makes both "", so the flag keeps
  // the difference for FormatExploreUrl.
  parsed.has_user = data.user != nullptr;
  parsed.user = text_or_empty(data.user);
  parsed.has_password = data.password != nullptr;
  parsed.password = text_or_empty(data.password);
  parsed.host = text_or_empty(data.host);
  parsed.port = data.port;
  parsed.path = text_or_empty(data.path);
  parsed.type = URL_GetProtocolType(url.c_str());
  return parsed;
}

std::string FormatExploreUrl(const ExploreUrl &url) {
  URLData data;
  // URLData takes writable pointers, so these copies must live until URL_FromData has run.
  std::string scheme = url.scheme, user = url.user, password = url.password, host = url.host,
              path = url.path;
  data.scheme = scheme.data();
  data.user = url.has_user || !user.empty() ? user.data() : nullptr;
  data.password = url.has_password || !password.empty() ? password.data() : nullptr;
  data.host = host.empty() ? nullptr : host.data();
  data.port = url.port;
  data.path = path.empty() ? nullptr : path.data();
  char out[URL_TEXT_SIZE];
  if (URL_FromData(&data, out) != 0) return "";
  return out;
}

std::string UrlWithPath(const std::string &url, const std::string &path) {
  ExploreUrl parsed = ParseExploreUrl(url);
  if (!parsed.ok) return url;
  parsed.path = path;
  std::string text = FormatExploreUrl(parsed);
  return text.empty() ? url : text;
}

std::string UrlFolderPart(const std::string &url) {
  // The path starts after "scheme://host"; the folder part never cuts into
  // the server's part of the text.
  size_t scheme_end = url.find("://");
  size_t path_start = scheme_end == std::string::npos ? 0 : url.find('/', scheme_end + 3);
  if (path_start == std::string::npos) return url + "/";
  size_t end = url.size();
  if (end > path_start + 1 && url[end - 1] == '/') --end;
  size_t slash = url.rfind('/', end - 1);
  if (slash == std::string::npos || slash < path_start) return url.substr(0, path_start + 1);
  return url.substr(0, slash + 1);
}

std::string UrlLastElement(const std::string &url) {
  ExploreUrl parsed = ParseExploreUrl(url);
  if (!parsed.ok) return "";
  std::string path = parsed.path;
  while (!path.empty() && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void AppendPathComponent(std::string &path, const std::string &name) {
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
}

bool LocalPathToUrl(const std::string &path, std::string *url) {
  if (path.empty()) return false;
  std::string native = path;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  struct stat st;
  // stat follows links, so a link to a folder counts as a folder and a dangling link fails.
  if (::stat(native.c_str(), &st) != 0) return false;
  if (native.size() >= OS_TEXT_BUFFER_SIZE) return false;
  char sdk[OS_TEXT_BUFFER_SIZE];
  if (WinOSFile_DOSNameToFileName(native.c_str(), sdk) != 0) return false;
  char text[URL_TEXT_SIZE];
  if (URL_FileToURL(sdk, text) != 0) return false;
  std::string result = text;
  if (S_ISDIR(st.st_mode) && !IsFolderUrl(result)) result += '/';
  *url = result;
  return true;
}

bool IsFolderUrl(const std::string &url) { return !url.empty() && url.back() == '/'; }

bool IsUrlWithin(const std::string &path, const std::string &folder) {
  const size_t shorter = std::min(path.size(), folder.size());
  if (strncasecmp(path.c_str(), folder.c_str(), shorter) != 0) return false;
  // The common part must end at an element boundary of the longer text.
  const std::string &longer = path.size() > folder.size() ? path : folder;
  // With folder "/a/" and path "/a/x" the boundary is the '/' just before the cut, hence the
  // second test.
  if (longer.size() > shorter && shorter > 0 && longer[shorter] != '/' &&
      longer[shorter - 1] != '/')
    return false;
  if (path.size() > folder.size()) {
    size_t rest = folder.size();
    if (rest < path.size() && path[rest] == '/') ++rest;
    // A further '/' means a deeper item: "/a/b" lies in "/a", "/a/b/c" does not.
    if (path.find('/', rest) != std::string::npos) return false;
  }
  return true;
}

bool MatchWildcard(const char *name, const char *mask) {
  if (name == nullptr || mask == nullptr) return false;
  // Without this "*.*" would demand a dot and miss "README".
  if (std::strcmp(mask, "*") == 0 || std::strcmp(mask, "*.*") == 0) return true;
  // Backtracking over the last star only is enough for '*' and '?': a
  // later star can always absorb what an earlier one would.
  const char *star = nullptr, *resume = nullptr;
  const char *n = name, *m = mask;
  while (*n != '\0') {
    if (*m == '*') {
      star = m++;
      resume = n;
    } else if (*m == '?' || *m == *n) {
      ++m;
      ++n;
    } else if (star != nullptr) {
      // The last star takes one more character and matching restarts behind it: for "*b" on "abcb"
      // the first 'b' fits, 'c' fails, and the star grows to "abc".
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*m == '*') ++m;
  return *m == '\0';
}

bool IsSafeListedName(const std::string &name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace fwc
