// The process-wide transfer preferences: one record, guarded by one
// semaphore, loaded from the per-user cache folder when the client system
// starts and saved whole by QRTPrefs_Changed, which also hands the proxy
// settings to the client system's shared Proxy.
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/String.h>
#include <fwsdk/Thread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "engine/prefs/prefs_internal.h"

namespace {

constexpr const char *kDefaultNameSuffix = "QRTPrefs";
constexpr uint32_t kWaitForever = UINT32_MAX;

// The record and the semaphore that guards it. The semaphore is made by the
// load and deleted by the exit; NULL means "not loaded".
QRTPrefs g_prefs;
std::atomic<Semaphore *> g_prefs_access{nullptr};

// Set by the load, read by QRTPrefs_Changed; saving is serialised by
// g_save_lock so that two saves never interleave their proxy pushes.
std::mutex g_save_lock;
Proxy *g_shared_proxy = nullptr;
char g_home_path[OS_TEXT_BUFFER_SIZE];
Err g_home_error = Err_None;  // why there is no home path, when there is none

// The file's name: the one given at start-up, else the application name
// followed by "QRTPrefs".
std::string prefs_name() {
  const char *given = fwsdk::prefs_file_name();
  if (given[0] != '\0') return given;
  return std::string(OS_GetApplicationName()) + kDefaultNameSuffix;
}

// name in one of the standard folders.
Err folder_path(SystemDirectory folder, const std::string &name, char (&out)[OS_TEXT_BUFFER_SIZE]) {
  out[0] = '\0';
  Err result = Directory_GetSystem(folder, out);
  if (result == Err_None) result = File_CatDir(out, name.c_str(), out);
  return result;
}

bool is_file(const char *path) {
  int is_directory = 0;
  return File_Exists(path, &is_directory) && !is_directory;
}

// Pushes the proxy settings of a record (texts NUL-terminated) into the
// shared proxy: enabled word, the FTP, HTTP and SOCKS slots, the FTP login
// type and the hosts that bypass the proxies.
void iQRTPrefs_ApplyProxy(const QRTPrefs *p) {
  Proxy *proxy = g_shared_proxy;
  if (proxy == nullptr) return;
  Proxy_SetEnabled(proxy, p->use_proxy);
  Proxy_SetServer(proxy, Proxy_SlotFTP, p->ftp_proxy_host, p->ftp_proxy_port);
  Proxy_SetUser(proxy, Proxy_SlotFTP, p->ftp_proxy_user, p->ftp_proxy_password);
  Proxy_SetServer(proxy, Proxy_SlotHTTP, p->http_proxy_host, p->http_proxy_port);
  Proxy_SetUser(proxy, Proxy_SlotHTTP, p->http_proxy_user, p->http_proxy_password);
  Proxy_SetServer(proxy, Proxy_SlotSOCKS, p->socks_host, p->socks_port);
  Proxy_SetUser(proxy, Proxy_SlotSOCKS, p->socks_user, p->socks_password);
  Proxy_SetFlags(proxy, Proxy_SlotFTP, static_cast<int>(p->ftp_firewall_type));
  Proxy_SetExclusions(proxy, p->proxy_exceptions);
}

// Writes the file (when saving is enabled) and pushes the proxy settings,
// from a copy of the record that the caller owns.
Err save_and_push(const QRTPrefs *snapshot) {
  if (fwsdk::prefs_save_enabled()) {
    Err result =
        g_home_error != Err_None ? g_home_error : fwsdk::prefs_write_file(snapshot, g_home_path);
    if (result != Err_None) return result;
  }
  iQRTPrefs_ApplyProxy(snapshot);
  return Err_None;
}

}  // namespace

namespace fwsdk {

Err prefs_load(Proxy *shared_proxy) {
  if (g_prefs_access.load() != nullptr) return Err_Inited;
  Semaphore *access = Semaphore_New(1, 1);
  if (access == nullptr) return Err_Memory;

  const std::string name = prefs_name();
  prefs_set_defaults(&g_prefs);
  g_home_error = folder_path(SystemDirectory_UserCache, name, g_home_path);
  const bool home_exists = g_home_error == Err_None && File_Exists(g_home_path, nullptr);
  bool moved = false;
  if (home_exists) {
    prefs_read_file(g_home_path, &g_prefs);  // a damaged file leaves the defaults
  } else {
    // Files of earlier releases lie in the SDK cache folder: read once, then
    // written to the per-user cache folder below.
    char old_path[OS_TEXT_BUFFER_SIZE];
    moved = folder_path(SystemDirectory_Cache, name, old_path) == Err_None && is_file(old_path);
    if (moved) prefs_read_file(old_path, &g_prefs);
  }

  std::lock_guard<std::mutex> save(g_save_lock);
  g_shared_proxy = Proxy_Reference(shared_proxy);
  g_prefs_access.store(access);
  // A new file of defaults is not synced: lost to a power loss, missing or
  // empty, it reads as the same defaults. Preferences moved from the old
  // folder are synced, since an empty home file would hide them.
  if (!home_exists && prefs_save_enabled() && g_home_error == Err_None)
    prefs_write_file(&g_prefs, g_home_path,
                     moved ? fwplat::Durability::kSynced
                           : fwplat::Durability::kUnsynced);  // a failure shows at the next save
  iQRTPrefs_ApplyProxy(&g_prefs);
  return Err_None;
}

void prefs_exit() {
  std::lock_guard<std::mutex> save(g_save_lock);
  Semaphore *access = g_prefs_access.exchange(nullptr);
  if (access == nullptr) return;
  Semaphore_Delete(access);
  Proxy_Delete(g_shared_proxy);
  g_shared_proxy = nullptr;
  Memory_Set(0, sizeof g_prefs, &g_prefs);  // no passwords left behind
  g_home_path[0] = '\0';
  g_home_error = Err_None;
}

}  // namespace fwsdk

extern "C" {

FWSDK_API QRTPrefs *QRTPrefs_BeginAccess(void) {
  Semaphore *access = g_prefs_access.load();
  if (access == nullptr || Semaphore_Wait(access, kWaitForever) != Err_None) return nullptr;
  return &g_prefs;
}

FWSDK_API Err QRTPrefs_EndAccess(void) {
  Semaphore *access = g_prefs_access.load();
  if (access == nullptr) return Err_NotInited;
  return Semaphore_Signal(access);
}

FWSDK_API Err QRTPrefs_Changed(void) {
  std::lock_guard<std::mutex> save(g_save_lock);
  Semaphore *access = g_prefs_access.load();
  if (access == nullptr) return Err_NotInited;
  std::unique_ptr<QRTPrefs> snapshot(new (std::nothrow) QRTPrefs);
  if (!snapshot) return Err_Memory;
  if (Semaphore_Wait(access, kWaitForever) != Err_None) return Err_Fail;
  *snapshot = g_prefs;
  Semaphore_Signal(access);
  fwsdk::prefs_terminate_texts(snapshot.get());
  Err result = save_and_push(snapshot.get());
  Memory_Set(0, sizeof *snapshot, snapshot.get());
  return result;
}

}  // extern "C"
