// What the "Properties" sheet of an Explore window shows about one item,
// worked out without a window: the texts, check boxes and icon of its one
// page, "General", in the local form (an item of a file URL) or the remote
// form. The pages only show; nothing on them is written back.
#pragma once

#include <cstdint>
#include <string>

#include "explorer/explore_item.h"

namespace fwc {

class MimeDatabase;

// The page's icon: the explorer's icon of a role, and for files and folders
// the desktop theme's icon name for the item's file name (chosen by name
// from the MIME database; nothing is written or opened to find it). An
// empty theme name means the role's own image.
struct PropertiesIcon {
  ExploreIcon role;
  std::string theme_name;
  bool operator==(const PropertiesIcon &o) const {
    return role == o.role && theme_name == o.theme_name;
  }
};

// The local page, its texts in the order of its controls.
struct LocalProperties {
  std::string created;     // 1139
  std::string size;        // 1142
  std::string name;        // 103
  std::string location;    // 1131
  std::string modified;    // 1140
  std::string type;        // 1130
  std::string short_name;  // 1138, "MS-DOS name": the file name itself here
  bool archive = false;    // 1137
  bool hidden = false;     // 1079
  bool read_only = false;  // 1136
  PropertiesIcon icon;
};

// The remote page, its texts in the order of its controls.
struct RemoteProperties {
  std::string date;         // 1057
  std::string name;         // 103
  std::string group;        // 1135
  std::string location;     // 1131
  std::string owner;        // 1134
  std::string permissions;  // 1133
  std::string size;         // 1142
  std::string type;         // 1130
  std::string url;          // 1000
  PropertiesIcon icon;
};

// Control ids of the pages.
enum PropertiesControlId : int {
  kIdPropName = 103,
  kIdPropUrl = 1000,
  kIdPropDate = 1057,
  kIdPropHidden = 1079,
  kIdPropType = 1130,
  kIdPropLocation = 1131,
  kIdPropPermissions = 1133,
  kIdPropOwner = 1134,
  kIdPropGroup = 1135,
  kIdPropReadOnly = 1136,
  kIdPropArchive = 1137,
  kIdPropShortName = 1138,
  kIdPropCreated = 1139,
  kIdPropModified = 1140,
  kIdPropIcon = 1141,
  kIdPropSize = 1142,
};

// A size as both pages show it: the digits grouped by three with ",",
// then " bytes" ("1,234,567 bytes").
std::string PropertiesSizeText(uint64_t size);

// The name a file's icon is looked up by: "_" and the extension from the
// last '.' ("_.txt"), or the whole name when it has no '.'.
std::string IconProbeName(const std::string &file_name);

// The local page of an item of a file URL. A file's location is its
// folder, a folder's its own path. Dates come from the file system entry:
// the birth time where the file system keeps one (else "created" stays
// empty) and the modification time. Check boxes: hidden for a name that
// starts with '.', read-only when the owner may not write it, archive for
// a regular file (Linux keeps no archive bit; a file written since it was
// made is what that bit would mark). The root (path "/" or none) shows the
// profile's name, the local computer's icon and the type only. A URL that
// does not parse leaves everything empty.
// icons: where theme icon names come from (null: the desktop's database).
LocalProperties FillLocalProperties(const CExploreItem &item, const MimeDatabase *icons = nullptr);

// The remote page: the URL without password always; for an item with a
// path its name, the listing's date ("%#month/%#day/%year", empty when the
// listing gave none), group, owner, permissions, the URL's path as the
// location, the type and the size (folders too), and the icon its name
// chooses. A server root shows the profile's name, the type with
// " (Secured Mode)" when the connection was found secured, and the FTP
// server's icon. A URL that does not parse leaves everything empty.
RemoteProperties FillRemoteProperties(const CExploreItem &item,
                                      const MimeDatabase *icons = nullptr);

}  // namespace fwc
