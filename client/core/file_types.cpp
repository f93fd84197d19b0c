/*
 * Maps a file name to a MIME type through glob tables, and the type to a description or an icon
 * name. The constructor fills the glob and icon tables, which later calls only read; the
 * description cache grows on demand under its mutex. Icon names get their numbers from one
 * IconIndex shared by the process, where names are only appended, so a number once given out keeps
 * its meaning. GetFileIconIndex joins the two halves.
 */
#include "core/file_types.h"

#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

namespace {

constexpr const char *kFolderIcon = "folder";
constexpr const char *kGenericFileIcon = "text-x-generic";

std::string lower(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Splits at ':' keeping empty fields.
std::vector<std::string> fields(const std::string &line) {
  std::vector<std::string> out;
  std::string field;
  // Empty fields between colons are kept, but getline yields none after a final colon: "50:t:*.c:"
  // gives three fields.
  std::istringstream in(line);
  while (std::getline(in, field, ':')) out.push_back(field);
  return out;
}

}  // namespace

MimeDatabase::MimeDatabase(std::vector<std::string> data_folders)
    : folders_(std::move(data_folders)) {
  // Later folders first, so that earlier ones replace their icons.
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
    load_globs(*it);
    load_icons(*it + "/mime/icons", icons_);
    load_icons(*it + "/mime/generic-icons", generic_icons_);
  }
}

std::vector<std::string> MimeDatabase::DesktopDataFolders() {
  std::vector<std::string> folders;
  // Rejects unset and relative values alike; a relative XDG_DATA_HOME therefore falls back to
  // HOME.
  auto absolute = [](const char *value) { return value && value[0] == '/'; };
  const char *home = std::getenv("XDG_DATA_HOME");
  if (absolute(home)) {
    folders.push_back(home);
  } else if (const char *user = std::getenv("HOME"); absolute(user)) {
    folders.push_back(std::string(user) + "/.local/share");
  }
  const char *dirs = std::getenv("XDG_DATA_DIRS");
  // An empty XDG_DATA_DIRS counts as unset.
  std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  for (const std::string &folder : fields(list))
    if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
  return folders;
}

void MimeDatabase::load_globs(const std::string &folder) {
  std::ifstream in(folder + "/mime/globs2");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = fields(line);
    if (f.size() < 3) continue;
    // The fields are weight, type, pattern and optional flags: "50:application/pdf:*.pdf" gives
    // weight 50 and no case sensitivity. The flag "cs" makes the glob case-sensitive.
    Glob glob{std::atoi(f[0].c_str()), f[1], f.size() > 3 && f[3].find("cs") != std::string::npos};
    const std::string &pattern = f[2];
    // Two shapes are kept: a '*' before a plain suffix, and a name without wildcards. "*.pdf" is
    // filed under ".pdf" and "makefile" under itself, while "*.[ch]" and "readme*" are left out
    // and so match nothing in TypeOfName.
    bool wild_rest = pattern.find_first_of("*?[", 1) != std::string::npos;
    if (pattern.size() > 1 && pattern[0] == '*' && !wild_rest) {
      std::string suffix = pattern.substr(1);
      // Case-insensitive globs are filed in lower case, the others as written, which is why
      // TypeOfName looks up both spellings.
      suffix_globs_[glob.case_sensitive ? suffix : lower(suffix)].push_back(glob);
    } else if (pattern.find_first_of("*?[") == std::string::npos) {
      literal_globs_[glob.case_sensitive ? pattern : lower(pattern)].push_back(glob);
    }
  }
}

void MimeDatabase::load_icons(const std::string &path, std::map<std::string, std::string> &into) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= line.size()) continue;
    // Assignment replaces an earlier entry; the constructor's reverse folder order relies on this.
    into[line.substr(0, colon)] = line.substr(colon + 1);
  }
}

std::string MimeDatabase::TypeOfName(const std::string &name) const {
  auto best_of = [](const std::vector<Glob> &globs, const std::string &key,
                    const std::string &as_given) -> const Glob * {
    const Glob *best = nullptr;
    for (const Glob &g : globs) {
      // The lower-case lookup can reach a case-sensitive glob that the real spelling does not
      // match. For "a.C" the key ".c" differs from ".C", so a case-sensitive "*.c" is passed over.
      if (g.case_sensitive && key != as_given) continue;
      if (!best || g.weight > best->weight) best = &g;
    }
    return best;
  };
  std::string folded = lower(name);
  const std::string *names[] = {&name, &folded};
  for (const std::string *key : names) {
    auto it = literal_globs_.find(*key);
    if (it == literal_globs_.end()) continue;
    if (const Glob *g = best_of(it->second, *key, name)) return g->type;
  }
  // The longest suffix first: "a.tar.gz" is a compressed archive, not just
  // a gzip file.
  for (size_t start = 0; start < name.size(); ++start) {
    std::string suffix = name.substr(start);
    // Lower-casing works byte by byte, so the same offset cuts both spellings at the same place.
    std::string folded_suffix = folded.substr(start);
    const std::string *suffixes[] = {&suffix, &folded_suffix};
    for (const std::string *key : suffixes) {
      auto it = suffix_globs_.find(*key);
      if (it == suffix_globs_.end()) continue;
      if (const Glob *g = best_of(it->second, *key, suffix)) return g->type;
    }
  }
  return "";
}

