// Path text of the SDK form: conversion to and from native paths, joining,
// splitting, roots and the resolution of "." and "..".
#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/String.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_internal.h"
#include "platform/paths.h"

namespace fwsdk {

// The size passed on is always kPathSize, so native must point to a buffer at least that large,
// whatever the length of the path.
Err native_path(const char *sdk_path, char *native) {
  if (sdk_path == nullptr) return Err_Invalid;
  return fwplat::sdk_to_native_path(sdk_path, native, kPathSize);
}

Err native_path_without_slash(const char *sdk_path, char *native) {
  Err result = native_path(sdk_path, native);
  if (result != Err_None) return result;
  size_t n = std::strlen(native);
  // The n > 1 test keeps the root: "/" has length 1 and would otherwise become an empty path.
  if (n > 1 && native[n - 1] == '/') native[n - 1] = '\0';
  return Err_None;
}

Err copy_path(std::string_view text, char *out) {
  if (text.size() + 1 > kPathSize) {
    // When text starts at out itself, the buffer is left as it was, so a failed in-place copy does
    // not destroy the caller's input.
    if (out != text.data()) out[0] = '\0';
    return Err_Exceed;
  }
  // memmove, because text may overlap out. The NUL goes in afterwards, since text is a view and
  // need not end in one.
  std::memmove(out, text.data(), text.size());
  out[text.size()] = '\0';
  return Err_None;
}

bool is_folder(const char *sdk_path) {
  int is_directory = 0;
  return File_Exists(sdk_path, &is_directory) != 0 && is_directory != 0;
}

}  // namespace fwsdk

namespace {

constexpr const char *kBadShareName = "Improperly formatted UNC name.";

// Copies a piece of a path to an optional out.
bool put_piece(std::string_view piece, char *out) {
  // An out the caller did not ask for counts as success, so only a piece that does not fit makes
  // this fail.
  if (out == nullptr) return true;
  return fwsdk::copy_path(piece, out) == Err_None;
}

// The path without one trailing '/' ("/" itself stays).
std::string_view without_trailing_slash(std::string_view path) {
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// Length of the root of a path (see File_StripRoot); -1 for "//server".
long root_length(std::string_view path) {
  // A share's root covers server and share: "//server/share/x" has slashes at 8 and 14, giving 14.
  // Without a slash after the share, the whole path is the root.
  if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
    size_t server_end = path.find('/', 2);
    if (server_end == std::string_view::npos) return -1;
    size_t share_end = path.find('/', server_end + 1);
    return static_cast<long>(share_end == std::string_view::npos ? path.size() : share_end);
  }
  // The search skips a leading '/', so the root is the first component: "/usr/lib" gives 4
  // ("/usr"), "a/b" gives 1 and an empty path 0.
  size_t end = path.find('/', path.empty() || path[0] != '/' ? 0 : 1);
  if (path == "/") return 1;
  return static_cast<long>(end == std::string_view::npos ? path.size() : end);
}

bool is_drive_root(std::string_view path) {
  // The size test comes first because it guards the indexing. "/C|" and "/C|/x" match; "/C|x" does
  // not.
  return path.size() >= 3 && path[0] == '/' && path[2] == '|' &&
         Char_IsAlpha(static_cast<unsigned char>(path[1])) && (path.size() == 3 || path[3] == '/');
}

}  // namespace

