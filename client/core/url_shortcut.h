// Internet Shortcut documents (".url" files): which command-line
// arguments name one, the URL it holds, and the fields of the document
// string that describes the type.
#pragma once

#include <optional>
#include <string>

namespace fwc {

// The file an argument names when it is an Internet Shortcut: a path or a
// file:// URL whose name ends in ".url" (any case) and that names a
// regular file; nothing otherwise.
std::optional<std::string> UrlShortcutPath(const std::string &argument);

// The URL of the [InternetShortcut] section's URL= line, blanks around it
// taken off; nothing when the file cannot be read, is larger than a
// shortcut can be, or holds no such line.
std::optional<std::string> ReadUrlShortcut(const std::string &path);

// Field index of a document string ("title\ndocument name\nfile type
// name\nfilter\nextension\ntype id\ntype name"); empty past its end.
enum DocumentStringField : int {
  kDocWindowTitle = 0,
  kDocName = 1,
  kDocFileTypeName = 2,
  kDocFilter = 3,
  kDocExtension = 4,
  kDocTypeId = 5,
  kDocTypeName = 6,
};
std::string DocumentStringPart(const std::string &text, DocumentStringField field);

// The desktop's type of Internet Shortcut files.
extern const char kUrlShortcutMimeType[];

}  // namespace fwc
