// What browser integration brings up at the program's start and takes down
// at its end: the inter-program message server browsers call back, the
// class object browsers hand URLs to, the set-up of the browsers and the
// application's default browser object.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "browser/browser_setup.h"
#include "browser/protocol_handler.h"
#include "core/startup_host.h"

namespace fwc {

class BrowserStartup : public BrowserHost, public BrowserSetupHost {
 public:
  BrowserStartup();
  ~BrowserStartup() override;

  // What the window layer provides: the message server (start: false when
  // it cannot listen), the welcome dialog, the check and open of a URL a
  // browser hands over.
  struct Hooks {
    std::function<bool()> start_dde;
    std::function<void()> stop_dde;
    std::function<void()> show_welcome;
    ProtocolCheck check_url;
    ProtocolOpen open_url;
  };
  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  bool SaveSettings() const { return save_settings_; }

  // BrowserHost
  bool InitDde() override;
  void ExitDde() override;
  bool InitOle() override { return true; }
  // The automation server of the desktop program is its instance channel:
  // nothing more to connect.
  void ConnectAutomationServer() override {}
  void RegisterAutomationFactories() override {}
  bool RegisterProtocolHandler() override;
  void UnSetUpWebBrowsers() override;
  Err SetUpWebBrowsers(bool force, bool show_welcome) override;
  void DeleteDefaultBrowser() override { browser_.reset(); }

  // BrowserSetupHost
  void SetBrowser(std::unique_ptr<CBrowser> browser) override { browser_ = std::move(browser); }
  CBrowser *Browser() override { return browser_.get(); }
  void ShowWelcomeDialog() override {
    if (hooks_.show_welcome) hooks_.show_welcome();
  }
  void SetSaveSettings(bool on) override { save_settings_ = on; }
  std::string ProgramPath() override;

 private:
  Hooks hooks_;
  std::unique_ptr<CBrowser> browser_;
  bool dde_started_ = false;
  bool save_settings_ = true;
};

// The application's browser integration while it runs (null otherwise).
BrowserStartup *ApplicationBrowserStartup();
// Opens a page (or a local file) in the application's default browser, the
// plain one when none is chosen; with a query through OpenURLWithQuery.
void OpenInDefaultBrowser(const std::string &url);
void OpenInDefaultBrowserWithQuery(const std::string &url, const std::string &query);

}  // namespace fwc
