// The standard folders of the system, by number, as Linux places them.
//
//   0 program folder     the running executable's folder
//   1 temporary          a private folder: $XDG_RUNTIME_DIR/<app>, else
//                        $TMPDIR/<app>-<uid>, else /tmp/<app>-<uid>;
//                        mode 0700, owned by us, never a symbolic link
//   2 cache              $XDG_CACHE_HOME/<company>/<app>
//   3 desktop            $XDG_DESKTOP_DIR, else $HOME/Desktop
//   4 application data   $XDG_CONFIG_HOME
//   5 start-up           $XDG_CONFIG_HOME/autostart
//   6 Windows folder     /etc
//   7 programs           $XDG_DATA_HOME/applications
//   8 per-user cache     the cache folder joined with the user name
//
// The XDG variables default as the base directory rules say ($HOME/.config,
// $HOME/.cache, $HOME/.local/share); a variable that is empty or holds a
// relative path is ignored. All paths are native paths without a trailing
// '/'. Results are Err codes.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace fwplat {

enum StandardFolder : int {
  kProgramFolder = 0,
  kTemporaryFolder = 1,
  kCacheFolder = 2,
  kDesktopFolder = 3,
  kApplicationDataFolder = 4,
  kStartupFolder = 5,
  kWindowsFolder = 6,
  kProgramsFolder = 7,
  kUserCacheFolder = 8,
};
constexpr int kStandardFolderCount = 9;

// The names the folders are built from. Each one that a folder uses must be a
// single plain path component (not empty, no '/', not "." or "..").
struct FolderNames {
  std::string application;
  std::string company;
  std::string user;
};

// The folder of the given number in *out. With create set, missing folders
// on the way are made with mode 0700 (the program and Windows folders are
// only looked up). The temporary folder is always checked: another owner, any
// group or other permission bit, a symbolic link or a non-folder in its place
// give 13. Without create a missing folder gives 8. A name the folder needs
// that is not a plain component gives 4; a number outside 0-8 gives 4.
int standard_folder(int number, const FolderNames &names, bool create, std::string *out);

// The user's home folder: $HOME when absolute, else the password database's.
int home_folder(std::string *out);

// An XDG base folder: the variable's value when it is an absolute path, else
// $HOME joined with home_relative (".config", ".cache", ".local/share").
int xdg_base_folder(const char *variable, const char *home_relative, std::string *out);

// True when name is one plain path component (see FolderNames).
bool is_plain_name(std::string_view name);

// Makes every missing folder of an absolute path with the given mode; an
// existing folder (also through a symbolic link) is fine.
int make_folders(const std::string &path, mode_t mode);

// Makes (with create) or checks a private folder: a real folder, not a
// symbolic link, owned by the effective user, with no group or other bits.
// A folder it made gets exactly mode 0700 whatever the umask. 13 when the
// folder is not private, 8 when missing without create.
int private_folder(const std::string &path, bool create);

}  // namespace fwplat
