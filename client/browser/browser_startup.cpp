/*
 * Runs the browser side of the program's start and end: it starts and stops the message server
 * through the installed hooks, registers the class object for URLs and forwards browser set-up to
 * the free functions. The object constructed last is published in g_current, where the two open
 * functions look for the default browser. Hooks must be set before InitDde and
 * RegisterProtocolHandler, which read them when called.
 */
#include "browser/browser_startup.h"

#include <fwsdk/Error.h>

#include "core/path_macros.h"

namespace fwc {

namespace {

BrowserStartup *g_current = nullptr;

// The caller owns plain, so a shell browser made here outlives this call; plain stays null when
// the application's own browser is used.
CBrowser &browser_or_plain(std::unique_ptr<CBrowser> &plain) {
  if (g_current != nullptr) {
    if (g_current->Browser() == nullptr) g_current->SetBrowser(GetDefaultBrowser());
    if (CBrowser *browser = g_current->Browser()) return *browser;
  }
  plain = CreateBrowser(kBrowserShell);
  return *plain;
}

}  // namespace

BrowserStartup::BrowserStartup() { g_current = this; }

BrowserStartup::~BrowserStartup() {
  if (g_current == this) g_current = nullptr;
}

BrowserStartup *ApplicationBrowserStartup() { return g_current; }

bool BrowserStartup::InitDde() {
  // Without the message server browsers cannot call back; the program
  // itself works on, so the failure is only reported.
  dde_started_ = hooks_.start_dde && hooks_.start_dde();
  if (hooks_.start_dde && !dde_started_) Error("The DDE message server could not be started");
  return true;
}

void BrowserStartup::ExitDde() {
  // The flag makes a second call, or one after a failed start, do nothing.
  if (dde_started_ && hooks_.stop_dde) hooks_.stop_dde();
  dde_started_ = false;
}

bool BrowserStartup::RegisterProtocolHandler() {
  auto factory =
      std::make_unique<CAutomationClassFactory>("netscape", hooks_.check_url, hooks_.open_url);
  factory->AddRef();
  SetProtocolHandler(std::move(factory));
  return true;
}

void BrowserStartup::UnSetUpWebBrowsers() { fwc::UnSetUpWebBrowsers(*this); }

Err BrowserStartup::SetUpWebBrowsers(bool force, bool show_welcome) {
  return fwc::SetUpWebBrowsers(*this, force, show_welcome);
}

std::string BrowserStartup::ProgramPath() { return ExpandPathMacros("<_APP_PATH_>"); }

void OpenInDefaultBrowser(const std::string &url) {
  std::unique_ptr<CBrowser> plain;
  browser_or_plain(plain).OpenURL(url, nullptr, -1);
}

void OpenInDefaultBrowserWithQuery(const std::string &url, const std::string &query) {
  std::unique_ptr<CBrowser> plain;
  browser_or_plain(plain).OpenURLWithQuery(url, query);
}

}  // namespace fwc
