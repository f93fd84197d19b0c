/*
 * Keeps the explorer's profiles, local folders and remote servers, in memory and in a text file of
 * key=value lines. A CExploreProfile holds its URL both as text and as the SDK's parsed record;
 * SetRemote, SetLocal and SetPassword build a new URL text and hand it to SetUrl, which keeps the
 * two in step. CExploreProfileList holds a counted reference to each profile and a dirty flag that
 * its editing methods set. Load replaces the list with the file's records, Save writes the valid
 * profiles back when the flag is set, and both find the file through LocateFile. Passwords are
 * written scrambled, except those of anonymous profiles.
 */
#include "explorer/explore_profile.h"

#include <fcntl.h>
#include <fwsdk/Config.h>
#include <fwsdk/Crypt.h>
#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/String.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/client_paths.h"
#include "core/durable_files.h"
#include "core/profile_settings.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

namespace {

// Sizes of the profile's texts, the terminating NUL included.
constexpr size_t kUrlSize = URL_TEXT_SIZE;
constexpr size_t kNameSize = 80;
constexpr size_t kDownPathSize = 512;

// Sizes of the values a record reads, the NUL included. A password is read
// as long as the scrambler can write it, so every saved password reads back
// whole.
constexpr size_t kNameValueSize = 128;
constexpr size_t kStartPathValueSize = 256;
constexpr size_t kAddressValueSize = 512;
constexpr size_t kUserValueSize = 64;
constexpr size_t kPasswordValueSize = FWSDK_STANDARD_KEY_BUFFER;
constexpr size_t kDownPathValueSize = 512;

constexpr int kDefaultPort = 21;
constexpr const char *kStripped = " \t\r\n";
// Marks a scrambled password in the file. A value without it is taken as plain text, which is how
// the passwords of anonymous profiles are written.
constexpr const char *kScrambledMarker = "~%";

// Ids follow the order of construction and are not written to the file, so an id names a profile
// only while the program runs.
int g_next_profile_id = 0;

// The size counts the terminating NUL: with kNameSize 80 a name keeps at most 79 bytes.
std::string cut(const std::string &text, size_t size) {
  return text.size() < size ? text : text.substr(0, size - 1);
}

std::string strip(const std::string &text) {
  const size_t first = text.find_first_not_of(kStripped);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(kStripped) - first + 1);
}

bool same_text_ignoring_case(const std::string &a, const std::string &b) {
  return String_CompareInsensitive(a.c_str(), b.c_str()) == 0;
}

std::string text_or_empty(const char *text) { return text != nullptr ? text : ""; }

// The path is native, so it is converted to the SDK's form for File_Exists. An empty path and a
// path that names a plain file both give false.
bool is_existing_native_folder(const std::string &path) {
  if (path.empty()) return false;
  int is_directory = 0;
  return File_Exists(DosPathToFileName(path).c_str(), &is_directory) != 0 && is_directory != 0;
}

std::string default_download_folder() {
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  if (prefs == nullptr) return "";
  // The text is copied out before QRTPrefs_EndAccess, as the preferences may be read only between
  // the two calls. When access is refused there is nothing to end.
  std::string folder = prefs->download_folder;
  QRTPrefs_EndAccess();
  return folder.empty() ? folder : NativeOfSdkPath(folder);
}

std::string explorer_section() { return LoadResString(kIdsSectionExplorer); }

// The folder of the user's own settings: the configuration folder of the
// system joined with the maker's name, as the registry store and the
// scrambler's key file have it. Made (mode 0700) when missing; empty when
// it cannot be had.
std::string user_settings_folder() {
  const std::string config = GetSystemDirPath(SystemDirectory_ApplicationData);
  if (config.empty() || config == "--error--") return "";
  const char *company = OS_GetCompanyName();
  std::string maker =
      company != nullptr && *company != '\0' ? company : LoadResString(kIdsCompanyName);
  // The name becomes a single folder name below the configuration folder, so one with a '/' or a
  // dot name, which would lead elsewhere, is refused.
  if (maker.empty() || maker.find('/') != std::string::npos || maker == "." || maker == "..")
    return "";
  std::string folder = config + (config.back() == '/' ? "" : "/") + maker;
  // Only the last level is made, so the configuration folder itself must exist. EEXIST is no
  // failure here, but it may also mean a plain file of that name, which the stat below rules out.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  return folder;
}

