/*
 * Finds the default web browser and talks to it: opens pages, reads its proxy settings and
 * registers protocols and viewers. The plain browser works through the desktop's opener and the
 * environment, while the two drivers derived from it use the registry store and automation objects
 * made by the factories in the shared BrowserServices record. That record must be installed before
 * the first page is opened, since an empty factory makes the call fail. The choice of browser is
 * stored as a type number in the profile, and GetDefaultBrowser checks that number against the
 * registry before it uses it again.
 */
#include "browser/browser_drivers.h"

#include <fwsdk/Error.h>
#include <fwsdk/Registry.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/dde_link.h"
#include "browser/scheme_registration.h"
#include "core/client_paths.h"
#include "core/path_macros.h"
#include "core/profile_settings.h"
#include "prefs/prefs_hooks.h"

namespace fwc {

const char kIeClsid[] = "{25336920-03F9-11cf-8FD0-00AA00686F13}";
const char kNavigatorAutomationProtocolsKey[] =
    "HKEY_CURRENT_USER\\Software\\Netscape\\Netscape Navigator\\Automation Protocols";

namespace {

constexpr const char *kNavigatorClsids[] = {"{61D8DE20-CA9A-11CE-9EA5-0080C82BE3B6}",
                                            "{481ED670-9D30-11ce-8F9B-0800091AC64E}"};
constexpr const char *kIeProxyKey =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const char *kNavigatorProxyKey =
    "HKEY_CURRENT_USER\\Software\\Netscape\\Netscape Navigator\\Proxy Information";
constexpr const char *kNavigatorViewersKey =
    "HKEY_CURRENT_USER\\Software\\Netscape\\Netscape Navigator\\Viewers";
constexpr const char *kReportPage =
    "<html>\n<head>\n<META HTTP-EQUIV=\"Refresh\" CONTENT=\"0;\nURL=%s?%s\">\n</head>\n</html>\n";
constexpr size_t kShortQueryLimit = 150;
constexpr uint32_t kAnyWindow = 0xFFFFFFFF;

// The record is built on first use, so it exists even when it is asked for while other static
// objects are still being set up.
BrowserServices &services() {
  static BrowserServices s;
  return s;
}

std::string registry_default(const std::string &key) { return GetRegistryString(key, "", ""); }

bool key_exists(const std::string &key) {
  return WinOSRegistry_EntryExists(key.c_str(), nullptr) != 0;
}

// Cuts the text to size - 1 bytes and always ends it with a null; a 256-byte host field keeps at
// most 255 bytes. The size must be at least 1, or the subtraction wraps round.
void copy_bounded(char *out, size_t size, const std::string &text) {
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The installed check of both drivers: the automation object's class is
// registered and the browser's program exists.
bool automation_class_registered(const char *prog_id) {
  // Two steps through the store: the program's name leads to a class identifier, and that
  // identifier must have a key of its own under CLSID. A name left without its class counts as not
  // registered.
  std::string clsid = registry_default(std::string("HKEY_CLASSES_ROOT\\") + prog_id + "\\CLSID");
  return !clsid.empty() && key_exists("HKEY_CLASSES_ROOT\\CLSID\\" + clsid);
}

// "host:port" after the marker, up to the next ';'.
void host_and_port(const std::string &text, char *host, size_t host_size, uint16_t *port) {
  // From "a:21;http=b:80" this keeps "a:21", giving host "a" and port 21. Without a colon the
  // whole part is the host and the port keeps the value it had.
  std::string part = text.substr(0, text.find(';'));
  size_t colon = part.find(':');
  copy_bounded(host, host_size, part.substr(0, colon));
  if (colon != std::string::npos)
    *port = static_cast<uint16_t>(std::strtoul(part.c_str() + colon + 1, nullptr, 10));
}

void store_profile_type(int type) { WriteProfileInt("Application", "DefaultBrowser", type); }

}  // namespace

void SetBrowserServices(BrowserServices s) { services() = std::move(s); }
const BrowserServices &GetBrowserServices() { return services(); }

bool CommandProgramExists(const std::string &command) {
  if (command.empty()) return false;
  // The command may carry arguments, so only its program part is looked up. stat follows links, so
  // a link to a regular file counts as present, while a folder does not.
  std::string program = GetCommandProgram(command);
  struct stat st;
  return !program.empty() && ::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void ParseIeProxyServer(const std::string &server, const std::string &override_text,
                        BrowserProxySettings *s) {
  // For "ftp=a:21;http=b:80" the search finds "ftp=" at 0 and skips its 4 characters, then finds
  // "http=" at 9 and skips 5. A protocol that is not named keeps its empty host and zero port.
  size_t ftp = server.find("ftp=");
  if (ftp != std::string::npos)
    host_and_port(server.substr(ftp + 4), s->ftpHost, sizeof s->ftpHost, &s->ftpPort);
  size_t http = server.find("http=");
  if (http != std::string::npos)
    host_and_port(server.substr(http + 5), s->httpHost, sizeof s->httpHost, &s->httpPort);
  // Text without any '=' is one proxy for both protocols: "proxy:8080" fills the FTP and the HTTP
  // fields alike.
  if (server.find('=') == std::string::npos) {
    host_and_port(server, s->ftpHost, sizeof s->ftpHost, &s->ftpPort);
    host_and_port(server, s->httpHost, sizeof s->httpHost, &s->httpPort);
  }
  std::string exceptions = override_text;
  const std::string local = ";<local>";
  // Only the ending with its semicolon is cut: "intranet;<local>" becomes "intranet", but
  // "<local>" alone stays as it is. The size test comes first because the subtraction would wrap
  // on a shorter text.
  if (exceptions.size() >= local.size() &&
      exceptions.compare(exceptions.size() - local.size(), local.size(), local) == 0)
    exceptions.erase(exceptions.size() - local.size());
  copy_bounded(s->exceptions, sizeof s->exceptions, exceptions);
}

// ---- The plain browser ----

std::string CBrowser::GetName() {
  return DesktopDefaultHandlerName(DefaultDesktopDefaultsFolders(), "http");
}

bool CBrowser::GetProxySettings(BrowserProxySettings *settings) {
  *settings = BrowserProxySettings{};
  // The environment's proxy variables, read as the preference pages read
  // them when no browser is there to ask.
  ImportedProxySettings found;
  if (!ReadEnvironmentProxySettings(found)) return false;
  copy_bounded(settings->ftpHost, sizeof settings->ftpHost, found.ftp_host);
  settings->ftpPort = found.ftp_port;
  copy_bounded(settings->httpHost, sizeof settings->httpHost, found.http_host);
  settings->httpPort = found.http_port;
  copy_bounded(settings->exceptions, sizeof settings->exceptions, found.exceptions);
  return true;
}

bool CBrowser::OpenURL(const std::string &url, const char *post, long length) {
  std::string target = url;
  // The desktop's opener takes only an address, so the data travels as a query after '?'. It is
  // added only when length is -1 or equals the text length; with any other length, as for data
  // holding a null byte, the page opens without it.
  if (post != nullptr && (length == -1 || length == static_cast<long>(std::strlen(post))))
    target += std::string("?") + post;
  const BrowserServices &s = services();
  if (!s.open_page || !s.open_page(target)) {
    Error("ShellExecute got error code %d", 0);
    return false;
  }
  return true;
}

// ---- Internet Explorer ----

CIExplorer::~CIExplorer() { release(); }

bool CIExplorer::IsInstalled() {
  return automation_class_registered("InternetExplorer.Application") && IsExecutablePresent();
}

bool CIExplorer::IsExecutablePresent() {
  return CommandProgramExists(
      registry_default("HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command"));
}

std::string CIExplorer::GetName() { return connect() ? automation_->Name() : std::string(); }

std::string CIExplorer::GetVersion() {
  return registry_default(std::string("HKEY_CLASSES_ROOT\\CLSID\\") + kIeClsid + "\\Version");
}

bool CIExplorer::IsHtmlHandler(const std::string &clsid) {
  return strcasecmp(clsid.c_str(), kIeClsid) == 0;
}

bool CIExplorer::GetProxySettings(BrowserProxySettings *settings) {
  *settings = BrowserProxySettings{};
  std::string server = GetRegistryString(kIeProxyKey, "ProxyServer", "");
  if (server.empty()) return false;
  ParseIeProxyServer(server, GetRegistryString(kIeProxyKey, "ProxyOverride", ""), settings);
  return true;
}

bool CIExplorer::connect() {
  // The connection is made once and kept for later calls, until the browser quits or the driver is
  // destroyed.
  if (automation_) return true;
  const BrowserServices &s = services();
  if (s.make_ie_automation) automation_ = s.make_ie_automation();
  if (!automation_) {
    Error("verify_ole_interface: CreateDispatch failed");
    return false;
  }
  // The browser quitting drops the connection; the next use makes a new one.
  automation_->on_quit = [this] { release(); };
  return true;
}

void CIExplorer::release() { automation_.reset(); }

bool CIExplorer::OpenURL(const std::string &url, const char *post, long length) {
  if (!connect()) return false;
  automation_->SetVisible(true);
  automation_->BringToFront();
  std::vector<uint8_t> data;
  std::string headers;
  if (post != nullptr) {
    // Unlike the plain browser, this takes any explicit length as a byte count, so null bytes pass
    // through. The caller must supply at least that many bytes and no negative length but -1.
    size_t n = length == -1 ? std::strlen(post) : static_cast<size_t>(length);
    data.assign(post, post + n);
  }
  // The header describes a form body, so it is left out when there is no data, including an empty
  // post text.
  if (!data.empty()) headers = "Content-Type: application/x-www-form-urlencoded\r\n";
  // Only a busy browser that is about to get a file address is stopped first; for other addresses
  // the new navigation is simply requested.
  if (automation_->Busy() && strncasecmp(url.c_str(), "file", 4) == 0) automation_->Stop();
  automation_->Navigate(url, data, headers);
  return true;
}

bool CIExplorer::RegisterProtocol(const std::string &, const std::string &) {
  connect();
  return false;
}

bool CIExplorer::RegisterViewer(const std::string &) {
  connect();
  return false;
}

// ---- Netscape Navigator ----

CNNavigator::CNNavigator() = default;

// The redirect page lives as long as this object, so the driver must be kept until the browser has
// read it. The destructor is defined here because the header only declares CDDEObject, and
// deleting one needs its full type.
CNNavigator::~CNNavigator() {
  if (!report_page_.empty()) ::unlink(report_page_.c_str());
}

bool CNNavigator::IsInstalled() {
  return automation_class_registered("Netscape.Network.1") && IsExecutablePresent();
}

bool CNNavigator::IsExecutablePresent() {
  return CommandProgramExists(
      registry_default("HKEY_CLASSES_ROOT\\NetscapeMarkup\\shell\\open\\command"));
}

bool CNNavigator::IsHtmlHandler(const std::string &clsid) {
  for (const char *own : kNavigatorClsids)
    if (strcasecmp(clsid.c_str(), own) == 0) return true;
  return false;
}

bool CNNavigator::dde_ready() {
  if (!network_) {
    const BrowserServices &s = services();
    if (s.make_navigator_automation) network_ = s.make_navigator_automation();
    // An object that does not answer is dropped, so the next call makes a new one and asks again.
    // Once it has answered it is kept and not asked a second time.
    if (!network_ || !network_->NetworkObjectAnswers()) {
      network_.reset();
      return false;
    }
  }
  if (!dde_) dde_ = std::make_unique<CDDEObject>();
  return true;
}

std::string CNNavigator::GetVersion() {
  if (!dde_ready()) return {};
  uint32_t v = dde_->Version();
  // The major number is in the high 16 bits and the minor in the low 16: 0x00010001 gives 1 and 1,
  // hence "3.1". The message version differs from the browser's own, so known pairs are
  // translated; others are printed as they are, 0x00030002 as "3.2".
  unsigned major = v >> 16, minor = v & 0xFFFF;
  if (major == 1 && minor == 0) return "3.0";
  if (major == 1 && minor == 1) return "3.1";
  if (major == 2) return "4.0";
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u", major, minor);
  return text;
}

bool CNNavigator::GetProxySettings(BrowserProxySettings *settings) {
  *settings = BrowserProxySettings{};
  // Version 4.0 is reported as having no settings here. When Navigator cannot be reached the
  // version is empty, so the stored values are still read.
  if (GetVersion() == "4.0") return false;
  bool any = false;
  // Both helpers set any as soon as a value exists, even an empty one or a zero port, so true
  // means that something was stored, not that a proxy is in use. Missing values leave the zeroed
  // field alone.
  auto text = [&](const char *name, char *out, size_t size) {
    if (WinOSRegistry_EntryExists(kNavigatorProxyKey, name) == 0) return;
    any = true;
    copy_bounded(out, size, GetRegistryString(kNavigatorProxyKey, name, ""));
  };
  auto port = [&](const char *name, uint16_t *out) {
    if (WinOSRegistry_EntryExists(kNavigatorProxyKey, name) == 0) return;
    any = true;
    *out = static_cast<uint16_t>(GetRegistryUns32(kNavigatorProxyKey, name, 0));
  };
  text("FTP_Proxy", settings->ftpHost, sizeof settings->ftpHost);
  port("FTP_ProxyPort", &settings->ftpPort);
  text("HTTP_Proxy", settings->httpHost, sizeof settings->httpHost);
  port("HTTP_ProxyPort", &settings->httpPort);
  text("No_Proxy", settings->exceptions, sizeof settings->exceptions);
  return any;
}

bool CNNavigator::OpenURL(const std::string &url, const char *post, long length) {
  if (!dde_ready()) return false;
  std::string data;
  // The length rule is the plain browser's: a length other than -1 or the text length leaves the
  // data empty, and the page is still opened.
  if (post != nullptr && (length == -1 || length == static_cast<long>(std::strlen(post))))
    data = post;
  dde_->Activate(kAnyWindow, 0);
  dde_->OpenURL(url, "", kAnyWindow, 0, data, "", dde_->ServiceName());
  return true;
}

bool CNNavigator::OpenURLWithQuery(const std::string &url, const std::string &query) {
  // A query of 149 characters goes straight to the browser; from 150 on it is put into a local
  // page that redirects to the full address, and that page is opened instead.
  if (query.size() < kShortQueryLimit) return OpenURL(url, query.c_str(), -1);
  std::string folder = ExpandPathMacros("<_TEMP_DIR_>");
  std::string path = folder + "/Report.html";
  // The two "%s" marks in the template are counted too, so the buffer has room for both texts and
  // the closing null, with 4 bytes to spare.
  std::vector<char> page(std::strlen(kReportPage) + url.size() + query.size() + 1);
  std::snprintf(page.data(), page.size(), kReportPage, url.c_str(), query.c_str());
  if (WriteTextFile(path, page.data(), -1) != 0) return false;
  report_page_ = path;
  return OpenURL(path, nullptr, -1);
}

bool CNNavigator::RegisterProtocol(const std::string &scheme, const std::string &prog_id) {
  const BrowserServices &s = services();
  std::unique_ptr<NavigatorAutomation> registry;
  // A new object is made for each registration, so this does not depend on the network object
  // answering, as opening a page does.
  if (s.make_navigator_automation) registry = s.make_navigator_automation();
  if (!registry) return false;
  std::string id = prog_id.empty() ? ExpandPathMacros("<_APP_TITLE_STRING_>.Application") : prog_id;
  return registry->RegisterProtocol(scheme, id);
}

bool CNNavigator::UnregisterProtocol(const std::string &scheme) {
  std::string path = std::string(kNavigatorAutomationProtocolsKey) + "\\" + scheme;
  if (path.size() >= 512) return false;
  // A value that is not there gives false, just as a failed deletion does.
  if (WinOSRegistry_EntryExists(kNavigatorAutomationProtocolsKey, scheme.c_str()) == 0)
    return false;
  return WinOSRegistry_DeleteEntry(path.c_str()) == 0;
}

bool CNNavigator::RegisterViewer(const std::string &mime_type) {
  // The viewers are numbered without gaps from TYPE0. The loop stops at the first free number or
  // at an entry that already holds this type: with TYPE0 and TYPE1 taken by other types it writes
  // TYPE2, and a second call finds it there and adds nothing.
  for (int i = 0;; ++i) {
    std::string name = "TYPE" + std::to_string(i);
    if (WinOSRegistry_EntryExists(kNavigatorViewersKey, name.c_str()) == 0)
      return WinOSRegistry_SetStringEntry(kNavigatorViewersKey, name.c_str(), mime_type.c_str()) ==
             0;
    if (GetRegistryString(kNavigatorViewersKey, name, "") == mime_type) return true;
  }
}

// ---- Choosing the browser ----

std::unique_ptr<CBrowser> CreateBrowser(int type) {
  switch (type) {
    case kBrowserInternetExplorer:
      return std::make_unique<CIExplorer>();
    case kBrowserNavigator:
      return std::make_unique<CNNavigator>();
    default:
      return std::make_unique<CBrowser>();
  }
}

std::string GetHtmlHandlerClsid() {
  std::string cls = registry_default("HKEY_CLASSES_ROOT\\.htm");
  if (cls.empty()) return {};
  return registry_default("HKEY_CLASSES_ROOT\\" + cls + "\\CLSID");
}

std::unique_ptr<CBrowser> DetectDefaultBrowser(int preferred) {
  // The wanted type wins if it is installed, whatever handles HTML files; otherwise the search
  // goes on as if no wish had been given.
  if (preferred != 0) {
    std::unique_ptr<CBrowser> b = CreateBrowser(preferred);
    if (b && b->IsInstalled()) {
      store_profile_type(preferred);
      return b;
    }
  }
  const std::string clsid = GetHtmlHandlerClsid();
  // The second choice is the installed browser that handles HTML files. The plain browser never
  // claims a class, so only types 1 and 2 can be taken here, and an empty class matches neither.
  for (int type = 1; type <= 3; ++type) {
    std::unique_ptr<CBrowser> b = CreateBrowser(type);
    if (b && b->IsHtmlHandler(clsid) && b->IsInstalled()) {
      store_profile_type(type);
      return b;
    }
  }
  // Last, the first installed one in type order. The plain browser reports itself installed, so
  // type 3 is taken when neither driver is.
  for (int type = 1; type <= 3; ++type) {
    std::unique_ptr<CBrowser> b = CreateBrowser(type);
    if (b && b->IsInstalled()) {
      store_profile_type(type);
      return b;
    }
  }
  store_profile_type(0);
  return nullptr;
}

std::unique_ptr<CBrowser> GetDefaultBrowser() {
  int t = GetProfileInt("Application", "DefaultBrowser", 0);
  if (t == 0) return DetectDefaultBrowser(0);
  std::unique_ptr<CBrowser> b = CreateBrowser(t);
  int p = GetAppRegistryInt("DefaultBrowser", 0);
  std::string c = GetHtmlHandlerClsid();
  if (!b) return DetectDefaultBrowser(p);
  // The stored type t is kept in two cases: no preference p is set and the HTML handler is unknown
  // or belongs to this browser, or p equals t. With t = 1 and p = 2 detection runs again for 2.
  // With t = 3, p = 0 and a known handler it also runs again, as the plain browser claims no
  // class.
  bool kept = ((p == 0 && (c.empty() || b->IsHtmlHandler(c))) || (p != 0 && p == t)) &&
              b->IsExecutablePresent();
  if (kept) return b;
  return DetectDefaultBrowser(p);
}

}  // namespace fwc
