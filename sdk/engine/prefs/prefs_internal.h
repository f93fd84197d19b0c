// Internal calls of the preferences module: the settings the SDK start-up
// makes before the preferences are loaded, the load and exit that the
// client system's start and end call, and the record's file form.
#pragma once

#include <fwsdk/Proxy.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/Traverse.h>

#include "platform/exclusive_file.h"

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

// Loads the preferences: the defaults, then the file in the per-user cache
// folder (or, once, the one left in the SDK cache folder, which is then
// written to the per-user cache folder when saving is enabled), and pushes
// the proxy settings into shared_proxy (may be NULL; a reference is held
// until prefs_exit). A missing or damaged file is no error. 0; 3 when the
// semaphore cannot be made; 5 when already loaded.
Err prefs_load(Proxy *shared_proxy);
// Ends the preferences: drops the proxy reference and the semaphore. No
// thread may hold or wait for the preferences then. Nothing when not loaded.
void prefs_exit();

// ---- The record and its file form ----

// The plain text a scrambled password field may hold in the file: its
// scrambled form must fit a QRTPREFS_TEXT_SIZE buffer.
inline constexpr int kPrefsPasswordMax = (QRTPREFS_TEXT_SIZE - 1) * 3 / 4;

// The values of a new record.
void prefs_set_defaults(QRTPrefs *prefs);
// Puts a NUL into the last byte of every text buffer, so that a text the
// desktop program filled to the brim is cut instead of read past.
void prefs_terminate_texts(QRTPrefs *prefs);

// The record as the file holds it: the record, with its three proxy
// passwords in their scrambled form beside it.
struct PrefsFileRecord {
  QRTPrefs *prefs;
  uint32_t stored_version;  // read: the file's version; written: always the current one
  char ftp_proxy_password[QRTPREFS_TEXT_SIZE];
  char http_proxy_password[QRTPREFS_TEXT_SIZE];
  char socks_proxy_password[QRTPREFS_TEXT_SIZE];
};

// The traverse routine of the file form (no tag; the version first). On read
// a field is stored only when it was read whole, so a damaged or short file
// leaves the defaults in every field it does not hold; texts are cut to their
// buffers. Fields a stored version lacks get the values records of that
// version had.
int prefs_traverse(Traverse *traverse, void *record);

// Reads a preferences file into prefs (which holds the defaults): 0, or the
// error that stopped the reading (the fields read so far are kept).
Err prefs_read_file(const char *path, QRTPrefs *prefs);
// Writes prefs as a complete version-QRTPREFS_VERSION file that replaces path
// at once (a new file beside it renamed over it). 0; 10 for a password that
// cannot be stored scrambled; the standard key's or the write's error.
Err prefs_write_file(const QRTPrefs *prefs, const char *path,
                     fwplat::Durability durability = fwplat::Durability::kSynced);

}  // namespace fwsdk
