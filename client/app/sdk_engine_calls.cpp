/*
 * Puts the SDK's transfer engine and folder browser behind plain functions, with
 * FWCLIENT_WITH_ENGINE and FWCLIENT_WITH_BROWSER choosing each body at build time. Without the
 * engine, EngineClientSystemInit keeps the caller's callback, EngineHandleURL passes URLs straight
 * to it until EngineClientSystemExit drops it, and URLs are checked by form alone. With both parts
 * built in, the browser starts on the engine's proxy data and takes its options from the
 * preferences; if either is missing, that start only reports it.
 */
#include "app/sdk_engine_calls.h"

#include <fwsdk/Error.h>
#include <fwsdk/OS.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/SSLStream.h>
#include <fwsdk/String.h>
#include <fwsdk/URL.h>

#include <string>

#include "app/client_paths.h"

#if FWCLIENT_WITH_ENGINE
#include <fwsdk/QRTClient.h>
#endif
#if FWCLIENT_WITH_BROWSER
#include <fwsdk/FluxBrowser.h>
#include <fwsdk/FluxOptions.h>
#endif

namespace fwc {

namespace {

#if !FWCLIENT_WITH_ENGINE
// Null before the init and after the exit; EngineHandleURL then answers Err_Unsupported.
AddTransferCallback g_add_transfer = nullptr;

bool is_upload_type(ProtocolType type) {
  return type == ProtocolType_HTTPUpload || type == ProtocolType_HTTPSUpload ||
         type == ProtocolType_FTPUpload;
}
#endif

}  // namespace

bool EngineBuiltIn() { return FWCLIENT_WITH_ENGINE != 0; }
bool BrowserBuiltIn() { return FWCLIENT_WITH_BROWSER != 0; }

Err EngineClientSystemInit(AddTransferCallback callback) {
#if FWCLIENT_WITH_ENGINE
  QRTClientSystemParams params{callback};
  return QRTClientSystem_Init(sizeof params, &params);
#else
  g_add_transfer = callback;
  // Reported, yet the result is 0: a missing engine does not count as a failed init.
  Error("This build has no transfer engine: transfers cannot run");
  return 0;
#endif
}

void EngineClientSystemExit() {
#if FWCLIENT_WITH_ENGINE
  QRTClientSystem_Exit();
#else
  g_add_transfer = nullptr;
#endif
}

Err EngineCheckURL(const char *url, int *upload) {
#if FWCLIENT_WITH_ENGINE
  return QRTClient_CheckURL(url, upload);
#else
  // The URL's form only: a known scheme and a parsable address.
  *upload = 0;
  std::string copy = url;
  // Longer URLs are refused before the parser sees them. It is given a writable copy because the
  // caller's text is const.
  if (copy.size() >= OS_TEXT_BUFFER_SIZE) return Err_Exceed;
  URLData data;
  Err result = URL_ToData(copy.data(), &data);
  if (result != 0) return result;
  ProtocolType type = URL_GetProtocolType(url);
  *upload = is_upload_type(type) ? 1 : 0;
  // Mail and LDAP addresses can parse well but are nothing to transfer, so they are refused here.
  return type == ProtocolType_Mail || type == ProtocolType_LDAP ? Err_Invalid : 0;
#endif
}

void EngineEnableLog(int on) {
#if FWCLIENT_WITH_ENGINE
  QRTClient_EnableLog(on);
#else
  (void)on;
#endif
}

Err EngineHandleURL(const char *url) {
#if FWCLIENT_WITH_ENGINE
  return QRTClientSystem_HandleURL(url);
#else
  if (g_add_transfer == nullptr) return Err_Unsupported;
  void *out = nullptr;
  // The callback's argument position tells the direction: an upload URL goes second with the first
  // null, any other URL goes first.
  if (is_upload_type(URL_GetProtocolType(url))) return g_add_transfer(nullptr, url, 0, &out);
  return g_add_transfer(url, nullptr, 0, &out);
#endif
}

void EngineCopyPreferenceSwitches(const QRTPrefs &prefs) {
#if FWCLIENT_WITH_BROWSER
  FluxOptions *options = FluxOptions_Default();
  if (options == nullptr) return;
  FluxSecurityOptions security;
  // Read before it is changed: setting the whole structure back keeps the fields not touched here,
  // such as the certificate and key files.
  FluxOptions_GetSecurity(options, &security);
  security.security_on = prefs.security;
  security.secure_only = prefs.secure_only;
  security.tunnel = prefs.tunnel;
  FluxOptions_SetSecurity(options, &security);
  FluxOptions_SetPASVMode(options, prefs.passive_mode);
  FluxOptions_UseSingleConnection(options, prefs.single_connection);
  FluxOptions_Dispose(options);
#else
  (void)prefs;
#endif
}

Err EngineBrowserSystemInit(int cache_duration_minutes) {
#if FWCLIENT_WITH_BROWSER && FWCLIENT_WITH_ENGINE
  Proxy *proxy = QRTClientSystem_GetProxyData();
  if (proxy == nullptr) return 1;
  Err result = FluxBrowserSystem_Init(proxy, nullptr);
  // Deleted before the result is looked at, so a failed init does not leak it.
  Proxy_Delete(proxy);
  if (result != 0) return result;
  FluxOptions *options = FluxOptions_Default();
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  if (prefs != nullptr && options != nullptr) {
    // Clears the setting in the preferences themselves, not just in the browser's copy, which is
    // filled from it below.
    if (SSLStream_GetVersion() == 0 || !IsEntrustAvailable()) prefs->use_entrust = 0;
    FluxSecurityOptions security{};
    security.security_on = prefs->security;
    security.secure_only = prefs->secure_only;
    security.tunnel = prefs->tunnel;
    String_CopyMax(prefs->certificate_file, sizeof security.certificate_file,
                   security.certificate_file);
    String_CopyMax(prefs->key_file, sizeof security.key_file, security.key_file);
    security.use_entrust = prefs->use_entrust;
    String_CopyMax(prefs->entrust_ini, sizeof security.entrust_ini_path, security.entrust_ini_path);
    FluxOptions_SetSecurity(options, &security);
    FluxRemoteAccessOptions access{};
    access.dialup_on = prefs->dial_up;
    access.hang_up_after = prefs->hang_up_after;
    String_CopyMax(prefs->dial_up_entry, sizeof access.dialup_entry, access.dialup_entry);
    FluxOptions_SetRemoteAccess(options, &access);
    FluxOptions_SetAnonymousPassword(options, prefs->email);
    FluxOptions_SetPASVMode(options, prefs->passive_mode);
    FluxOptions_UseSingleConnection(options, prefs->single_connection);
  }
  // Access ends only if it began; preferences and options may each be null without the other.
  if (prefs != nullptr) QRTPrefs_EndAccess();
  if (options != nullptr) FluxOptions_Dispose(options);
  // Minutes become seconds: 5 is passed as 300.
  FluxBrowser_SetFolderRefreshTimeout(static_cast<uint32_t>(60 * cache_duration_minutes));
  return 0;
#else
  (void)cache_duration_minutes;
  Error("This build has no folder browser: explorer windows cannot list servers");
  return 0;
#endif
}

void EngineBrowserSystemExit() {
#if FWCLIENT_WITH_BROWSER && FWCLIENT_WITH_ENGINE
  FluxBrowserSystem_Exit();
#endif
}

}  // namespace fwc
