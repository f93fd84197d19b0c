// The nine standard folders, the log file path and the log file itself.
//
// The table is filled once by File_InitSystem on the thread that starts the
// SDK and read by every thread afterwards; Directory_GetSystem rewrites a
// slot whose folder has vanished. No lock, as for every process-wide value
// set at start-up.
#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "foundation/file_internal.h"
#include "platform/paths.h"
#include "platform/registry_store.h"
#include "platform/standard_folders.h"

namespace {

char g_slots[SystemDirectory_Count][fwsdk::kPathSize];
char g_cache_folder[fwsdk::kPathSize];  // the cache folder given at start-up
char g_log_path[fwsdk::kPathSize];
File *g_system_file = nullptr;
bool g_started = false;

// The names the folders are made of. The SDK's start-up always sets the
// application and user names; before it (or for a caller that never starts
// it) the same defaults stand in: "app" and the process id, the maker's
// company folder, and "Default User", so no two processes share a private
// folder by accident.
fwplat::FolderNames folder_names() {
  fwplat::FolderNames names{OS_GetApplicationName(), OS_GetCompanyName(), OS_GetUserName()};
  if (names.application.empty()) names.application = "app" + std::to_string(::getpid());
  if (names.company.empty()) names.company = fwplat::kRegistryCompanyFolder;
  if (names.user.empty()) names.user = "Default User";
  return names;
}

// slot 0 joined with the application name and a suffix ("Temp", ".log").
Err program_folder_file(const char *folder, const char *suffix, char *out) {
  std::string name = folder_names().application + suffix;
  return File_CatDir(folder, name.c_str(), out);
}

// Where the system keeps the folder of a slot, in the form the slot holds;
// false when it has no such folder.
bool system_folder(SystemDirectory slot, char *out) {
  if (slot == SystemDirectory_UserCache)
    return File_CatDir(g_slots[SystemDirectory_Cache], folder_names().user.c_str(), out) ==
           Err_None;
  if (slot == SystemDirectory_Cache && g_cache_folder[0] != '\0')
    return fwsdk::copy_path(g_cache_folder, out) == Err_None;
  std::string native;
  if (fwplat::standard_folder(slot, folder_names(), true, &native) != 0) return false;
  // The start-up and programs folders are kept in the system's own form.
  if (slot == SystemDirectory_Startup || slot == SystemDirectory_Programs)
    return fwsdk::copy_path(native, out) == Err_None;
  return fwplat::native_to_sdk_path(native.c_str(), out, fwsdk::kPathSize) == 0;
}

// The folder used when the system has none; false when the slot has none.
bool fallback_folder(SystemDirectory slot, char *out) {
  const char *program = g_slots[SystemDirectory_Program];
  switch (slot) {
    case SystemDirectory_Program:
      return Directory_GetCurrent(out) == Err_None;
    case SystemDirectory_Temporary:
      return program_folder_file(program, "Temp", out) == Err_None;
    case SystemDirectory_Cache:
      return File_CatDir(program, "Cache", out) == Err_None;
    case SystemDirectory_Desktop:
      return program_folder_file(program, "Desk", out) == Err_None;
    case SystemDirectory_ApplicationData:
      return program_folder_file(program, "Prefs", out) == Err_None;
    case SystemDirectory_UserCache:
      return File_CatDir(g_slots[SystemDirectory_Cache], folder_names().user.c_str(), out) ==
             Err_None;
    default:
      return false;
  }
}

// Looks one slot up (made when missing), falling back where the slot has a
// fallback; the slot is written only on success.
Err look_up_slot(SystemDirectory slot) {
  char found[fwsdk::kPathSize];
  char made[fwsdk::kPathSize];
  if (system_folder(slot, found) && Directory_Find(found, 1, nullptr, made) == Err_None)
    return fwsdk::copy_path(made, g_slots[slot]);
  if (!fallback_folder(slot, found) || found[0] == '\0') return Err_NotFound;
  Err result = Directory_Find(found, 1, nullptr, made);
  if (result == Err_None) result = fwsdk::copy_path(made, g_slots[slot]);
  return result;
}

// The log file path for a path given by the caller (see File_SetSystemPath).
Err set_log_path(const char *path) {
  if (path == nullptr)
    return program_folder_file(g_slots[SystemDirectory_Program], ".log", g_log_path);
  size_t n = std::strlen(path);
  if ((n > 0 && path[n - 1] == '/') || fwsdk::is_folder(path))
    return program_folder_file(path, ".log", g_log_path);
  return fwsdk::copy_path(path, g_log_path);
}

}  // namespace

namespace fwsdk {

bool is_system_file(const File *file) { return file != nullptr && file == g_system_file; }

bool file_system_started() { return g_started; }

}  // namespace fwsdk

extern "C" {

FWSDK_API Err File_InitSystem(int standard_folders, const char *log_path,
                              const char *cache_folder) {
  if (g_started) return Err_Inited;
  std::memset(g_slots, 0, sizeof g_slots);
  g_cache_folder[0] = '\0';
  if (cache_folder != nullptr && cache_folder[0] != '\0') {
    fwsdk::copy_path(cache_folder, g_cache_folder);
    fwsdk::copy_path(cache_folder, g_slots[SystemDirectory_Cache]);
  }
  look_up_slot(SystemDirectory_Program);
  if (standard_folders) {
    for (int slot = 1; slot < SystemDirectory_Count; ++slot) look_up_slot(slot);
  } else {
    // Everything lives in the program folder; the folders the system must
    // provide are still looked up, keeping the program folder when absent.
    for (int slot = 1; slot < SystemDirectory_Count; ++slot)
      fwsdk::copy_path(g_slots[SystemDirectory_Program], g_slots[slot]);
    for (int slot = 1; slot < SystemDirectory_Count; ++slot) {
      if (slot == SystemDirectory_Cache || slot == SystemDirectory_ApplicationData ||
          slot == SystemDirectory_UserCache)
        continue;
      look_up_slot(slot);
    }
  }
  set_log_path(log_path);
  g_started = true;
  return Err_None;
}

FWSDK_API void File_ExitSystem(void) {
  if (g_system_file != nullptr) {
    File *file = g_system_file;
    g_system_file = nullptr;
    fwsdk::close_and_free_file(file);
  }
  g_started = false;
}

FWSDK_API Err File_SetSystemPath(int index, const char *path) {
  if (!g_started) return Err_NotInited;
  if (index != 0) return Err_Parameter;
  if (g_system_file != nullptr) return Err_Inited;
  set_log_path(path);
  return Err_None;
}

FWSDK_API File *File_GetSystem(int index, FileOpenMode mode) {
  if (!g_started || index != 0) return nullptr;
  if (g_system_file == nullptr && File_Open(g_log_path, mode, &g_system_file) != Err_None)
    g_system_file = nullptr;
  return g_system_file;
}

FWSDK_API Err Directory_GetSystem(SystemDirectory slot, char *out) {
  out[0] = '\0';
  if (!g_started) return Err_NotInited;
  if (slot < 0 || slot >= SystemDirectory_Count) return Err_Invalid;
  if (g_slots[slot][0] == '\0' || !fwsdk::is_folder(g_slots[slot])) {
    Err result = look_up_slot(slot);
    if (result != Err_None) return result == Err_Exceed ? result : Err_NotFound;
  }
  return fwsdk::copy_path(g_slots[slot], out);
}

FWSDK_API Err File_GetSysDir(SystemDirectory slot, char *out) {
  return Directory_GetSystem(slot, out);
}

}  // extern "C"
