/*
 * Adapter between the program and the SDK. The short functions at the top pass straight through to
 * the client system, while the two longer ones carry values from the QRTPrefs record into the
 * default browse options. The browser start takes its proxy from the client system, so
 * EngineClientSystemInit has to come first. Browse options are fetched, changed and disposed
 * within one call; nothing is kept here in between.
 */
#include "core/sdk_engine_calls.h"

#include <fwsdk/FluxBrowser.h>
#include <fwsdk/FluxOptions.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/SSLStream.h>
#include <fwsdk/String.h>

#include "core/client_paths.h"

namespace fwc {

Err EngineClientSystemInit(AddTransferCallback callback) {
  // The SDK is told the size of the parameter block along with its address, so the two must stay
  // in step.
  QRTClientSystemParams params{callback};
  return QRTClientSystem_Init(sizeof params, &params);
}

void EngineClientSystemExit() {
  QRTClientSystem_Exit();
}

Err EngineCheckURL(const char *url, int *upload) {
  return QRTClient_CheckURL(url, upload);
}

void EngineEnableLog(int on) {
  QRTClient_EnableLog(on);
}

Err EngineHandleURL(const char *url) {
  return QRTClientSystem_HandleURL(url);
}

void EngineCopyPreferenceSwitches(const QRTPrefs &prefs) {
  FluxOptions *options = FluxOptions_Default();
  if (options == nullptr) return;
  // Filled from the current options first, because SetSecurity takes the whole struct: the
  // certificate, key and Entrust fields set at start-up survive while three flags change.
  FluxSecurityOptions security;
  FluxOptions_GetSecurity(options, &security);
  security.security_on = prefs.security;
  security.secure_only = prefs.secure_only;
  security.tunnel = prefs.tunnel;
  FluxOptions_SetSecurity(options, &security);
  FluxOptions_SetPASVMode(options, prefs.passive_mode);
  FluxOptions_UseSingleConnection(options, prefs.single_connection);
  FluxOptions_Dispose(options);
}

Err EngineBrowserSystemInit(int cache_duration_minutes) {
  Proxy *proxy = QRTClientSystem_GetProxyData();
  if (proxy == nullptr) return 1;
  Err result = FluxBrowserSystem_Init(proxy, nullptr);
  // Deleted before the result is tested, so the proxy is released on failure too.
  Proxy_Delete(proxy);
  if (result != 0) return result;
  FluxOptions *options = FluxOptions_Default();
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  if (prefs != nullptr && options != nullptr) {
    // Written to the accessed preferences record itself, not only to the copy below, so the switch
    // is also off for later readers of that record.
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
  // Ends only an access that began; the record stays held while its strings are being copied
  // above.
  if (prefs != nullptr) QRTPrefs_EndAccess();
  if (options != nullptr) FluxOptions_Dispose(options);
  // Minutes become seconds: 5 gives 300. This runs even when the options or preferences could not
  // be had, and the start still counts as a success.
  FluxBrowser_SetFolderRefreshTimeout(static_cast<uint32_t>(60 * cache_duration_minutes));
  return 0;
}

void EngineBrowserSystemExit() {
  FluxBrowserSystem_Exit();
}

}  // namespace fwc
