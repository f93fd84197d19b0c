/*
 * Turns proxy environment variables into the host, port and exception values the Proxy page can
 * import. The default GetProxySettings asks ReadEnvironmentProxySettings, which picks the
 * variables and hands their raw text to ParseProxyEnvironment. That one empties the result, parses
 * the HTTP and FTP texts separately and succeeds when at least one names a host.
 */
#include "prefs/prefs_hooks.h"

#include <cstdlib>
#include <string_view>

namespace fwc {

namespace {

// One proxy variable: host and port, or false when it names no host.
bool ParseProxyVariable(const char *value, std::string &host, uint16_t &port) {
  if (value == nullptr) return false;
  std::string_view text(value);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  uint16_t default_port = 80;
  if (size_t scheme = text.find("://"); scheme != std::string_view::npos) {
    std::string_view name = text.substr(0, scheme);
    if (name != "http" && name != "HTTP") default_port = 1080;
    text.remove_prefix(scheme + 3);
  }
  text = text.substr(0, text.find('/'));
  if (size_t at = text.rfind('@'); at != std::string_view::npos) text.remove_prefix(at + 1);
  std::string_view port_text;
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && rest.front() == ':') port_text = rest.substr(1);
    text = text.substr(1, close - 1);
  } else if (size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    port_text = text.substr(colon + 1);
    text = text.substr(0, colon);
  }
  if (text.empty()) return false;
  uint32_t number = 0;
  bool digits = !port_text.empty();
  for (char c : port_text) {
    // Testing number before it grows keeps it within 32 bits however many digits follow. An
    // overshoot on the last digit, as in 70000, is caught after the loop; either way the default
    // port is used and the host still counts.
    if (c < '0' || c > '9' || number > 65535) {
      digits = false;
      break;
    }
    number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  if (digits && number > 65535) digits = false;
  host.assign(text.substr(0, kProxyHostMaxChars));
  port = digits ? static_cast<uint16_t>(number) : default_port;
  return true;
}

// A proxy variable as tools read it: the lower-case name first, then the
// upper-case one; an empty value counts as none.
const char *proxy_variable(const char *lower, const char *upper) {
  for (const char *name : {lower, upper}) {
    const char *value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return nullptr;
}

}  // namespace

bool ParseProxyEnvironment(const char *http_proxy, const char *ftp_proxy, const char *no_proxy,
                           ImportedProxySettings &settings) {
  settings = ImportedProxySettings{};
  bool http = ParseProxyVariable(http_proxy, settings.http_host, settings.http_port);
  bool ftp = ParseProxyVariable(ftp_proxy, settings.ftp_host, settings.ftp_port);
  if (!http && !ftp) {
    settings = ImportedProxySettings{};
    return false;
  }
  // The exceptions are taken only once a proxy was found, so no_proxy alone leaves the settings
  // empty.
  if (no_proxy != nullptr)
    settings.exceptions.assign(std::string_view(no_proxy).substr(0, kProxyExceptionsMaxChars));
  return true;
}

bool ReadEnvironmentProxySettings(ImportedProxySettings &settings) {
  const char *all = proxy_variable("all_proxy", "ALL_PROXY");
  const char *http = proxy_variable("http_proxy", "HTTP_PROXY");
  const char *ftp = proxy_variable("ftp_proxy", "FTP_PROXY");
  // all_proxy stands in only for an unset or empty variable. One that is set but names no host
  // does not fall back to it.
  return ParseProxyEnvironment(http != nullptr ? http : all, ftp != nullptr ? ftp : all,
                               proxy_variable("no_proxy", "NO_PROXY"), settings);
}

bool PrefsBrowserHooks::GetProxySettings(ImportedProxySettings &settings) {
  return ReadEnvironmentProxySettings(settings);
}

}  // namespace fwc
