// Free names for new files: the first free numbered form of a path, and a
// random numbered name in a folder. Both only look: the name returned did not
// exist when it was checked, and the caller claims it by creating the file
// exclusively (taking another name when that fails).
#include <fwsdk/File.h>
#include <fwsdk/OS.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/file_internal.h"

namespace {

// path with ".<number>" put before its extension. The number is written as
// the signed 32-bit value the names have always used.
std::string numbered(std::string_view stem, uint32_t number, std::string_view rest) {
  char digits[16];
  std::snprintf(digits, sizeof digits, ".%" PRId32, static_cast<int32_t>(number));
  std::string name(stem);
  name += digits;
  name.append(rest);
  return name;
}

}  // namespace

extern "C" {

FWSDK_API Err File_NumberName(const char *path, char *out) {
  char folder[fwsdk::kPathSize];
  if (File_SplitDir(path, folder, nullptr) < 0) return Err_Invalid;
  if (folder[0] != '\0' && !fwsdk::is_folder(folder)) return Err_Invalid;
  if (!File_Exists(path, nullptr)) return fwsdk::copy_path(path, out);

  // The extension is looked for in the last name only: a '.' in a folder
  // name is not an extension.
  std::string_view text(path);
  size_t name_start = text.rfind('/');
  name_start = name_start == std::string_view::npos ? 0 : name_start + 1;
  size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || dot < name_start) dot = text.size();
  std::string_view stem = text.substr(0, dot);
  std::string_view rest = text.substr(dot);
  auto taken = [&](uint32_t number) {
    return File_Exists(numbered(stem, number, rest).c_str(), nullptr) != 0;
  };

  // Used numbers normally form a run from 0: bisect for its end, then scan.
  uint32_t lo = 0;
  uint32_t hi = 4294967295u;
  while (hi - lo > 2) {
    uint32_t mid = hi / 2 + lo / 2;
    if (taken(mid))
      lo = mid;
    else
      hi = mid;
  }
  for (uint64_t number = lo; number <= hi; ++number) {
    if (!taken(static_cast<uint32_t>(number)))
      return fwsdk::copy_path(numbered(stem, static_cast<uint32_t>(number), rest), out);
  }
  return Err_Exceed;
}

FWSDK_API Err File_UniquifyName(const char *folder, const char *prefix, const char *suffix,
                                char *out) {
  if (!fwsdk::file_system_started()) return Err_NotInited;
  int64_t number = 0;
  char name[fwsdk::kPathSize];
  char candidate[fwsdk::kPathSize];
  for (int attempt = 0; attempt < 100; ++attempt) {
    number += OS_Random();
    int n = std::snprintf(name, sizeof name, "%s%" PRId64 "%s", prefix, number,
                          suffix == nullptr ? "" : suffix);
    if (n < 0 || static_cast<size_t>(n) >= sizeof name) return Err_Exceed;
    Err result = File_CatDir(folder, name, candidate);
    if (result != Err_None) return result;
    if (!File_Exists(candidate, nullptr)) return fwsdk::copy_path(candidate, out);
  }
  return Err_Fail;
}

}  // extern "C"