// "/a/b" gives "/a", "/a" gives "/", and a name without any '/' gives an empty text.
std::string folder_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path's last "." within its file name replaced by ".bak" (".bak"
// appended when the name has none), so the backup stays beside the file.
std::string backup_path_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  // A dot in a folder's name does not count: "/x.d/list" becomes "/x.d/list.bak", while
  // "/x/list.txt" becomes "/x/list.bak".
  if (dot == std::string::npos || dot < name_start) return path + ".bak";
  return path.substr(0, dot) + ".bak";
}

// Writes the text to a new private file (mode 0600) beside path, synced,
// and renames it over path, so that path holds the old or the whole new
// text and never anyone else's view of the passwords in it.
bool replace_private_file(const std::string &path, const std::string &text) {
  std::vector<char> temporary(path.begin(), path.end());
  const char kSuffix[] = ".tmpXXXXXX";
  // sizeof counts the suffix's NUL, which ends the template. mkostemp writes the chosen name into
  // this buffer, so rename and unlink below find the file there.
  temporary.insert(temporary.end(), kSuffix, kSuffix + sizeof kSuffix);
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    Error("Could not create a file beside %s, error code: %d", path.c_str(),
          Error_FromErrno(errno));
    return false;
  }
  // The chain stops at the first step that fails, and errno is read at once. The fsync comes
  // before the rename so that the new name does not reach the disk ahead of its contents.
  int error =
      ::fchmod(fd, 0600) == 0 && WriteAllBytes(fd, text.data(), text.size()) && ::fsync(fd) == 0
          ? 0
          : errno;
  // The descriptor is closed whatever happened before, but its error counts only when no earlier
  // one is held. The rename runs only if all went well; otherwise the temporary file is removed
  // and path keeps its old text.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.data(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.data());
    Error("Could not write %s, error code: %d", path.c_str(), Error_FromErrno(error));
    return false;
  }
  return true;
}

bool is_on_word(const std::string &value) {
  return value == "1" || same_text_ignoring_case(value, "yes") ||
         same_text_ignoring_case(value, "true");
}

// One record of the file as read so far.
struct ProfileRecord {
  std::string name;
  std::string protocol;
  std::string start_path;
  std::string address;
  std::string user;
  std::string password;
  std::string down_path;
  // Stays for a record without a Port line, whatever its protocol. A Port value that is no number
  // becomes 0 through strtol, and profile_of then makes no remote profile of the record.
  int port = kDefaultPort;
  bool anonymous = false;
  bool cache = false;
};

// A scrambled value that cannot be decrypted gives an empty password rather than an error, so the
// profile still loads, without its password.
std::string read_password(const std::string &value) {
  if (value.rfind(kScrambledMarker, 0) != 0) return value;
  const std::string scrambled = value.substr(std::strlen(kScrambledMarker));
  if (scrambled.empty()) return "";
  char plain[FWSDK_STANDARD_KEY_BUFFER];
  if (StandardKey_Decrypt(scrambled.c_str(), plain) < 0) return "";
  return plain;
}

