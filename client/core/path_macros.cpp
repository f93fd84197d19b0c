/*
 * Replaces bracketed tokens in a text with values from a lookup function, by default the program's
 * own. ExpandPathMacros finds a token, converts it to upper case and asks the lookup;
 * ProgramMacroValue strips a STRING_ ending, gets the value from plain_value and doubles its
 * backslashes if the ending was there. A missing value and an empty one have the same effect, so a
 * failed path or registry query leaves the token in the text.
 */
#include "core/path_macros.h"

#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Registry.h>
#include <fwsdk/Thread.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "core/client_paths.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

namespace {

constexpr std::string_view kStringSuffix = "STRING_";

std::string upper(std::string text) {
  // std::toupper is undefined for negative values, hence the cast to unsigned char first.
  for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string double_backslashes(const std::string &value) {
  std::string out;
  for (char c : value) {
    out += c;
    if (c == '\\') out += '\\';
  }
  return out;
}

// The parts of the program's native file path.
struct ProgramFile {
  std::string path, drive, folder, tail, base, extension;
};

// For "/opt/app/fw.bin" the folder is "/opt/app/", the tail "app", the base "fw" and the extension
// ".bin". If either path call fails, every part stays empty.
ProgramFile program_file() {
  ProgramFile f;
  char sdk_path[OS_TEXT_BUFFER_SIZE];
  char native[OS_TEXT_BUFFER_SIZE];
  if (Process_GetPathname(sdk_path) != 0 || WinOSFile_FileNameToDOSName(sdk_path, native) != 0)
    return f;
  f.path = native;
  size_t slash = f.path.find_last_of('/');
  f.folder = slash == std::string::npos ? "" : f.path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? f.path : f.path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  f.base = dot == std::string::npos ? name : name.substr(0, dot);
  f.extension = dot == std::string::npos ? "" : name.substr(dot);
  std::string folder = f.folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  size_t tail = folder.find_last_of('/');
  f.tail = tail == std::string::npos ? folder : folder.substr(tail + 1);
  // Native paths carry no drive letter; the token then keeps its brackets.
  return f;
}

// The values of the plain token names (without STRING_).
std::optional<std::string> plain_value(const std::string &name) {
  static const struct {
    const char *token;
    int directory;
  } kFolders[] = {{"_APP_DIR_", 0},      {"_CACHE_DIR_", 2},       {"_TEMP_DIR_", 1},
                  {"_DESKTOP_DIR_", 3},  {"_PREFERENCES_DIR_", 4}, {"_STARTUP_DIR_", 5},
                  {"_PROGRAMS_DIR_", 7}, {"_WINDOWS_DIR_", 6},     {"_SYSTEM_DIR_", 6}};
  // Both the Windows and the system token map to folder 6. The comparison is exact, so names must
  // arrive in upper case.
  for (const auto &folder : kFolders)
    if (name == folder.token) return GetSystemDirPath(folder.directory);
  if (name == "_APP_PATH_") return program_file().path;
  if (name == "_APP_DIRTAIL_") return program_file().tail;
  if (name == "_APP_DRIVE_") return program_file().drive;
  if (name == "_APP_BASEFILE_") return program_file().base;
  if (name == "_APP_EXT_") return program_file().extension;
  if (name == "_APP_EXE_") return LoadResString(kIdsProductName);
  if (name == "_APP_TITLE_") return LoadResString(kIdsAppTitle);
  if (name == "_APP_LONG_TITLE_") return LoadResString(kIdsLongTitle);
  if (name == "_APP_COMPANY_NAME_") return LoadResString(kIdsCompanyName);
  if (name == "_APP_CLSID_") {
    char id[WinOSRegistry_IDStringSize];
    return WinOSRegistry_GetIDString(0, id) ? std::string(id) : std::string();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ProgramMacroValue(const std::string &token) {
  if (token == "_APP_HELPDIR_") return std::string("help");
  // The size test comes first so that the subtraction cannot wrap on a short token. The suffix
  // starts after an underscore that belongs to the plain name: "_APP_PATH_STRING_" becomes
  // "_APP_PATH_".
  bool string_form =
      token.size() > kStringSuffix.size() + 1 &&
      std::string_view(token).substr(token.size() - kStringSuffix.size()) == kStringSuffix;
  if (!string_form) {
    // The Windows and system folders exist only as string forms.
    if (token == "_WINDOWS_DIR_" || token == "_SYSTEM_DIR_") return std::nullopt;
    return plain_value(token);
  }
  std::string plain = token.substr(0, token.size() - kStringSuffix.size());
  // The help folder has a plain form only.
  if (plain == "_APP_HELPDIR_") return std::nullopt;
  std::optional<std::string> value = plain_value(plain);
  if (!value) return std::nullopt;
  return double_backslashes(*value);
}

std::string ExpandPathMacros(const std::string &text, const MacroLookup &lookup) {
  std::string out = text;
  size_t from = 0;
  for (;;) {
    size_t start = out.find('<', from);
    if (start == std::string::npos) break;
    size_t end = out.find('>', start + 1);
    // Without a '>' further on, no later '<' can be closed either, so the scan ends.
    if (end == std::string::npos) break;
    std::optional<std::string> value = lookup(upper(out.substr(start + 1, end - start - 1)));
    if (value) {
      while (!value->empty() && value->back() == '\\') value->pop_back();
    }
    if (value && !value->empty()) {
      // With "<_APP_HELPDIR_>/x", 15 characters from position 0 become "help" and the scan resumes
      // at 4.
      out.replace(start, end - start + 1, *value);
      from = start + value->size();
    } else {
      // Unknown or empty: the token stays; a '<' inside it may still open
      // a token of its own.
      from = start + 1;
    }
  }
  return out;
}

std::string ExpandPathMacros(const std::string &text) {
  return ExpandPathMacros(text, ProgramMacroValue);
}

}  // namespace fwc
