// The desktop program's calls into the transfer engine's client system and
// the folder browser, kept in this one adapter.
#pragma once

#include <fwsdk/Base.h>
#include <fwsdk/QRTPrefs.h>

namespace fwc {

// The add-transfer callback the engine calls for URLs from outside.
using AddTransferCallback = Err (*)(const char *source, const char *destination, int flags,
                                    void **out);

// QRTClientSystem_Init with the callback / QRTClientSystem_Exit.
Err EngineClientSystemInit(AddTransferCallback callback);
void EngineClientSystemExit();
// QRTClient_CheckURL: 0 when the URL can be transferred, *upload set for the
// upload schemes.
Err EngineCheckURL(const char *url, int *upload);
// QRTClient_EnableLog.
void EngineEnableLog(int on);
// QRTClientSystem_HandleURL.
Err EngineHandleURL(const char *url);

// Starts the folder browser with the shared proxy and copies the
// preferences into the default browse options; the folder refresh time-out
// is the given minutes. 0, or the error (1 when the engine has no proxy).
Err EngineBrowserSystemInit(int cache_duration_minutes);
void EngineBrowserSystemExit();
// Copies the security flags, passive mode and single connection of the
// preferences into the default browse options.
void EngineCopyPreferenceSwitches(const QRTPrefs &prefs);

}  // namespace fwc