// Stores one key=value line in the record. Keys compare without case, a key given twice keeps its
// later value, and unknown keys are passed over. The table serves the plain texts through member
// pointers, each with its own length limit; the other keys need a conversion.
void take_value(ProfileRecord &record, const std::string &key, const std::string &value) {
  struct Text {
    const char *key;
    std::string ProfileRecord::*field;
    size_t size;
  };
  static const Text kTexts[] = {
      {"Protocol", &ProfileRecord::protocol, kUrlSize},
      {"StartPath", &ProfileRecord::start_path, kStartPathValueSize},
      {"Address", &ProfileRecord::address, kAddressValueSize},
      {"User", &ProfileRecord::user, kUserValueSize},
      {"DownPath", &ProfileRecord::down_path, kDownPathValueSize},
  };
  for (const Text &text : kTexts) {
    if (same_text_ignoring_case(key, text.key)) {
      record.*text.field = cut(value, text.size);
      return;
    }
  }
  if (same_text_ignoring_case(key, "Password"))
    record.password = read_password(cut(value, kPasswordValueSize));
  else if (same_text_ignoring_case(key, "Port"))
    record.port = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
  else if (same_text_ignoring_case(key, "Anonymous"))
    record.anonymous = is_on_word(value);
  else if (same_text_ignoring_case(key, "Cache"))
    record.cache = is_on_word(value);
}

// The profile of a finished record, or nullptr when it makes none.
CExploreProfile *profile_of(const ProfileRecord &record) {
  CExploreProfile *profile = nullptr;
  // A local profile needs no address or port. A remote one needs both, and an unknown protocol
  // word matches no entry, so no profile is made.
  if (same_text_ignoring_case(record.protocol, "file")) {
    profile = new CExploreProfile(record.start_path);
  } else {
    static const struct {
      const char *word;
      int type;
    } kRemote[] = {
        {"http", ProtocolType_HTTP}, {"https", ProtocolType_HTTPS}, {"ftp", ProtocolType_FTP}};
    for (const auto &remote : kRemote) {
      if (same_text_ignoring_case(record.protocol, remote.word) && !record.address.empty() &&
          record.port != 0)
        profile = new CExploreProfile(remote.type, record.user, record.password, record.address,
                                      record.port, record.start_path);
    }
  }
  if (profile == nullptr) return nullptr;
  // The name has to be set before IsValid is asked, since a profile without a name is not valid. A
  // URL that failed to parse in the constructor also shows up only there.
  profile->SetName(cut(record.name, kNameValueSize));
  profile->set_anonymous(record.anonymous);
  profile->set_cache(record.cache);
  profile->SetDownPath(record.down_path);
  if (profile->IsValid()) return profile;
  profile->Release();
  return nullptr;
}

// Upload types are saved under their plain protocol's word, so they come back from the file as the
// plain type.
const char *protocol_word(int protocol) {
  switch (protocol) {
    case ProtocolType_File:
      return "file";
    case ProtocolType_HTTP:
    case ProtocolType_HTTPUpload:
      return "http";
    case ProtocolType_HTTPS:
    case ProtocolType_HTTPSUpload:
      return "https";
    default:
      return "ftp";
  }
}

// The lines of one profile; false when its password cannot be scrambled
// (it is never written readable in its place).
bool append_profile_text(const CExploreProfile &profile, std::string &text) {
  const int protocol = profile.GetProtocol();
  // Name must come first, because Load starts a new record at each Name line and ignores what
  // stands before the first.
  text += "Name=" + profile.name() + "\n";
  text += std::string("Protocol=") + protocol_word(protocol) + "\n";
  // A local profile saves just these three lines; its download folder and cache flag are not
  // written. For the whole computer the path is empty, which SetLocal turns back into the root on
  // loading.
  if (protocol == ProtocolType_File) {
    text += "StartPath=" + profile.GetLocalPath() + "\n";
    return true;
  }
  if (profile.GetPath() != nullptr) text += std::string("StartPath=") + profile.GetPath() + "\n";
  if (!profile.GetHost().empty()) text += "Address=" + profile.GetHost() + "\n";
  if (!profile.GetUser().empty()) text += "User=" + profile.GetUser() + "\n";
  const std::string password = profile.GetPassword();
  if (!password.empty()) {
    // Written without the marker, so read_password returns it as it stands.
    if (profile.anonymous()) {
      text += "Password=" + password + "\n";
    } else {
      char scrambled[FWSDK_STANDARD_KEY_BUFFER];
      // By now the text already holds this profile's first lines, so on false the caller must drop
      // the whole text, as Save does.
      if (StandardKey_Crypt(password.c_str(), scrambled) < 0) {
        Error("The password of explore profile %s cannot be scrambled; nothing was saved",
              profile.name().c_str());
        return false;
      }
      text += std::string("Password=") + kScrambledMarker + scrambled + "\n";
    }
  }
  if (!profile.down_path().empty()) text += "DownPath=" + profile.down_path() + "\n";
  text += "Port=" + std::to_string(profile.GetPort()) + "\n";
  if (protocol == ProtocolType_FTP || protocol == ProtocolType_FTPUpload)
    text += std::string("Anonymous=") + (profile.anonymous() ? "1" : "0") + "\n";
  text += std::string("Cache=") + (profile.cache() ? "1" : "0") + "\n";
  return true;
}

