// Start-up and shutdown of the SDK: OS_Init brings up every process-wide
// layer once, from a tagged argument list, and OS_Exit takes them down.
//
// Both run on the caller's thread before the first and after the last other
// SDK call, so the state here takes no lock.
#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/Registry.h>
#include <fwsdk/String.h>
#include <fwsdk/Time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/prefs/prefs_internal.h"
#include "engine/stats/server_stats.h"
#include "foundation/os_values.h"
#include "foundation/registry_internal.h"
#include "foundation/thread_internal.h"
#include "net/socket_internal.h"
#include "platform/user_name.h"
#include "startup/os_init_internal.h"

namespace {

// Bit n for each code n of the last successful OS_Init; 0 while the SDK is
// not started, so it is also the started flag.
uint32_t g_seen = 0;

// Names first: the company is cleared (a code in the list may set it), the
// application name is the one given or "app" and the process id.
void iOS_SetNames(const char *name) {
  fwsdk::set_company_name("");
  if (name != nullptr) {
    fwsdk::set_application_name(name);
  } else {
    char made[32];
    std::snprintf(made, sizeof made, "app%ld", static_cast<long>(::getpid()));
    fwsdk::set_application_name(made);
  }
  std::string user = fwplat::user_name();
  fwsdk::set_user_name(fwsdk::os_init_short_user_name(user.c_str()));
}

// The codes that act while the list is read; they stay done even when the
// list turns out bad.
void iOS_ApplyAtOnce(const fwsdk::OSInitList &list) {
  if (list.has(OSInit_CompanyName)) fwsdk::set_company_name(list.company_name);
  if (list.has(OSInit_NoPrefsFile)) QRTPrefs_EnableSavePrefFile(0);
  if (list.has(OSInit_NoSysLogFile)) Error_EnableSysLogFile(0);
  if (list.has(OSInit_NoServerStats)) iServerStats_EnableSave(0);
}

bool iOS_WantsWin32(const fwsdk::OSInitList &list) {
  return list.has(OSInit_Win32) || list.has(OSInit_Instance) || list.has(OSInit_Ole) ||
         list.has(OSInit_RegistryID);
}

// The Win32 part: the instance handle and the registry identity. There is
// no OLE on this system, so its start has nothing to do and succeeds.
void iOS_StartWin32(const fwsdk::OSInitList &list) {
  if (list.has(OSInit_Instance))
    fwsdk::set_instance(list.instance, static_cast<uintptr_t>(list.instance_word));
  if (list.has(OSInit_RegistryID)) WinOSRegistry_Init(list.registry_id);
}

void iOS_ExitWin32(uint32_t seen) {
  if ((seen & (1u << OSInit_RegistryID)) != 0) WinOSRegistry_Exit();
  if ((seen & (1u << OSInit_Instance)) != 0) fwsdk::set_instance(nullptr, 0);
}

// Folders, sockets, the trace table and the thread lock, unwinding what was
// started when a later one fails.
Err iOS_StartLayers(const fwsdk::OSInitList &list) {
  const char *cache = list.cache_folder;
  if (cache != nullptr && cache[0] == '\0') cache = nullptr;
  Err result = File_InitSystem(list.has(OSInit_NoStandardFolders) ? 0 : 1, list.log_path, cache);
  if (result != Err_None) return result;
  result = fwsdk::Socket_Init();
  if (result != Err_None) {
    File_ExitSystem();
    return result;
  }
  if (Trace_Init() != Err_None) {
    fwsdk::Socket_Exit();
    File_ExitSystem();
    return Err_Fail;
  }
  fwsdk::Thread_InitSystem();
  return Err_None;
}

}  // namespace

extern "C" {

FWSDK_API Err OS_Init(const char *name, ...) {
  if (g_seen != 0) return Err_Inited;
  iOS_SetNames(name);

  fwsdk::OSInitList list;
  va_list args;
  va_start(args, name);
  Err result = fwsdk::os_init_read_list(args, &list);
  va_end(args);
  iOS_ApplyAtOnce(list);
  if (result != Err_None) return result;

  if (iOS_WantsWin32(list)) iOS_StartWin32(list);
  const char *prefs_name = list.has(OSInit_PrefsFileName) ? list.prefs_file_name : nullptr;
  fwsdk::prefs_set_file_name(prefs_name);
  Types_Init();
  result = iOS_StartLayers(list);
  if (result != Err_None) return result;

  fwsdk::set_processor_endian(0);
  if (!list.has(OSInit_NoRandomSeed)) {
    Time now;
    Time_Get(&now);
    std::srand(now.seconds);
  }
  g_seen = list.seen;
  return Err_None;
}

FWSDK_API void OS_Exit(int) {
  // The settings changed during the run reach the disk once, here.
  fwsdk::sync_registry_store();
  if ((g_seen & (1u << OSInit_End)) != 0) {
    fwsdk::Thread_ExitSystem();
    Trace_Exit();
    fwsdk::Socket_Exit();
    File_ExitSystem();
  }
  // The Win32 part comes down only when the list asked for it by name.
  if ((g_seen & (1u << OSInit_Win32)) != 0) iOS_ExitWin32(g_seen);
  g_seen = 0;
}

FWSDK_API int OS_Inited(void) { return g_seen != 0 ? 1 : 0; }

}  // extern "C"
