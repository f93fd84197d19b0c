/*
 * Turns explore profiles into dialog fields and back, and works out their names and desktop
 * shortcuts, with no window involved. RemoteFieldsOf and LocalFieldsOf read a profile into plain
 * field structs, and the two BuildProfile overloads write such structs into a profile. The naming
 * helpers work on strings alone, except DuplicateName, which looks in the profile list.
 * CreateProfileShortcut is the one function here that touches the disk. It joins the file name and
 * the argument text made by its two helpers into a launcher on the desktop.
 */
#include "explorer/profile_forms.h"

#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Registry.h>
#include <fwsdk/String.h>
#include <fwsdk/Thread.h>
#include <fwsdk/URL.h>

#include <sys/stat.h>

#include "core/client_paths.h"

namespace fwc {

int DefaultPortOfPage(int protocol) {
  if (protocol == ProtocolType_HTTP) return 80;
  if (protocol == ProtocolType_HTTPS) return 443;
  return 21;
}

RemotePageFields RemoteFieldsOf(const CExploreProfile &profile, int page_protocol) {
  RemotePageFields fields;
  // The protocol stays the page's own even when the profile has another one; only the other fields
  // are taken from the profile. The default port set here survives only for a profile that is not
  // remote.
  fields.protocol = page_protocol;
  fields.port = DefaultPortOfPage(page_protocol);
  const int protocol = profile.GetProtocol();
  if (protocol >= ProtocolType_HTTP && protocol <= ProtocolType_FTPUpload) {
    fields.name = profile.name();
    // A null path is turned into an empty one, because a std::string must not be assigned from a
    // null pointer.
    fields.start_path = profile.GetPath() != nullptr ? profile.GetPath() : "";
    fields.host = profile.GetHost();
    fields.login = profile.GetUser();
    fields.password = profile.GetPassword();
    fields.port = profile.GetPort();
    fields.anonymous = profile.anonymous();
    fields.cache = profile.cache();
  }
  if (!profile.down_path().empty()) fields.down_path = profile.down_path();
  return fields;
}

LocalPageFields LocalFieldsOf(const CExploreProfile &profile) {
  LocalPageFields fields;
  if (profile.GetProtocol() == ProtocolType_File) {
    fields.name = profile.name();
    fields.path = profile.GetLocalPath();
  }
  // This also holds for a profile that is not local: its path was never filled, so the page starts
  // with all drives.
  fields.all_drives = fields.path.empty();
  return fields;
}

void BuildProfile(const RemotePageFields &fields, CExploreProfile &profile) {
  profile.SetRemote(fields.protocol, fields.login, fields.password, fields.host, fields.port,
                    fields.start_path);
  profile.set_anonymous(fields.anonymous);
  profile.set_cache(fields.cache);
  profile.SetName(fields.name);
  profile.SetDownPath(fields.down_path);
}

void BuildProfile(const LocalPageFields &fields, CExploreProfile &profile) {
  // The all drives choice wins over a path still in the field. LocalFieldsOf reads an empty path
  // as all drives.
  profile.SetLocal(fields.all_drives ? "" : fields.path);
  profile.SetName(fields.name);
}

std::string AutomaticRemoteName(const std::string &host, const std::string &login) {
  return login.empty() ? host : host + "-" + login;
}

std::string FollowAutomaticName(const std::string &old_name, const std::string &name,
                                const std::string &old_automatic,
                                const std::string &new_automatic) {
  // With host "ftp.host" the name follows as "ftp.host"; adding the login "guest" makes it
  // "ftp.host-guest". A name typed by the user, such as "Work", matches neither test and stays.
  if (String_CompareInsensitive(name.c_str(), old_automatic.c_str()) == 0 ||
      (old_name.empty() && name.empty()))
    return new_automatic;
  return name;
}

std::string DuplicateName(const CExploreProfileList &list, const std::string &name) {
  for (int n = 1; n <= 99; ++n) {
    std::string candidate = name + "-" + std::to_string(n);
    if (list.FindByName(candidate) == nullptr) return candidate;
  }
  return name;
}

int RowAfterDelete(int first_removed, int rows_left) {
  if (rows_left <= 0) return -1;
  // With rows 0 to 4 and row 4 removed, 4 rows are left and row 3 is selected; with row 1 removed,
  // row 1 stays selected.
  return first_removed < rows_left ? first_removed : rows_left - 1;
}

std::string ShortcutFileName(const std::string &profile_name) {
  std::string file = profile_name;
  for (char &c : file)
    if (c == '/') c = '_';
  return file + ".desktop";
}

std::string ShortcutArguments(const std::string &profile_name) {
  // The name stays one argument whatever it holds: quotes are escaped and
  // the backslashes before them doubled, the way the command line is
  // split again.
  std::string quoted = "\"";
  // Backslashes are held back until the next character shows whether they need doubling; they do
  // only before a quote.
  size_t backslashes = 0;
  for (char c : profile_name) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Doubled, plus one to escape the quote itself: a\"b has one backslash before its quote and
    // comes out with three.
    if (c == '"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Trailing backslashes stand before the closing quote, so they are doubled too; otherwise the
  // last one would escape that quote.
  quoted.append(backslashes * 2, '\\');
  return "/Explore " + quoted + "\"";
}

std::string ShortcutMessageLine(const std::string &profile_name) {
  return "A shortcut to \"" + profile_name + "\" has been added to the desktop.";
}

bool CreateProfileShortcut(const std::string &profile_name, const std::string &icon_file) {
  char program[OS_TEXT_BUFFER_SIZE];
  char native[OS_TEXT_BUFFER_SIZE];
  if (Process_GetPathname(program) != 0 || WinOSFile_FileNameToDOSName(program, native) != 0)
    return false;
  const std::string desktop = GetSystemDirPath(SystemDirectory_Desktop);
  // GetSystemDirPath reports failure by this text, not by an empty string, so it must be tested
  // before a path is built on it.
  if (desktop == "--error--") return false;
  const std::string link = desktop + (!desktop.empty() && desktop.back() == '/' ? "" : "/") +
                           ShortcutFileName(profile_name);
  if (WinOSShortcut_CreateDOS(native, ShortcutArguments(profile_name).c_str(), link.c_str(),
                              profile_name.c_str(), icon_file.empty() ? nullptr : icon_file.c_str(),
                              0) != 0)
    return false;
  // A launcher on the desktop is started only when it may be run.
  return ::chmod(link.c_str(), 0755) == 0;
}

}  // namespace fwc