std::string home_folder() {
  const char *home = std::getenv("HOME");
  // HOME counts only when it is an absolute path; otherwise the user's entry in the password
  // database decides, and without one the result is empty.
  if (home != nullptr && home[0] == '/') return home;
  const struct passwd *entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

}  // namespace

// ---- CExploreProfile ----

void CExploreProfile::UrlDataDelete::operator()(URLData *data) const { Memory_Delete(data); }

// The other constructors delegate to this one, so each profile gets its own id and starts from the
// state that Clear sets up.
CExploreProfile::CExploreProfile() : id_(g_next_profile_id++) { Clear(); }

CExploreProfile::CExploreProfile(const CExploreProfile &source) : CExploreProfile() {
  // A source that is not valid is not copied: the new profile stays as Clear left it.
  if (source.IsValid()) CopyFrom(source);
}

CExploreProfile::CExploreProfile(const std::string &local_folder) : CExploreProfile() {
  SetLocal(local_folder);
}

CExploreProfile::CExploreProfile(int type, const std::string &user, const std::string &password,
                                 const std::string &host, int port, const std::string &start_path)
    : CExploreProfile() {
  SetRemote(type, user, password, host, port, start_path);
}

CExploreProfile::~CExploreProfile() = default;

void CExploreProfile::AddRef() { ++references_; }

void CExploreProfile::Release() {
  if (--references_ == 0) delete this;
}

void CExploreProfile::Clear() {
  data_.reset();
  url_.clear();
  name_.clear();
  anonymous_ = false;
  cache_ = false;
  // A cleared profile starts with the default download folder, not with an empty one; an empty
  // text results only when the preferences give none.
  down_path_ = cut(default_download_folder(), kDownPathSize);
}

// Without a parsed URL GetProtocol gives ProtocolType_Unknown. The range test relies on the order
// of the SDK's enumeration, from ProtocolType_File to ProtocolType_FTPUpload.
bool CExploreProfile::IsValid() const {
  const int protocol = GetProtocol();
  return !name_.empty() && protocol >= ProtocolType_File && protocol <= ProtocolType_FTPUpload;
}

int CExploreProfile::GetProtocol() const {
  return data_ ? URL_GetProtocolType(data_->scheme) : ProtocolType_Unknown;
}

std::string CExploreProfile::GetHost() const { return data_ ? text_or_empty(data_->host) : ""; }

std::string CExploreProfile::GetUser() const { return data_ ? text_or_empty(data_->user) : ""; }

std::string CExploreProfile::GetPassword() const {
  return data_ ? text_or_empty(data_->password) : "";
}

int CExploreProfile::GetPort() const { return data_ ? data_->port : kDefaultPort; }

// The pointer belongs to data_ and dies with the next SetUrl, so a caller that changes the profile
// must copy the text first.
const char *CExploreProfile::GetPath() const { return data_ ? data_->path : nullptr; }

bool CExploreProfile::HasFolderPath() const {
  const char *path = GetPath();
  return path != nullptr && path[0] != '\0' && std::strcmp(path, "/") != 0;
}

