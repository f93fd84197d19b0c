/*
 * Turns an argument vector into CommandLineOptions. CmdLineParser holds the words and one cursor
 * shared by GetNextArgument and GetNextSwitch; walk_words calls them in turn, each leaving for the
 * other the words it does not take. The words come from the arguments or, when the first one names
 * a response file, from that file's text. ParseOptions gathers everything and has side effects on
 * files, while AsksForHiddenRun walks the same words only to look for one switch, so both agree on
 * what is a switch and what is a value.
 */
#include "core/command_line.h"

#include <fcntl.h>
#include <fwsdk/Error.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/client_paths.h"
#include "core/request_rules.h"

namespace fwc {

namespace {

constexpr size_t kSwitchNameLimit = 63;
// A response file larger than this is no command line.
constexpr off_t kResponseFileLimit = 1 << 20;

// Entry n must have id n, because has_preference_switches and ParseOptions index this table by id.
// Leaving an entry out would shift those after it and end the array with a null name, from which
// no std::string can be built. Names must differ in more than case, as the parser ignores case
// unless told otherwise.
constexpr SwitchInfo kSwitches[kSwitchCount] = {
    {kSwitchExplore, "explore", true, nullptr},
    {kSwitchInstall, "install", false, nullptr},
    {kSwitchInstallWeb, "installWeb", false, nullptr},
    {kSwitchInstallQuit, "installQuit", false, nullptr},
    {kSwitchUninstall, "uninstall", false, nullptr},
    {kSwitchUpdate, "update", false, nullptr},
    {kSwitchQuit, "quit", false, nullptr},
    {kSwitchHidden, "hidden", false, "m_bCmdLineStartHidden"},
    {kSwitchMove, "move", false, "m_bCmdlineMove"},
    {kSwitchStatusBAT, "statusBAT", true, "m_strCmdlineStatusBAT"},
    {kSwitchSchedule, "schedule", true, "m_strCmdlineSchedule"},
    {kSwitchRemoveOnError, "RemoveOnError", false, "m_bCmdlineRemoveOnError"},
    {kSwitchProgress, "Progress", false, "m_bCmdlineShowProgress"},
    {kSwitchPrefASCExt, "prefASCExt", true, "m_strCmdlinePrefAscExt"},
    {kSwitchPrefAutoUp, "prefAutoUp", false, "m_bCmdlinePrefAutoUp"},
    {kSwitchPrefNoAutoUp, "prefNoAutoUp", false, "m_bCmdlinePrefNoAutoUp"},
    {kSwitchPrefDayLog, "prefDayLog", false, "m_bCmdLinePrefDayLog"},
    {kSwitchPrefNoDayLog, "prefNoDayLog", false, "m_bCmdLinePrefNoDayLog"},
    {kSwitchPrefEnableSec, "prefEnableSec", false, "m_bCmdlinePrefEnableSec"},
    {kSwitchPrefDisableSec, "prefDisableSec", false, "m_bCmdlinePrefDisableSec"},
    {kSwitchPrefForceSec, "prefForceSec", false, "m_bCmdlinePrefForceSec"},
    {kSwitchPrefNoForceSec, "prefNoForceSec", false, "m_bCmdlinePrefNoForceSec"},
    {kSwitchPrefNSLink, "prefNSLink", false, "m_bCmdlinePrefNSLink"},
    {kSwitchPrefNoNSLink, "prefNoNSLink", false, "m_bCmdlinePrefNoNSLink"},
    {kSwitchPrefPASV, "prefPASV", false, "m_bCmdlinePrefPASV"},
    {kSwitchPrefPORT, "prefPORT", false, "m_bCmdlinePrefPORT"},
    {kSwitchPrefRetries, "prefRetries", true, "m_strCmdlinePrefRetries"},
    {kSwitchPrefLaunchNever, "prefLaunchNever", false, "m_bCmdlinePrefLaunchNever"},
    {kSwitchPrefLaunchPending, "prefLaunchPending", false, "m_bCmdlinePrefLaunchPending"},
    {kSwitchPrefLaunchAlways, "prefLaunchAlways", false, "m_bCmdlinePrefLaunchAlways"},
    {kSwitchPrefAskLoc, "prefAskLoc", false, "m_bCmdlinePrefAskLoc"},
    {kSwitchPrefDefPath, "prefDefPath", true, "m_strCmdlinePrefDefPath"},
    {kSwitchPrefExpand, "prefExpand", false, "m_bCmdlinePrefExpand"},
    {kSwitchPrefNoExpand, "prefNoExpand", false, "m_bCmdlinePrefNoExpand"},
    {kSwitchPrefAskSched, "prefAskSched", false, "m_bCmdlinePrefAskSched"},
    {kSwitchPrefNoAskSched, "prefNoAskSched", false, "m_bCmdlinePrefNoAskSched"},
    {kSwitchPrefFriendFire, "prefFriendFire", false, "m_bCmdlinePrefFriendFire"},
    {kSwitchPrefNoFriendFire, "prefNoFriendFire", false, "m_bCmdlinePrefNoFriendFire"},
    {kSwitchPrefProxy, "prefProxy", false, "m_bCmdlinePrefProxy"},
    {kSwitchPrefNoProxy, "prefNoProxy", false, "m_bCmdlinePrefNoProxy"},
    {kSwitchPrefFireType, "prefFireType", true, "m_strCmdLinePrefFireType"},
    {kSwitchPrefSingle, "prefSingle", false, "m_bCmdlinePrefSingle"},
    {kSwitchPrefMultiple, "prefMultiple", false, "m_bCmdlinePrefMultiple"},
    {kSwitchPrefBinary, "prefBinary", false, "m_bCmdlinePrefBinary"},
    {kSwitchPrefASC, "prefASC", false, "m_bCmdlinePrefASC"},
    {kSwitchPrefOverwrite, "prefOverwrite", false, "m_bCmdlinePrefOverwrite"},
    {kSwitchPrefUnique, "prefUnique", false, "m_bCmdlinePrefUnique"},
    {kSwitchQuitWhenDone, "quitWhenDone", false, "m_bCmdlineQuitWhenDone"},
    {kSwitchLog, "log", false, "m_tCmdlineEnableLogging"},
    {kSwitchDeleteSent, "deleteSent", true, nullptr},
    {kSwitchDeleteAllSent, "deleteAllSent", false, nullptr},
    {kSwitchDeleteReceived, "deleteReceived", true, nullptr},
    {kSwitchDeleteAllReceived, "deleteAllReceived", false, nullptr},
};

// The carriage return is included so that CR LF line ends in a response file do not stick to the
// last word of a line.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool equal_names(const std::string &a, const std::string &b, bool case_sensitive) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (!case_sensitive) {
      // tolower is undefined for negative values other than EOF, and a plain char above 127 may be
      // negative, hence the cast.
      x = static_cast<char>(std::tolower(static_cast<unsigned char>(x)));
      y = static_cast<char>(std::tolower(static_cast<unsigned char>(y)));
    }
    if (x != y) return false;
  }
  return true;
}

