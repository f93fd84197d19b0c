// Paths, URLs and names as the site explorer handles them.
//
// Local paths here are the system's own (POSIX) paths; the SDK writes the
// root as the drive "/C|" ("/home/u" is "/C|/home/u" in SDK form, other
// drive letters map through the SDK's drive table). URLs are SDK URL texts:
// a local folder is "file:///C|/home/u/", a remote one
// "ftp://host/pub/". Folder URLs end with '/'.
#pragma once

#include <fwsdk/URL.h>

#include <string>
#include <vector>

namespace fwc {

// A URL text taken apart by the SDK's parser; texts are %-decoded.
struct ExploreUrl {
  bool ok = false;  // false: the text does not parse
  std::string scheme, user, password, host;
  bool has_user = false, has_password = false;
  int port = -1;
  std::string path;  // with its leading '/'; empty when the URL has none
  ProtocolType type = ProtocolType_Unknown;
};
ExploreUrl ParseExploreUrl(const std::string &url);
// The record as a URL text again; empty when it does not fit.
std::string FormatExploreUrl(const ExploreUrl &url);

// The URL with its path replaced (path keeps its leading '/'); the URL
// itself when it does not parse.
std::string UrlWithPath(const std::string &url, const std::string &path);
// The URL's folder part: the text up to and with its last '/', a trailing
// '/' ignored ("ftp://h/a/b/" and "ftp://h/a/b" give "ftp://h/a/"); a
// server root stays as it is.
std::string UrlFolderPart(const std::string &url);
// The last element of the URL's (decoded) path, a trailing '/' ignored;
// empty for the root or a URL that does not parse.
std::string UrlLastElement(const std::string &url);

// The path a URL names as the user sees it: a file URL's local path in the
// system's form, a remote URL's path as it is.
std::string ShownUrlPath(const ExploreUrl &url);
// The names of a folder tree's nodes, the root's first, as one path:
// joined by '/', with no doubled separator and none at the end ("Site",
// "docs" give "Site/docs"; "/home/u", "docs" give "/home/u/docs").
std::string JoinShownNames(const std::vector<std::string> &names);

// Appends a separator unless the path ends with one, then the name.
void AppendPathComponent(std::string &path, const std::string &name);
// The file URL of an existing local path (a folder's ends with '/'); false
// for an empty or missing path or one that does not fit.
bool LocalPathToUrl(const std::string &path, std::string *url);
// The URL ends with '/'.
bool IsFolderUrl(const std::string &url);
// Whether path (SDK form) lies within folder (SDK form) for a drop: the
// folder itself, an item directly in it, or a folder that contains it.
// Compared without case and by whole path elements, so "/a/xy" is not
// within "/a/x".
bool IsUrlWithin(const std::string &path, const std::string &folder);

// The file-name pattern of folder transfers: '*' any run of characters,
// '?' one character, anything else itself (case-sensitive). "*" and "*.*"
// match every name.
bool MatchWildcard(const char *name, const char *mask);

// A name a listing may give that can safely become part of a local path:
// not empty, ".", "..", and without '/', '\\' or NUL.
bool IsSafeListedName(const std::string &name);

}  // namespace fwc
