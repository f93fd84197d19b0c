/*
 * Carries the values of the preference pages between their members and the stores behind them. A
 * page's Load fills the members, the sheet edits them, and Save writes them back, clamped or
 * converted where the store needs it. The pages that use the transfer preferences open them
 * through PrefsAccess in a scope of their own, and their saves call PrefsChanged after that scope
 * has closed. The agent and connection lists must be filled before Load, which looks the stored
 * name up in them and keeps an index. Some saves also tell the host or the SDK, so that running
 * parts follow the new values.
 */
#include "prefs/prefs_pages.h"

#include <fwsdk/Agent.h>
#include <fwsdk/DialUp.h>
#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/FluxBrowser.h>
#include <fwsdk/FluxOptions.h>
#include <fwsdk/OS.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/SSLStream.h>
#include <fwsdk/String.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/client_paths.h"
#include "core/drop_list.h"
#include "core/formatting.h"
#include "core/profile_settings.h"
#include "explorer/shell_file_ops.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

namespace {

// String ids of the pages that the shared table has no name for.
constexpr int kIdsEntryCacheDurationUnit = 142;
constexpr int kIdsNetscapeRestartNotice = 10034;

// The transfer preferences for the life of one load or save.
class PrefsAccess {
 public:
  // A null result means that no access was begun, so the destructor then skips the matching end
  // call. Callers must test the object before using the arrow operator, which does not check.
  PrefsAccess() : prefs_(QRTPrefs_BeginAccess()) {
    if (prefs_ == nullptr) Error("The transfer preferences are not loaded");
  }
  ~PrefsAccess() {
    if (prefs_ != nullptr) QRTPrefs_EndAccess();
  }
  // A copy would end the same access a second time.
  PrefsAccess(const PrefsAccess &) = delete;
  PrefsAccess &operator=(const PrefsAccess &) = delete;
  QRTPrefs *operator->() const { return prefs_; }
  explicit operator bool() const { return prefs_ != nullptr; }

 private:
  QRTPrefs *prefs_;
};

// Saves the preferences after an edit (outside the access bracket).
void PrefsChanged() {
  Err result = QRTPrefs_Changed();
  if (result != 0) Error("The transfer preferences could not be saved: error %d", result);
}

// The first max_chars characters of text into a fixed buffer.
template <size_t N> void CopyText(const std::string &text, char (&buffer)[N], size_t max_chars) {
  // The length is bounded by the buffer as well as by max_chars, which leaves room for the closing
  // NUL even if a caller passes too large a limit.
  size_t length = std::min({text.size(), max_chars, N - 1});
  text.copy(buffer, length);
  buffer[length] = '\0';
}

// Holds the default browse options for one scope and disposes of them once at its end; copying is
// barred because two holders would dispose of the same pointer.
class DefaultOptions {
 public:
  DefaultOptions() : options_(FluxOptions_Default()) {}
  ~DefaultOptions() {
    if (options_ != nullptr) FluxOptions_Dispose(options_);
  }
  DefaultOptions(const DefaultOptions &) = delete;
  DefaultOptions &operator=(const DefaultOptions &) = delete;
  FluxOptions *get() const { return options_; }

