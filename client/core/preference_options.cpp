#include "core/preference_options.h"

#include <fwsdk/Error.h>
#include <fwsdk/QRTPrefs.h>

#include "core/profile_settings.h"
#include "core/request_rules.h"
#include "core/sdk_engine_calls.h"
#include "res/string_ids.h"

namespace fwc {

void ApplyPreferenceOptions(CommandLineOptions &options, int &day_log) {
  if (options.log != -1) EngineEnableLog(options.log == 1);
  if (!options.has_preference_switches()) return;
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  if (prefs == nullptr) {
    Error("The transfer preferences are not loaded: preference switches ignored");
    return;
  }
  int netscape = GetProfileIntById(kIdsSectionApplication, kIdsEntryNetscapeAutomation, 1);
  int startup = GetProfileIntById(kIdsSectionApplication, kIdsEntryStartup, 1);
  PreferenceChanges changes = ApplyPreferenceSwitches(options, *prefs, netscape, startup, day_log);
  EngineCopyPreferenceSwitches(*prefs);
  QRTPrefs_EndAccess();
  for (int id : {kSwitchPrefRetries, kSwitchPrefDefPath, kSwitchPrefFireType})
    options.values[static_cast<size_t>(id)].clear();
  if (changes.netscape)
    WriteProfileIntById(kIdsSectionApplication, kIdsEntryNetscapeAutomation, netscape);
  if (changes.startup) WriteProfileIntById(kIdsSectionApplication, kIdsEntryStartup, startup);
  if (changes.record) {
    Err result = QRTPrefs_Changed();
    if (result != 0) Error("The transfer preferences could not be saved: error %d", result);
  }
}

}  // namespace fwc
