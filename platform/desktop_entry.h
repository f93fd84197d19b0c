// Shell shortcuts as Desktop Entry files (.desktop, Type=Application).
//
// The Exec line is built from the program and its arguments so that a
// launcher gets back exactly that argument vector: an argument holding any
// reserved character (space, tab, newline, " ' \ > < ~ | & ; $ * ? # ( ) `)
// or an empty one is put in double quotes, inside which " ` $ and \ take a
// backslash; every '%' is written "%%" so no field code can arise. Control
// characters cannot be carried by an Exec line and are refused (4). The
// key file's own string escaping (\\ \s \n \t \r) is applied last, to the
// whole value, and undone first when reading.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace fwplat {

struct DesktopEntry {
  std::string name;                    // Name (required)
  std::string program;                 // the program Exec starts (required)
  std::vector<std::string> arguments;  // its arguments
  std::string comment;                 // Comment, left out when empty
  std::string icon;                    // Icon, left out when empty
  std::string working_folder;          // Path, left out when empty
};

// The Exec value (before key-file escaping) for a program and arguments.
int desktop_exec_quote(const std::string &program, const std::vector<std::string> &arguments,
                       std::string *exec);
// The program and arguments of an Exec value (after key-file unescaping).
// 4 for a value this module would not have written: an unterminated quote,
// an unquoted reserved character, a field code other than "%%".
int desktop_exec_split(std::string_view exec, std::vector<std::string> *words);

// The key file's string escaping of a value: '\' as "\\", newline, tab and
// carriage return as "\n", "\t", "\r", and a space at either end as "\s" (a
// reader would otherwise trim it). Other control characters give 4.
int keyfile_escape(std::string_view value, std::string *out);
// Undoes keyfile_escape; 4 for an unknown escape or a '\' at the end.
int keyfile_unescape(std::string_view value, std::string *out);

// The whole file's text.
int desktop_entry_text(const DesktopEntry &entry, std::string *text);
// Reads the [Desktop Entry] group of a file's text: Name, Exec (split into
// program and arguments), Comment, Icon, Path. 4 when the group, Name or
// Exec is missing or the Exec value is malformed.
int parse_desktop_entry(std::string_view text, DesktopEntry *entry);

// Writes the file atomically (temporary file beside it, synced, renamed over
// it); an existing file is replaced and keeps its mode, a new one gets mode.
int write_desktop_entry(const std::string &path, const DesktopEntry &entry, mode_t mode);
// Reads a file written by write_desktop_entry (files over 1 MiB give 10).
int read_desktop_entry(const std::string &path, DesktopEntry *entry);

}  // namespace fwplat
