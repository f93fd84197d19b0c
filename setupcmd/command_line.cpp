/*
 * Turns the argument words into the flags, values and leftover words of Options, and holds the
 * usage text and two checks on texts. The parser looks each dash word up in a table that pairs a
 * name with a flag and a value count. The last option with a nonzero count owns the value slots,
 * while modifiers leave them alone and may stand between an option and its values. A plain word
 * that finds no free slot ends the parsing, and it goes to rest with all that follows.
 */
#include "command_line.h"

#include <strings.h>

#include <cctype>
#include <cstdio>

namespace setupcmd {

namespace {

struct OptionSpec {
  const char *name;
  std::size_t values;  // values the option takes; 0 for a modifier
  // A pointer to member, so one table row is enough to set its flag and the parser needs no branch
  // per option.
  bool Options::*flag;
};

// No count may exceed 4, the size of Options::values, because the parser bounds its writes by this
// count alone.
constexpr OptionSpec kOptions[] = {
    {"-r", 0, &Options::unix_to_dos},
    {"-i", 0, &Options::ignore_case},
    {"-prompt", 3, &Options::prompt},
    {"-value", 3, &Options::value},
    {"-pwd", 0, &Options::password},
    {"-beg", 0, &Options::at_line_start},
    {"-replaceline", 0, &Options::replace_line},
    {"-date", 2, &Options::date},
    {"-addpath", 1, &Options::add_path},
    {"-setenv", 2, &Options::set_env},
    {"-delpath", 1, &Options::delete_path},
    {"-addregkey", 2, &Options::add_reg_key},
    {"-addregvalue", 4, &Options::add_reg_value},
    {"-delregkey", 2, &Options::delete_reg_key},
    {"-delregvalue", 3, &Options::delete_reg_value},
    {"-broadcastchange", 1, &Options::broadcast_change},
    {"-c", 2, &Options::change},
    {"-ispidvalid", 1, &Options::is_pid_valid},
    {"-uppercase", 1, &Options::uppercase},
    {"-randnum", 2, &Options::random_number},
    {"-crypt", 2, &Options::crypt},
    {"-launch", 1, &Options::launch},
    {"-hide", 0, &Options::hide},
    {"-block", 0, &Options::block},
    {"-cwd", 0, &Options::current_folder},
    {"-shortname", 0, &Options::short_name},
    {"-forwardslash", 0, &Options::forward_slash},
    {"-shortpath", 1, &Options::short_path},
    {"-SetFolderPerm", 1, &Options::folder_permissions},
    {"-recursive", 0, &Options::recursive},
    {"-removedir", 1, &Options::remove_folder},
    {"-quiet", 0, &Options::quiet},
};

// The letter test lets "-1" or a lone "-" pass as a value, as in "-date dd -1".
bool is_option_word(const char *word) {
  return word[0] == '-' && std::isalpha(static_cast<unsigned char>(word[1])) != 0;
}

const OptionSpec *find_option(const char *word) {
  // Whole names are compared without regard to case, so "-isPidValid" matches but "-rec" does not
  // find "-recursive".
  for (const OptionSpec &spec : kOptions)
    if (strcasecmp(spec.name, word) == 0) return &spec;
  return nullptr;
}

bool ends_quote(const std::string &word, bool first) {
  if (word.empty() || word.back() != '"') return false;
  return !first || word.size() >= 2;  // the opening quote alone closes nothing
}

// Reads the value starting at argv[index]: a word beginning with '"' runs on
// over the following words, joined with one blank, up to a word ending with
// '"'; the quotes are removed. Advances index past the words used.
std::string take_value(int argc, char **argv, int &index) {
  std::string word = argv[index++];
  if (word.empty() || word.front() != '"') return word;
  std::string value = word;
  bool closed = ends_quote(word, true);
  // Words inside the quotes are not tested for options. With no closing quote, the value takes all
  // remaining words.
  while (!closed && index < argc) {
    word = argv[index++];
    value += ' ';
    value += word;
    closed = ends_quote(word, false);
  }
  value.erase(0, 1);
  // A closed value still ends with its second quote here: the words "a and b" become a b. An
  // unclosed one has no end quote to drop.
  if (closed) value.pop_back();
  return value;
}

}  // namespace

// Expects a fresh Options, as flags are only ever set and rest is only appended to.
bool parse_command_line(int argc, char **argv, Options &options) {
  options.program = argc > 0 ? argv[0] : "setupcmd";
  std::size_t counted = 0;  // values taken by the last counted option
  std::size_t filled = 0;   // values of it seen so far
  int index = 1;
  while (index < argc) {
    const char *word = argv[index];
    if (is_option_word(word)) {
      // "-launch prog -r x" leaves -r and x in rest, while -hide placed before prog is still read
      // as an option of this program.
      if (options.launch && filled >= 1) break;  // the program's own options
      ++index;
      const OptionSpec *spec = find_option(word);
      if (spec == nullptr) {
        std::printf("Ignore unrecognized option: %s\n", word);
        // Only the option word is skipped; a plain word after it fills a free slot or ends the
        // parsing.
        continue;
      }
      options.*(spec->flag) = true;
      // A new counted option discards the earlier values but not the earlier flag: "-c a b -date
      // yy" keeps both flags and the single value yy.
      if (spec->values > 0) {
        counted = spec->values;
        filled = 0;
        for (std::string &value : options.values) value.clear();
        options.values_given = 0;
      }
      continue;
    }
    // Both counters start at 0, so in "-r a.txt -i" the file name stops the loop and -i lands in
    // rest without setting its flag.
    if (filled >= counted) break;
    std::string value = take_value(argc, argv, index);
    // Measured after joining and removing quotes: 1023 characters pass, 1024 fail.
    if (value.size() > kMaxValueLength) {
      std::printf("Value longer than %zu characters: %.40s...\n", kMaxValueLength, value.c_str());
      return false;
    }
    options.values[filled++] = value;
    // Too few values are not refused here; this count shows how many came, 1 for "-date yy".
    options.values_given = filled;
  }
  // These words are copied as they stand, with any quotes kept.
  for (; index < argc; ++index) options.rest.emplace_back(argv[index]);
  return true;
}

void print_usage(const Options &options) {
  // Not built from kOptions, so a new option needs an entry in both.
  static const char *const kLines[] = {
      "-r              - Convert from Unix to DOS\n",
      "-date <yy|yyyy m|mm|month d|dd> [offset days] - Display date in provided format\n",
      "-addpath <path> - Add path to system environment\n",
      "-delpath <path> - Delete path from system environment\n",
      "-removedir [-quiet] <path> - Remove the whole directory recursively (VERY DANGEROUS!!!)\n",
      "-setenv <variable> <value> - Set system environmental variable (set <value> empty to "
      "delete)\n",
      "-addregkey <key> <subkey> - Add a registry key\n",
      "   <key> = HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,\n",
      "           HKEY_LOCAL_MACHINE, HKEY_USERS, or HKEY_CURRENT_CONFIG\n",
      "-addregvalue <key> <subkey> <value name> <value data> - Add a registry value\n",
      "   <value name> - (default) = default value name\n",
      "-delregkey <key> <subkey> - Delete a registry key\n",
      "-delregvalue <key> <subkey> <value name> - Delete a registry value\n",
      "-i              - Case insensitive\n",
      "-value <value name> <variable name> <BAT file> - Get value data\n",
      "-c <old> <new>  - Change old string to new string\n",
      "-beg            - Search at beginning of line (use with -c & -value)\n",
      "-replaceline    - Replace the rest of line(use with -c)\n",
      "-prompt [-pwd] <label> <variable name> <BAT file> - Prompt for input\n",
      "-broadcastchange [string] - SendMessage(HWND_BROADCAST, WM_SETTINGCHANGE, 0, [string]);\n",
      "-isPidValid <process Id> - Check whether given process Id is valid\n",
      "-upperCase <string> - Print string in all uppercase\n",
      "-randnum - Print a random number\n",
      "-crypt <string> [salt] - Crypt a string\n",
      "-launch [-hide] [-block] <file> [arguments] - Launch a file\n",
      "-localgroup - Display the local groups\n",
      "-cwd [-shortname] [-forwardslash] - Display current directory\n",
      "-shortpath <path> - Display short path of specified input path\n",
  };
  std::printf("Usage: %s [-r][-i][-c ...][-prompt ...] files ... \n", options.program.c_str());
  for (const char *line : kLines) std::fputs(line, stdout);
}

bool is_variable_name(const std::string &name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) != 0) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    // isalnum depends on the locale, so the 0x80 test keeps names to ASCII. "PATH_2" passes, "A-B"
    // does not.
    if (!(std::isalnum(u) != 0 || c == '_') || u >= 0x80) return false;
  }
  return true;
}

bool has_line_end(const std::string &text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

}  // namespace setupcmd