// Reads a response file. With remove set, the file is deleted after it was
// read, and only when it is the user's own regular file: a link or another
// user's file named on a command line is never removed.
bool read_response_file(const std::string &path, bool remove, std::string *text) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the fstat below
  // then refuses anything but a regular file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    Error("Response file %s cannot be opened: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  struct stat st;
  // The check is made on the descriptor, so it describes the file that is read even if the path is
  // given to another one meanwhile.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kResponseFileLimit;
  text->clear();
  char buffer[4096];
  while (ok) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text->append(buffer, static_cast<size_t>(n));
    // The file may have grown since fstat, so the limit is tested again on what was really read.
    if (text->size() > static_cast<size_t>(kResponseFileLimit)) ok = false;
  }
  ::close(fd);
  if (!ok) {
    Error("Response file %s cannot be read", path.c_str());
    return false;
  }
  if (remove) {
    struct stat link;
    // Inode and device must match those of the descriptor, so that a file put at this path after
    // the open is not deleted in place of the one read.
    if (::lstat(path.c_str(), &link) == 0 && S_ISREG(link.st_mode) && link.st_uid == ::geteuid() &&
        link.st_ino == st.st_ino && link.st_dev == st.st_dev)
      ::unlink(path.c_str());
  }
  // An empty file counts as nothing to parse and gives false without a message; with remove set it
  // has been deleted by then.
  return !text->empty();
}

}  // namespace

std::span<const SwitchInfo> switch_table() { return kSwitches; }

// A quote matters only as the first character of a word, and nothing escapes it: -a "b c" gives
// two words, but -a"b c" gives -a"b and c". A pair of quotes with nothing between gives an empty
// word.
std::vector<std::string> SplitCommandWords(const std::string &text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i >= text.size()) break;
    std::string word;
    if (text[i] == '"') {
      size_t close = text.find('"', i + 1);
      if (close == std::string::npos) close = text.size();
      word = text.substr(i + 1, close - i - 1);
      // This steps over the closing quote. When it is missing, i ends up one past the size, which
      // the < tests of both loops allow for.
      i = close + 1;
    } else {
      size_t end = i;
      while (end < text.size() && !is_blank(text[end])) ++end;
      word = text.substr(i, end - i);
      i = end;
    }
    words.push_back(std::move(word));
  }
  return words;
}