 private:
  FluxOptions *options_;
};

// The native form of a path the pages show, and back; an empty path stays
// empty.
std::string SdkOfNative(const std::string &native) {
  return native.empty() ? native : DosPathToFileName(native);
}

bool EqualNoCase(const std::string &a, const std::string &b) {
  // The sizes must be compared first, since this form of std::equal reads as many characters from
  // b as a has. The casts are needed because tolower is undefined for a negative char.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// An empty prefix matches any text.
bool StartsWithNoCase(const std::string &text, const std::string &prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

PrefsPageIndex PrefsStartPage(int index) {
  return index >= 0 && index < kPrefsPageCount ? static_cast<PrefsPageIndex>(index)
                                               : kPrefsPageGeneral;
}

int PrefsResultPage(bool ok, int opened_on, int active) {
  if (!ok) return opened_on;
  // After OK, an active number that is no page's gives the Security page: -1 and 6 both return 3.
  // The page opened on is handed back unchecked.
  return active >= 0 && active < kPrefsPageCount ? active : kPrefsPageSecurity;
}

// The number comes back as stored, without a range check; PrefsStartPage is what maps a bad one to
// a page.
int StoredPrefsPage() { return GetProfileIntById(kIdsSectionMainWindow, kIdsEntryPrefPage, 0); }

void StorePrefsPage(int index) {
  WriteProfileIntById(kIdsSectionMainWindow, kIdsEntryPrefPage, index);
}

// The value is written only on success, so a refused text leaves the caller's number as it was.
// Unlike PortOfText, this refuses trailing text such as "12a".
bool ParseDialogInteger(const std::string &text, int *value) {
  size_t i = 0;
  auto blank = [&](size_t at) {
    return at < text.size() && std::isspace(static_cast<unsigned char>(text[at]));
  };
  while (blank(i)) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  size_t digits = i;
  long long number = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    number = number * 10 + (text[i++] - '0');
    // One more than INT_MAX is let through because the sign is applied later: "-2147483648" is
    // valid, while "2147483648" is refused by the range test below. Stopping here also keeps a
    // long run of digits from overflowing number.
    if (number > static_cast<long long>(INT_MAX) + 1) return false;
  }
  // Refuses an empty text, blanks alone and a sign without digits.
  if (i == digits) return false;
  while (blank(i)) ++i;
  if (i != text.size()) return false;
  if (negative) number = -number;
  if (number > INT_MAX || number < INT_MIN) return false;
  *value = static_cast<int>(number);
  return true;
}

// ---- General ----

void GeneralPage::Load() {
  {
    // The inner scope ends the access before the profile is read. If the preferences cannot be
    // opened, the three members keep their present values and the profile values are still loaded.
    PrefsAccess prefs;
    if (prefs) {
      email = prefs->email;
      passive_mode = prefs->passive_mode != 0;
      single_connection = prefs->single_connection != 0;
    }
  }
  before_delete = GetProfileIntById(kIdsSectionPrompt, kIdsEntryBeforeDelete, 1) != 0;
  netscape_automation =
      GetProfileIntById(kIdsSectionApplication, kIdsEntryNetscapeAutomation, 1) != 0;
  startup = GetProfileIntById(kIdsSectionApplication, kIdsEntryStartup, 1);
}

void GeneralPage::Save() {
  {
    PrefsAccess prefs;
    if (prefs) {
      CopyText(email, prefs->email, 255);
      prefs->passive_mode = passive_mode;
      prefs->single_connection = single_connection;
    }
    DefaultOptions options;
    // Passive mode and the single connection live in two stores, and both must be given the same
    // value here.
    FluxOptions_SetPASVMode(options.get(), passive_mode);
    FluxOptions_UseSingleConnection(options.get(), single_connection);
  }
  // The scope above has closed by now, so the access has ended as PrefsChanged requires.
  PrefsChanged();
  WriteProfileIntById(kIdsSectionPrompt, kIdsEntryBeforeDelete, before_delete);
  // The old value has to be read before the write, or no change could be seen. The host is told
  // after the write because it works from the stored value.
  int old_startup = GetProfileIntById(kIdsSectionApplication, kIdsEntryStartup, 1);
  WriteProfileIntById(kIdsSectionApplication, kIdsEntryStartup, startup);
  if (old_startup != startup) host_.UpdateRunAtStartup();
  int old_netscape = GetProfileIntById(kIdsSectionApplication, kIdsEntryNetscapeAutomation, 1);
  WriteProfileIntById(kIdsSectionApplication, kIdsEntryNetscapeAutomation, netscape_automation);
  // Registration follows the stored value too, so it comes after the write; the notice appears
  // only when the setting really changed.
  if (old_netscape != static_cast<int>(netscape_automation)) {
    host_.Inform(LoadResString(kIdsNetscapeRestartNotice));
    browser_.RegisterNetscapeProtocols();
  }
}

// ---- Transferring ----

void TransferringPage::FillAgents() {
  // Clearing first keeps a second call from doubling the names. The name buffer starts empty and
  // is passed again on each round; the list ends at the first nonzero result or empty name.
  agents.clear();
  char name[256] = "";
  while (AgentClass_Iterate("compress", sizeof name, name) == 0 && name[0] != '\0')
    agents.emplace_back(name);
}

void TransferringPage::Load() {
  PrefsAccess prefs;
  if (!prefs) return;
  location = prefs->ask_download_location ? 0 : 1;
  folder = NativeOfSdkPath(prefs->download_folder);
  // A stored mode above 2 is shown as 2. Only the upload mode is read, but Save writes the chosen
  // mode for uploads and downloads alike.
  transfer_mode = std::min<int>(prefs->upload_mode, 2);
  extensions = prefs->text_extensions;
  existing = prefs->overwrite ? 0 : 1;
  expand_compressed = prefs->expand_compressed != 0;
  compress_uploads = prefs->use_upload_agent != 0;
  auto found = std::find(agents.begin(), agents.end(), std::string(prefs->upload_agent_class));
  // A stored class that is not in the list gives -1, and Save then leaves the stored class name
  // alone.
  agent = found == agents.end() ? -1 : static_cast<int>(found - agents.begin());
  launch_installers = prefs->launch_installers != 0;
}

void TransferringPage::Save() {
  {
    PrefsAccess prefs;
    if (!prefs) return;
    prefs->ask_download_location = location == 0;
    // The path is cut twice because the conversion from native form can change its length.
    CopyText(SdkOfNative(folder.substr(0, 1023)), prefs->download_folder, 1023);
    prefs->upload_mode = static_cast<uint8_t>(transfer_mode);
    prefs->download_mode = static_cast<uint8_t>(transfer_mode);
    CopyText(extensions, prefs->text_extensions, 1023);
    prefs->overwrite = existing == 0;
    prefs->expand_compressed = expand_compressed;
    prefs->use_upload_agent = compress_uploads;
    if (agent >= 0 && agent < static_cast<int>(agents.size()))
      CopyText(agents[static_cast<size_t>(agent)], prefs->upload_agent_class, 1023);
    prefs->launch_installers = launch_installers;
  }
  PrefsChanged();
}

bool TransferringPage::FolderExists() const {
  int is_directory = 0;
  std::string path = SdkOfNative(folder);
  // Both answers are needed: a plain file of that name exists but is no directory. An empty folder
  // is refused whatever the SDK says.
  return !folder.empty() && File_Exists(path.c_str(), &is_directory) != 0 && is_directory != 0;
}

std::string TransferringPage::StoredFolder() {
  PrefsAccess prefs;
  return prefs ? NativeOfSdkPath(prefs->download_folder) : std::string();
}

// The agent list needs both an installed agent and the compress box ticked; the extensions matter
// only in mode 2, text by extension.
TransferringPage::Enabled TransferringPage::enabled() const {
  bool has_agents = !agents.empty();
  return {location == 1, transfer_mode == 2, has_agents, has_agents && compress_uploads};
}

// ---- Scheduling ----

void SchedulingPage::FillConnections() {
  connections.clear();
  // Returning early leaves the list empty, and enabled() then turns off all the dial-up controls.
  if (RemoteAccess_IsAvailable() != 1) return;
  std::vector<char> buffer(8192, '\0');
  if (RemoteAccess_ListEntries(static_cast<uint32_t>(buffer.size()), buffer.data()) != 0) return;
  // The names end at an empty one; the buffer's last byte stays a NUL.
  buffer.back() = '\0';
  // The names lie end to end, each closed by a NUL. With "Home", "Work" and an empty name in the
  // buffer, the step is 4 + 1 bytes to "Work" and 5 more to the empty name, which ends the loop.
  for (const char *name = buffer.data(); name < &buffer.back() && *name != '\0';
       name += std::char_traits<char>::length(name) + 1)
    if (RemoteAccess_HasPassword(name) == 1) connections.emplace_back(name);
  // The connection member is an index into this order, so sorting after Load would make it point
  // at another entry.
  std::sort(connections.begin(), connections.end(), [](const std::string &a, const std::string &b) {
    return String_CompareInsensitive(a.c_str(), b.c_str()) < 0;
  });
}

uint8_t SchedulingPage::ClampRetryValue(int value) {
  // 255 is the top of the stored byte: -1 and 300 both become 255, while 0 stays 0.
  return value < 0 || value > 255 ? 255 : static_cast<uint8_t>(value);
}

void SchedulingPage::Load() {
  PrefsAccess prefs;
  if (!prefs) return;
  retry_count = prefs->retry_count;
  retry_delay = prefs->retry_delay;
  dial_up = prefs->dial_up != 0;
  // Reset first, so that a second Load finding no match does not keep the earlier selection.
  connection = -1;
  for (size_t i = 0; i < connections.size(); ++i)
    if (StartsWithNoCase(connections[i], prefs->dial_up_entry)) {
      connection = static_cast<int>(i);
      break;
    }
  hang_up_after = prefs->hang_up_after != 0;
  ask_schedule = prefs->ask_schedule != 0;
}

void SchedulingPage::Save() {
  FluxRemoteAccessOptions access{};
  {
    PrefsAccess prefs;
    if (!prefs) return;
    prefs->retry_count = ClampRetryValue(retry_count);
    prefs->retry_delay = ClampRetryValue(retry_delay);
    prefs->dial_up = dial_up;
    // An index outside the list, -1 included, stores an empty entry name.
    std::string entry = connection >= 0 && connection < static_cast<int>(connections.size())
                            ? connections[static_cast<size_t>(connection)]
                            : std::string();
    CopyText(entry, prefs->dial_up_entry, 1023);
    prefs->hang_up_after = hang_up_after;
    prefs->ask_schedule = ask_schedule;
    // The SDK options are filled from the preferences just written, while they are still open, so
    // both stores receive the same values. The structure is handed over only after the access has
    // ended.
    access.dialup_on = prefs->dial_up;
    access.hang_up_after = prefs->hang_up_after;
    CopyText(entry, access.dialup_entry, 1023);
  }
  DefaultOptions options;
  FluxOptions_SetRemoteAccess(options.get(), &access);
  PrefsChanged();
}

SchedulingPage::Enabled SchedulingPage::enabled() const {
  bool any = !connections.empty();
  return {any, any && dial_up, any && dial_up};
}

// ---- Security ----

void SecurityPage::Load() {
  PrefsAccess prefs;
  if (!prefs) return;
  // Without an SSL layer these four options read as off whatever is stored. The tunnel option and
  // the two file names are loaded regardless.
  bool layer = SSLStream_GetVersion() != 0;
  security = layer && prefs->security != 0;
  secure_only = layer && prefs->secure_only != 0;
  prompt_unknown_ca = layer && prefs->prompt_unknown_ca != 0;
  reject_unknown_ca = layer && prefs->reject_unknown_ca != 0;
  tunnel = prefs->tunnel != 0;
  certificate_file = prefs->certificate_file;
  key_file = prefs->key_file;
}

void SecurityPage::Save() {
  bool restart = false;
  {
    PrefsAccess prefs;
    if (!prefs) return;
    // This comparison must come before the assignments below. The stored fields are reduced to
    // true or false first, so any nonzero value equals a ticked box.
    restart = (prefs->security != 0) != security || (prefs->secure_only != 0) != secure_only;
    // The remembered PEM password belongs to the previous key file, so it is dropped when the key
    // changes or is empty. The test needs the old name and therefore precedes the copy below;
    // names differing only in case count as the same file.
    if (key_file.empty() || !EqualNoCase(key_file, prefs->key_file)) SSLStream_ResetPEMPassword();
    prefs->security = security;
    prefs->secure_only = secure_only;
    prefs->tunnel = tunnel;
    prefs->prompt_unknown_ca = prompt_unknown_ca;
    prefs->reject_unknown_ca = reject_unknown_ca;
    CopyText(certificate_file, prefs->certificate_file, 1023);
    CopyText(key_file, prefs->key_file, 1023);
  }
  {
    DefaultOptions options;
    FluxSecurityOptions flux{};
    // The current options are read first so that whatever is not assigned here is written back as
    // it was.
    FluxOptions_GetSecurity(options.get(), &flux);
    flux.security_on = security;
    flux.secure_only = secure_only;
    flux.tunnel = tunnel;
    CopyText(certificate_file, flux.certificate_file, 1023);
    CopyText(key_file, flux.key_file, 1023);
    FluxOptions_SetSecurity(options.get(), &flux);
  }
  PrefsChanged();
  // Only a change of security or secure_only asks for a restart, and only while no explorer window
  // is open. Changes to the tunnel, the files or the unknown CA options do not.
  if (restart && host_.ExplorerCount() == 0) host_.RestartBrowserSystem();
}

SecurityPage::Enabled SecurityPage::enabled() const {
  // Rejecting unknown authorities is a choice only while prompting for them is off.
  return {security, security && !prompt_unknown_ca};
}

// The error flag is written on every call, so the pointer must not be null. Results 20, 4 and 1
// have their own explanation; any other failure gets the general one.
std::string SecurityPage::ImportResultText(const std::string &path, int result, bool *error) {
  *error = result != 0;
  if (result == 0) return path + "\nwas successfully imported.";
  const char *why = result == 20  ? "This is not a self-signed certificate."
                    : result == 4 ? "Cannot recognize certificate file format."
                    : result == 1 ? "Cannot create storage for certificate file."
                                  : "Cannot import certificate file.";
  return path + "\n" + why;
}

// ---- Proxy/Firewall ----

const char *const kFirewallTypeTexts[7] = {
    "USER userID@host",
    "USER fireID | PASS firePW | USER userID@host",
    "SITE host",
    "OPEN host",
    "USER userID@fireID@host | PASS userPW@firePW",
    "USER fireID@host | PASS firePW",
    "USER userID@host fireID | PASS userPW | ACCT firePW",
};

// Trailing text is ignored, so "8080x" gives 8080.
uint16_t ProxyPage::PortOfText(const std::string &text) {
  // The leading number of the text, as atoi reads it.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  // Unsigned arithmetic wraps without changing the low 16 bits, which are what is kept: "70000"
  // gives 70000 - 65536 = 4464, and "-1" gives 65535.
  if (negative) value = 0u - value;
  return static_cast<uint16_t>(value & 0xFFFF);
}

void ProxyPage::Load() {
  PrefsAccess prefs;
  if (!prefs) return;
  use_proxy = prefs->use_proxy != 0;
  ftp_host = prefs->ftp_proxy_host;
  ftp_port = std::to_string(prefs->ftp_proxy_port);
  http_host = prefs->http_proxy_host;
  http_port = std::to_string(prefs->http_proxy_port);
  socks_host = prefs->socks_host;
  socks_port = std::to_string(prefs->socks_port);
  ftp_user = prefs->ftp_proxy_user;
  ftp_password = prefs->ftp_proxy_password;
  http_user = prefs->http_proxy_user;
  http_password = prefs->http_proxy_password;
  socks_user = prefs->socks_user;
  socks_password = prefs->socks_password;
  exceptions = prefs->proxy_exceptions;
  // The type is an index into the seven texts of kFirewallTypeTexts, so a larger stored number
  // falls back to the first.
  firewall_type = prefs->ftp_firewall_type < 7 ? static_cast<int>(prefs->ftp_firewall_type) : 0;
}

void ProxyPage::Save() {
  {
    PrefsAccess prefs;
    if (!prefs) return;
    prefs->use_proxy = use_proxy;
    CopyText(ftp_host, prefs->ftp_proxy_host, 255);
    // The ports stay as typed text in the members and become numbers only here, so a port text
    // without a number is stored as 0.
    prefs->ftp_proxy_port = PortOfText(ftp_port);
    CopyText(http_host, prefs->http_proxy_host, 255);
    prefs->http_proxy_port = PortOfText(http_port);
    CopyText(socks_host, prefs->socks_host, 255);
    prefs->socks_port = PortOfText(socks_port);
    CopyText(ftp_user, prefs->ftp_proxy_user, 255);
    CopyText(ftp_password, prefs->ftp_proxy_password, 255);
    CopyText(http_user, prefs->http_proxy_user, 255);
    CopyText(http_password, prefs->http_proxy_password, 255);
    CopyText(socks_user, prefs->socks_user, 255);
    CopyText(socks_password, prefs->socks_password, 255);
    CopyText(exceptions, prefs->proxy_exceptions, 1023);
    prefs->ftp_firewall_type = static_cast<uint32_t>(firewall_type);
  }
  PrefsChanged();
}

// The name is put in by plain text replacement, so other percent signs in the format or the name
// have no effect. Only the first "%s" is replaced, and an unknown browser gives an empty line.
std::string ProxyPage::BrowserLine(const std::string &format) const {
  std::string name = browser_.BrowserName();
  if (name.empty()) return "";
  std::string line = format;
  size_t at = line.find("%s");
  if (at != std::string::npos) line.replace(at, 2, name);
  return line;
}

bool ProxyPage::Import() {
  // The import goes into a local first, so a refusal leaves the page untouched. On success both
  // proxies are replaced: if only an HTTP proxy was found, the FTP host becomes empty and its port
  // "0". Nothing is stored until Save.
  ImportedProxySettings settings;
  if (!browser_.GetProxySettings(settings)) return false;
  // The hook is virtual and another implementation may return longer texts, so the limits are
  // applied again here.
  ftp_host = settings.ftp_host.substr(0, kProxyHostMaxChars);
  ftp_port = std::to_string(settings.ftp_port);
  http_host = settings.http_host.substr(0, kProxyHostMaxChars);
  http_port = std::to_string(settings.http_port);
  exceptions = settings.exceptions.substr(0, kProxyExceptionsMaxChars);
  return true;
}

// ---- Explorer ----

uint32_t CacheUnitMinutes(int unit) {
  switch (unit) {
    case kCacheHours:
      return 60;
    case kCacheDays:
      return 1440;
    // Any other unit counts as minutes. The result is at least 1, which SetUnit relies on when it
    // divides by it.
    default:
      return 1;
  }
}

CacheStatistics CountCacheFiles(const std::string &native_folder) {
  CacheStatistics statistics;
  std::error_code error;
  // A folder that cannot be opened ends the loop at once and gives zero counts. Subfolders are not
  // entered.
  for (std::filesystem::directory_iterator it(native_folder, error), end; !error && it != end;
       it.increment(error)) {
    std::string name = it->path().filename().string();
    if (it->is_directory(error)) continue;
    if (!StartsWithNoCase(name, "fluxp") && !StartsWithNoCase(name, "fluxd")) continue;
    FileState state{};
    std::string sdk = SdkOfNative(it->path().string());
    // A file whose state cannot be read adds neither to the count nor to the bytes, so the two
    // figures describe the same files.
    if (File_GetState(sdk.c_str(), &state) != 0) continue;
    ++statistics.files;
    statistics.bytes += state.size;
  }
  return statistics;
}

std::string CacheFilesLine(const CacheStatistics &statistics) {
  if (statistics.files == 0) return "0 file";
  return FormatSize(statistics.files, nullptr, UINT32_MAX, false) +
         (statistics.files > 1 ? " files" : " file");
}

std::string CacheBytesLine(const CacheStatistics &statistics) {
  if (statistics.bytes == 0) return "0 byte";
  return FormatSize(statistics.bytes, nullptr, UINT32_MAX, true);
}

void ExplorerPage::Load() {
  show_profiles = GetProfileIntById(kIdsSectionExplorer, kIdsEntryShowProfilesOnStartup, 0) != 0;
  auto_refresh = GetProfileIntById(kIdsSectionExplorer, kIdsEntryAutoRefresh, 0) != 0;
  refresh_minutes = GetProfileIntById(kIdsSectionExplorer, kIdsEntryAutoRefreshMinutes, 10);
  unit = GetProfileIntById(kIdsSectionExplorer, kIdsEntryCacheDurationUnit, kCacheHours);
  // A missing unit defaults to hours, but a stored number that is no unit becomes minutes.
  if (unit < 0 || unit > kCacheDays) unit = kCacheMinutes;
  int stored = GetProfileIntById(kIdsSectionExplorer, kIdsEntryCacheDurationMinutes, 60);
  minutes = stored < 0 ? 0 : static_cast<uint32_t>(stored);
  // Needs unit and minutes already set, and derives the number shown from them. It may change
  // minutes too: 90 stored with hours gives number 1 and 60 minutes, and 0 stored is raised to one
  // unit.
  SetUnit(unit);
  show_message = GetProfileIntById(kIdsSectionExplorer, kIdsEntryShowAvailMsg, 1) != 0;
  show_greeting = GetProfileIntById(kIdsSectionExplorer, kIdsEntryShowGreeting, 0) != 0;
  char sdk_path[OS_TEXT_BUFFER_SIZE] = "";
  // A failed call leaves the path empty, which CountCache and ClearCache take as no folder. The
  // files are not counted here, so the clear button's state depends on a separate CountCache.
  cache_path = FluxBrowser_GetCachePath(sdk_path) == 0 ? NativeOfSdkPath(sdk_path) : std::string();
}

void ExplorerPage::SetNumber(uint32_t shown) {
  number = shown;
  // The stored duration follows the number in the current unit: 2 with days gives 2 * 1440 = 2880
  // minutes.
  minutes = number * CacheUnitMinutes(unit);
}

void ExplorerPage::SetUnit(int new_unit) {
  unit = new_unit;
  // Going through SetNumber makes the rounding lasting: 90 minutes shown in hours becomes 1 hour,
  // and switching back shows 60. From 60 minutes to days, 60 / 1440 is 0, which is raised to 1
  // day.
  SetNumber(std::max<uint32_t>(1, minutes / CacheUnitMinutes(unit)));
}

void ExplorerPage::CountCache() {
  cache = cache_path.empty() ? CacheStatistics{} : CountCacheFiles(cache_path);
}

void ExplorerPage::ClearCache() {
  // The SDK deletes its own cache files first; the loop below then gathers only what is left.
  FluxBrowser_DeleteAllServerCacheFiles();
  if (!cache_path.empty()) {
    // The remaining folder tables and listings go to the trash, where the
    // user can restore them.
    DropList block;
    std::error_code error;
    for (std::filesystem::directory_iterator it(cache_path, error), end; !error && it != end;
         it.increment(error)) {
      std::string name = it->path().filename().string();
      // This is the same name test as in CountCacheFiles, and the two must stay alike for the
      // count to reflect what clearing removes.
      if (!it->is_directory(error) &&
          (StartsWithNoCase(name, "fluxp") || StartsWithNoCase(name, "fluxd")))
        AppendToDropList(it->path().string(), block);
    }
    // The files are deleted together after the walk, so the folder does not change under the
    // iterator.
    if (!block.empty()) DeleteDropList(block, true);
  }
  // The fresh count also updates enabled(), which offers clearing only while files remain.
  CountCache();
}

void ExplorerPage::Save() {
  WriteProfileIntById(kIdsSectionExplorer, kIdsEntryAutoRefresh, auto_refresh);
  WriteProfileIntById(kIdsSectionExplorer, kIdsEntryAutoRefreshMinutes, refresh_minutes);
  WriteProfileIntById(kIdsSectionExplorer, kIdsEntryShowAvailMsg, show_message);
  WriteProfileIntById(kIdsSectionExplorer, kIdsEntryShowGreeting, show_greeting);
  // Besides the profile, the open explorer windows get the setting at once. The profile keeps
  // minutes while the call takes them times 60, so 10 becomes 600; a negative number counts as 0.
  host_.SetExplorersAutoRefresh(auto_refresh,
                                static_cast<uint32_t>(std::max(0, refresh_minutes)) * 60);
  WriteProfileIntById(kIdsSectionExplorer, kIdsEntryShowProfilesOnStartup, show_profiles);
  // Unit and minutes are stored side by side because Load needs both to rebuild the number shown.
  WriteProfileIntById(kIdsSectionExplorer, kIdsEntryCacheDurationUnit, unit);
  WriteProfileIntById(kIdsSectionExplorer, kIdsEntryCacheDurationMinutes,
                      static_cast<int>(minutes));
  // The folder browser gets the new duration directly, again times 60: one hour is passed as 3600.
  FluxBrowser_SetFolderRefreshTimeout(minutes * 60);
}

}  // namespace fwc
