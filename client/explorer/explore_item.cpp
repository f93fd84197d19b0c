/*
 * Answers what the explorer views ask about one entry: its URL, shown name, type, icon, local
 * path, and which commands and drops it accepts. An item rests on an object from a listing, on a
 * listing browser or on a profile, and GetUrl picks the first of these that is set. Nearly every
 * other answer starts from that URL, parsed again on each call, so a change of listing or path
 * override takes effect at once. The free functions at the end use the same answers to build a
 * drop list and to decide what a drop would do.
 */
#include "explorer/explore_item.h"

#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/QRTPrefs.h>

#include <cctype>
#include <ctime>

#include "core/client_paths.h"
#include "core/file_types.h"
#include "dialogs/folder_choice.h"
#include "explorer/explore_paths.h"
#include "explorer/explore_profile.h"
#include "explorer/explore_queue.h"

namespace fwc {

namespace {

// "X|", the SDK's name of a drive, is shown as "X:".
bool is_sdk_drive_name(const std::string &name) {
  // isalpha is undefined for negative values, so the character goes through unsigned char first; a
  // name can hold bytes above 127.
  return name.size() == 2 && name[1] == '|' && std::isalpha(static_cast<unsigned char>(name[0]));
}

// A drive the SDK names "C|" as the system names its folder: "/" for the
// root drive, the folder it stands for otherwise; a drive without a folder
// keeps the SDK's name.
std::string shown_drive_name(const std::string &name) {
  if (!is_sdk_drive_name(name)) return name;
  // The conversion works on paths, so "C|" is wrapped as "/C|/" before it is handed over.
  const std::string root = "/" + name + "/";
  std::string native = NativeOfSdkPath(root);
  // A result that is unchanged, empty or not absolute means the drive has no folder to show. The
  // trimming after this check stops at one character, so the root drive stays "/" and does not
  // become empty.
  if (native == root || native.empty() || native[0] != '/') return name;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return native;
}

bool is_drive_name(const std::string &name) {
  return name.size() == 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

// The last element of a path, leading and trailing '/' stripped; a share
// path ("//server/...") skips its leading "//" and one more character.
std::string last_element_of(std::string path) {
  if (path.size() > 2 && path.compare(0, 2, "//") == 0) path.erase(0, 3);
  while (!path.empty() && path.back() == '/') path.pop_back();
  // "/pub/docs/" has lost its trailing slash by now, and cutting through the last remaining slash
  // leaves "docs". A path of slashes alone ends up empty.
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) path.erase(0, slash + 1);
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  return path;
}

// The text after the last dot, case kept: "a.tar.gz" gives "gz". A name without a dot and a name
// ending in one both give an empty string.
std::string extension_of(const std::string &name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace

// Yields a lower-case key for file type icons, so "Photo.JPEG" gives "jpeg". Extensions longer
// than four characters give an empty string: "page.xhtml" gets the generic file icon.
std::string IconExtension(const std::string &name) {
  std::string extension = extension_of(name);
  if (name.find('.') == std::string::npos || extension.empty() || extension.size() > 4) return "";
  for (char &c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// The item takes its own reference on the listing browser and the profile. The object is kept as a
// bare pointer with no reference taken, so it must stay valid for as long as the item uses it.
CExploreItem::CExploreItem(FluxObject *object, FluxBrowser *listing_browser,
                           CExploreProfile *profile, FolderBrowserCalls &calls)
    : calls_(calls), object_(object), profile_(profile) {
  if (listing_browser != nullptr) listing_browser_ = calls_.Reference(listing_browser);
  if (profile_ != nullptr) profile_->AddRef();
}

// Gives back the references taken by the constructor, SetBrowser and SetParentBrowser. object_ is
// left alone because the item does not own it.
CExploreItem::~CExploreItem() {
  if (parent_browser_ != nullptr) calls_.Delete(parent_browser_);
  if (listing_browser_ != nullptr) calls_.Delete(listing_browser_);
  if (profile_ != nullptr) profile_->Release();
}

std::string CExploreItem::GetUrl() const {
  std::string url;
  if (object_ != nullptr)
    url = calls_.ObjectURL(object_);
  else if (listing_browser_ != nullptr)
    url = calls_.GetURL(listing_browser_);
  else if (profile_ != nullptr)
    url = profile_->url();
  // The override is applied last, so it replaces the path whichever source the URL came from.
  if (!path_override_.empty()) url = UrlWithPath(url, path_override_);
  return url;
}

std::string CExploreItem::GetUrlWithoutPassword() const {
  ExploreUrl url = ParseExploreUrl(GetUrl());
  if (!url.ok) return GetUrl();
  url.password.clear();
  url.has_password = false;
  std::string text = FormatExploreUrl(url);
  return text.empty() ? GetUrl() : text;
}

std::string CExploreItem::GetDisplayName() const {
  if (object_ != nullptr) return shown_drive_name(calls_.ObjectName(object_));
  std::string path;
  if (listing_browser_ != nullptr)
    path = ParseExploreUrl(calls_.GetURL(listing_browser_)).path;
  else if (profile_ != nullptr && profile_->GetPath() != nullptr)
    path = profile_->GetPath();
  // A listing of "/C|/" reduces to "C|", which is then shown as the folder that drive stands for.
  // A listing of "/" has no last element, so the name is empty.
  return shown_drive_name(last_element_of(path));
}

FluxObjectType CExploreItem::GetType() const {
  return object_ == nullptr ? FluxObjectType_Folder : calls_.ObjectType(object_);
}

// Whatever is neither a file nor a link counts as a container, servers included, and so does an
// item without an object.
bool CExploreItem::IsContainer() const {
  if (object_ == nullptr) return true;
  FluxObjectType type = calls_.ObjectType(object_);
  return type != FluxObjectType_File && type != FluxObjectType_Link;
}

bool CExploreItem::IsLocal() const {
  return URL_GetProtocolType(GetUrl().c_str()) == ProtocolType_File;
}

// Returns the protocol type, or -1 with an empty path if the URL does not parse. A local path
// comes back in native form, a remote one as it stands in the URL. The root "/" also leaves the
// path empty, so callers must look at the return value to tell it from a failure.
int CExploreItem::GetLocalPath(std::string *path) const {
  path->clear();
  ExploreUrl url = ParseExploreUrl(GetUrl());
  if (!url.ok) return -1;
  if (url.path != "/") *path = url.path;
  if (url.type == ProtocolType_File && !path->empty()) {
    *path = NativeOfSdkPath(*path);
    while (path->size() > 1 && path->back() == '/') path->pop_back();
  }
  return url.type;
}

uint64_t CExploreItem::GetSize() const { return object_ ? calls_.ObjectSize(object_) : 0; }

// Without an object there is no recorded time, so the current time stands in and repeated calls
// can differ.
Time CExploreItem::GetModTime() const {
  if (object_ != nullptr) return calls_.ObjectModTime(object_);
  return Time{static_cast<uint32_t>(std::time(nullptr)), 0};
}

std::string CExploreItem::GetPermissions() const {
  return object_ ? calls_.ObjectPermissions(object_) : "d-------";
}
std::string CExploreItem::GetOwner() const {
  return object_ ? calls_.ObjectOwner(object_) : "Owner";
}
std::string CExploreItem::GetGroup() const {
  return object_ ? calls_.ObjectGroup(object_) : "Group";
}

// The profile's own folder wins and is used as it is; the SDK preference is the fallback and needs
// converting to a native path. False means neither gave a folder.
bool CExploreItem::GetDownloadFolder(std::string *folder) const {
  folder->clear();
  if (profile_ != nullptr) *folder = profile_->down_path();
  if (folder->empty()) {
    if (QRTPrefs *prefs = QRTPrefs_BeginAccess()) {
      // Copied into a string of its own before access ends, so that prefs is not read after
      // QRTPrefs_EndAccess.
      std::string sdk = prefs->download_folder;
      QRTPrefs_EndAccess();
      if (!sdk.empty()) *folder = NativeOfSdkPath(sdk);
    }
  }
  return !folder->empty();
}

std::string CExploreItem::GetTypeName() const {
  std::string name;
  if (object_ == nullptr) {
    name = IsLocal() ? "Local Computer" : "FTP Server";
  } else if (!IsContainer()) {
    std::string extension = extension_of(calls_.ObjectName(object_));
    if (!extension.empty()) name = GetFileTypeName("." + extension);
  }
  // Reached with an empty name by containers that have an object, and by files with no extension
  // or none that GetFileTypeName knows.
  if (name.empty()) name = IsContainer() ? "Folder" : "File";
  return name;
}

ExploreIcon CExploreItem::icon(ExploreWindows *windows, bool open) const {
  const std::string url_text = GetUrl();
  ExploreUrl url = ParseExploreUrl(url_text);
  // An item without an object normally gets an icon for its protocol; shown_as_folder_ sends it on
  // to the folder icons below instead.
  if (object_ == nullptr && !shown_as_folder_) {
    if (!url.ok) return {ExploreIconRole::kGenericFile};
    switch (url.type) {
      case ProtocolType_HTTP:
      case ProtocolType_HTTPUpload:
        return {ExploreIconRole::kHttpServer};
      case ProtocolType_HTTPS:
      case ProtocolType_HTTPSUpload:
        return {ExploreIconRole::kHttpsServer};
      case ProtocolType_FTP:
      case ProtocolType_FTPUpload:
        return {secured ? ExploreIconRole::kFtpServerSecured : ExploreIconRole::kFtpServer};
      case ProtocolType_File:
        if (url.path.empty() || url.path == "/") return {ExploreIconRole::kLocalComputer};
        // In "/C|/" index 0 is the slash and index 1 the drive letter. The test above has already
        // taken the empty path and "/".
        return {ExploreIconRole::kDrive, url.path[1]};
      default:
        return {ExploreIconRole::kGenericFile};
    }
  }
  const FluxObjectType type =
      object_ != nullptr ? calls_.ObjectType(object_) : FluxObjectType_Folder;
  if (type == FluxObjectType_Server)
    return {url.type == ProtocolType_File ? ExploreIconRole::kLocalComputer
                                          : ExploreIconRole::kFtpServer};
  const std::string name = calls_.ObjectName(object_);
  if (type == FluxObjectType_Folder && (is_drive_name(name) || is_sdk_drive_name(name)))
    return {ExploreIconRole::kDrive, name[0]};
  if (IsContainer()) {
    int status;
    // The load status comes from the item's own listing if it has one, then from a listing the
    // windows hold for the same URL, and last from whether a cache file exists. windows may be
    // null, which skips the second source.
    FluxBrowser *node = windows && !listing_browser_ ? windows->FindNodeListing(url_text) : nullptr;
    if (listing_browser_ != nullptr)
      status = calls_.GetLoadStatus(listing_browser_);
    else if (node != nullptr)
      status = calls_.GetLoadStatus(node);
    else
      status = calls_.CacheFileExistURL(url_text.c_str()) ? FluxBrowserLoad_FromCache
                                                          : FluxBrowserLoad_NotLoaded;
    switch (status) {
      case FluxBrowserLoad_NotLoaded:
        return {open ? ExploreIconRole::kFolderNotLoadedOpen : ExploreIconRole::kFolderNotLoaded};
      case FluxBrowserLoad_FromCache:
        return {open ? ExploreIconRole::kFolderLoadedOpen : ExploreIconRole::kFolderLoaded};
      case FluxBrowserLoad_Cancelled:
        return {open ? ExploreIconRole::kFolderCancelledOpen : ExploreIconRole::kFolderCancelled};
      default:
        return {ExploreIconRole::kGenericFile};
    }
  }
  // Containers have all returned from the switch above, so only files and links get here.
  std::string extension = IconExtension(calls_.ObjectName(object_));
  if (extension.empty()) return {ExploreIconRole::kGenericFile};
  return {ExploreIconRole::kFileType, 0, extension};
}

bool CExploreItem::command_supported(int command) const {
  return calls_.IsCommandSupported(GetUrl().c_str(), command) != 0;
}

bool CExploreItem::CanDelete() const {
  if (!IsContainer()) return command_supported(kCommandDeleteFile);
  if (!command_supported(kCommandRemoveFolder)) return false;
  // The root is refused on every protocol. For local paths the length test adds the drive roots:
  // "/C|/" has four characters and is refused, while "/C|/a" has five and passes.
  ExploreUrl url = ParseExploreUrl(GetUrl());
  if (!url.ok || url.path.empty() || url.path == "/") return false;
  // A local drive root ("/C|/") cannot be deleted.
  return url.type != ProtocolType_File || url.path.size() > 4;
}

bool CExploreItem::CanRename() const {
  return command_supported(IsContainer() ? kCommandRenameFolder : kCommandRenameFile);
}
bool CExploreItem::CanCreateFolder() const { return command_supported(kCommandCreateFolder); }
bool CExploreItem::CanChangePassword() const { return command_supported(kCommandChangePassword); }

// The local root is refused as a target, but the root of a remote server is accepted.
bool CExploreItem::CanDropInto() const {
  ExploreUrl url = ParseExploreUrl(GetUrl());
  if (!url.ok) return false;
  if (url.type == ProtocolType_File && IsContainer() && (url.path.empty() || url.path == "/"))
    return false;
  return true;
}

void CExploreItem::SetBrowser(FluxBrowser *browser) {
  // The new browser is referenced before the old one is released. If both are the same, the
  // reverse order could drop the last reference and leave a dead pointer. Null just clears the
  // listing.
  if (browser != nullptr) calls_.Reference(browser);
  if (listing_browser_ != nullptr) calls_.Delete(listing_browser_);
  listing_browser_ = browser;
}

void CExploreItem::SetParentBrowser(FluxBrowser *browser) {
  if (browser != nullptr) calls_.Reference(browser);
  if (parent_browser_ != nullptr) calls_.Delete(parent_browser_);
  parent_browser_ = browser;
}

// Has no effect on local items. An empty path removes an earlier override, as GetUrl ignores an
// empty one.
void CExploreItem::SetPathOverride(const std::string &path) {
  if (IsLocal()) return;
  path_override_ = path;
}

void CExploreItem::DeleteListingCache() {
  if (IsContainer() && listing_browser_ != nullptr) calls_.DeleteCacheFile(listing_browser_);
}

// Local items go in as native paths, with the empty path of the root turned back into "/". Remote
// items go in as URLs, and a container's URL gets a closing slash so that it still reads as a
// folder. An item whose URL does not parse adds nothing and gives false.
bool AppendItemToDropList(const CExploreItem &item, DropList &block) {
  std::string name;
  int type = item.GetLocalPath(&name);
  if (type < 0) return false;
  if (type == ProtocolType_File) {
    // (push_back: GCC 12 takes assigning "/" here for an overlapping copy.)
    if (name.empty()) name.push_back('/');
  } else {
    name = item.GetUrl();
    if (item.IsContainer() && !IsFolderUrl(name)) name += '/';
  }
  return AppendToDropList(name, block);
}

DropEffect CanDropOnItem(const std::vector<std::string> &names, uint32_t key_state,
                         const CExploreItem *target) {
  if (target == nullptr || !target->CanDropInto() || names.empty()) return kDropRefused;
  ExploreUrl url = ParseExploreUrl(target->GetUrl());
  if (!url.ok || url.type == ProtocolType_Unknown) return kDropRefused;
  // "/C|/docs/" becomes "/C|/docs" for the comparison below, and the root becomes an empty string.
  std::string folder = url.path;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // The first name decides for the whole list; the others are not looked at.
  const std::string &first = names.front();
  const bool local_target = url.type == ProtocolType_File;
  // A dropped URL can only be copied to a local folder, whatever keys are held; a remote target
  // refuses it.
  if (ParseExploreUrl(first).ok) return local_target ? kDropCopy : kDropRefused;
  // A local path: compared in SDK form with the target's folder.
  if (local_target && IsUrlWithin(DosPathToFileName(first), folder)) return kDropRefused;
  return (key_state & kKeyShift) ? kDropMove : kDropCopy;
}

}  // namespace fwc
