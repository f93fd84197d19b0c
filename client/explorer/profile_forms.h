// What the explore profile dialogs decide without a window: the control
// ids, the fields of the profile pages and the profile they make, the
// automatic profile name, the names of duplicates, the row selected after a
// delete and the desktop shortcuts of profiles.
#pragma once

#include <string>
#include <vector>

#include "explorer/explore_profile.h"

namespace fwc {

// The profiles dialog.
enum ProfilesDialogId : int {
  kIdProfilesList = 1151,
  kIdProfilesAdd = 1152,
  kIdProfilesModify = 1154,
  kIdProfilesDelete = 1075,
  kIdProfilesDuplicate = 32838,
  kIdProfilesShortcut = 1076,
  kIdProfilesRename = 32832,
};

// The profile pages.
enum ProfilePageId : int {
  kIdProfilePassword = 1002,
  kIdProfilePort = 1003,
  kIdProfileBrowse = 1026,
  kIdProfileName = 1060,  // remote page: the name; local page: the path
  kIdProfileLocalName = 1061,
  kIdProfileHost = 1145,
  kIdProfileLogin = 1147,
  kIdProfileAnonymous = 1149,
  kIdProfileStartPath = 1156,
  kIdProfileDownPath = 1157,
  kIdProfileCache = 1159,
  kIdProfileAllDrives = 1160,
};

// The fields of a remote page (FTP, HTTP or HTTPS).
struct RemotePageFields {
  int protocol = 5;  // 1, 3 or 5: the page's own
  std::string name;
  std::string host;
  std::string login;
  std::string password;
  std::string start_path;
  std::string down_path;
  int port = 21;
  bool anonymous = false;
  bool cache = false;
};

// The fields of the local page.
struct LocalPageFields {
  bool all_drives = false;
  std::string path;
  std::string name;
};

// 80 for HTTP, 443 for HTTPS, 21 otherwise.
int DefaultPortOfPage(int protocol);
// The page's fields for a profile: its own values when it is a remote
// profile, else empty fields with the page's default port; the download
// folder whenever the profile has one.
RemotePageFields RemoteFieldsOf(const CExploreProfile &profile, int page_protocol);
// The local page's fields: name and path of a local profile; an empty path
// is all drives.
LocalPageFields LocalFieldsOf(const CExploreProfile &profile);
// The profile the page's fields make.
void BuildProfile(const RemotePageFields &fields, CExploreProfile &profile);
void BuildProfile(const LocalPageFields &fields, CExploreProfile &profile);

// The automatic name of a remote page: the host, then "-" and the login
// when there is one.
std::string AutomaticRemoteName(const std::string &host, const std::string &login);
// The name after an edit: the new automatic name when the name was the old
// automatic name (without regard to case) or stayed empty; else the name.
std::string FollowAutomaticName(const std::string &old_name, const std::string &name,
                                const std::string &old_automatic, const std::string &new_automatic);

// The name of a duplicate: "<name>-<n>" with the first n from 1 to 99 that
// no profile has; the name itself when all are taken.
std::string DuplicateName(const CExploreProfileList &list, const std::string &name);
// The row selected after a delete: the first removed row, or the new last
// one when that is past the end; -1 with no rows.
int RowAfterDelete(int first_removed, int rows_left);

// The desktop shortcut of a profile: its file name in the desktop folder
// (a '/' of the name made '_'), the program's arguments, and the message
// line of a shortcut made.
std::string ShortcutFileName(const std::string &profile_name);
std::string ShortcutArguments(const std::string &profile_name);
std::string ShortcutMessageLine(const std::string &profile_name);
// Puts the shortcut of a profile on the desktop: it starts this program
// with the profile's name after the explore switch, shows the icon file
// (none: no icon) and may be run. Whether it was made.
bool CreateProfileShortcut(const std::string &profile_name, const std::string &icon_file = "");

}  // namespace fwc
