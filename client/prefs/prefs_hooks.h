// What the preference pages reach outside their three stores: the Manager
// document and its explorer windows, the folder-browser system, and the
// default web browser (its name, its proxy settings, the integration with
// it). The program gives the sheet its implementations; tests give theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fwc {

// The proxy settings a browser import fills; the importer empties it
// first. Hosts keep at most 255 characters, the exceptions 1023.
struct ImportedProxySettings {
  std::string ftp_host;
  uint16_t ftp_port = 0;
  std::string http_host;
  uint16_t http_port = 0;
  std::string exceptions;
};

constexpr size_t kProxyHostMaxChars = 255;
constexpr size_t kProxyExceptionsMaxChars = 1023;

// The default web browser as the preference pages see it.
class PrefsBrowserHooks {
 public:
  virtual ~PrefsBrowserHooks() = default;
  // The browser's name for the Proxy/Firewall page; empty when unknown.
  virtual std::string BrowserName() { return ""; }
  // Fills settings with the browser's proxy settings; false when it has
  // none to give.
  virtual bool GetProxySettings(ImportedProxySettings &settings);
  // Registers or unregisters the program for the browser's FTP links as
  // the profile value Application/NetscapeAutomation now says.
  virtual void RegisterNetscapeProtocols() {}
};

// The proxy settings of the environment: http_proxy, ftp_proxy and
// no_proxy (each name in lower case first, then in upper case), with
// all_proxy standing in for a proxy variable not set, as command-line tools
// and browsers on this system read them.
// Each proxy variable is "[scheme://][user[:password]@]host[:port][/...]"
// (a bracketed IPv6 address keeps its brackets off the host); a missing
// port is 80 for an http:// proxy or none, 1080 for any other scheme
// (socks and the like). no_proxy is taken as it stands. False when neither
// proxy variable names a host.
bool ParseProxyEnvironment(const char *http_proxy, const char *ftp_proxy, const char *no_proxy,
                           ImportedProxySettings &settings);
bool ReadEnvironmentProxySettings(ImportedProxySettings &settings);

// What the pages ask of the rest of the program.
class PrefsHost {
 public:
  virtual ~PrefsHost() = default;
  // The Manager document brings the start-with-the-session entry in line
  // with the Application/Startup value.
  virtual void UpdateRunAtStartup() {}
  // An information message with an OK button.
  virtual void Inform(const std::string &) {}
  // The open explorer windows.
  virtual size_t ExplorerCount() { return 0; }
  // Every open explorer window takes the automatic refresh.
  virtual void SetExplorersAutoRefresh(bool, uint32_t) {}
  // Stops and starts the folder-browser system.
  virtual void RestartBrowserSystem() {}
};

}  // namespace fwc
