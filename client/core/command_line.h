// The command line of fwclient: plain words (URLs and local paths to
// transfer) and 53 switches written after '-' or '/'. A word that starts
// with '/' is a switch only when the rest is the whole name of a switch, so
// absolute paths stay plain words. A first word "@file" or "!file" names a
// response file whose text is parsed instead (the '@' form deletes it).
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

namespace fwc {

enum SwitchId : int {
  kSwitchExplore = 0,
  kSwitchInstall = 1,
  kSwitchInstallWeb = 2,
  kSwitchInstallQuit = 3,
  kSwitchUninstall = 4,
  kSwitchUpdate = 5,
  kSwitchQuit = 6,
  kSwitchHidden = 7,
  kSwitchMove = 8,
  kSwitchStatusBAT = 9,
  kSwitchSchedule = 10,
  kSwitchRemoveOnError = 11,
  kSwitchProgress = 12,
  kSwitchPrefASCExt = 13,
  kSwitchPrefAutoUp = 14,
  kSwitchPrefNoAutoUp = 15,
  kSwitchPrefDayLog = 16,
  kSwitchPrefNoDayLog = 17,
  kSwitchPrefEnableSec = 18,
  kSwitchPrefDisableSec = 19,
  kSwitchPrefForceSec = 20,
  kSwitchPrefNoForceSec = 21,
  kSwitchPrefNSLink = 22,
  kSwitchPrefNoNSLink = 23,
  kSwitchPrefPASV = 24,
  kSwitchPrefPORT = 25,
  kSwitchPrefRetries = 26,
  kSwitchPrefLaunchNever = 27,
  kSwitchPrefLaunchPending = 28,
  kSwitchPrefLaunchAlways = 29,
  kSwitchPrefAskLoc = 30,
  kSwitchPrefDefPath = 31,
  kSwitchPrefExpand = 32,
  kSwitchPrefNoExpand = 33,
  kSwitchPrefAskSched = 34,
  kSwitchPrefNoAskSched = 35,
  kSwitchPrefFriendFire = 36,
  kSwitchPrefNoFriendFire = 37,
  kSwitchPrefProxy = 38,
  kSwitchPrefNoProxy = 39,
  kSwitchPrefFireType = 40,
  kSwitchPrefSingle = 41,
  kSwitchPrefMultiple = 42,
  kSwitchPrefBinary = 43,
  kSwitchPrefASC = 44,
  kSwitchPrefOverwrite = 45,
  kSwitchPrefUnique = 46,
  kSwitchQuitWhenDone = 47,
  kSwitchLog = 48,
  kSwitchDeleteSent = 49,
  kSwitchDeleteAllSent = 50,
  kSwitchDeleteReceived = 51,
  kSwitchDeleteAllReceived = 52,
};
constexpr int kSwitchCount = 53;

struct SwitchInfo {
  int id;
  const char *name;
  bool takes_value;
  // The value name under which a second instance forwards the switch;
  // nullptr for switches forwarded otherwise (or not at all).
  const char *forwarded_as;
};

// The 53 switches, by id.
std::span<const SwitchInfo> switch_table();

// Splits text into words: blanks, tabs and line ends separate; a double
// quote opens a word that runs to the next double quote (or the end).
std::vector<std::string> SplitCommandWords(const std::string &text);

class CmdLineParser {
 public:
  virtual ~CmdLineParser() = default;

  // Adds a switch; false for an empty name or one over 63 characters.
  bool AddSwitch(int id, const std::string &name, bool takes_value);
  void SetCaseSensitive(bool flag) { case_sensitive_ = flag; }

  // The words to parse, from a text or from the process's argument vector.
  // False (nothing to parse) when no switch was added, when there are no
  // words, or when a response file cannot be read or is empty.
  bool SetCommandLine(const std::string &text);
  bool SetArguments(const std::vector<std::string> &words);

  // The next word; false at the end, or with refuse_switch when the next
  // word is a switch (or a word starting with '!' or '@'). After a word
  // "--" every word is a plain word.
  bool GetNextArgument(std::string *word, bool refuse_switch);
  // The next switch's id, with its value (the next word) when it takes one;
  // -1 at the end. An unknown switch is skipped together with the words up
  // to the next word starting with '-' or '/'; when that word is a plain
  // word (a path) the result is -1 too, with words left.
  int GetNextSwitch(std::string *value);
  bool AtEnd() const { return cursor_ >= words_.size(); }

 private:
  struct Entry {
    int id;
    std::string name;
    bool takes_value;
  };
  const Entry *find(const std::string &name) const;
  bool is_switch_word(const std::string &word) const;
  bool load_words(std::vector<std::string> words);

  std::vector<Entry> switches_;
  bool case_sensitive_ = false;
  std::vector<std::string> words_;
  size_t cursor_ = 0;
  bool switches_ended_ = false;
};

// What the command line asks for.
struct CommandLineOptions {
  // The standard fields of a command line.
  bool show_splash = true;
  bool run_embedded = false;
  bool run_automated = false;
  int shell_command = 1;  // 0 new (no plain word), 1 open the file name
  std::string file_name;  // the plain words joined with one blank

  std::array<bool, kSwitchCount> given{};          // switch seen
  std::array<std::string, kSwitchCount> values{};  // value of a switch that takes one
  int log = -1;                                    // -1 unchanged, 1 on
  int delete_sent_days = -1;                       // -1: not asked for
  int delete_received_days = -1;

  bool has(int id) const { return given[static_cast<size_t>(id)]; }
  const std::string &value(int id) const { return values[static_cast<size_t>(id)]; }
  // Any of the preference switches 13-46 given.
  bool has_preference_switches() const;
  bool has_install_switch() const {
    return has(kSwitchInstall) || has(kSwitchInstallWeb) || has(kSwitchInstallQuit);
  }
};

// Parses the argument vector (without the program name). /statusBAT's file
// is deleted, as a new status file is to be written for the next transfer.
CommandLineOptions ParseOptions(const std::vector<std::string> &arguments);

// Whether the argument vector asks for a run without windows (/hidden),
// read without side effects before anything starts: nothing is deleted, and
// a command line in a response file is not looked at (false).
bool AsksForHiddenRun(const std::vector<std::string> &arguments);

// Decimal value by the runtime's rules: leading blanks, sign, the digits
// that follow; 0 when none.
int DecimalValue(const std::string &text);

}  // namespace fwc