extern "C" {

FWSDK_API Err WinOSFile_FileNameToDOSName(const char *path, char *out) {
  if (path == nullptr || out == nullptr) return Err_Invalid;
  return fwplat::sdk_to_native_path(path, out, fwsdk::kPathSize);
}

FWSDK_API Err WinOSFile_DOSNameToFileName(const char *path, char *out) {
  if (path == nullptr || out == nullptr) return Err_Invalid;
  return fwplat::native_to_sdk_path(path, out, fwsdk::kPathSize);
}

FWSDK_API Err File_CatDir(const char *first, const char *second, char *out) {
  std::string joined(first);
  // An empty first adds no slash, so second stays relative. A leading '/' in second is kept: "a"
  // and "/b" give "a//b".
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += second;
  return fwsdk::copy_path(joined, out);
}

// Returns the root's length, or -1 for a malformed share or a piece that does not fit. "/usr/lib/"
// gives root "/usr", rest "lib" and 4.
FWSDK_API int File_StripRoot(const char *path, char *root, char *rest) {
  std::string_view text = without_trailing_slash(path);
  long n = root_length(text);
  if (n < 0) {
    Error("%s", kBadShareName);
    return -1;
  }
  std::string_view after = text.substr(static_cast<size_t>(n));
  if (!after.empty() && after[0] == '/') after.remove_prefix(1);
  std::string root_text(text.substr(0, static_cast<size_t>(n)));
  std::string rest_text(after);  // copies first: path may be an out buffer
  if (!put_piece(root_text, root) || !put_piece(rest_text, rest)) return -1;
  return static_cast<int>(n);
}

// Returns the length of the name, so 0 means there is no name and only a negative value is a
// failure. Either out may be null.
FWSDK_API int File_SplitDir(const char *path, char *folder, char *name) {
  std::string_view text = without_trailing_slash(path);
  std::string folder_text;
  std::string name_text;
  if (text.size() >= 2 && text[0] == '/' && text[1] == '/') {
    long n = root_length(text);
    if (n < 0) {
      Error("%s", kBadShareName);
      return -1;
    }
    if (static_cast<size_t>(n) == text.size()) {
      folder_text.assign(text);  // //server/share: all folder, no name
      if (!put_piece(folder_text, folder) || !put_piece("", name)) return -1;
      return 0;
    }
  }
  size_t slash = text.rfind('/');
  if (text == "/") {
    folder_text = "/";
  } else if (slash == std::string_view::npos) {
    // A bare name leaves the folder empty, which callers such as File_NumberName take as the
    // current folder.
    name_text.assign(text);
  } else {
    // A slash at index 0 is kept as the folder: "/a" splits into "/" and "a", while "a/b" splits
    // into "a" and "b".
    folder_text.assign(text.substr(0, slash == 0 ? 1 : slash));
    name_text.assign(text.substr(slash + 1));
  }
  if (!put_piece(folder_text, folder) || !put_piece(name_text, name)) return -1;
  return static_cast<int>(name_text.size());
}

FWSDK_API Err File_GetRealPath(const char *path, char *out) {
  if (path == nullptr || out == nullptr) return Err_Invalid;
  char full[fwsdk::kPathSize];
  Err result = Err_None;
  if (path[0] == '/') {
    result = fwsdk::copy_path(path, full);
  } else {
    char current[fwsdk::kPathSize];
    result = Directory_GetCurrent(current);
    if (result == Err_None) result = File_CatDir(current, path, full);
  }
  if (result != Err_None) return result;
  // Existence is checked on the path as given, before "." and ".." are resolved; the resolution
  // below works on text alone.
  if (!File_Exists(full, nullptr)) return Err_NotFound;

  // The prefix is never climbed over: "/" for a plain absolute path, the
  // drive "/X|/" or the share "//server/share/" (".." stops there).
  std::string_view text(full);
  size_t prefix_length = 1;
  if (text.size() >= 2 && text[1] == '/') {
    long n = root_length(text);
    // A share without a complete root becomes all prefix, leaving nothing to resolve.
    prefix_length = n < 0 ? text.size() : static_cast<size_t>(n);
  } else if (is_drive_root(text)) {
    prefix_length = 3;
  }
  std::string built(text.substr(0, prefix_length));
  std::string_view rest = text.substr(prefix_length);
  bool trailing_slash = text.size() > prefix_length && text.back() == '/';

  // Rebuilt from the last component to the first, so that each ".." drops
  // the component to its left.
  std::vector<std::string_view> kept;
  int drop = 0;
  // For "/a/b/../c", "c" is kept, ".." sets drop to 1, "b" uses it up and "a" is kept, giving
  // "/a/c". A drop left over at the prefix is ignored, so "/../a" gives "/a".
  while (!rest.empty()) {
    size_t slash = rest.rfind('/');
    std::string_view component = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash);
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      ++drop;
    } else if (drop > 0) {
      --drop;
    } else {
      kept.push_back(component);
    }
  }
  // kept holds the last component first, hence the reverse walk. Its views point into full, which
  // must stay unchanged until here.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    if (built.back() != '/') built += '/';
    built.append(*it);
  }
  // The check avoids a doubled slash when everything was dropped: "/a/../" ends as "/".
  if (trailing_slash && built.back() != '/') built += '/';
  return fwsdk::copy_path(built, out);
}

}  // extern "C"