std::string MimeDatabase::Description(const std::string &type) const {
  // The type becomes part of a file path, so one holding ".." is turned away before a path is
  // built.
  if (type.empty() || type.find("..") != std::string::npos) return "";
  // The lock is held while files are read, so a second thread asking for the same type waits and
  // then finds the cached answer.
  std::lock_guard<std::mutex> lock(descriptions_mutex_);
  auto cached = descriptions_.find(type);
  if (cached != descriptions_.end()) return cached->second;
  std::string description;
  for (const std::string &folder : folders_) {
    std::ifstream in(folder + "/mime/" + type + ".xml");
    if (!in) continue;
    std::stringstream all;
    all << in.rdbuf();
    std::string xml = all.str();
    // The untranslated comment is the one without a language attribute.
    size_t open = xml.find("<comment>");
    // A file without a complete plain comment does not end the search; the next folder may have
    // one.
    if (open == std::string::npos) continue;
    size_t close = xml.find("</comment>", open);
    if (close == std::string::npos) continue;
    description = xml.substr(open + 9, close - open - 9);
    break;
  }
  // An empty result is cached too, so a type without a description is not searched for again.
  descriptions_[type] = description;
  return description;
}

std::string MimeDatabase::IconName(const std::string &type) const {
  if (type.empty()) return kGenericFileIcon;
  if (auto it = icons_.find(type); it != icons_.end()) return it->second;
  if (auto it = generic_icons_.find(type); it != generic_icons_.end()) return it->second;
  // "video/x-foo" without an icon entry gives "video-x-generic".
  return type.substr(0, type.find('/')) + "-x-generic";
}

const MimeDatabase &DesktopMimeDatabase() {
  static const MimeDatabase kDatabase(MimeDatabase::DesktopDataFolders());
  return kDatabase;
}

std::string GetFileTypeName(const std::string &extension, const MimeDatabase &database) {
  std::string bare = !extension.empty() && extension[0] == '.' ? extension.substr(1) : extension;
  // The stem "x" makes a whole file name for the suffix globs: ".pdf" is looked up as "x.pdf". An
  // unknown type is "", whose description is "" as well, which leads to the fallback text.
  std::string description = database.Description(database.TypeOfName("x." + bare));
  if (!description.empty()) return description;
  return FormatResString(kIdsFileTypeFormat, bare.c_str());
}

std::string GetFileTypeName(const std::string &extension) {
  return GetFileTypeName(extension, DesktopMimeDatabase());
}

namespace {

// Icon names by index, shared by every list of the process.
struct IconIndex {
  std::mutex icons_mutex;  // guards names
  std::vector<std::string> names;

  // Gives a known name its old number, or appends it. Search and append share one lock, so two
  // threads cannot enter the same name twice.
  int of(const std::string &name) {
    std::lock_guard<std::mutex> lock(icons_mutex);
    auto it = std::find(names.begin(), names.end(), name);
    if (it != names.end()) return static_cast<int>(it - names.begin());
    names.push_back(name);
    return static_cast<int>(names.size() - 1);
  }
};

IconIndex &icon_index() {
  static IconIndex index;
  return index;
}

bool is_folder(const std::string &name, bool native_form) {
  std::string native = name;
  if (!native_form) {
    char out[OS_TEXT_BUFFER_SIZE];
    // A name that is too long or cannot be converted counts as no folder, and its icon then comes
    // from the name alone.
    if (name.size() >= sizeof out || WinOSFile_FileNameToDOSName(name.c_str(), out) != 0)
      return false;
    native = out;
  }
  struct stat st;
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// GetFileIconIndex runs this before it adds a name, so the folder icon gets 0 and the generic file
// icon 1. Repeated calls change nothing.
void InitFileIcons() {
  icon_index().of(kFolderIcon);
  icon_index().of(kGenericFileIcon);
}

int GetFolderIconIndex() { return icon_index().of(kFolderIcon); }

int GetFileIconIndex(const std::string &name, bool native_form, const MimeDatabase &database) {
  InitFileIcons();
  // A wildcard name stands for no single file, so it takes the folder icon without a look at the
  // disk.
  if (name.find_first_of("*?") != std::string::npos || is_folder(name, native_form))
    return GetFolderIconIndex();
  // Without a slash, npos + 1 wraps to 0 and the whole name is kept.
  std::string base = name.substr(name.find_last_of('/') + 1);
  return icon_index().of(database.IconName(database.TypeOfName(base)));
}

int GetFileIconIndex(const std::string &name, bool native_form) {
  return GetFileIconIndex(name, native_form, DesktopMimeDatabase());
}

std::string FileIconName(int index) {
  IconIndex &icons = icon_index();
  // The name is copied out under the lock, because an append in another thread may move the
  // vector's strings.
  std::lock_guard<std::mutex> lock(icons.icons_mutex);
  if (index < 0 || static_cast<size_t>(index) >= icons.names.size()) return "";
  return icons.names[static_cast<size_t>(index)];
}

}  // namespace fwc
