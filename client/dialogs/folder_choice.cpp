/*
 * Walks the native folder tree for a chooser and turns the place chosen for a received file into
 * SDK paths. FolderBrowserModel holds the current folder and the rows shown for it; its
 * constructor, Open and OpenFolder go through Load, which replaces the rows only once the folder
 * is found, so a refused move leaves the old state. ChooseReceiveDestination runs one of the two
 * windows, then stores the native folder in the profile, where ReceiveStartFolder finds it on a
 * later run.
 */
#include "dialogs/folder_choice.h"

#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <strings.h>

#include <algorithm>

#include "core/client_paths.h"
#include "core/profile_settings.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

namespace {

// An empty folder becomes "/", the root. Load depends on this separator: it cuts a path at each
// '/' and expects one at the very end.
std::string with_separator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The folder part of a native path, with its trailing separator.
std::string folder_of(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string name_of(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the native path names a folder the SDK can reach.
bool is_folder(const std::string &native) {
  std::string sdk = DosPathToFileName(native);
  char out[OS_TEXT_BUFFER_SIZE];
  int is_file = 0;
  return sdk.size() < sizeof out && Directory_Find(sdk.c_str(), 0, &is_file, out) == 0;
}

// The names of the folder's subfolders, hidden ones left out, sorted
// without regard to case.
std::vector<std::string> subfolders_of(const std::string &native) {
  std::vector<std::string> names;
  // Listed into memory: a listing file would need the SDK's temporary
  // folder, which a chooser opened before start-up does not have.
  Stream *stream = MemoryStream_New(0, nullptr);
  if (stream == nullptr) return names;
  uint32_t size = 0;
  void *bytes = nullptr;
  if (Directory_GetListStream(DosPathToFileName(native).c_str(), DirectoryListMode_Path, stream) ==
          0 &&
      MemoryStream_Get(stream, &size, &bytes) == 0 && bytes != nullptr) {
    std::string listing(static_cast<const char *>(bytes), size);
    Memory_Delete(bytes);
    size_t at = 0;
    while (at < listing.size()) {
      size_t end = listing.find('\n', at);
      if (end == std::string::npos) end = listing.size();
      std::string entry = listing.substr(at, end - at);
      at = end + 1;
      // Folders are the entries ending in '/'; files and a bare "/" are passed over. The slash has
      // to go before name_of, which would otherwise find an empty name: "/home/docs/" becomes
      // "/home/docs", then "docs".
      if (entry.size() < 2 || entry.back() != '/') continue;
      entry.pop_back();
      std::string name = name_of(entry);
      if (!name.empty() && name[0] != '.') names.push_back(name);
    }
  }
  Stream_Delete(stream);
  std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
    int order = ::strcasecmp(a.c_str(), b.c_str());
    // Names equal but for case fall back to byte order, so "Docs" comes before "docs" whatever
    // order the listing had.
    return order != 0 ? order < 0 : a < b;
  });
  return names;
}

// The drives the SDK knows: C the root, the other letters where they stand
// for a native folder; each is shown as its folder.
std::vector<ChooserDrive> sdk_drives() {
  std::vector<ChooserDrive> drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string root = std::string("/") + letter + "|/";
    const std::string native = NativeOfSdkPath(root);
    if (native == root || native.empty() || native[0] != '/') continue;
    // Shown as the system names the folder: no drive letter.
    const std::string folder = with_separator(native);
    drives.push_back({letter, folder, folder});
  }
  return drives;
}

const char *kWildcardBlanks = " \t\r\n";

}  // namespace

std::string FolderChooserTitle(const FolderChooserRequest &request) {
  return request.title.empty() ? LoadResString(kIdsSelectFolder) : request.title;
}

std::string AppendWildcard(const std::string &folder, const std::string &wildcard) {
  size_t first = wildcard.find_first_not_of(kWildcardBlanks);
  if (first == std::string::npos) return folder;
  size_t last = wildcard.find_last_not_of(kWildcardBlanks);
  return with_separator(folder) + wildcard.substr(first, last - first + 1);
}

FolderBrowserModel::FolderBrowserModel(const std::string &folder) : drives_(sdk_drives()) {
  std::string start = folder;
  if (start.empty()) {
    char current[OS_TEXT_BUFFER_SIZE];
    if (Directory_GetCurrent(current) == 0) start = NativeOfSdkPath(current);
  }
  start = with_separator(start.empty() || start[0] != '/' ? "/" : start);
  // Up through the parents until one can be listed.
  while (!Load(start) && start != "/") {
    // The trailing slash is dropped first, since folder_of would otherwise give the same folder
    // again and the loop would not end: "/a/b/" becomes "/a/b", then "/a/". The root is the last
    // try.
    start.pop_back();
    start = folder_of(start);
    if (start.empty()) start.assign(1, '/');
  }
}

