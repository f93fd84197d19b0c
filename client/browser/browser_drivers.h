// The default web browser: the plain browser hands pages to the desktop's
// URL opener; the Internet Explorer and Netscape Navigator drivers talk to
// those browsers through small interfaces (their automation objects and
// Navigator's inter-program messages) and are chosen only when the
// registry store says the browser is installed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fwc {

class CDDEObject;

// The proxy settings a browser keeps; the importer zeroes the record first.
struct BrowserProxySettings {
  int32_t reserved = 0;
  char ftpHost[256] = {};
  uint16_t ftpPort = 0;
  char httpHost[256] = {};
  uint16_t httpPort = 0;
  char exceptions[1024] = {};
};

enum BrowserType : int {
  kBrowserNotChosen = 0,
  kBrowserInternetExplorer = 1,
  kBrowserNavigator = 2,
  kBrowserShell = 3,
};

// Internet Explorer's automation object, as the driver uses it.
class IeAutomation {
 public:
  virtual ~IeAutomation() = default;
  virtual std::string Name() = 0;
  virtual void SetVisible(bool on) = 0;
  virtual void BringToFront() = 0;
  virtual bool Busy() = 0;
  virtual void Stop() = 0;
  virtual void Navigate(const std::string &url, const std::vector<uint8_t> &post_data,
                        const std::string &headers) = 0;
  // The browser's Quit event reaches the driver through this hook.
  std::function<void()> on_quit;
};

// Navigator's two automation objects: the network object answers when the
// browser's automation server runs; the registry object takes protocol
// handlers.
class NavigatorAutomation {
 public:
  virtual ~NavigatorAutomation() = default;
  virtual bool NetworkObjectAnswers() = 0;
  virtual bool RegisterProtocol(const std::string &scheme, const std::string &prog_id) = 0;
};

// What the drivers are built over; the program installs its own, the tests
// theirs. An empty factory means the service is not there.
struct BrowserServices {
  // Opens a URL or a file with the desktop's opener; false when it could
  // not be started.
  std::function<bool(const std::string &url)> open_page;
  // Opens a local document with the desktop's opener, which may stay until
  // the application it started ends: `failed` gets the opener's exit status
  // when it ends with a failure (on a thread of its own). False when it
  // could not be started. Without it, documents go through open_page.
  std::function<bool(const std::string &path, std::function<void(int status)> failed)> open_file;
  std::function<std::unique_ptr<IeAutomation>()> make_ie_automation;
  std::function<std::unique_ptr<NavigatorAutomation>()> make_navigator_automation;
};
void SetBrowserServices(BrowserServices services);
const BrowserServices &GetBrowserServices();

class CBrowser {
 public:
  virtual ~CBrowser() = default;
  virtual bool IsInstalled() { return true; }
  virtual bool IsExecutablePresent() { return true; }
  // The plain browser is the desktop's default one: its name as the
  // desktop gives it, empty when the desktop names none.
  virtual std::string GetName();
  virtual std::string GetVersion() { return {}; }
  virtual bool IsHtmlHandler(const std::string &) { return false; }
  // The plain browser reads the proxy variables of the environment
  // (http_proxy, ftp_proxy, no_proxy); false when none is set.
  virtual bool GetProxySettings(BrowserProxySettings *settings);
  // post may be null; length -1 takes the text length of post.
  virtual bool OpenURL(const std::string &url, const char *post, long length);
  virtual bool OpenURLWithQuery(const std::string &url, const std::string &query) {
    return OpenURL(url, query.c_str(), -1);
  }
  virtual bool RegisterProtocol(const std::string &, const std::string &) { return false; }
  virtual bool RegisterViewer(const std::string &) { return false; }
  virtual bool UnregisterProtocol(const std::string &) { return false; }
};

class CIExplorer : public CBrowser {
 public:
  ~CIExplorer() override;
  bool IsInstalled() override;
  bool IsExecutablePresent() override;
  std::string GetName() override;
  std::string GetVersion() override;
  bool IsHtmlHandler(const std::string &clsid) override;
  bool GetProxySettings(BrowserProxySettings *settings) override;
  bool OpenURL(const std::string &url, const char *post, long length) override;
  bool RegisterProtocol(const std::string &, const std::string &) override;
  bool RegisterViewer(const std::string &) override;

 private:
  bool connect();
  void release();
  std::unique_ptr<IeAutomation> automation_;
};

class CNNavigator : public CBrowser {
 public:
  CNNavigator();
  ~CNNavigator() override;
  bool IsInstalled() override;
  bool IsExecutablePresent() override;
  std::string GetName() override { return "Netscape Navigator"; }
  std::string GetVersion() override;
  bool IsHtmlHandler(const std::string &clsid) override;
  bool GetProxySettings(BrowserProxySettings *settings) override;
  bool OpenURL(const std::string &url, const char *post, long length) override;
  bool OpenURLWithQuery(const std::string &url, const std::string &query) override;
  bool RegisterProtocol(const std::string &scheme, const std::string &prog_id) override;
  bool RegisterViewer(const std::string &mime_type) override;
  bool UnregisterProtocol(const std::string &scheme) override;

 private:
  bool dde_ready();
  std::unique_ptr<NavigatorAutomation> network_;
  std::unique_ptr<CDDEObject> dde_;
  std::string report_page_;  // written by OpenURLWithQuery, deleted at the end
};

// Registry texts of the drivers.
extern const char kIeClsid[];
extern const char kNavigatorAutomationProtocolsKey[];

// The browser of a type; the plain one for any type but 1 and 2.
std::unique_ptr<CBrowser> CreateBrowser(int type);
// The class of the HTML handler: HKEY_CLASSES_ROOT\.htm names a class whose
// CLSID key's default value is the result (empty when missing).
std::string GetHtmlHandlerClsid();
// Chooses a browser (see the algorithm in the .cpp) and stores its type in
// the profile value Application/DefaultBrowser (0 when none).
std::unique_ptr<CBrowser> DetectDefaultBrowser(int preferred);
std::unique_ptr<CBrowser> GetDefaultBrowser();

// Reads "ftp=host:port;http=host:port" or one "host:port" for both into
// the record; the ProxyOverride text goes to exceptions without a trailing
// ";<local>".
void ParseIeProxyServer(const std::string &server, const std::string &override_text,
                        BrowserProxySettings *settings);

// The program file a shell command names exists.
bool CommandProgramExists(const std::string &command);

}  // namespace fwc
