/*
 * Applies the log switch and the preference switches of a command line to the running program.
 * ApplyPreferenceOptions edits the transfer preferences between QRTPrefs_BeginAccess and
 * QRTPrefs_EndAccess, mirrors some of them into the browse options, and then stores what was
 * reported as changed.
 */
#include "core/preference_options.h"

#include <fwsdk/Error.h>
#include <fwsdk/FluxOptions.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>

#include "core/profile_settings.h"
#include "core/request_rules.h"
#include "res/string_ids.h"

namespace fwc {

namespace {

// Copies the security flags, passive mode and single connection of the
// preferences into the default browse options.
void copy_preference_switches(const QRTPrefs &prefs) {
  FluxOptions *options = FluxOptions_Default();
  if (options == nullptr) return;
  FluxSecurityOptions security;
  // Read first, so that any member not set below keeps its current value.
  FluxOptions_GetSecurity(options, &security);
  security.security_on = prefs.security;
  security.secure_only = prefs.secure_only;
  security.tunnel = prefs.tunnel;
  FluxOptions_SetSecurity(options, &security);
  FluxOptions_SetPASVMode(options, prefs.passive_mode);
  FluxOptions_UseSingleConnection(options, prefs.single_connection);
  FluxOptions_Dispose(options);
}

}  // namespace

void ApplyPreferenceOptions(CommandLineOptions &options, int &day_log) {
  // Stands before the early return so that the log switch also works without preference switches;
  // -1 leaves logging as it is.
  if (options.log != -1) QRTClient_EnableLog(options.log == 1);
  if (!options.has_preference_switches()) return;
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  if (prefs == nullptr) {
    Error("The transfer preferences are not loaded: preference switches ignored");
    return;
  }
  int netscape = GetProfileIntById(kIdsSectionApplication, kIdsEntryNetscapeAutomation, 1);
  int startup = GetProfileIntById(kIdsSectionApplication, kIdsEntryStartup, 1);
  PreferenceChanges changes = ApplyPreferenceSwitches(options, *prefs, netscape, startup, day_log);
  // Reads the preferences in place, so it must run before access ends.
  copy_preference_switches(*prefs);
  QRTPrefs_EndAccess();
  // Emptied so that a later call with the same options does not apply these texts again.
  for (int id : {kSwitchPrefRetries, kSwitchPrefDefPath, kSwitchPrefFireType})
    options.values[static_cast<size_t>(id)].clear();
  // Written only when flagged; otherwise the default of 1 read above could end up in the store.
  if (changes.netscape)
    WriteProfileIntById(kIdsSectionApplication, kIdsEntryNetscapeAutomation, netscape);
  if (changes.startup) WriteProfileIntById(kIdsSectionApplication, kIdsEntryStartup, startup);
  if (changes.record) {
    Err result = QRTPrefs_Changed();
    if (result != 0) Error("The transfer preferences could not be saved: error %d", result);
  }
}

}  // namespace fwc
