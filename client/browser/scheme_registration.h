// The program as the desktop's handler of its URL schemes and of Internet
// Shortcut files: a Desktop Entry file in $XDG_DATA_HOME/applications and
// x-scheme-handler/<scheme> and application/x-mswinurl lines in
// $XDG_CONFIG_HOME/mimeapps.list. Registration puts this program first in
// each scheme's list and keeps every other program's entries; removal takes
// out only what this program wrote.
#pragma once

#include <string>
#include <vector>

namespace fwc {

// "ftp", "ftpu", "qrt", "qrtu", "zvx".
const std::vector<std::string> &HandledSchemes();

struct SchemeFolders {
  std::string data_home;    // $XDG_DATA_HOME, else ~/.local/share
  std::string config_home;  // $XDG_CONFIG_HOME, else ~/.config
};
SchemeFolders DefaultSchemeFolders();

// The desktop file's id ("ferrowyn-fwclient.desktop").
extern const char kDesktopFileId[];

// One argument of an Exec line: as it is when it holds only plain
// characters, else quoted, with the characters the Desktop Entry rules
// reserve inside quotes escaped.
std::string QuoteExecArgument(const std::string &argument);
// The desktop file's text for the program: the URL is one argument after
// "--", so it never reads as a switch.
std::string DesktopFileText(const std::string &program);

// mimeapps.list text with this program first for every scheme (a name
// with '/' is a whole type, "application/x-mswinurl"; lines of other
// programs and other sections kept); and without this program.
std::string MimeAppsWithHandler(const std::string &text, const std::vector<std::string> &schemes);
std::string MimeAppsWithoutHandler(const std::string &text);
// The same for the schemes given only.
std::string MimeAppsWithoutHandler(const std::string &text,
                                   const std::vector<std::string> &schemes);

// Writes or removes the desktop file and the lines; false when a file
// could not be written (reported through Error). Without ftp_links the
// program is every scheme's handler but ftp's, whose line loses it.
bool RegisterSchemeHandler(const SchemeFolders &folders, const std::string &program,
                           bool ftp_links = true);
bool UnregisterSchemeHandler(const SchemeFolders &folders);
// The desktop file is there and mimeapps.list names it first for ftpu;
// for ftp too with ftp_links, and without it not at all for ftp.
bool IsSchemeHandlerRegistered(const SchemeFolders &folders, bool ftp_links = true);

// Where the desktop keeps its default applications: the folders of its
// mimeapps.list files in the order they count ($XDG_CONFIG_HOME, the
// $XDG_CONFIG_DIRS, then the applications folders of $XDG_DATA_HOME and the
// $XDG_DATA_DIRS), and the folders its desktop files are found in.
struct DesktopDefaultsFolders {
  std::vector<std::string> lists;
  std::vector<std::string> applications;
};
DesktopDefaultsFolders DefaultDesktopDefaultsFolders();
// The Name of the desktop's default handler of a scheme ("http"): the first
// desktop file that is there among those the first list naming the scheme
// gives in its [Default Applications] section; empty when none is there.
std::string DesktopDefaultHandlerName(const DesktopDefaultsFolders &folders,
                                      const std::string &scheme);

}  // namespace fwc
