// Set-up and removal of browser integration: the program as handler of its
// URL schemes (the desktop's scheme handlers and Navigator's automation
// protocols), the choice of the default browser, the welcome after a fresh
// installation; removal undoes only what this program wrote.
#pragma once

#include <fwsdk/Base.h>

#include <memory>
#include <string>

#include "browser/browser_drivers.h"
#include "browser/scheme_registration.h"

namespace fwc {

// What set-up needs of the application.
class BrowserSetupHost {
 public:
  virtual ~BrowserSetupHost() = default;
  // The application's default browser object (replaces and deletes the old).
  virtual void SetBrowser(std::unique_ptr<CBrowser> browser) = 0;
  virtual CBrowser *Browser() = 0;
  // The modal "Installation was successful!" dialog.
  virtual void ShowWelcomeDialog() = 0;
  // Off after removal: the windows closing then do not write their
  // placement back.
  virtual void SetSaveSettings(bool on) = 0;
  // The running program file (native path); empty when unknown.
  virtual std::string ProgramPath() = 0;
  virtual SchemeFolders Folders() { return DefaultSchemeFolders(); }
};

// "<_APP_TITLE_>.Application", the ProgID browsers hand URLs to.
std::string HandlerProgId();
// The App Paths key of this program.
std::string AppPathsKey();

Err SetUpWebBrowsers(BrowserSetupHost &host, bool force, bool show_welcome);
Err UnSetUpWebBrowsers(BrowserSetupHost &host);
bool IsSetUpForThisExecutable(BrowserSetupHost &host);
bool IsBrowserIntegrationCurrent(BrowserSetupHost &host);
// The "install" action: the desktop's scheme handlers and the App Paths
// entry, then Navigator's protocols.
Err InstallBrowserIntegration(BrowserSetupHost &host);
// The "uninstall" action: what InstallBrowserIntegration wrote.
Err UninstallBrowserIntegration(BrowserSetupHost &host);
// Navigator's protocols and the desktop's scheme handlers as the profile
// value Application/NetscapeAutomation says (ftp links or not).
void RegisterNetscapeProtocols(BrowserSetupHost &host);

// The default browser object, found on the desktop when the host has none
// yet (null when there is none).
CBrowser *DefaultBrowserOf(BrowserSetupHost &host);
// The default browser's proxy settings (false when it offers none).
bool GetDefaultBrowserProxySettings(BrowserSetupHost &host, BrowserProxySettings *settings);

}  // namespace fwc
