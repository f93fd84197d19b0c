/*
 * Writes and reads desktop entry files. Writing quotes the program and arguments into one Exec
 * string, escapes each value for the key file and replaces the file; reading undoes the same
 * layers in reverse, unescaping a value before splitting Exec into words. Functions report an
 * error code and fill their output only on success, apart from the internal helpers that append to
 * a string.
 */
#include "platform/desktop_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/exclusive_file.h"
#include "platform/system_error.h"

namespace fwplat {
namespace {

constexpr const char *kGroupHeader = "[Desktop Entry]";
// 1048576 bytes, the most read_desktop_entry accepts.
constexpr off_t kMaxFileSize = 1 << 20;

bool is_control(char c) {
  // Compared as unsigned, so that the bytes of UTF-8 text above 0x7f do not turn negative and
  // count as controls.
  unsigned char byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// Characters that make the Exec parser treat an argument specially.
bool is_reserved(char c) {
  // strchr also finds the terminating null, hence the separate test for it.
  return c != '\0' && std::strchr(" \t\n\"'\\><~|&;$*?#()`", c) != nullptr;
}

// Characters that take a backslash inside a quoted argument.
bool is_quote_escaped(char c) { return c == '"' || c == '`' || c == '$' || c == '\\'; }

// Appends word to out in two passes: the first refuses control characters and decides on quotes
// before anything is written, the second writes. An empty word becomes a pair of quotes, or it
// would vanish between the spaces. A percent sign is doubled with or without quotes: 50% gives
// 50%%, and a b$ gives "a b\$".
int quote_word(std::string_view word, std::string *out) {
  bool quote = word.empty();
  for (char c : word) {
    if (is_control(c)) return kErrInvalid;
    if (is_reserved(c)) quote = true;
  }
  if (quote) *out += '"';
  for (char c : word) {
    if (quote && is_quote_escaped(c)) *out += '\\';
    *out += c;
    if (c == '%') *out += '%';
  }
  if (quote) *out += '"';
  return kErrNone;
}

// Trims spaces and tabs only; a space that belongs to a value survives because keyfile_escape
// writes it as \s at either end.
std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

int add_line(std::string *text, const char *key, std::string_view value) {
  std::string escaped;
  int result = keyfile_escape(value, &escaped);
  if (result != kErrNone) return result;
  *text += key;
  *text += '=';
  *text += escaped;
  *text += '\n';
  return kErrNone;
}

}  // namespace

int desktop_exec_quote(const std::string &program, const std::vector<std::string> &arguments,
                       std::string *exec) {
  if (program.empty()) return kErrInvalid;
  std::string built;
  int result = quote_word(program, &built);
  for (const std::string &argument : arguments) {
    if (result != kErrNone) break;
    built += ' ';
    result = quote_word(argument, &built);
  }
  // The result is handed over only when every word was accepted, so exec is untouched on failure.
  if (result == kErrNone) *exec = std::move(built);
  return result;
}

// The inverse of desktop_exec_quote, and strict: a reserved character outside quotes is an error,
// not something to interpret. The text "a b\$" 50%% yields the two words a b$ and 50%.
int desktop_exec_split(std::string_view exec, std::vector<std::string> *words) {
  std::vector<std::string> found;
  size_t i = 0;
  while (i < exec.size()) {
    if (exec[i] == ' ') {
      ++i;
      continue;
    }
    std::string word;
    bool quoted = false;
    // A space ends the word only outside quotes. Quotes may open and close within a word, so a"b
    // c" is the single word ab c.
    for (; i < exec.size() && (quoted || exec[i] != ' '); ++i) {
      char c = exec[i];
      if (is_control(c)) return kErrInvalid;
      if (c == '%') {
        // Only %% is accepted. A field code such as %f stands for something the launcher fills in
        // and cannot be kept as a plain argument.
        if (i + 1 >= exec.size() || exec[i + 1] != '%') return kErrInvalid;
        word += '%';
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (quoted && c == '\\') {
        if (i + 1 >= exec.size() || !is_quote_escaped(exec[i + 1])) return kErrInvalid;
        word += exec[++i];
      } else if (!quoted && is_reserved(c)) {
        return kErrInvalid;
      } else {
        word += c;
      }
    }
    // The text ended inside quotes.
    if (quoted) return kErrInvalid;
    found.push_back(std::move(word));
  }
  // A pair of quotes gives an empty word, which is fine as an argument but not as the program.
  if (found.empty() || found.front().empty()) return kErrInvalid;
  *words = std::move(found);
  return kErrNone;
}

int keyfile_escape(std::string_view value, std::string *out) {
  std::string escaped;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case ' ':
        // Only the first and last characters need this: trimming stops at the backslash. Two
        // spaces before a become \s, a plain space and a, and both come back.
        escaped += (i == 0 || i + 1 == value.size()) ? "\\s" : " ";
        break;
      default:
        if (is_control(c)) return kErrInvalid;
        escaped += c;
    }
  }
  *out = std::move(escaped);
  return kErrNone;
}

int keyfile_unescape(std::string_view value, std::string *out) {
  std::string plain;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      plain += value[i];
      continue;
    }
    // A backslash at the very end has nothing to escape and is refused, as is an unknown escape
    // below.
    if (++i >= value.size()) return kErrInvalid;
    switch (value[i]) {
      case '\\':
        plain += '\\';
        break;
      case 's':
        plain += ' ';
        break;
      case 'n':
        plain += '\n';
        break;
      case 't':
        plain += '\t';
        break;
      case 'r':
        plain += '\r';
        break;
      default:
        return kErrInvalid;
    }
  }
  *out = std::move(plain);
  return kErrNone;
}

