/*
 * Works out the texts, check boxes and icon of an item's properties page, for local and for remote
 * items. Both fill functions start from an empty page, return it as it is when the item's address
 * cannot be used, handle the root as a short special case, and then fill in the rest. The local
 * one asks the file system for dates, mode and size, while the remote one relies on what the item
 * already holds. Icons pair an explorer role with a theme name looked up through the MIME
 * database.
 */
#include "explorer/properties_fill.h"

#include <fcntl.h>
#include <fwsdk/OS.h>
#include <fwsdk/Time.h>
#include <sys/stat.h>

#include "core/file_types.h"
#include "core/formatting.h"
#include "explorer/explore_paths.h"
#include "explorer/explore_profile.h"

namespace fwc {

namespace {

const MimeDatabase &database_of(const MimeDatabase *icons) {
  return icons != nullptr ? *icons : DesktopMimeDatabase();
}

// The theme's icon of a file name, by its MIME type.
std::string theme_icon_of_name(const std::string &name, const MimeDatabase &database) {
  return database.IconName(database.TypeOfName(name));
}

PropertiesIcon folder_icon() {
  return {ExploreIcon(ExploreIconRole::kFolderLoaded), FileIconName(GetFolderIconIndex())};
}

std::string profile_name(const CExploreItem &item) {
  return item.profile() != nullptr ? item.profile()->name() : std::string();
}

std::string time_text(const Time &time) {
  // The buffer starts as an empty string, so the text is valid even if nothing is written to it.
  char text[OS_TEXT_BUFFER_SIZE] = "";
  Time_ToString(&time, text);
  return text;
}

// Without a '/' rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned. A path
// that ends in '/' gives an empty name.
std::string base_name(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// The file system's birth time of the path; false where it keeps none.
bool birth_time(const std::string &path, Time *out) {
  struct statx info;
  // statx can succeed without delivering the birth time, so the returned mask has to be checked as
  // well.
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) != 0 ||
      (info.stx_mask & STATX_BTIME) == 0)
    return false;
  *out = Time{static_cast<uint32_t>(info.stx_btime.tv_sec),
              static_cast<uint32_t>(info.stx_btime.tv_nsec / 1000000)};
  return true;
}

}  // namespace

std::string PropertiesSizeText(uint64_t size) {
  // The grouping string is one byte of value 3, not the digit '3': groups of three digits.
  return FormatNumber(size, NumberFormat{",", "\3"}) + " bytes";
}

std::string IconProbeName(const std::string &file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string::npos) return file_name;
  // "archive.tar.gz" gives "_.gz", and ".profile" gives "_.profile", since a leading dot counts as
  // well.
  std::string probe(1, '_');
  return probe.append(file_name, dot, std::string::npos);
}

LocalProperties FillLocalProperties(const CExploreItem &item, const MimeDatabase *icons) {
  LocalProperties page;
  std::string path;
  if (item.GetLocalPath(&path) < 0) return page;
  // The root is answered before any file system call, so its dates, size and check boxes keep
  // their defaults.
  if (path.empty() || path == "/") {
    page.name = profile_name(item);
    page.icon = {ExploreIcon(ExploreIconRole::kLocalComputer), ""};
    page.type = item.GetTypeName();
    return page;
  }
  const bool folder = item.IsContainer();
  page.name = item.GetDisplayName();
  page.short_name = page.name;
  page.location = path;
  if (!folder) {
    const size_t slash = path.rfind('/');
    // "/home/a.txt" gives "/home"; "/a.txt" gives "/", where a plain substr would leave the
    // location empty.
    if (slash != std::string::npos) page.location = slash == 0 ? "/" : path.substr(0, slash);
  }
  struct stat info;
  // stat follows links, so a link shows the dates, mode and size of what it points to. When it
  // fails, for instance on a dangling link, dates stay empty and boxes unchecked, apart from
  // hidden, which depends on the name alone.
  const bool found = stat(path.c_str(), &info) == 0;
  if (found) {
    Time created;
    if (birth_time(path, &created)) page.created = time_text(created);
    page.modified = time_text(Time{static_cast<uint32_t>(info.st_mtim.tv_sec),
                                   static_cast<uint32_t>(info.st_mtim.tv_nsec / 1000000)});
    page.archive = S_ISREG(info.st_mode);
    page.read_only = (info.st_mode & S_IWUSR) == 0;
  }
  page.hidden = !base_name(path).empty() && base_name(path)[0] == '.';
  if (folder) {
    page.icon = folder_icon();
  } else {
    page.icon = {ExploreIcon(ExploreIconRole::kFileType, 0, IconExtension(page.name)),
                 theme_icon_of_name(base_name(path), database_of(icons))};
    // Without a file system entry the size known to the item stands in for it.
    page.size = PropertiesSizeText(found ? static_cast<uint64_t>(info.st_size) : item.GetSize());
  }
  page.type = item.GetTypeName();
  return page;
}

RemoteProperties FillRemoteProperties(const CExploreItem &item, const MimeDatabase *icons) {
  RemoteProperties page;
  const ExploreUrl url = ParseExploreUrl(item.GetUrl());
  if (!url.ok) return page;
  page.url = item.GetUrlWithoutPassword();
  // An item without an object takes its name from the profile, even when its URL has a path.
  const bool root = item.object() == nullptr;
  if (url.path.empty() || url.path == "/") {
    page.name = profile_name(item);
    page.type = item.GetTypeName();
    if (item.secured) page.type += " (Secured Mode)";
    page.icon = {ExploreIcon(item.secured ? ExploreIconRole::kFtpServerSecured
                                          : ExploreIconRole::kFtpServer),
                 ""};
    return page;
  }
  page.name = root ? profile_name(item) : item.GetDisplayName();
  if (item.IsContainer()) {
    page.icon = folder_icon();
  } else {
    const std::string name = item.GetDisplayName();
    // The theme icon is looked up by the probe name, so for a name with a dot only the last
    // extension decides.
    page.icon = {ExploreIcon(ExploreIconRole::kFileType, 0, IconExtension(name)),
                 theme_icon_of_name(IconProbeName(name), database_of(icons))};
  }
  const Time modified = item.GetModTime();
  // A time of all zeros means that the listing gave no date; formatting it would show a date that
  // was never there.
  if (modified.seconds != 0 || modified.milliseconds != 0) {
    char text[OS_TEXT_BUFFER_SIZE] = "";
    if (Time_Format(&modified, "%#month/%#day/%year", text) >= 0) page.date = text;
  }
  page.group = item.GetGroup();
  page.owner = item.GetOwner();
  page.permissions = item.GetPermissions();
  page.location = url.path;
  page.type = item.GetTypeName();
  page.size = PropertiesSizeText(item.GetSize());
  return page;
}

}  // namespace fwc
