// The preference pages' view of the default web browser, served by the
// application's browser integration: its name, its proxy settings and the
// registration of the program for its FTP links.
#pragma once

#include "prefs/prefs_hooks.h"

namespace fwc {

class BrowserSetupHost;

class BrowserPrefsHooks : public PrefsBrowserHooks {
 public:
  // host: the application's browser integration (it keeps the default
  // browser object); it outlives the hooks.
  explicit BrowserPrefsHooks(BrowserSetupHost &host) : host_(host) {}
  std::string BrowserName() override;
  bool GetProxySettings(ImportedProxySettings &settings) override;
  void RegisterNetscapeProtocols() override;

 private:
  BrowserSetupHost &host_;
};

}  // namespace fwc
