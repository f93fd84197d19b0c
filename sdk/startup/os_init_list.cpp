// Reading OS_Init's tagged argument list, and the user name it keeps. Uses
// nothing but the exported error report.
#include <fwsdk/Error.h>

#include <cstring>

#include "os_init_internal.h"

namespace fwsdk {

// The argument list carries no types, so each case must pull exactly the arguments that follow its
// code, or the next pass would take an argument for a code.
Err os_init_read_list(va_list args, OSInitList *list) {
  int previous = 0;
  for (;;) {
    int code = va_arg(args, int);
    // Codes are counted modulo 32 in the mask, as one 32-bit word holds them.
    uint32_t bit = 1u << (static_cast<uint32_t>(code) % 32u);
    // A repeat is only reported; the switch still runs, which keeps the reading in step and lets
    // the later value win.
    if ((list->seen & bit) != 0)
      Error("OS_Init: Initialized same variable twice!");
    else
      list->seen |= bit;
    switch (code) {
      case OSInit_End:
        return Err_None;
      case OSInit_LogPath:
        list->log_path = va_arg(args, const char *);
        break;
      case OSInit_CompanyName:
        list->company_name = va_arg(args, const char *);
        break;
      case OSInit_Instance:
        list->instance = va_arg(args, void *);
        list->instance_word = va_arg(args, intptr_t);
        break;
      case OSInit_RegistryID:
        list->registry_id = va_arg(args, const WinOSGUID *);
        break;
      case OSInit_CacheFolder:
        list->cache_folder = va_arg(args, const char *);
        break;
      case OSInit_PrefsFileName:
        list->prefs_file_name = va_arg(args, const char *);
        break;
      // These codes take no argument; their bit in seen is the whole result.
      case OSInit_Win32:
      case OSInit_Ole:
      case OSInit_NoStandardFolders:
      case OSInit_NoRandomSeed:
      case OSInit_NoPrefsFile:
      case OSInit_NoSysLogFile:
      case OSInit_NoServerStats:
        break;
      default:
        // Reading can't resume here, since the number of arguments after an unknown code isn't
        // known.
        Error("OS_Init: Error parsing init code %ld, last good code was %d",
              static_cast<long>(code), previous);
        return Err_Fail;
    }
    previous = code;
  }
}

// The result points into system_name or at a literal, so it must not outlive the caller's text.
// "DOM\ann" gives "ann"; "DOM\" and null give "Default User".
const char *os_init_short_user_name(const char *system_name) {
  if (system_name == nullptr) system_name = "";
  const char *cut = std::strrchr(system_name, '\\');
  if (cut == nullptr) cut = std::strrchr(system_name, '/');
  const char *name = cut != nullptr ? cut + 1 : system_name;
  return name[0] != '\0' ? name : "Default User";
}

}  // namespace fwsdk