std::string CExploreProfile::GetLocalPath() const {
  const char *path = GetPath();
  // The root gives an empty text, the counterpart of SetLocal, which takes an empty folder as the
  // root.
  if (path == nullptr || std::strcmp(path, "/") == 0) return "";
  return NativeOfSdkPath(path);
}

char CExploreProfile::GetDriveLetter() const {
  const char *path = GetPath();
  if (path == nullptr || path[0] != '/') return 0;
  // Reading path[1] is within the text, since path[0] is '/' and at worst the NUL follows; path[2]
  // is read only after a letter. "/C|/home" gives 'C'.
  const char letter = path[1];
  const bool is_letter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  return is_letter && path[2] == '|' ? letter : 0;
}

void CExploreProfile::SetName(const std::string &name) { name_ = strip(cut(name, kNameSize)); }

// Keeps url_ and data_ in step: after each call either both hold the same URL or both are empty.
// An empty or unparsable text therefore leaves a profile that IsValid refuses. The parsed record
// passes to data_, which frees it.
void CExploreProfile::SetUrl(const std::string &url) {
  data_.reset();
  url_ = strip(cut(url, kUrlSize));
  if (url_.empty()) return;
  URLData *parsed = nullptr;
  if (URL_NewData(url_.c_str(), &parsed) != 0 || parsed == nullptr) {
    url_.clear();
    return;
  }
  data_.reset(parsed);
}

void CExploreProfile::SetDownPath(const std::string &path) {
  down_path_ = strip(cut(path, kDownPathSize));
  // A folder that does not exist now is forgotten rather than kept for later, so the field is
  // either empty or named a folder when it was set.
  if (!is_existing_native_folder(down_path_)) down_path_.clear();
}

void CExploreProfile::SetPassword(const std::string &password) {
  if (!data_) return;
  // This copies only the pointers, so the other parts still belong to data_. The new text must be
  // complete before SetUrl frees them.
  URLData changed = *data_;
  std::string kept = password;
  // An empty password removes the part from the URL. If the new URL cannot be written, the return
  // below leaves the old password in place.
  changed.password = kept.empty() ? nullptr : kept.data();
  char text[URL_TEXT_SIZE];
  if (URL_FromData(&changed, text) != 0) return;
  SetUrl(text);
}

void CExploreProfile::SetRemote(int type, const std::string &user, const std::string &password,
                                const std::string &host, int port, const std::string &start_path) {
  // Emptied first, so that each early return or failure below leaves the profile without a URL
  // instead of with the former one.
  SetUrl("");
  if (host.empty() || port == 0) return;
  std::string scheme = type == ProtocolType_HTTP    ? "http"
                       : type == ProtocolType_HTTPS ? "https"
                                                    : "ftp";
  std::string user_text = user, password_text = password, host_text = host;
  std::string path_text = start_path;
  // A start path may be given without its leading '/': "pub" becomes "/pub". An empty one stays
  // empty and gives a URL without a path.
  if (!path_text.empty() && path_text[0] != '/') path_text.insert(path_text.begin(), '/');
  URLData data{};
  data.scheme = scheme.data();
  data.user = user_text.empty() ? nullptr : user_text.data();
  data.password = password_text.empty() ? nullptr : password_text.data();
  data.host = host_text.data();
  data.port = port;
  data.path = path_text.empty() ? nullptr : path_text.data();
  char text[URL_TEXT_SIZE];
  if (URL_FromData(&data, text) == 0) SetUrl(text);
}

void CExploreProfile::SetLocal(const std::string &folder) {
  SetUrl("");
  const std::string path = strip(folder);
  // An empty folder is the whole computer: the root of the file URLs.
  std::string sdk_path = "/";
  if (!path.empty()) {
    // A missing folder leaves the profile without a URL. On loading, profile_of therefore makes no
    // profile of a local record whose folder is gone.
    if (!is_existing_native_folder(path)) return;
    sdk_path = DosPathToFileName(path);
  }
  char text[URL_TEXT_SIZE];
  if (URL_FileToURL(sdk_path.c_str(), text) == 0) SetUrl(text);
}