// Exec is escaped twice, first as a command line and then as a key file value. The argument a$b
// becomes "a\$b" after quoting and "a\\$b" in the file.
int desktop_entry_text(const DesktopEntry &entry, std::string *text) {
  if (entry.name.empty()) return kErrInvalid;
  std::string exec;
  int result = desktop_exec_quote(entry.program, entry.arguments, &exec);
  if (result != kErrNone) return result;
  std::string built = std::string(kGroupHeader) + "\nType=Application\n";
  result = add_line(&built, "Name", entry.name);
  // Optional keys are left out when empty; the parser then leaves those fields empty too.
  if (result == kErrNone && !entry.comment.empty())
    result = add_line(&built, "Comment", entry.comment);
  if (result == kErrNone) result = add_line(&built, "Exec", exec);
  if (result == kErrNone && !entry.icon.empty()) result = add_line(&built, "Icon", entry.icon);
  if (result == kErrNone && !entry.working_folder.empty())
    result = add_line(&built, "Path", entry.working_folder);
  if (result == kErrNone) *text = std::move(built);
  return result;
}

// Reads the text line by line, taking keys only from the desktop entry group. If a key occurs
// twice the last one counts. Unknown keys are ignored, but a bad escape in their values still
// fails the whole parse.
int parse_desktop_entry(std::string_view text, DesktopEntry *entry) {
  DesktopEntry parsed;
  bool in_group = false, seen_group = false, seen_exec = false, is_application = false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its newline; removing all that is left then ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other group header switches reading off until the entry group's header appears again.
      in_group = line == kGroupHeader;
      seen_group = seen_group || in_group;
      continue;
    }
    size_t equals = line.find('=');
    if (!in_group || equals == std::string_view::npos) continue;
    std::string_view key = trim_spaces(line.substr(0, equals));
    std::string value;
    int result = keyfile_unescape(trim_spaces(line.substr(equals + 1)), &value);
    if (result != kErrNone) return result;
    if (key == "Type") {
      is_application = value == "Application";
    } else if (key == "Name") {
      parsed.name = value;
    } else if (key == "Comment") {
      parsed.comment = value;
    } else if (key == "Icon") {
      parsed.icon = value;
    } else if (key == "Path") {
      parsed.working_folder = value;
    } else if (key == "Exec") {
      std::vector<std::string> words;
      result = desktop_exec_split(value, &words);
      if (result != kErrNone) return result;
      parsed.program = words.front();
      parsed.arguments.assign(words.begin() + 1, words.end());
      // Noted apart from the words so that a missing Exec line is told from one that was read.
      seen_exec = true;
    }
  }
  if (!seen_group || !is_application || !seen_exec || parsed.name.empty()) return kErrInvalid;
  *entry = std::move(parsed);
  return kErrNone;
}

int write_desktop_entry(const std::string &path, const DesktopEntry &entry, mode_t mode) {
  std::string text;
  int result = desktop_entry_text(entry, &text);
  if (result != kErrNone) return result;
  return replace_file(path, text, mode);
}

int read_desktop_entry(const std::string &path, DesktopEntry *entry) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return err_from_errno(errno);
  struct stat st;
  int result = kErrNone;
  std::string text;
  if (::fstat(fd, &st) != 0) {
    result = err_from_errno(errno);
  } else if (!S_ISREG(st.st_mode)) {
    result = kErrInvalid;
  } else if (st.st_size > kMaxFileSize) {
    result = kErrExceed;
  } else {
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = err_from_errno(errno);
        break;
      }
      if (n == 0) break;
      text.append(buffer, static_cast<size_t>(n));
      // Checked again while reading, since the file may have grown after fstat gave its size.
      if (text.size() > static_cast<size_t>(kMaxFileSize)) {
        result = kErrExceed;
        break;
      }
    }
  }
  ::close(fd);
  // Reached on every path after the open, so the descriptor is closed before an error is returned
  // or parsing starts.
  if (result != kErrNone) return result;
  return parse_desktop_entry(text, entry);
}

}  // namespace fwplat
