// The data behind every node of an Explore window's folder tree and every
// row of its item list: a profile root, a local folder, a remote server,
// folder or file. An item ties a listed object of the folder browser to
// the browser that listed it and, for folders, to the browser that lists
// the folder itself, and answers what the windows ask of it.
//
// Local items' paths are native (POSIX) paths; their URLs carry the SDK
// form, where the root is the drive "/C|".
#pragma once

#include <fwsdk/Base.h>
#include <fwsdk/FluxBrowser.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/drop_list.h"
#include "explorer/folder_browser_calls.h"

namespace fwc {

class CExploreProfile;
class ExploreWindows;

// The explorer's icons, by role; the window layer draws each.
enum class ExploreIconRole {
  kFolderLoaded,
  kFolderLoadedOpen,
  kGenericFile,
  kLocalComputer,
  kFolderNotLoaded,
  kFolderNotLoadedOpen,
  kFolderCancelled,
  kFolderCancelledOpen,
  kFtpServer,
  kFtpServerSecured,
  kHttpServer,
  kHttpsServer,
  kDrive,     // a drive's icon; drive holds its letter
  kFileType,  // the icon of a file type; extension holds it, lower case
};
struct ExploreIcon {
  ExploreIcon(ExploreIconRole role_ = ExploreIconRole::kGenericFile, char drive_ = 0,
              std::string extension_ = "")
      : role(role_), drive(drive_), extension(std::move(extension_)) {}
  ExploreIconRole role;
  char drive;
  std::string extension;
  bool operator==(const ExploreIcon &o) const {
    return role == o.role && drive == o.drive && extension == o.extension;
  }
};
// The extension a file's icon is chosen by: the text after the last '.'
// when it has one to four characters, lower-cased; else empty.
std::string IconExtension(const std::string &name);

// Commands asked of FluxBrowser_IsCommandSupported.
enum ExploreCommand {
  kCommandDeleteFile = 0,
  kCommandRemoveFolder = 1,
  kCommandRenameFile = 2,
  kCommandRenameFolder = 3,
  kCommandCreateFolder = 4,
  kCommandChangePassword = 5,
};

// A root connection's state.
enum ExploreConnection { kConnecting = 0, kConnected = 1, kConnectFailed = 2 };

class CExploreItem {
 public:
  // Takes a reference to the listing browser (may be null) and the profile.
  CExploreItem(FluxObject *object, FluxBrowser *listing_browser, CExploreProfile *profile,
               FolderBrowserCalls &calls = SdkFolderBrowserCalls());
  virtual ~CExploreItem();
  CExploreItem(const CExploreItem &) = delete;
  CExploreItem &operator=(const CExploreItem &) = delete;

  std::string GetUrl() const;
  std::string GetUrlWithoutPassword() const;
  std::string GetDisplayName() const;
  FluxObjectType GetType() const;
  bool IsContainer() const;
  bool IsLocal() const;
  // The URL's path unless it is "/", local items' in native form without
  // a trailing '/' (the root stays "/"); returns the protocol type, -1 when
  // the URL does not parse (path then empty).
  int GetLocalPath(std::string *path) const;
  uint64_t GetSize() const;
  Time GetModTime() const;
  std::string GetPermissions() const;
  std::string GetOwner() const;
  std::string GetGroup() const;
  // The profile's download folder, else the transfer preferences' (native
  // form); false when both are empty.
  bool GetDownloadFolder(std::string *folder) const;
  std::string GetTypeName() const;
  // windows: where a container without a listing of its own finds the
  // listing of a tree node that shows it (may be null).
  ExploreIcon GetIcon(ExploreWindows *windows) const { return icon(windows, false); }
  ExploreIcon GetOpenIcon(ExploreWindows *windows) const { return icon(windows, true); }
  bool CanDelete() const;
  bool CanRename() const;
  bool CanCreateFolder() const;
  bool CanChangePassword() const;
  bool CanDropInto() const;
  void SetBrowser(FluxBrowser *browser);
  void SetParentBrowser(FluxBrowser *browser);
  void SetPathOverride(const std::string &path);
  // An item without a listed object that stands for a folder (a node made
  // for a server's initial folder): it shows folder icons.
  void SetShownAsFolder(bool on) { shown_as_folder_ = on; }
  void DeleteListingCache();
  void SetIconCacheSize(size_t n) { icon_cache_.assign(n, -1); }

  FluxObject *object() const { return object_; }
  FluxBrowser *browser() const { return listing_browser_; }
  FluxBrowser *parent_browser() const { return parent_browser_; }
  CExploreProfile *profile() const { return profile_; }
  uintptr_t tree_node = 0;
  bool secured = false;
  int connection_state = kConnected;
  std::vector<int32_t> &icon_cache() { return icon_cache_; }

 private:
  ExploreIcon icon(ExploreWindows *windows, bool open) const;
  bool command_supported(int command) const;

  FolderBrowserCalls &calls_;
  FluxObject *object_;
  FluxBrowser *parent_browser_ = nullptr;
  FluxBrowser *listing_browser_ = nullptr;
  CExploreProfile *profile_;
  std::string path_override_;
  bool shown_as_folder_ = false;
  std::vector<int32_t> icon_cache_;
};

// Appends the item's name to a drop list: a local item's native path (a
// folder without a trailing '/'), a remote item's URL (a folder with a
// trailing '/'). False when the item's URL does not parse.
bool AppendItemToDropList(const CExploreItem &item, DropList &block);

// Key state bit of the Shift key.
constexpr uint32_t kKeyShift = 4;
enum DropEffect { kDropRefused = 0, kDropCopy = 1, kDropMove = 2 };
// What dropping the names on the target item does. Only the first name is
// looked at: a local path copies onto a remote target, and onto a local
// one unless it lies within the target folder (refused); Shift moves.
// A URL copies onto a local target and is refused on a remote one.
DropEffect CanDropOnItem(const std::vector<std::string> &names, uint32_t key_state,
                         const CExploreItem *target);

}  // namespace fwc
