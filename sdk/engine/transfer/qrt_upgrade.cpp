// The upgrade check: whether a newer release of the SDK waits on an FTP
// upgrade site. Releases are files whose name ends in '.' and a decimal
// release number. The check runs only when the caller asks, at most once per
// configured interval, and only while a transfer connection is open, so it
// never dials or connects on its own.
#include <fwsdk/FTPc.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/Registry.h>
#include <fwsdk/String.h>
#include <fwsdk/Time.h>
#include <fwsdk/URL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/transfer/qrt_client_internal.h"

namespace {

constexpr uint32_t kSecondsPerDay = 86400;
constexpr uint32_t kBackOffSeconds = 4 * 3600;
constexpr const char *kSiteValue = "UpgradeURL";
constexpr const char *kVersionValue = "UpgradeVersion";
constexpr uint32_t kVersionTextSize = 512;

// The built-in upgrade sites, tried in order. Names under the reserved
// .example domain: without an "UpgradeURL" setting nothing real is reached.
const char *const kBuiltInSites[] = {
    "ftp://upgrade1.ferrowyn.example/pub/sdk/",
    "ftp://upgrade2.ferrowyn.example/pub/sdk/",
    "ftp://upgrade3.ferrowyn.example/pub/sdk/",
};

// A site check that stops the walk over the sites.
constexpr Err kStopWalk = Err_System;

std::atomic<int32_t> g_connections{0};
std::mutex g_back_off_lock;
Time g_back_off{0, 0};

uint32_t now_seconds() {
  Time now;
  Time_Get(&now);
  return now.seconds;
}

// The release number after the last '.' of a name, or -1.
long release_number(const char *name) {
  const char *dot = std::strrchr(name, '.');
  if (dot == nullptr || dot[1] == '\0') return -1;
  long value = 0;
  for (const char *p = dot + 1; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return -1;
    if (value > 100000000L) return -1;
    value = value * 10 + (*p - '0');
  }
  return value;
}

long installed_release() {
  char text[kVersionTextSize];
  long installed = 0;
  if (WinOSRegistry_GetApplicationStringEntry(nullptr, kVersionValue, sizeof text, text) ==
      Err_None)
    installed = std::strtol(text, nullptr, 10);
  return installed < QRTUPGRADE_VERSION ? QRTUPGRADE_VERSION : installed;
}

// Checks one site: 0 with *found set when a release above the installed
// one is listed (its URL in out); 0 with nothing found also for a negative
// reply; else the error.
Err check_site(const char *site, char *out, int *found) {
  *found = 0;
  const long installed = installed_release();
  URLData *url = nullptr;
  Err result = URL_NewData(site, &url);
  if (result != Err_None) return result;
  if (URL_GetProtocolType(url->scheme) != ProtocolType_FTP || url->host == nullptr) {
    Memory_Delete(url);
    return Err_Invalid;
  }
  Proxy *proxy = QRTClientSystem_GetProxyData();
  FTPc *session = nullptr;
  ServerReply reply{};
  result = FTPc_Open(proxy, url->host, url->port, 0, &session, &reply);
  Proxy_Delete(proxy);
  char best_name[fwsdk::kQRTPathSize] = "";
  long best = installed;
  if (result == Err_None && reply.reply_class == '2') {
    char password[fwsdk::kQRTLoginSize];
    iQRTClient_AnonymousPassword(password);
    result = FTPc_Login(session, "ftp", password, &reply);
    if (result == Err_None && reply.reply_class == '2') {
      DirectoryList *list = nullptr;
      result = FTPc_StartDirectoryList(session, url->path != nullptr ? url->path : "/", 0, &list,
                                       &reply);
      if (result == Err_None) {
        char line[OS_TEXT_BUFFER_SIZE];
        while (Directory_IterateList(list, line) == Err_None) {
          // Servers may answer the name listing with long lines: the name is
          // the last word, after any folder part.
          const char *name = std::strrchr(line, ' ');
          name = name != nullptr ? name + 1 : line;
          const char *slash = std::strrchr(name, '/');
          if (slash != nullptr) name = slash + 1;
          long number = release_number(name);
          if (number > best) {
            best = number;
            String_CopyMax(name, sizeof best_name, best_name);
          }
        }
        Directory_EndList(list);
      }
    }
  }
  if (session != nullptr) FTPc_Close(session, &reply);
  if (result == Err_None && best_name[0] != '\0') {
    char joined[URL_TEXT_SIZE];
    size_t length = std::strlen(site);
    int n = std::snprintf(joined, sizeof joined, "%s%s%s", site,
                          length > 0 && site[length - 1] == '/' ? "" : "/", best_name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof joined) {
      result = Err_Exceed;
    } else {
      std::memcpy(out, joined, static_cast<size_t>(n) + 1);
      *found = 1;
    }
  }
  Memory_Delete(url);
  return result;
}

}  // namespace

void iQRTUpgrade_Start() {
  g_connections.store(0);
  std::lock_guard<std::mutex> lock(g_back_off_lock);
  g_back_off = Time{0, 0};
}

void iQRTUpgrade_Stop() { g_connections.store(0); }

void iQRTUpgrade_ConnectionOpened() { g_connections.fetch_add(1); }

void iQRTUpgrade_ConnectionClosed() {
  int32_t count = g_connections.load();
  while (count > 0 && !g_connections.compare_exchange_weak(count, count - 1)) {
  }
}

extern "C" {

FWSDK_API int QRTUpgrade_GetVersion(void) { return QRTUPGRADE_VERSION; }

FWSDK_API int QRTUpgrade_IsCheckTime(void) {
  if (g_connections.load() <= 0) return 0;
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  if (prefs == nullptr) return 0;
  uint64_t due = static_cast<uint64_t>(prefs->last_upgrade_check.seconds) +
                 static_cast<uint64_t>(prefs->upgrade_interval) * kSecondsPerDay;
  QRTPrefs_EndAccess();
  uint64_t now = now_seconds();
  std::lock_guard<std::mutex> lock(g_back_off_lock);
  return now >= due && now >= g_back_off.seconds;
}

FWSDK_API int QRTUpgrade_Check(char *url) {
  if (url == nullptr) return 0;
  url[0] = '\0';
  char configured[URL_TEXT_SIZE];
  const char *single[1] = {configured};
  const char *const *sites = kBuiltInSites;
  size_t count = sizeof kBuiltInSites / sizeof kBuiltInSites[0];
  if (WinOSRegistry_GetApplicationStringEntry(nullptr, kSiteValue, sizeof configured, configured) ==
      Err_None) {
    sites = single;
    count = 1;
  }
  for (size_t i = 0; i < count; ++i) {
    int found = 0;
    Err result = check_site(sites[i], url, &found);
    if (result == Err_None) {
      QRTPrefs *prefs = QRTPrefs_BeginAccess();
      if (prefs != nullptr) {
        prefs->last_upgrade_check.seconds = now_seconds();
        prefs->last_upgrade_check.milliseconds = 0;
        QRTPrefs_EndAccess();
        QRTPrefs_Changed();
      }
      return found;
    }
    url[0] = '\0';
    if (result == kStopWalk) break;
  }
  std::lock_guard<std::mutex> lock(g_back_off_lock);
  g_back_off.seconds = now_seconds() + kBackOffSeconds;
  g_back_off.milliseconds = 0;
  return 0;
}

}  // extern "C"
