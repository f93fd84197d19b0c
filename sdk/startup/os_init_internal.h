// The parts of the SDK's start-up that need no other module: reading the
// tagged argument list of OS_Init and shortening the user name. Kept apart
// so that they can be driven directly.
#pragma once

#include <fwsdk/Base.h>
#include <fwsdk/OS.h>

#include <cstdarg>
#include <cstdint>

struct WinOSGUID;

namespace fwsdk {

// What an OS_Init argument list asked for. Texts point into the caller's
// arguments; a code given twice leaves its later value.
struct OSInitList {
  uint32_t seen = 0;                       // bit n for each code n met; bit 0 once the end is met
  const char *log_path = nullptr;          // OSInit_LogPath
  const char *company_name = nullptr;      // OSInit_CompanyName
  void *instance = nullptr;                // OSInit_Instance
  intptr_t instance_word = 0;              // OSInit_Instance, kept, not used
  const WinOSGUID *registry_id = nullptr;  // OSInit_RegistryID
  const char *cache_folder = nullptr;      // OSInit_CacheFolder
  const char *prefs_file_name = nullptr;   // OSInit_PrefsFileName

  bool has(int code) const { return (seen & (1u << code)) != 0; }
};

// Reads codes and their arguments up to OSInit_End into list. A repeated code
// is reported and its later value kept. A code outside 0-13 is reported with
// the code before it (0 for the first) and gives 1; what was read up to it
// stays in list.
Err os_init_read_list(va_list args, OSInitList *list);

// The user name kept from the system's: the text after the last '\', else
// after the last '/', "Default User" when that is empty.
const char *os_init_short_user_name(const char *system_name);

}  // namespace fwsdk