// Takes over the settings but not the id or the reference count, so holders of this object keep it
// and see the new values. SetUrl parses the text anew, because each profile owns its parsed
// record. The download folder is taken as it is, without SetDownPath's check of the disk.
void CExploreProfile::CopyFrom(const CExploreProfile &other) {
  if (&other == this) return;
  SetUrl(other.url_);
  name_ = other.name_;
  down_path_ = other.down_path_;
  anonymous_ = other.anonymous_;
  cache_ = other.cache_;
}

// ---- CExploreProfileList ----

CExploreProfileList::~CExploreProfileList() { RemoveAll(); }

// The list takes over the caller's reference without adding one; RemoveAll and RemoveById release
// it. The dirty flag is left alone, so that Load can add the file's own profiles without marking a
// change.
void CExploreProfileList::Append(CExploreProfile *profile) { profiles_.push_back(profile); }

void CExploreProfileList::RemoveAll() {
  for (CExploreProfile *profile : profiles_) profile->Release();
  profiles_.clear();
}

CExploreProfile *CExploreProfileList::GetAt(size_t index) const {
  if (index >= profiles_.size()) return nullptr;
  auto at = profiles_.begin();
  std::advance(at, static_cast<long>(index));
  return *at;
}

CExploreProfile *CExploreProfileList::FindById(int id) const {
  for (CExploreProfile *profile : profiles_)
    if (profile->id() == id) return profile;
  return nullptr;
}

CExploreProfile *CExploreProfileList::FindByName(const std::string &name) const {
  if (name.empty()) return nullptr;
  for (CExploreProfile *profile : profiles_)
    if (same_text_ignoring_case(profile->name(), name)) return profile;
  return nullptr;
}

CExploreProfile *CExploreProfileList::FindEqual(const CExploreProfile &wanted) const {
  for (CExploreProfile *profile : profiles_)
    if (Equals(*profile, wanted)) return profile;
  return nullptr;
}

// A null password matches any stored one, while a given one must match with case. Local profiles
// have no host, and profiles without a user are not found either, since an empty host or user ends
// the search at once.
CExploreProfile *CExploreProfileList::FindByServer(const std::string &host, const std::string &user,
                                                   const char *password, int port) const {
  if (host.empty() || user.empty()) return nullptr;
  for (CExploreProfile *profile : profiles_) {
    if (profile->GetPort() == port && same_text_ignoring_case(profile->GetHost(), host) &&
        same_text_ignoring_case(profile->GetUser(), user) &&
        (password == nullptr || profile->GetPassword() == password))
      return profile;
  }
  return nullptr;
}

// The list owns the copy; the returned pointer carries no reference of its own, so a caller who
// keeps it must add one. A profile that is not valid is refused and the list stays unchanged.
CExploreProfile *CExploreProfileList::AddCopy(const CExploreProfile &profile) {
  if (!profile.IsValid()) return nullptr;
  auto *copy = new CExploreProfile(profile);
  Append(copy);
  dirty_ = true;
  return copy;
}

// Drops only the list's reference: a profile that others still hold lives on outside the list. The
// loop returns right after the erase, so the erased iterator is not used again.
bool CExploreProfileList::RemoveById(int id) {
  for (auto at = profiles_.begin(); at != profiles_.end(); ++at) {
    if ((*at)->id() == id) {
      (*at)->Release();
      profiles_.erase(at);
      dirty_ = true;
      return true;
    }
  }
  return false;
}

bool CExploreProfileList::ReplaceById(int id, const CExploreProfile &profile) {
  CExploreProfile *found = FindById(id);
  if (found == nullptr) return false;
  // Changed in place, so the id and the pointers that others hold stay good.
  found->CopyFrom(profile);
  dirty_ = true;
  return true;
}

