// Shell shortcuts: Desktop Entry files that start a program with arguments.
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Registry.h>

#include <cstring>
#include <string>

#include "platform/desktop_entry.h"
#include "platform/process_spawn.h"

namespace {

// Longest shortcut path, as the shell's own shortcut files allow (with the
// NUL, 260 characters).
constexpr size_t kShortcutPathMax = 259;

// Desktop Entry values cannot carry control characters unchanged (an Exec
// line none at all), so texts holding one are refused rather than altered.
bool has_control(const char *text) {
  if (text == nullptr) return false;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
    if (*p < 0x20 || *p == 0x7f) return true;
  }
  return false;
}

bool ends_with_nocase(const std::string &text, const char *suffix) {
  size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[text.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// The name a launcher shows: the shortcut's file name without its ".desktop"
// or ".lnk" ending (the whole file name when nothing else is left).
std::string shortcut_label(const std::string &path) {
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (const char *suffix : {".desktop", ".lnk"}) {
    if (ends_with_nocase(name, suffix) && name.size() > std::strlen(suffix))
      return name.substr(0, name.size() - std::strlen(suffix));
  }
  return name;
}

}  // namespace

extern "C" {

FWSDK_API Err WinOSShortcut_CreateDOS(const char *target, const char *arguments,
                                      const char *shortcut_path, const char *description,
                                      const char *icon_file, int /*icon_index*/) {
  if (target == nullptr || shortcut_path == nullptr) return Err_Invalid;
  for (const char *text : {target, arguments, shortcut_path, description, icon_file}) {
    if (has_control(text)) return Err_Invalid;
  }
  if (*target == '\0' || std::strlen(shortcut_path) > kShortcutPathMax) return Err_Fail;
  fwplat::DesktopEntry entry;
  entry.name = shortcut_label(shortcut_path);
  if (entry.name.empty()) return Err_Fail;
  entry.program = target;
  if (arguments != nullptr) entry.arguments = fwplat::split_command_line(arguments);
  if (description != nullptr) entry.comment = description;
  if (icon_file != nullptr) entry.icon = icon_file;
  return fwplat::write_desktop_entry(shortcut_path, entry, 0644) == 0 ? Err_None : Err_Fail;
}

FWSDK_API Err WinOSShortcut_Create(const char *target, const char *arguments,
                                   const char *shortcut_path, const char *description,
                                   const char *icon_file, int icon_index) {
  if (target == nullptr || shortcut_path == nullptr) return Err_Invalid;
  char native_target[OS_TEXT_BUFFER_SIZE];
  char native_shortcut[OS_TEXT_BUFFER_SIZE];
  char native_icon[OS_TEXT_BUFFER_SIZE];
  if (WinOSFile_FileNameToDOSName(target, native_target) != Err_None ||
      WinOSFile_FileNameToDOSName(shortcut_path, native_shortcut) != Err_None)
    return Err_Fail;
  if (icon_file != nullptr && WinOSFile_FileNameToDOSName(icon_file, native_icon) != Err_None)
    return Err_Fail;
  return WinOSShortcut_CreateDOS(native_target, arguments, native_shortcut, description,
                                 icon_file != nullptr ? native_icon : nullptr, icon_index);
}

FWSDK_API Err File_Link(const char *target, const char *link_path) {
  return WinOSShortcut_Create(target, nullptr, link_path, nullptr, nullptr, 0);
}

}  // extern "C"
