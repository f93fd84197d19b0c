#include "browser/scheme_registration.h"

#include <algorithm>

#include <fcntl.h>
#include <fwsdk/Error.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "core/client_paths.h"
#include "core/durable_files.h"
#include "core/url_shortcut.h"

namespace fwc {

const char kDesktopFileId[] = "ferrowyn-fwclient.desktop";

namespace {

constexpr const char *kDefaultSection = "[Default Applications]";
constexpr const char *kSchemePrefix = "x-scheme-handler/";

std::string home_folder(const char *variable, const char *fallback) {
  const char *value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  const char *home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/" + fallback;
}

std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string join_lines(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\n";
  return text;
}

bool is_section(const std::string &line) { return !line.empty() && line[0] == '['; }

// "x-scheme-handler/<scheme>", or the Internet Shortcut type, of a line of
// the default section; empty for any other line.
std::string handler_key(const std::string &line) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return {};
  std::string key = line.substr(0, eq);
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key.rfind(kSchemePrefix, 0) == 0 || key == kUrlShortcutMimeType ? key : std::string();
}

// The mimeapps.list key of a scheme, or of a type written whole.
std::string type_key(const std::string &scheme_or_type) {
  return scheme_or_type.find('/') != std::string::npos ? scheme_or_type
                                                       : kSchemePrefix + scheme_or_type;
}

// The schemes and the document type the program is registered for.
std::vector<std::string> handled_types() {
  std::vector<std::string> types = HandledSchemes();
  types.push_back(kUrlShortcutMimeType);
  return types;
}

std::vector<std::string> split_ids(const std::string &value) {
  std::vector<std::string> ids;
  std::string id;
  for (char c : value) {
    if (c == ';') {
      if (!id.empty()) ids.push_back(id);
      id.clear();
    } else if (c != ' ') {
      id += c;
    }
  }
  if (!id.empty()) ids.push_back(id);
  return ids;
}

std::string join_ids(const std::vector<std::string> &ids) {
  std::string value;
  for (const std::string &id : ids) value += id + ";";
  return value;
}

std::vector<std::string> without_ours(std::vector<std::string> ids) {
  std::vector<std::string> kept;
  for (std::string &id : ids)
    if (id != kDesktopFileId) kept.push_back(std::move(id));
  return kept;
}

// The file's text; empty when there is none.
std::string read_file(const std::string &path) {
  std::string text;
  ReadWholeFile(path, &text);
  return text;
}

// Written to a new file beside it and renamed over the old one, so that a
// failure never leaves half a file; a file that holds the text already is
// left as it is (a set-up run again writes nothing). The file is synced
// first when it replaces one (the list is shared with other programs, and a
// power loss must not leave it empty) or when sync_new says: the desktop
// file must not be left empty, since the registration counts it by its
// name. A new list is not synced: it holds nothing of anyone's yet, and
// lost or left empty by a power loss it reads as no registration, which the
// next set-up makes again.
bool replace_file(const std::string &path, const std::string &text, bool sync_new) {
  struct stat st;
  const bool replacing = ::stat(path.c_str(), &st) == 0;
  if (replacing && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == text.size() &&
      read_file(path) == text)
    return true;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string temporary = path + ".new" + std::to_string(::getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    Error("%s cannot be written: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  bool ok =
      WriteAllBytes(fd, text.data(), text.size()) && (!(replacing || sync_new) || ::fsync(fd) == 0);
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  Error("%s cannot be written: %s", path.c_str(), std::strerror(errno));
  ::unlink(temporary.c_str());
  return false;
}

std::string desktop_path(const SchemeFolders &f) {
  return f.data_home + "/applications/" + kDesktopFileId;
}
std::string mimeapps_path(const SchemeFolders &f) { return f.config_home + "/mimeapps.list"; }

}  // namespace

const std::vector<std::string> &HandledSchemes() {
  static const std::vector<std::string> schemes = {"ftp", "ftpu", "qrt", "qrtu", "zvx"};
  return schemes;
}

SchemeFolders DefaultSchemeFolders() {
  return {home_folder("XDG_DATA_HOME", ".local/share"), home_folder("XDG_CONFIG_HOME", ".config")};
}

std::string QuoteExecArgument(const std::string &argument) {
  // A word of only plain characters needs no quotes (simple Exec readers,
  // xdg-open's among them, take the line word by word).
  bool plain = !argument.empty();
  for (char c : argument)
    plain = plain &&
            (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._+-,:@=", c) != nullptr);
  if (plain) return argument;
  // Inside quotes '"', '`', '$' and '\' take a backslash; the file's own
  // string rules then double every backslash. '%' is written "%%".
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$') {
      quoted += "\\\\";
      quoted += c;
    } else if (c == '\\') {
      quoted += "\\\\\\\\";
    } else if (c == '%') {
      quoted += "%%";
    } else if (c == '\n' || c == '\r') {
      // A line end would end the entry; it cannot be part of a path here.
      quoted += ' ';
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string DesktopFileText(const std::string &program) {
  std::string types;
  for (const std::string &type : handled_types()) types += type_key(type) + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Ferrowyn\n"
         "Comment=Receives and sends the files of ftp, ftpu, qrt, qrtu and zvx URLs\n"
         "Exec=" +
         QuoteExecArgument(program) +
         " -- %u\n"
         "NoDisplay=true\n"
         "Terminal=false\n"
         "MimeType=" +
         types + "\n";
}

std::string MimeAppsWithHandler(const std::string &text, const std::vector<std::string> &schemes) {
  std::vector<std::string> lines = split_lines(text);
  std::vector<bool> done(schemes.size(), false);
  size_t section_end = std::string::npos;
  bool in_default = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (is_section(lines[i])) {
      if (in_default && section_end == std::string::npos) section_end = i;
      in_default = lines[i] == kDefaultSection;
      continue;
    }
    if (!in_default) continue;
    std::string key = handler_key(lines[i]);
    for (size_t s = 0; s < schemes.size(); ++s) {
      if (done[s] || key != type_key(schemes[s])) continue;
      std::vector<std::string> ids =
          without_ours(split_ids(lines[i].substr(lines[i].find('=') + 1)));
      ids.insert(ids.begin(), kDesktopFileId);
      lines[i] = key + "=" + join_ids(ids);
      done[s] = true;
    }
  }
  bool has_section = false;
  for (const std::string &line : lines) has_section = has_section || line == kDefaultSection;
  if (in_default && section_end == std::string::npos) section_end = lines.size();
  if (!has_section) {
    lines.push_back(kDefaultSection);
    section_end = lines.size();
  }
  // New lines follow the section's last line, before the blank lines
  // that part it from the next.
  while (section_end > 0 && lines[section_end - 1].empty()) --section_end;
  std::vector<std::string> added;
  for (size_t s = 0; s < schemes.size(); ++s)
    if (!done[s]) added.push_back(type_key(schemes[s]) + "=" + kDesktopFileId + ";");
  lines.insert(lines.begin() + static_cast<long>(section_end), added.begin(), added.end());
  return join_lines(lines);
}

std::string MimeAppsWithoutHandler(const std::string &text) {
  return MimeAppsWithoutHandler(text, {});
}

std::string MimeAppsWithoutHandler(const std::string &text,
                                   const std::vector<std::string> &schemes) {
  std::vector<std::string> kept;
  for (const std::string &line : split_lines(text)) {
    std::string key = handler_key(line);
    const bool named = schemes.empty() ||
                       std::any_of(schemes.begin(), schemes.end(), [&](const std::string &scheme) {
                         return key == type_key(scheme);
                       });
    if (key.empty() || !named) {
      kept.push_back(line);
      continue;
    }
    std::vector<std::string> ids = split_ids(line.substr(line.find('=') + 1));
    std::vector<std::string> others = without_ours(ids);
    if (others.size() == ids.size()) {
      kept.push_back(line);  // not ours: as it was, byte for byte
    } else if (!others.empty()) {
      kept.push_back(key + "=" + join_ids(others));
    }
  }
  return join_lines(kept);
}

bool RegisterSchemeHandler(const SchemeFolders &folders, const std::string &program,
                           bool ftp_links) {
  if (!replace_file(desktop_path(folders), DesktopFileText(program), true)) return false;
  const std::string list = mimeapps_path(folders);
  std::vector<std::string> types = handled_types();
  if (!ftp_links) types.erase(std::remove(types.begin(), types.end(), "ftp"), types.end());
  std::string text = MimeAppsWithHandler(read_file(list), types);
  if (!ftp_links) text = MimeAppsWithoutHandler(text, {"ftp"});
  return replace_file(list, text, false);
}

bool UnregisterSchemeHandler(const SchemeFolders &folders) {
  bool ok = true;
  const std::string list = mimeapps_path(folders);
  struct stat st;
  if (::lstat(list.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    std::string text = read_file(list);
    std::string without = MimeAppsWithoutHandler(text);
    if (without != text) ok = replace_file(list, without, false);
  }
  // The desktop file has this program's own name: nobody else's.
  const std::string desktop = desktop_path(folders);
  if (::lstat(desktop.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(desktop.c_str()) != 0) {
    Error("%s cannot be removed: %s", desktop.c_str(), std::strerror(errno));
    ok = false;
  }
  return ok;
}

bool IsSchemeHandlerRegistered(const SchemeFolders &folders, bool ftp_links) {
  struct stat st;
  if (::stat(desktop_path(folders).c_str(), &st) != 0) return false;
  bool in_default = false;
  bool ftpu_first = false, ftp_first = false, ftp_named = false;
  for (const std::string &line : split_lines(read_file(mimeapps_path(folders)))) {
    if (is_section(line)) in_default = line == kDefaultSection;
    const std::string key = handler_key(line);
    if (!in_default || key.empty()) continue;
    std::vector<std::string> ids = split_ids(line.substr(line.find('=') + 1));
    const bool first = !ids.empty() && ids.front() == kDesktopFileId;
    if (key == std::string(kSchemePrefix) + "ftpu") ftpu_first = ftpu_first || first;
    if (key != std::string(kSchemePrefix) + "ftp") continue;
    ftp_first = ftp_first || first;
    ftp_named = ftp_named || without_ours(ids).size() != ids.size();
  }
  return ftpu_first && (ftp_links ? ftp_first : !ftp_named);
}

namespace {

// The absolute folders of a colon-separated list, or of its default when
// the variable is unset or empty.
std::vector<std::string> folder_list(const char *variable, const char *fallback) {
  const char *value = std::getenv(variable);
  std::string text = value != nullptr && value[0] != '\0' ? value : fallback;
  std::vector<std::string> folders;
  std::string folder;
  std::istringstream in(text);
  while (std::getline(in, folder, ':'))
    if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
  return folders;
}

// The value of a key in one section of a key file; empty when absent.
std::string key_file_value(const std::string &text, const std::string &section,
                           const std::string &key) {
  bool in_section = false;
  for (const std::string &line : split_lines(text)) {
    if (is_section(line)) {
      in_section = line == section;
      continue;
    }
    if (!in_section) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = line.substr(0, eq);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name != key) continue;
    std::string value = line.substr(eq + 1);
    while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
    return value;
  }
  return {};
}

}  // namespace

DesktopDefaultsFolders DefaultDesktopDefaultsFolders() {
  DesktopDefaultsFolders folders;
  folders.lists.push_back(home_folder("XDG_CONFIG_HOME", ".config"));
  for (std::string &folder : folder_list("XDG_CONFIG_DIRS", "/etc/xdg"))
    folders.lists.push_back(std::move(folder));
  folders.applications.push_back(home_folder("XDG_DATA_HOME", ".local/share") + "/applications");
  for (const std::string &folder : folder_list("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
    folders.applications.push_back(folder + "/applications");
  for (const std::string &folder : folders.applications) folders.lists.push_back(folder);
  return folders;
}

std::string DesktopDefaultHandlerName(const DesktopDefaultsFolders &folders,
                                      const std::string &scheme) {
  const std::string key = type_key(scheme);
  for (const std::string &list : folders.lists) {
    const std::string ids =
        key_file_value(read_file(list + "/mimeapps.list"), kDefaultSection, key);
    for (const std::string &id : split_ids(ids)) {
      if (id.find('/') != std::string::npos) continue;  // an id, never a path
      for (const std::string &applications : folders.applications) {
        const std::string path = applications + "/" + id;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        return key_file_value(read_file(path), "[Desktop Entry]", "Name");
      }
    }
  }
  return {};
}

}  // namespace fwc
