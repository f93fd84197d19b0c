// Settings of the preferences module that the SDK start-up makes before the
// preferences are loaded.
#pragma once

namespace fwsdk {

// Size of the preferences file name buffer: at most 127 characters kept.
inline constexpr int kPrefsFileNameSize = 128;

// The preferences file name given at start-up; NULL or an empty text
// restores the default name (the application name + "QRTPrefs").
void prefs_set_file_name(const char *name);
// The name set at start-up, or "" when the default applies.
const char *prefs_file_name();
// Whether the preferences file is written (QRTPrefs_EnableSavePrefFile).
bool prefs_save_enabled();

}  // namespace fwsdk
