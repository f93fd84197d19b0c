/*
 * Tells whether an argument names a shortcut file, reads the URL out of such a file, and picks
 * fields from a newline-separated document string. UrlShortcutPath turns the argument into a plain
 * path that ReadUrlShortcut can open. The functions share no state, and failures come back as an
 * empty optional or an empty string.
 */
#include "core/url_shortcut.h"

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace fwc {

const char kUrlShortcutMimeType[] = "application/x-mswinurl";

namespace {

constexpr std::streamsize kLargestShortcut = 65536;

std::string lower(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed(const std::string &text) {
  const size_t a = text.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const size_t b = text.find_last_not_of(" \t\r");
  return text.substr(a, b - a + 1);
}

// "%41" and the like of a file URL's path.
std::string unescaped(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a "%" near the end, or one without two hex digits
    // after it, is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> UrlShortcutPath(const std::string &argument) {
  std::string path = argument;
  if (lower(path.substr(0, 7)) == "file://") {
    path = unescaped(path.substr(7));
    // Cutting 9 characters, not 10, keeps the slash: "localhost/a.url" becomes "/a.url".
    if (path.rfind("localhost/", 0) == 0) path = path.substr(9);
  }
  // The size test comes before the substr, which would throw on a path shorter than four
  // characters.
  if (path.empty() || path[0] != '/' || path.size() < 5 ||
      lower(path.substr(path.size() - 4)) != ".url")
    return std::nullopt;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return path;
}

std::optional<std::string> ReadUrlShortcut(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than the limit is asked for, so a file of exactly 65536 bytes passes and a
  // longer one shows itself by the extra byte.
  std::string text(static_cast<size_t>(kLargestShortcut) + 1, '\0');
  in.read(text.data(), kLargestShortcut + 1);
  if (in.gcount() > kLargestShortcut) return std::nullopt;
  text.resize(static_cast<size_t>(in.gcount()));
  std::istringstream lines(text);
  bool in_section = false;
  for (std::string line; std::getline(lines, line);) {
    line = trimmed(line);
    if (!line.empty() && line[0] == '[') {
      in_section = lower(line) == "[internetshortcut]";
      continue;
    }
    const size_t eq = line.find('=');
    if (!in_section || eq == std::string::npos || lower(trimmed(line.substr(0, eq))) != "url")
      continue;
    std::string url = trimmed(line.substr(eq + 1));
    if (url.empty()) return std::nullopt;
    return url;
  }
  return std::nullopt;
}

std::string DocumentStringPart(const std::string &text, DocumentStringField field) {
  size_t start = 0;
  // Each round steps past one newline: in "a\nb\nc", field 1 starts at 2 and ends before 3, giving
  // "b".
  for (int i = 0; i < field; ++i) {
    start = text.find('\n', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  const size_t end = text.find('\n', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace fwc