// Needs a folder that begins and ends with '/'. For "/usr/lib/" the open rows are "/" at depth 0,
// "usr" at 1 and "lib" at 2; row 2 is the current one, and its subfolders follow at depth 3.
bool FolderBrowserModel::Load(const std::string &folder) {
  if (!is_folder(folder)) return false;
  folder_ = folder;
  rows_.clear();
  rows_.push_back({"/", "/", 0, true});
  size_t at = 1;
  while (at < folder_.size()) {
    size_t slash = folder_.find('/', at);
    std::string path = folder_.substr(0, slash + 1);
    rows_.push_back({folder_.substr(at, slash - at), path, static_cast<int>(rows_.size()), true});
    at = slash + 1;
  }
  current_row_ = static_cast<int>(rows_.size()) - 1;
  const int depth = current_row_ + 1;
  for (const std::string &name : subfolders_of(folder_))
    rows_.push_back({name, folder_ + name + "/", depth, false});
  return true;
}

bool FolderBrowserModel::Open(size_t row) {
  if (row >= rows_.size()) return false;
  std::string path = rows_[row].path;  // Load replaces the rows
  return Load(path);
}

bool FolderBrowserModel::OpenFolder(const std::string &folder) {
  return Load(with_separator(folder));
}

int FolderBrowserModel::current_drive() const {
  int best = -1;
  size_t best_length = 0;
  for (size_t i = 0; i < drives_.size(); ++i) {
    const std::string &root = drives_[i].folder;
    // Drive folders end with '/', so "/mnt/d/" does not claim "/mnt/data/". The root begins every
    // absolute path, hence the length test: in "/mnt/d/x/" the 7 characters of "/mnt/d/" win over
    // the 1 of "/".
    if (folder_.compare(0, root.size(), root) == 0 && root.size() > best_length) {
      best = static_cast<int>(i);
      best_length = root.size();
    }
  }
  return best;
}

std::string ReceiveStartFolder(const ReceiveDestinationRequest &request) {
  // The profile entry is stored in native form, so only the request's folder is converted.
  if (request.folder && !request.file_name.empty()) return NativeOfSdkPath(*request.folder);
  return GetProfileStringById(kIdsSectionAddURL, kIdsEntryRetrieveDir, "");
}

ReceiveDestinationAnswer ChooseReceiveDestination(const ReceiveDestinationRequest &request,
                                                  ReceiveDestinationWindows &windows) {
  const std::string start = ReceiveStartFolder(request);
  ReceiveDestinationAnswer answer;
  std::string folder;
  if (request.folder_mode) {
    FolderChooserRequest chooser;
    chooser.folder = start;
    std::optional<std::string> chosen = windows.ChooseFolder(chooser);
    if (!chosen) return answer;
    folder = with_separator(*chosen);
    answer.file_name = request.file_name;
  } else {
    const std::string name = NativeOfSdkPath(request.file_name);
    SaveFileRequest save;
    save.title = LoadResString(kIdsReceiveSaveAs);
    save.filter = "All Files (*.*)|*";
    save.initial_name = name;
    save.initial_folder = start;
    // The extension is what follows the last dot, unless that is nothing or the dot lies in a
    // folder's name: "a.tar.gz" gives "gz", while "notes." and "v1.2/notes" give none.
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot + 1 < name.size() &&
        name.find('/', dot) == std::string::npos)
      save.default_extension = name.substr(dot + 1);
    std::optional<std::string> chosen = windows.ChooseFile(save);
    // A path ending in '/' names no file and is treated like a cancel.
    if (!chosen || name_of(*chosen).empty()) return answer;
    folder = folder_of(*chosen);
    std::string chosen_name = name_of(*chosen);
    // A name typed without an extension takes the file's own.
    if (!save.default_extension.empty() && chosen_name.find('.') == std::string::npos)
      chosen_name += "." + save.default_extension;
    answer.file_name = DosPathToFileName(chosen_name);
  }
  WriteProfileStringById(kIdsSectionAddURL, kIdsEntryRetrieveDir, folder);
  answer.folder = DosPathToFileName(folder);
  answer.ok = true;
  return answer;
}

}  // namespace fwc