bool CmdLineParser::AddSwitch(int id, const std::string &name, bool takes_value) {
  if (name.empty() || name.size() > kSwitchNameLimit) return false;
  switches_.push_back(Entry{id, name, takes_value});
  return true;
}

// The first match wins, so a name added twice keeps the id of its first entry.
const CmdLineParser::Entry *CmdLineParser::find(const std::string &name) const {
  for (const Entry &entry : switches_)
    if (equal_names(entry.name, name, case_sensitive_)) return &entry;
  return nullptr;
}

bool CmdLineParser::is_switch_word(const std::string &word) const {
  if (word.empty()) return false;
  // These count as switches even when unknown, while a '/' word needs a full match: "/hidden" is a
  // switch, "/hidden/a" is a path. A lone "/" is a plain word, since AddSwitch takes no empty
  // name.
  if (word[0] == '-' || word[0] == '!' || word[0] == '@') return true;
  return word[0] == '/' && find(word.substr(1)) != nullptr;
}

bool CmdLineParser::load_words(std::vector<std::string> words) {
  // The state is cleared before anything can fail, so after a false result AtEnd() is true and no
  // words of an earlier line are left.
  words_.clear();
  cursor_ = 0;
  switches_ended_ = false;
  if (switches_.empty() || words.empty()) return false;
  const std::string &first = words[0];
  if (!first.empty() && (first[0] == '@' || first[0] == '!')) {
    // The rest of the line after a response file is not parsed.
    std::string text;
    if (!read_response_file(first.substr(1), first[0] == '@', &text)) return false;
    // This assignment ends the life of the string that first refers to, so first must not be used
    // below. The new words are not examined for another response file: '@' or '!' inside one opens
    // nothing.
    words = SplitCommandWords(text);
    if (words.empty()) return false;
  }
  words_ = std::move(words);
  return true;
}

bool CmdLineParser::SetCommandLine(const std::string &text) {
  return load_words(SplitCommandWords(text));
}

bool CmdLineParser::SetArguments(const std::vector<std::string> &words) {
  std::vector<std::string> kept;
  // Empty arguments are dropped before load_words looks at the first word, so an empty one in
  // front does not hide a response file. The words are not split again, and blanks inside an
  // argument survive.
  for (const std::string &word : words)
    if (!word.empty()) kept.push_back(word);
  return load_words(std::move(kept));
}

bool CmdLineParser::GetNextArgument(std::string *word, bool refuse_switch) {
  // "--" ends the switches: every word after it is a plain word, so a URL
  // handed over by a browser never reads as a switch.
  if (!switches_ended_ && cursor_ < words_.size() && words_[cursor_] == "--") {
    switches_ended_ = true;
    ++cursor_;
  }
  if (cursor_ >= words_.size()) return false;
  // Only the first "--" is swallowed; a later one is handed out here like any other word.
  if (switches_ended_) {
    *word = words_[cursor_++];
    return true;
  }
  // The cursor does not move on a refusal, so GetNextSwitch starts with this very word.
  if (refuse_switch && is_switch_word(words_[cursor_])) return false;
  *word = words_[cursor_++];
  return true;
}

int CmdLineParser::GetNextSwitch(std::string *value) {
  value->clear();
  while (cursor_ < words_.size()) {
    // The end of the switches is left for GetNextArgument.
    if (!switches_ended_ && words_[cursor_] == "--") return -1;
    const std::string &word = words_[cursor_++];
    const Entry *entry = nullptr;
    // Words with '!' or '@' are not looked up and fall to the skipping below, like unknown
    // switches.
    if (!word.empty() && (word[0] == '-' || word[0] == '/')) entry = find(word.substr(1));
    if (entry != nullptr) {
      // The next word is the value whatever it looks like: in "-schedule -move" the value is
      // "-move" and no move switch is seen. At the end of the words the value stays empty.
      if (entry->takes_value && cursor_ < words_.size()) *value = words_[cursor_++];
      return entry->id;
    }
    // Not a switch: it and the words after it are passed over up to the
    // next word that starts like one; when that is a plain word (a path),
    // it is left for GetNextArgument.
    while (cursor_ < words_.size() && !words_[cursor_].empty() && words_[cursor_][0] != '-' &&
           words_[cursor_][0] != '/')
      ++cursor_;
    // For "-foo a /home/u", with -foo unknown, "a" is passed over and -1 returned with the cursor
    // on "/home/u". If a switch stands there instead, the outer loop goes on and reads it.
    if (cursor_ < words_.size() && !is_switch_word(words_[cursor_])) return -1;
  }
  return -1;
}

