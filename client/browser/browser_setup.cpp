/*
 * Sets the program up as a handler of links, and undoes it again, in the desktop's own settings,
 * Navigator's protocol list and the registry store. Set-up first asks whether everything already
 * points at this executable and does the work only if it does not, or when forced; afterwards the
 * host gets a newly chosen browser. Installing and uninstalling both begin with a setup action,
 * and nothing is changed when that fails. Removal compares registry values with this program
 * before deleting them, so handlers that belong to others stay.
 */
#include "browser/browser_setup.h"

#include <fwsdk/Error.h>
#include <fwsdk/Registry.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "core/client_paths.h"
#include "core/path_macros.h"
#include "core/product_texts.h"
#include "core/profile_settings.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

namespace {

// The one result that ends set-up or removal early; other errors are logged there and the work
// goes on.
constexpr Err kCancel = 14;
constexpr const char *kClassesFtpKey = "HKEY_CLASSES_ROOT\\ftp";
// The welcome page is a setting of the installation; none by default.
constexpr const char *kWelcomeURL = "";

bool netscape_automation() {
  return GetProfileIntById(kIdsSectionApplication, kIdsEntryNetscapeAutomation, 1) != 0;
}

// A path that cannot be resolved, such as that of a deleted file, is returned unchanged, so it can
// still be compared as text.
std::string real_path(const std::string &path) {
  char resolved[PATH_MAX];
  if (path.empty() || ::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

// Links are resolved first and case is ignored. An empty path matches nothing, not even another
// empty one, so a missing registry value is never taken for an unknown program path.
bool same_file(const std::string &a, const std::string &b) {
  return !a.empty() && !b.empty() && strcasecmp(real_path(a).c_str(), real_path(b).c_str()) == 0;
}

void renew_default_browser(BrowserSetupHost &host) { host.SetBrowser(GetDefaultBrowser()); }

// A scheme key of HKEY_CLASSES_ROOT is this program's when its open command
// runs this program's file.
bool classes_key_is_ours(const std::string &key, const std::string &program) {
  std::string command = GetRegistryString(key + "\\shell\\open\\command", "", "");
  return !command.empty() && same_file(GetCommandProgram(command), program);
}

}  // namespace

std::string HandlerProgId() { return ExpandPathMacros("<_APP_TITLE_>.Application"); }

std::string AppPathsKey() {
  return "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" +
         LoadResString(kIdsProductName) + ".exe";
}

void RegisterNetscapeProtocols(BrowserSetupHost &host) {
  // The desktop's handler of ftp links follows the same setting.
  const std::string program = host.ProgramPath();
  // A failure with the desktop is only logged, and Navigator's registration below is still tried.
  if (!program.empty() && !RegisterSchemeHandler(host.Folders(), program, netscape_automation()))
    Error("The URL schemes could not be registered with the desktop");
  CNNavigator navigator;
  // The setting decides about ftp alone: on, the program takes the links over; off, its entry is
  // removed. The schemes in the loop below are registered either way.
  if (netscape_automation()) {
    if (!navigator.RegisterProtocol("ftp", ""))
      Error("Netscape Registration of %s protocol failed.", "ftp");
  } else if (!navigator.UnregisterProtocol("ftp")) {
    Error("Netscape Unregistration of %s protocol failed.", "ftp");
  }
  for (const char *scheme : {"ftpu", "qrt", "qrtu", "zvx"})
    if (!navigator.RegisterProtocol(scheme, ""))
      Error("Netscape Registration of %s protocol failed.", scheme);
}

Err InstallBrowserIntegration(BrowserSetupHost &host) {
  Err result = RunSetupAction("install");
  // A failed setup action returns before any registry value is written.
  if (result != 0) return result;
  const std::string program = host.ProgramPath();
  if (!program.empty()) WinOSRegistry_SetStringEntry(AppPathsKey().c_str(), "", program.c_str());
  RegisterNetscapeProtocols(host);
  return result;
}

Err UninstallBrowserIntegration(BrowserSetupHost &host) {
  Err result = RunSetupAction("uninstall");
  if (result != 0) return result;
  UnregisterSchemeHandler(host.Folders());
  const std::string program = host.ProgramPath();
  // Navigator's protocol values go only where they still name this
  // program's handler; the App Paths entry only where it names this file.
  const std::string prog_id = HandlerProgId();
  for (const char *scheme : {"ftp", "ftpu", "qrt", "qrtu"}) {
    if (GetRegistryString(kNavigatorAutomationProtocolsKey, scheme, "") != prog_id) continue;
    std::string path = std::string(kNavigatorAutomationProtocolsKey) + "\\" + scheme;
    WinOSRegistry_DeleteEntry(path.c_str());
  }
  // With an empty program path same_file is false, so the key stays.
  if (same_file(GetRegistryString(AppPathsKey(), "", ""), program))
    WinOSRegistry_DeleteKey(AppPathsKey().c_str());
  for (const std::string &scheme : HandledSchemes()) {
    std::string key = "HKEY_CLASSES_ROOT\\" + scheme;
    if (classes_key_is_ours(key, program)) WinOSRegistry_DeleteKey(key.c_str());
  }
  return result;
}

bool IsBrowserIntegrationCurrent(BrowserSetupHost &host) {
  // The desktop hands this program the links it should have, and ftp
  // links only while it is to take them.
  if (!IsSchemeHandlerRegistered(host.Folders(), netscape_automation())) return false;
  CNNavigator navigator;
  // Without Navigator's program its protocol list does not matter, and the desktop's answer above
  // is enough.
  if (!navigator.IsExecutablePresent()) return true;
  // One scheme stands for the whole list. With the setting off the ftp entry has been removed, so
  // ftpu, which is registered in both cases, is looked at instead.
  const char *scheme = netscape_automation() ? "ftp" : "ftpu";
  return GetRegistryString(kNavigatorAutomationProtocolsKey, scheme, "") == HandlerProgId();
}

bool IsSetUpForThisExecutable(BrowserSetupHost &host) {
  const std::string program = host.ProgramPath();
  const std::string installed = GetRegistryString(AppPathsKey(), "", "");
  // An unknown program path or a missing App Paths entry counts as not set up, so SetUpWebBrowsers
  // installs again.
  if (program.empty() || installed.empty()) return false;
  return same_file(program, installed) && IsBrowserIntegrationCurrent(host);
}

Err SetUpWebBrowsers(BrowserSetupHost &host, bool force, bool show_welcome) {
  // Even when nothing has to be installed the browser is chosen again, since the user may have
  // changed the default one meanwhile.
  if (!force && IsSetUpForThisExecutable(host)) {
    renew_default_browser(host);
    return 0;
  }
  Err result = InstallBrowserIntegration(host);
  if (result != 0) {
    Error("SetUpWebBrowsers: %s", Error_ToString(result));
    // Only a cancel leaves here, before the browser is renewed. After any other error the
    // remaining steps still run and the function returns 0, so the caller learns of the failure
    // only from the log.
    if (result == kCancel) return result;
  }
  // An ftp handler this program left in the classes keys goes; another
  // program's handler is never touched.
  if (WinOSRegistry_EntryExists(kClassesFtpKey, nullptr) != 0 &&
      classes_key_is_ours(kClassesFtpKey, host.ProgramPath()) &&
      WinOSRegistry_DeleteKey(kClassesFtpKey) != 0)
    Error("Could not delete ftp registry key");
  // This comes before the welcome page because that page is opened with the browser the host holds
  // now.
  renew_default_browser(host);
  if (!show_welcome) return 0;
  host.ShowWelcomeDialog();
  std::string url = GetRegistryString(GetAppRegistryKey(), "WelcomeURL", kWelcomeURL);
  CBrowser *browser = host.Browser();
  if (browser != nullptr && !url.empty()) browser->OpenURL(url, nullptr, -1);
  return 0;
}

Err UnSetUpWebBrowsers(BrowserSetupHost &host) {
  Err result = UninstallBrowserIntegration(host);
  if (result != 0) {
    Error("UnSetUpWebBrowsers: %s", Error_ToString(result));
    // After a cancel the host's save setting is left untouched; after any other error it is still
    // switched off and 0 is returned.
    if (result == kCancel) return result;
  }
  host.SetSaveSettings(false);
  return 0;
}

CBrowser *DefaultBrowserOf(BrowserSetupHost &host) {
  // The browser is chosen on first need and then kept by the host, which owns it; callers get a
  // plain pointer they must not delete, and must check it for null.
  if (host.Browser() == nullptr) renew_default_browser(host);
  return host.Browser();
}

bool GetDefaultBrowserProxySettings(BrowserSetupHost &host, BrowserProxySettings *settings) {
  *settings = BrowserProxySettings{};
  CBrowser *browser = DefaultBrowserOf(host);
  // When there is no browser, or it has no settings to give, the result is false.
  return browser != nullptr && browser->GetProxySettings(settings);
}

}  // namespace fwc
