// The send/receive request form apart from its window: the protocol rows,
// the URL composed from the form's parts and split back into them, the
// values remembered per direction in the profile, the rules that enable OK
// and the user field, and the requests a receive answer makes.
//
// The password is a part of the composed URL only: it is never written to
// the profile, and the URL shown in the form leaves it out.
#pragma once

#include <fwsdk/URL.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace fwc {

// Receive File(s) and Send File(s): two templates of one form.
constexpr int kReceiveFilesTemplate = 20506;
constexpr int kSendFilesTemplate = 20507;

enum AddUrlControlId : int {
  kIdAddUrlUser = 1001,
  kIdAddUrlPassword = 1002,
  kIdAddUrlPort = 1003,
  kIdAddUrlPath = 1004,
  kIdAddUrlChooseFolder = 1026,
  kIdAddUrlSchedule = 1067,
  kIdAddUrlAddress = 1083,
  kIdAddUrlUrl = 1092,
  kIdAddUrlAnonymous = 1149,
  kIdAddUrlDownloadPath = 1157,
  kIdAddUrlProfiles = 1178,
  kIdAddUrlDateTime = 1179,
  kIdAddUrlFiles = 1180,
  kIdAddUrlMove = 1187,
  kIdAddUrlProtocol = 1222,
};

// One row of the protocol list.
struct ProtocolRow {
  const char *name;
  ProtocolType type;
  int default_port;
  bool anonymous_allowed;
  bool credentials_required;  // user and password both needed
  bool move_allowed;
};
// ftp, http, https, in list order.
std::span<const ProtocolRow> ProtocolRows();
// The row of a protocol type, or -1.
int ProtocolRowOfType(ProtocolType type);
// The row at a list index; with no valid index every rule of the row
// counts as allowed (and its type is ftp).
ProtocolRow ProtocolRowAt(int index);

// What the form's fields hold. The download folder is in the system's own
// path form while the form shows it.
struct AddUrlFields {
  ProtocolType protocol = ProtocolType_FTP;
  std::string address;
  int port = 21;
  std::string user;
  std::string password;
  bool anonymous = false;
  std::string path;
  std::string files;  // one file name a line
  bool move = false;
  std::string download_folder;
};

// The scheme of a protocol type in a direction: "ftpu", "httpu", "httpsu"
// for uploads, "ftp", "http", "https" otherwise (ftp for any other type).
const char *AddUrlScheme(ProtocolType protocol, bool upload);

// The URL of the fields: scheme, user and password (left out when empty or
// omitted), address, port and path, each part %-escaped, so a user or
// password holding '@', ':', '/' or '%' comes back whole when the URL is
// split. Empty when the URL does not fit in 1,023 characters or the port
// cannot be written.
std::string ComposeAddUrl(const AddUrlFields &fields, bool upload, bool omit_password);

// Splits a URL back into the fields' protocol, address, port, user,
// password and path (each %-decoded); an upload scheme gives the type of
// its download form. False, with the fields untouched, when the URL does
// not parse.
bool SplitAddUrl(const std::string &url, AddUrlFields *fields);

// The values of a direction kept in the profile (section AddURL), and the
// name of the explore profile the form was filled from. The password is
// not among them.
struct RememberedAddUrl {
  AddUrlFields fields;
  std::string profile_name;
};
RememberedAddUrl LoadRememberedAddUrl(bool upload);
// Writes every remembered value of the direction (the download folder and
// the move flag for receiving only) and never the password.
void RememberAddUrl(bool upload, const AddUrlFields &fields, const std::string &profile_name);

// Whether OK is enabled. Sending needs the address, the user and password
// unless the row needs none, and a port other than 0; receiving needs the
// same, a download folder naming an existing directory (asked through
// is_directory), and file names or a path.
bool AddUrlCanFinish(const AddUrlFields &fields, bool upload, const ProtocolRow &row,
                     const std::function<bool(const std::string &)> &is_directory);

// Whether a system path names an existing directory.
bool IsExistingFolder(const std::string &native_path);

// The anonymous rule: with anonymous on, the user is "anonymous" and the
// password field shows the e-mail address in plain text; with it off, the
// field shows the password the user typed, masked.
struct AnonymousView {
  std::string user;
  bool user_enabled;
  std::string password;
  bool password_masked;
};
AnonymousView AnonymousRule(bool anonymous, const std::string &user,
                            const std::string &typed_password, const std::string &email);

// The file names of a receive answer: its lines, blanks and tabs stripped,
// empty ones left out.
std::vector<std::string> ReceiveFileNames(const std::string &files);
// The URLs a receive answer asks for: one per file name, the name joined
// to the URL's path; the URL itself when there is no name. Names that do
// not fit into a URL are left out.
std::vector<std::string> ReceiveRequestUrls(const std::string &url, const std::string &files);

// An explore profile as the form offers it.
struct ExploreProfileChoice {
  int id = 0;
  std::string name;
  std::string url;              // with user and password
  std::string download_folder;  // system path form; empty for none
  bool anonymous = false;
};
// The profiles the list shows: every one whose URL is not a file URL, in
// their order.
std::vector<ExploreProfileChoice> OfferedProfiles(const std::vector<ExploreProfileChoice> &all);
// The index of the first offered profile whose name begins with name
// (without regard to case); -1 for an empty name or none.
int ProfileMatchingName(const std::vector<ExploreProfileChoice> &offered, const std::string &name);
// The fields a profile fills: its URL's parts (the ftp row when its
// protocol is not one of the rows), its anonymous flag and download folder
// (the preference's folder when it has none). The file names, the move
// flag and fields the URL lacks stay as they were.
void ApplyProfile(const ExploreProfileChoice &profile, const std::string &preference_folder,
                  AddUrlFields *fields);

// The e-mail address and the download folder (in system path form) of the
// transfer preferences; empty texts while they are not loaded.
struct AddUrlPreferences {
  std::string email;
  std::string download_folder;
};
AddUrlPreferences ReadAddUrlPreferences();

}  // namespace fwc
