// The preferences switches that the SDK start-up sets: whether the file is
// written and the name it goes under. Set on the start-up thread before any
// worker runs, read afterwards.
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/String.h>

#include <atomic>

#include "engine/prefs/prefs_internal.h"

namespace {
std::atomic<bool> g_save_enabled{true};
char g_file_name[fwsdk::kPrefsFileNameSize];
}  // namespace

namespace fwsdk {

void prefs_set_file_name(const char *name) {
  if (name == nullptr) name = "";
  String_CopyMax(name, sizeof g_file_name, g_file_name);
}

const char *prefs_file_name() { return g_file_name; }

bool prefs_save_enabled() { return g_save_enabled.load(); }

}  // namespace fwsdk

extern "C" {

FWSDK_API void QRTPrefs_EnableSavePrefFile(int flag) { g_save_enabled.store(flag != 0); }

}  // extern "C"
