// Explore profiles: named places an explorer window opens (a local folder,
// the whole computer, or an FTP, HTTP or HTTPS server with its login, start
// folder and download folder), and the one process-wide list of them kept
// in the text file "ExploreProfiles.txt".
//
// Profiles are reference-counted and known at run time by a serial id from
// a process-wide counter that is never reused in a run; holders keep ids or
// references, never list indexes. Local paths are native (POSIX) paths;
// the profile keeps them as file URLs of the SDK path form, so the path
// "/" of a file URL with no folder stands for the whole computer.
//
// User-interface thread only.
#pragma once

#include <fwsdk/URL.h>

#include <list>
#include <memory>
#include <string>

#include "queue/queue_events.h"

namespace fwc {

class CExploreProfile {
 public:
  // An empty profile (see Clear).
  CExploreProfile();
  // A copy of a valid profile: URL, name, download folder and both flags;
  // an invalid source gives an empty profile. A new serial id either way.
  explicit CExploreProfile(const CExploreProfile &source);
  // A local profile (SetLocal).
  explicit CExploreProfile(const std::string &local_folder);
  // A remote profile (SetRemote).
  CExploreProfile(int type, const std::string &user, const std::string &password,
                  const std::string &host, int port, const std::string &start_path);
  CExploreProfile &operator=(const CExploreProfile &) = delete;
  virtual ~CExploreProfile();

  // Reference counting of heap profiles: 1 at creation, deleted at 0.
  void AddRef();
  void Release();

  int id() const { return id_; }

  // Frees the URL, empties URL, name and flags; the download folder becomes
  // the default download folder of the transfer preferences (native form).
  void Clear();

  // A name and a parsed URL of protocol type 0 to 6.
  bool IsValid() const;
  // The URL's ProtocolType; -1 without URL.
  int GetProtocol() const;
  std::string GetHost() const;
  std::string GetUser() const;
  std::string GetPassword() const;
  // 21 without URL.
  int GetPort() const;
  // The URL path with its leading '/'; nullptr without URL or path.
  const char *GetPath() const;
  // Whether the URL names a folder below the top of the site (a path other
  // than "" and "/").
  bool HasFolderPath() const;
  // The URL path in native form; empty for "/" (the whole computer).
  std::string GetLocalPath() const;
  // The drive letter of the URL path ("/C|/..."), else 0.
  char GetDriveLetter() const;

  const std::string &url() const { return url_; }
  const std::string &name() const { return name_; }
  const std::string &down_path() const { return down_path_; }
  bool anonymous() const { return anonymous_; }
  bool cache() const { return cache_; }
  void set_anonymous(bool on) { anonymous_ = on; }
  void set_cache(bool on) { cache_ = on; }

  // At most 79 characters, blanks, tabs and line ends stripped at both ends.
  void SetName(const std::string &name);
  // At most 1,023 characters, stripped, parsed; a text that does not parse
  // leaves the profile without URL.
  void SetUrl(const std::string &url);
  // At most 511 characters, stripped; emptied unless it names an existing
  // folder.
  void SetDownPath(const std::string &path);
  // Replaces the password inside the URL and rebuilds the URL text.
  void SetPassword(const std::string &password);
  // Type 1 gives http, 3 https, any other ftp. A host and a port other than
  // 0 are needed, else the profile keeps no URL; an empty start path is
  // left out.
  void SetRemote(int type, const std::string &user, const std::string &password,
                 const std::string &host, int port, const std::string &start_path);
  // A native folder path, stripped; empty stands for the whole computer.
  // Anything else must be an existing folder, else the profile keeps no URL.
  void SetLocal(const std::string &folder);
  // URL, name, download folder and both flags of another profile.
  void CopyFrom(const CExploreProfile &other);

 private:
  struct UrlDataDelete {
    void operator()(URLData *data) const;
  };

  std::string url_;
  std::unique_ptr<URLData, UrlDataDelete> data_;
  std::string name_;
  std::string down_path_;
  bool anonymous_ = false;
  bool cache_ = false;
  int id_;
  int references_ = 1;
};

class CExploreProfileList {
 public:
  // The file name in its folder, and the backup's extension.
  static constexpr const char *kFileName = "ExploreProfiles.txt";

  CExploreProfileList() = default;
  CExploreProfileList(const CExploreProfileList &) = delete;
  CExploreProfileList &operator=(const CExploreProfileList &) = delete;
  ~CExploreProfileList();

  // Empties the list and reads the file (defaults when it is missing);
  // false when the file cannot be located or read.
  bool Load();
  // Writes the file when the list changed since it was loaded or saved and
  // the file does not hold the list's text already; false when it cannot be
  // written (the list then stays changed).
  bool Save();
  // Finds the file's path (see explore_profile.cpp); adds the default
  // profiles when no file is there. False only when no folder can be had.
  bool LocateFile(bool create_defaults);
  // Copies the present file to its ".bak" name; true when there is nothing
  // to copy.
  bool MakeBackup();

  void RemoveAll();
  size_t GetCount() const { return profiles_.size(); }
  // nullptr out of range.
  CExploreProfile *GetAt(size_t index) const;
  CExploreProfile *FindById(int id) const;
  // Without regard to case; nullptr for an empty name.
  CExploreProfile *FindByName(const std::string &name) const;
  CExploreProfile *FindEqual(const CExploreProfile &profile) const;
  // Same port, host and user without regard to case and, when a password is
  // given, the same password byte for byte; nullptr when host or user is
  // empty.
  CExploreProfile *FindByServer(const std::string &host, const std::string &user,
                                const char *password, int port) const;
  // Appends a copy of a valid profile; nullptr for an invalid one.
  CExploreProfile *AddCopy(const CExploreProfile &profile);
  bool RemoveById(int id);
  bool ReplaceById(int id, const CExploreProfile &profile);
  // Only for a profile that already has a non-empty password.
  bool SetPasswordById(int id, const std::string &password);

  static bool Equals(const CExploreProfile &a, const CExploreProfile &b);

  const std::string &path() const { return path_; }
  void set_path(const std::string &path) { path_ = path; }
  bool dirty() const { return dirty_; }
  void set_dirty(bool dirty) { dirty_ = dirty; }

 private:
  void AddDefaultProfiles();
  void Append(CExploreProfile *profile);

  std::list<CExploreProfile *> profiles_;  // one reference each
  std::string path_;
  bool dirty_ = false;
};

// The process-wide list of the program.
CExploreProfileList &GetExploreProfiles();

// A password changed on the server of a finished transfer: the first
// profile of the process-wide list with the URL's host, user and port takes
// the new password when it keeps one. True when a profile took it.
bool ApplyChangedServerPassword(const std::string &url, const std::string &new_password);

// The process-wide list as a subscriber of the transfer queue: the
// passwords transfers change reach it.
class ExploreProfilePasswords : public QueueObserver {
 public:
  void OnPasswordChanged(const std::string &url, const std::string &new_password) override {
    ApplyChangedServerPassword(url, new_password);
  }
};

// The installation settings that give the host and the anonymous password
// of the default FTP profile (values of the "Explorer" section). Without a
// host no such profile is made.
constexpr const char *kDefaultProfileHostEntry = "DefaultProfileHost";
constexpr const char *kDefaultProfilePasswordEntry = "DefaultProfilePassword";

}  // namespace fwc