bool CExploreProfileList::SetPasswordById(int id, const std::string &password) {
  CExploreProfile *found = FindById(id);
  // A profile saved without a password stays without one; this only replaces a password that is
  // already there.
  if (found == nullptr || found->GetPassword().empty()) return false;
  found->SetPassword(password);
  dirty_ = true;
  return true;
}

// Compares what a user can set, with case, and leaves out the id, so a copy equals its source.
bool CExploreProfileList::Equals(const CExploreProfile &a, const CExploreProfile &b) {
  return a.name() == b.name() && a.url() == b.url() && a.down_path() == b.down_path() &&
         a.anonymous() == b.anonymous() && a.cache() == b.cache();
}

void CExploreProfileList::AddDefaultProfiles() {
  // The file system root and the user's home folder take the place of the
  // drives of a system with drive letters.
  std::vector<std::string> folders = {"/"};
  const std::string home = home_folder();
  // A home of "/" would only repeat the first profile.
  if (!home.empty() && home != "/") folders.push_back(home);
  for (const std::string &folder : folders) {
    CExploreProfile local(folder);
    // AddCopy refuses a profile without a name, so the name has to be set before it.
    local.SetName(folder);
    AddCopy(local);
  }
  // The maker's public server: host and anonymous password are settings of
  // the installation; without a host there is no such profile.
  const std::string host = GetProfileString(explorer_section(), kDefaultProfileHostEntry, "");
  const std::string password =
      GetProfileString(explorer_section(), kDefaultProfilePasswordEntry, "");
  // With an empty host SetRemote sets no URL, so AddCopy finds the profile not valid and adds
  // nothing.
  CExploreProfile maker(ProtocolType_FTP, "anonymous", password, host, kDefaultPort, "");
  maker.SetName("Nembrix");
  maker.set_anonymous(true);
  AddCopy(maker);
}

