// What browser integration brings up at the program's start and takes down
// at its end. Browsers do not talk to the program in this build yet (no
// inter-program messages, no class object, no registered handler): each
// step succeeds with nothing to bring up.
#pragma once

#include "core/startup_host.h"

namespace fwc {

class BrowserStartup : public BrowserHost {
 public:
  bool InitDde() override { return true; }
  void ExitDde() override {}
  bool InitOle() override { return true; }
  void ConnectAutomationServer() override {}
  void RegisterAutomationFactories() override {}
  bool RegisterProtocolHandler() override { return true; }
  void UnSetUpWebBrowsers() override {}
  Err SetUpWebBrowsers(bool, bool) override { return 0; }
  void DeleteDefaultBrowser() override {}
};

}  // namespace fwc