bool CommandLineOptions::has_preference_switches() const {
  // This relies on the preference ids being contiguous; a new one must lie between these two. A
  // switch that takes a value but got none does not count.
  for (int id = kSwitchPrefASCExt; id <= kSwitchPrefUnique; ++id) {
    if (has(id) && (!kSwitches[id].takes_value || !value(id).empty())) return true;
  }
  return false;
}

int DecimalValue(const std::string &text) { return std::atoi(text.c_str()); }

namespace {

// The parser of the program's switches.
void add_program_switches(CmdLineParser &parser) {
  for (const SwitchInfo &entry : kSwitches)
    parser.AddSwitch(entry.id, entry.name, entry.takes_value);
}

// Hands every plain word and every switch (with its value) of the parsed
// words to the callers, in order; `on_switch` answers false to stop.
template <typename WordSeen, typename SwitchSeen>
void walk_words(CmdLineParser &parser, WordSeen &&on_word, SwitchSeen &&on_switch) {
  for (;;) {
    std::string word;
    // Plain words are tried first, which also consumes a "--"; what is refused here is the end or
    // a switch word, so GetNextSwitch moves on in each round and the loop ends.
    if (parser.GetNextArgument(&word, true)) {
      if (!word.empty()) on_word(word);
      continue;
    }
    std::string value;
    int id = parser.GetNextSwitch(&value);
    // A negative id with words left means that a path or "--" comes next, which GetNextArgument
    // takes in the next round.
    if (id < 0) {
      if (parser.AtEnd()) return;
      continue;
    }
    if (!on_switch(id, value)) return;
  }
}

}  // namespace

CommandLineOptions ParseOptions(const std::vector<std::string> &arguments) {
  CommandLineOptions options;
  CmdLineParser parser;
  add_program_switches(parser);
  bool any_word = false;
  if (parser.SetArguments(arguments)) {
    auto on_word = [&](const std::string &word) {
      // The blank goes between words only: "a" and "b c" give "a b c", so the bounds of the single
      // words are lost.
      if (any_word) options.file_name += ' ';
      options.file_name += word;
      any_word = true;
    };
    auto on_switch = [&](int id, const std::string &value) {
      // A switch given twice keeps its last value. The same holds for the day counts below:
      // "-deleteSent 5 -deleteAllSent" ends with 0, the reverse order with 5.
      options.given[static_cast<size_t>(id)] = true;
      if (kSwitches[id].takes_value) options.values[static_cast<size_t>(id)] = value;
      switch (id) {
        case kSwitchLog:
          options.log = 1;
          break;
        case kSwitchDeleteSent:
          options.delete_sent_days = DecimalValue(value);
          break;
        case kSwitchDeleteAllSent:
          options.delete_sent_days = 0;
          break;
        case kSwitchDeleteReceived:
          options.delete_received_days = DecimalValue(value);
          break;
        case kSwitchDeleteAllReceived:
          options.delete_received_days = 0;
          break;
        default:
          break;
      }
      return true;
    };
    walk_words(parser, on_word, on_switch);
  }
  if (!any_word) options.shell_command = 0;
  // A relative path means this process's current folder, also when the
  // request goes to the instance already running.
  if (char *folder = ::getcwd(nullptr, 0)) {
    // If the current folder cannot be found, this is skipped and file_name stays as typed.
    options.file_name = AnchorCommandArgument(options.file_name, folder);
    // With a null buffer getcwd allocates the text itself, so it has to be freed here.
    std::free(folder);
  }
  if (!options.value(kSwitchStatusBAT).empty()) DeleteDosFile(options.value(kSwitchStatusBAT));
  return options;
}

bool AsksForHiddenRun(const std::vector<std::string> &arguments) {
  // Only the first word that is not empty matters, matching SetArguments and load_words, which
  // drop empty words and test the first one left.
  for (const std::string &word : arguments) {
    if (word.empty()) continue;
    // A response file is read once, by ParseOptions ('@' deletes it).
    if (word[0] == '@' || word[0] == '!') return false;
    break;
  }
  CmdLineParser parser;
  add_program_switches(parser);
  bool hidden = false;
  if (parser.SetArguments(arguments)) {
    walk_words(
        parser, [](const std::string &) {},
        [&hidden](int id, const std::string &) {
          // Answering false on the first match stops the walk; otherwise a later switch would set
          // hidden back to false. Because values are read with their switches, "-statusBAT
          // -hidden" does not count as a hidden run.
          hidden = id == kSwitchHidden;
          return !hidden;
        });
  }
  return hidden;
}

}  // namespace fwc