// Settles path_ in at most two rounds: the known path, else the one in the settings, else the
// default place, which is then stored in the settings. If the folder of that path is missing, both
// are emptied and the second round ends at the default place. Only Load asks for this check; Save
// passes false and keeps the path it has.
bool CExploreProfileList::LocateFile(bool create_defaults) {
  for (bool retried = false;; retried = true) {
    if (path_.empty()) {
      path_ = GetProfileStringById(kIdsSectionExplorer, kIdsEntryProfilePath, "");
      if (path_.empty()) {
        const std::string folder = user_settings_folder();
        if (folder.empty()) return false;
        path_ = folder + "/" + kFileName;
        WriteProfileStringById(kIdsSectionExplorer, kIdsEntryProfilePath, path_);
        struct stat st;
        // The default profiles are made only when the default place has no file yet, so an
        // existing file is not mixed with them.
        if (::stat(path_.c_str(), &st) != 0) AddDefaultProfiles();
      }
    }
    if (!create_defaults || path_.empty() || retried) return true;
    const std::string folder = folder_of(path_);
    struct stat st;
    // A path without any '/' has no folder to look for and is accepted as it is.
    if (folder.empty() || (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return true;
    // The stored folder is gone: fall back to the default place, once.
    path_.clear();
    WriteProfileStringById(kIdsSectionExplorer, kIdsEntryProfilePath, "");
  }
}

bool CExploreProfileList::MakeBackup() {
  std::string present;
  // A file that cannot be read, such as one not yet written, leaves nothing to back up and counts
  // as success.
  if (!ReadWholeFile(path_, &present)) return true;
  return replace_private_file(backup_path_of(path_), present);
}

bool CExploreProfileList::Save() {
  if (!dirty_) return true;
  // From here on each failure returns with dirty_ still set, so a later Save tries again.
  if (!LocateFile(false)) return false;
  std::string text;
  for (const CExploreProfile *profile : profiles_)
    if (profile->IsValid() && !append_profile_text(*profile, text)) return false;
  // A change that was undone, or one that left every profile as it was,
  // would write the same text again (and copy it over the backup, losing
  // the text before the last real change): the file is left as it is.
  std::string present;
  if (ReadWholeFile(path_, &present) && present == text) {
    dirty_ = false;
    return true;
  }
  // This must run before the replacement, since it copies what path_ still holds. Its result is
  // not looked at: a failed backup does not hold back the save.
  MakeBackup();
  if (!replace_private_file(path_, text)) return false;
  dirty_ = false;
  return true;
}

bool CExploreProfileList::Load() {
  ConfigSpec *spec = ConfigSpec_Start();
  // The loop below takes field 0 as the key and field 1 as the value, so this setup must go on
  // yielding these two fields for each line.
  ConfigSpec_SetFieldDelimiter(spec, '=');
  ConfigSpec_SetMinFields(spec, 2);
  ConfigSpec_SetMaxFields(spec, 2);
  ConfigSpec_SetLastFieldGrab(spec, 1);
  ConfigSpec_SetNotField(spec, kStripped);
  ConfigSpec_SetStripComments(spec, 1);
  ConfigSpec_SetLineComment(spec, nullptr);
  ConfigSpec_SetUniqueLines(spec, 0);
  ConfigSpec_SetCaseSensitive(spec, 0);
  ConfigSpec_End(spec);

  RemoveAll();
  // Cleared before LocateFile, which may add the default profiles and set it again.
  dirty_ = false;
  bool loaded = LocateFile(true);
  // The list was just emptied, so profiles in it now can only be the defaults that LocateFile
  // added. They exist only in memory and still need a Save, and they stay in the list even when
  // reading the file fails.
  if (loaded && !profiles_.empty()) dirty_ = true;
  Config *config = loaded ? Config_New(spec) : nullptr;
  if (config != nullptr && Config_Read(config, DosPathToFileName(path_).c_str()) != 0)
    loaded = false;
  if (config != nullptr && loaded) {
    ProfileRecord record;
    bool in_record = false;
    // A record has no end mark: it is finished by the next Name line or by the end of the file,
    // hence the call after the loop. Records that make no valid profile are dropped here.
    auto finish_record = [&]() {
      if (!in_record) return;
      if (CExploreProfile *profile = profile_of(record)) Append(profile);
    };
    for (ConfigLine *line = ConfigLine_First(config, nullptr); line != nullptr;
         line = ConfigLine_Next(config, line)) {
      if (ConfigLine_CountFields(line) < 2) continue;
      const std::string key = ConfigLine_GetStringField(line, 0, "");
      const std::string value = ConfigLine_GetStringField(line, 1, "");
      if (same_text_ignoring_case(key, "Name")) {
        finish_record();
        // A fresh record keeps values of the profile before, such as its user or password, from
        // carrying over.
        record = ProfileRecord();
        record.name = value;
        in_record = true;
      } else if (in_record) {
        take_value(record, key, value);
      }
    }
    finish_record();
  }
  // The configuration was made from the spec, so it is deleted first.
  if (config != nullptr) Config_Delete(config);
  ConfigSpec_Delete(spec);
  return loaded;
}

CExploreProfileList &GetExploreProfiles() {
  // Made at the first call and shared by all callers. It starts empty; the profiles come in only
  // with Load.
  static CExploreProfileList list;
  return list;
}

// Puts a password changed on the server into the first profile with the same host, user and port.
// The null password makes the search accept whatever old one is stored. Only the list in memory
// changes and becomes dirty; writing it is left to a later Save.
bool ApplyChangedServerPassword(const std::string &url, const std::string &new_password) {
  URLData *parsed = nullptr;
  if (URL_NewData(url.c_str(), &parsed) != 0 || parsed == nullptr) return false;
  CExploreProfileList &list = GetExploreProfiles();
  const CExploreProfile *profile = list.FindByServer(
      text_or_empty(parsed->host), text_or_empty(parsed->user), nullptr, parsed->port);
  // Freed only after the search has used its host, user and port; the profile found belongs to the
  // list and does not depend on it.
  Memory_Delete(parsed);
  return profile != nullptr && list.SetPasswordById(profile->id(), new_password);
}

}  // namespace fwc
