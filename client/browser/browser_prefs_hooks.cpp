/*
 * Answers the preference pages from the host's default browser, copying its fixed-size proxy
 * record into the pages' own settings.
 */
#include "browser/browser_prefs_hooks.h"

#include "browser/browser_setup.h"

namespace fwc {

std::string BrowserPrefsHooks::BrowserName() {
  CBrowser *browser = DefaultBrowserOf(host_);
  return browser != nullptr ? browser->GetName() : std::string();
}

bool BrowserPrefsHooks::GetProxySettings(ImportedProxySettings &settings) {
  settings = ImportedProxySettings{};
  BrowserProxySettings record;
  if (!GetDefaultBrowserProxySettings(host_, &record)) return false;
  settings.ftp_host = record.ftpHost;
  settings.ftp_port = record.ftpPort;
  settings.http_host = record.httpHost;
  settings.http_port = record.httpPort;
  settings.exceptions = record.exceptions;
  return true;
}

// The fwc:: prefix is needed: inside the class the bare name means this method, which takes no
// argument.
void BrowserPrefsHooks::RegisterNetscapeProtocols() { fwc::RegisterNetscapeProtocols(host_); }

}  // namespace fwc
