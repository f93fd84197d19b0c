/*
 * Holds the rules behind a form for sending to or receiving from a URL, apart from any window.
 * Form fields are composed into a URL and split back through the SDK's URLData, and are remembered
 * in the profile under one set of keys for each direction. Stored connection profiles are
 * filtered, matched by name and applied to the fields. A receive form's list of file names is
 * expanded into one URL for each file.
 */
#include "dialogs/add_url_form.h"

#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/QRTPrefs.h>

#include <strings.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/profile_settings.h"
#include "res/string_ids.h"

namespace fwc {

namespace {

// The index into this table is what ProtocolRowOfType returns and ProtocolRowAt takes, so the
// order matters to callers that keep an index. Upload types have no row.
constexpr ProtocolRow kRows[] = {
    {"ftp", ProtocolType_FTP, 21, true, true, true},
    {"http", ProtocolType_HTTP, 80, true, false, true},
    {"https", ProtocolType_HTTPS, 443, true, false, true},
};

// The profile keys of one direction; 0 where the direction keeps none.
struct DirectionKeys {
  // The two tables below fill these members by position, so a new member needs its place in both.
  int address, user, path, anonymous, profile_name, port, protocol, download_folder, move;
};
constexpr DirectionKeys kSendKeys = {kIdsEntrySendURL,
                                     kIdsEntrySendUserName,
                                     kIdsEntrySendPathname,
                                     kIdsEntrySendAnonymous,
                                     kIdsEntrySendProfileName,
                                     kIdsEntrySendPort,
                                     kIdsEntrySendProtocol,
                                     0,
                                     0};
constexpr DirectionKeys kReceiveKeys = {
    kIdsEntryReceiveURL,       kIdsEntryReceiveUserName,    kIdsEntryReceivePathname,
    kIdsEntryReceiveAnonymous, kIdsEntryReceiveProfileName, kIdsEntryReceivePort,
    kIdsEntryReceiveProtocol,  kIdsEntryReceiveDownlPath,   kIdsEntryReceiveMove};

const DirectionKeys &keys_of(bool upload) { return upload ? kSendKeys : kReceiveKeys; }

// The pointer borrows the string's buffer: the string must outlive its use and stay unchanged
// meanwhile.
char *text_or_null(std::string &text) { return text.empty() ? nullptr : text.data(); }

std::string text_of(const char *text) { return text ? text : ""; }

// The download form of an upload type; other types as they are.
ProtocolType download_type(ProtocolType type) {
  switch (type) {
    case ProtocolType_HTTPUpload:
      return ProtocolType_HTTP;
    case ProtocolType_HTTPSUpload:
      return ProtocolType_HTTPS;
    case ProtocolType_FTPUpload:
      return ProtocolType_FTP;
    default:
      return type;
  }
}

std::string strip_blanks(const std::string &text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::span<const ProtocolRow> ProtocolRows() { return kRows; }

int ProtocolRowOfType(ProtocolType type) {
  for (size_t i = 0; i < std::size(kRows); ++i)
    if (kRows[i].type == type) return static_cast<int>(i);
  return -1;
}

// An index out of range, such as the -1 of ProtocolRowOfType, gives a nameless ftp row whose
// second flag is false, unlike the table's own ftp row.
ProtocolRow ProtocolRowAt(int index) {
  if (index >= 0 && static_cast<size_t>(index) < std::size(kRows)) return kRows[index];
  return {"", ProtocolType_FTP, 21, true, false, true};
}

const char *AddUrlScheme(ProtocolType protocol, bool upload) {
  switch (protocol) {
    case ProtocolType_HTTP:
      return upload ? "httpu" : "http";
    case ProtocolType_HTTPS:
      return upload ? "httpsu" : "https";
    // Every type other than HTTP and HTTPS, upload types included, gets an ftp scheme, so the
    // protocol is expected in its download form.
    default:
      return upload ? "ftpu" : "ftp";
  }
}

std::string ComposeAddUrl(const AddUrlFields &fields, bool upload, bool omit_password) {
  std::string scheme = AddUrlScheme(fields.protocol, upload);
  // URLData holds pointers to writable text, so these local copies must live until URL_FromData
  // has returned.
  std::string user = fields.user;
  std::string password = omit_password ? std::string() : fields.password;
  std::string host = fields.address;
  std::string path = fields.path;
  URLData data{};
  data.scheme = scheme.data();
  data.user = text_or_null(user);
  data.password = text_or_null(password);
  // The host is passed even when empty, while empty user, password and path go as null.
  data.host = host.data();
  data.port = fields.port;
  data.path = text_or_null(path);
  char out[URL_TEXT_SIZE];
  if (URL_FromData(&data, out) != 0) return "";
  return out;
}

// On failure the fields are left untouched. On success only protocol, address, port, user,
// password and path are replaced; the file list, folder and check marks keep their values.
bool SplitAddUrl(const std::string &url, AddUrlFields *fields) {
  URLData *data = nullptr;
  if (URL_NewData(url.c_str(), &data) != 0) return false;
  fields->protocol = download_type(URL_GetProtocolType(data->scheme));
  fields->address = text_of(data->host);
  fields->port = data->port;
  fields->user = text_of(data->user);
  fields->password = text_of(data->password);
  fields->path = text_of(data->path);
  // The texts have been copied into the fields by now, so the SDK's block can be released.
  Memory_Delete(data);
  return true;
}

// A key never stored yields an empty text, a cleared mark, port 21 or FTP. The password and the
// file list are not among the stored values and keep their initial state.
RememberedAddUrl LoadRememberedAddUrl(bool upload) {
  const DirectionKeys &keys = keys_of(upload);
  RememberedAddUrl remembered;
  AddUrlFields &fields = remembered.fields;
  fields.address = GetProfileStringById(kIdsSectionAddURL, keys.address, "");
  fields.user = GetProfileStringById(kIdsSectionAddURL, keys.user, "");
  fields.path = GetProfileStringById(kIdsSectionAddURL, keys.path, "");
  fields.anonymous = GetProfileIntById(kIdsSectionAddURL, keys.anonymous, 0) != 0;
  remembered.profile_name = GetProfileStringById(kIdsSectionAddURL, keys.profile_name, "");
  fields.port = GetProfileIntById(kIdsSectionAddURL, keys.port, 21);
  fields.protocol = GetProfileIntById(kIdsSectionAddURL, keys.protocol, ProtocolType_FTP);
  if (keys.download_folder != 0)
    fields.download_folder = GetProfileStringById(kIdsSectionAddURL, keys.download_folder, "");
  if (keys.move != 0) fields.move = GetProfileIntById(kIdsSectionAddURL, keys.move, 0) != 0;
  return remembered;
}

// Mirrors LoadRememberedAddUrl key for key; a field added to one needs adding to the other. The
// password is not written.
void RememberAddUrl(bool upload, const AddUrlFields &fields, const std::string &profile_name) {
  const DirectionKeys &keys = keys_of(upload);
  WriteProfileStringById(kIdsSectionAddURL, keys.address, fields.address);
  WriteProfileStringById(kIdsSectionAddURL, keys.user, fields.user);
  WriteProfileStringById(kIdsSectionAddURL, keys.path, fields.path);
  WriteProfileIntById(kIdsSectionAddURL, keys.anonymous, fields.anonymous ? 1 : 0);
  WriteProfileStringById(kIdsSectionAddURL, keys.profile_name, profile_name);
  WriteProfileIntById(kIdsSectionAddURL, keys.port, fields.port);
  WriteProfileIntById(kIdsSectionAddURL, keys.protocol, fields.protocol);
  if (keys.download_folder != 0)
    WriteProfileStringById(kIdsSectionAddURL, keys.download_folder, fields.download_folder);
  if (keys.move != 0) WriteProfileIntById(kIdsSectionAddURL, keys.move, fields.move ? 1 : 0);
}

bool AddUrlCanFinish(const AddUrlFields &fields, bool upload, const ProtocolRow &row,
                     const std::function<bool(const std::string &)> &is_directory) {
  if (fields.address.empty()) return false;
  // User and password count only together: a user without a password is no better than neither
  // where the row requires credentials.
  bool credentials = !fields.user.empty() && !fields.password.empty();
  if (!credentials && row.credentials_required) return false;
  // An upload needs nothing more than a port other than 0; the checks below concern the receiving
  // side.
  if (upload) return fields.port != 0;
  if (fields.download_folder.empty()) return false;
  if (fields.files.empty() && fields.path.empty()) return false;
  // The folder is looked up last, so the callback runs only when everything else is filled in.
  return is_directory(fields.download_folder);
}

bool IsExistingFolder(const std::string &native_path) {
  std::error_code error;
  // The overload with an error code reports a path that cannot be examined as false instead of
  // throwing.
  return std::filesystem::is_directory(native_path, error);
}

AnonymousView AnonymousRule(bool anonymous, const std::string &user,
                            const std::string &typed_password, const std::string &email) {
  // The e-mail address takes the password's place and both flags are off. Otherwise the caller's
  // user and typed password come back unchanged with both flags on.
  if (anonymous) return {"anonymous", false, email, false};
  return {user, true, typed_password, true};
}

std::vector<std::string> ReceiveFileNames(const std::string &files) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= files.size()) {
    // Either character ends a name, so "\r\n" leaves an empty piece between them, which is dropped
    // below: "a.txt\r\n b.txt" gives "a.txt" and "b.txt". Blanks inside a name are kept.
    size_t end = files.find_first_of("\r\n", start);
    if (end == std::string::npos) end = files.size();
    std::string name = strip_blanks(files.substr(start, end - start));
    if (!name.empty()) names.push_back(std::move(name));
    // When the last piece ends at the text's end, start becomes size + 1 and the loop stops.
    start = end + 1;
  }
  return names;
}

// Without names the URL itself is the one request. A URL that cannot be split gives an empty list,
// and a name whose URL cannot be composed is skipped, so the result may be shorter than the list
// of names.
std::vector<std::string> ReceiveRequestUrls(const std::string &url, const std::string &files) {
  std::vector<std::string> names = ReceiveFileNames(files);
  if (names.empty()) return {url};
  URLData *data = nullptr;
  if (URL_NewData(url.c_str(), &data) != 0) return {};
  std::string folder = text_of(data->path);
  std::vector<std::string> urls;
  for (const std::string &name : names) {
    std::string path = folder;
    // The path "pub" with the name "a.txt" gives "pub/a.txt", and so does "pub/". ReceiveFileNames
    // returns no empty name, so front() is valid.
    if (path.empty() || (path.back() != '/' && name.front() != '/')) path += '/';
    path += name;
    // Only the path pointer is replaced; the copy's other pointers still lead into data, which is
    // therefore released after the loop.
    URLData joined = *data;
    joined.path = path.data();
    char out[URL_TEXT_SIZE];
    if (URL_FromData(&joined, out) == 0) urls.emplace_back(out);
  }
  Memory_Delete(data);
  return urls;
}

// Leaves out profiles of the file type and keeps the order of the rest. Indexes from
// ProfileMatchingName count in this shortened list, not in the full one.
std::vector<ExploreProfileChoice> OfferedProfiles(const std::vector<ExploreProfileChoice> &all) {
  std::vector<ExploreProfileChoice> offered;
  for (const ExploreProfileChoice &profile : all)
    if (URL_GetProtocolType(profile.url.c_str()) != ProtocolType_File) offered.push_back(profile);
  return offered;
}

int ProfileMatchingName(const std::vector<ExploreProfileChoice> &offered, const std::string &name) {
  // An empty name would match the first profile, as the comparison below covers only the length of
  // the name sought.
  if (name.empty()) return -1;
  // A match on the beginning is enough, in any case of letters: "ser" finds "Server". The first
  // one in list order wins.
  for (size_t i = 0; i < offered.size(); ++i)
    if (strncasecmp(offered[i].name.c_str(), name.c_str(), name.size()) == 0)
      return static_cast<int>(i);
  return -1;
}

void ApplyProfile(const ExploreProfileChoice &profile, const std::string &preference_folder,
                  AddUrlFields *fields) {
  // Starting from a copy carries over the members that SplitAddUrl does not set.
  AddUrlFields split = *fields;
  if (SplitAddUrl(profile.url, &split)) {
    // The rows are download protocols: a profile of any other type, its
    // upload forms included, is taken as ftp.
    ProtocolType type = URL_GetProtocolType(profile.url.c_str());
    split.protocol = ProtocolRowOfType(type) < 0 ? ProtocolType_FTP : type;
    *fields = split;
  }
  // These two are taken from the profile even when its URL could not be split.
  fields->anonymous = profile.anonymous;
  fields->download_folder =
      profile.download_folder.empty() ? preference_folder : profile.download_folder;
}

AddUrlPreferences ReadAddUrlPreferences() {
  AddUrlPreferences preferences;
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  // Without access the defaults are returned, and no access is ended.
  if (prefs == nullptr) return preferences;
  // Both texts are copied while access is held, since prefs is not used after QRTPrefs_EndAccess;
  // the name conversion can then run without holding it.
  preferences.email = prefs->email;
  std::string folder = prefs->download_folder;
  QRTPrefs_EndAccess();
  char native[OS_TEXT_BUFFER_SIZE];
  // A folder that cannot be converted to a native name is handed on as it was stored.
  if (!folder.empty() && WinOSFile_FileNameToDOSName(folder.c_str(), native) == 0)
    preferences.download_folder = native;
  else
    preferences.download_folder = folder;
  return preferences;
}

}  // namespace fwc
