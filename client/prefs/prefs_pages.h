// The pages of the Preferences sheet without their windows: each page's
// values, read from and written to the three stores they edit (the SDK's
// transfer preferences, the default browse options, the profile settings),
// with the rules of each page (clamps, unit conversions, which controls
// are enabled, when a store change needs the folder browser restarted).
//
// Every load and every save takes the transfer preferences' lock by itself
// and never keeps it across user interaction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prefs/prefs_hooks.h"

namespace fwc {

enum PrefsPageIndex : int {
  kPrefsPageGeneral = 0,
  kPrefsPageTransferring = 1,
  kPrefsPageScheduling = 2,
  kPrefsPageSecurity = 3,
  kPrefsPageProxy = 4,
  kPrefsPageExplorer = 5,
  kPrefsPageCount = 6,
};

// The page the sheet opens on for a stored or asked-for number: another
// number than a page's opens the first page.
PrefsPageIndex PrefsStartPage(int index);
// The page the sheet hands back: the active one after OK, the one it was
// opened on otherwise.
int PrefsResultPage(bool ok, int opened_on, int active);
// The stored start page of the Manager's Preferences command, and storing
// its result.
int StoredPrefsPage();
void StorePrefsPage(int index);

// An integer typed into an edit, read as the dialog data exchange does:
// optional blanks, an optional sign, digits, optional blanks.
bool ParseDialogInteger(const std::string &text, int *value);

class PrefsPage {
 public:
  virtual ~PrefsPage() = default;
  // Reads the stores into the members.
  virtual void Load() = 0;
  // Writes the members into the stores.
  virtual void Save() = 0;
};

struct GeneralPage : PrefsPage {
  GeneralPage(PrefsHost &host, PrefsBrowserHooks &browser) : host_(host), browser_(browser) {}
  std::string email;
  bool before_delete = true;
  bool netscape_automation = true;
  int startup = 1;  // 0 never, 1 when items are pending, 2 always
  bool passive_mode = false;
  bool single_connection = false;
  void Load() override;
  void Save() override;

 private:
  PrefsHost &host_;
  PrefsBrowserHooks &browser_;
};

struct TransferringPage : PrefsPage {
  int location = 0;       // 0 ask, 1 save automatically in the folder
  std::string folder;     // native path form
  int transfer_mode = 0;  // 0 binary, 1 text, 2 text by extension
  std::string extensions;
  int existing = 0;  // 0 overwrite, 1 unique names
  bool expand_compressed = false;
  bool compress_uploads = false;
  // The upload agent classes; the selection's index or -1.
  std::vector<std::string> agents;
  int agent = -1;
  bool launch_installers = false;

  // Fills the agent list from the SDK's agent classes; once, before Load.
  void FillAgents();
  void Load() override;
  void Save() override;
  // Whether the folder names an existing directory (the check before a
  // save; a missing one refuses the apply).
  bool FolderExists() const;
  // The stored folder in native form (put back when the user gives up).
  static std::string StoredFolder();

  struct Enabled {
    bool folder, extensions, compress, agents;
  };
  Enabled enabled() const;
};

struct SchedulingPage : PrefsPage {
  int retry_count = 0;
  int retry_delay = 0;
  bool dial_up = false;
  std::vector<std::string> connections;  // sorted
  int connection = -1;
  bool hang_up_after = false;
  bool ask_schedule = false;

  // The dial-up entries with a stored password; once, before Load.
  void FillConnections();
  void Load() override;
  void Save() override;
  // Negative values and values above 255 are stored as 255.
  static uint8_t ClampRetryValue(int value);

  struct Enabled {
    bool dial_up, connections, hang_up;
  };
  Enabled enabled() const;
};

struct SecurityPage : PrefsPage {
  explicit SecurityPage(PrefsHost &host) : host_(host) {}
  bool security = false;
  bool secure_only = false;
  bool tunnel = false;
  bool prompt_unknown_ca = false;
  bool reject_unknown_ca = false;
  std::string certificate_file;
  std::string key_file;
  void Load() override;
  void Save() override;

  struct Enabled {
    bool options, reject;  // options: every control below the check box
  };
  Enabled enabled() const;
  // The message for a certificate import of the file: the result text.
  static std::string ImportResultText(const std::string &path, int result, bool *error);

 private:
  PrefsHost &host_;
};

// The login types of the FTP firewall list, in list order.
extern const char *const kFirewallTypeTexts[7];

struct ProxyPage : PrefsPage {
  explicit ProxyPage(PrefsBrowserHooks &browser) : browser_(browser) {}
  bool use_proxy = false;
  std::string ftp_host, ftp_port;
  std::string http_host, http_port;
  std::string socks_host, socks_port;
  std::string ftp_user, ftp_password;
  std::string http_user, http_password;
  std::string socks_user, socks_password;
  std::string exceptions;
  int firewall_type = 0;
  void Load() override;
  void Save() override;
  // The browser-name line from its format.
  std::string BrowserLine(const std::string &format) const;
  // Takes the browser's FTP and HTTP proxies and exceptions; false (and
  // nothing changed) when the browser gives none.
  bool Import();

  // Port text as stored: its decimal value kept to 16 bits, 0 when the text
  // is no number.
  static uint16_t PortOfText(const std::string &text);

 private:
  PrefsBrowserHooks &browser_;
};

// The units of the explorer's cache duration.
enum CacheUnit : int { kCacheMinutes = 0, kCacheHours = 1, kCacheDays = 2 };
uint32_t CacheUnitMinutes(int unit);

struct CacheStatistics {
  uint32_t files = 0;
  uint64_t bytes = 0;
};
// The folder browser's cached folder tables and listings (names beginning
// with "fluxp" or "fluxd", ignoring case) in the folder.
CacheStatistics CountCacheFiles(const std::string &native_folder);
// "0 file", "1 file", "12 files"; "0 byte", "1,234 byte(s)".
std::string CacheFilesLine(const CacheStatistics &statistics);
std::string CacheBytesLine(const CacheStatistics &statistics);

struct ExplorerPage : PrefsPage {
  explicit ExplorerPage(PrefsHost &host) : host_(host) {}
  bool show_profiles = false;
  bool auto_refresh = false;
  int refresh_minutes = 10;
  uint32_t number = 1;  // the duration shown in the unit
  int unit = kCacheHours;
  uint32_t minutes = 60;  // the duration stored
  bool show_message = true;
  bool show_greeting = false;
  std::string cache_path;  // native form
  CacheStatistics cache;

  void Load() override;
  void Save() override;
  // The number shown changed: the minutes follow.
  void SetNumber(uint32_t shown);
  // The unit changed: the duration is rounded down to whole new units,
  // never below one.
  void SetUnit(int new_unit);
  // Counts the cached files again.
  void CountCache();
  // Deletes every cached listing; then counts again.
  void ClearCache();

  struct Enabled {
    bool refresh_minutes, clear;
  };
  Enabled enabled() const { return {auto_refresh, cache.files > 0}; }

 private:
  PrefsHost &host_;
};

}  // namespace fwc
