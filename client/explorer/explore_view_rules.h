// What the panes of an Explore window show and in which order: the item
// list's sort order, the status bar's counts, label texts, dialog titles,
// and which tree node shows a URL.
#pragma once

#include <fwsdk/Time.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fwc {

// One list row as the sort order sees it.
struct ExploreRowKey {
  bool container = false;
  std::string name;  // display name
  uint64_t size = 0;
  Time modified{0, 0};
  std::string type;  // type name
  std::string url;
};
// Negative, zero or positive: containers come first in both orders; then
// by the key (ExploreSortKey), the operands swapped when descending. Texts
// compare without case; containers compare by name under the size key.
int CompareExploreRows(const ExploreRowKey &a, const ExploreRowKey &b, int key, bool ascending);

// "%d object(s)".
std::string ObjectCountText(size_t rows);
// "%lu object(s) selected", with ", " and the total size of the selected
// files when there is a total or at least one file.
std::string SelectionSummaryText(size_t selected, uint64_t file_bytes, size_t files);
// A label as edited: blanks, tabs and line ends cut at both ends.
std::string TrimLabel(const std::string &text);
// The Upload dialog's title for a target: "Upload", then, with a profile,
// " -> " and its name, and for a target other than a root "{", the item's
// name and "}".
std::string UploadDialogTitle(const std::string *profile_name, bool root,
                              const std::string &item_name);
// A tree node's item URL shows the URL: the same scheme, host, port and
// user (exactly), and the same path, one trailing '/' either way allowed.
bool UrlShowsSameFolder(const std::string &node_url, const std::string &url);
// A root's URL, without its trailing '/', is a prefix of the URL ignoring
// case.
bool RootCoversUrl(const std::string &root_url, const std::string &url);
// The secured mark's rule: the first characters of both (as many as the
// shorter has) equal ignoring case.
bool UrlHeadsMatch(const std::string &a, const std::string &b);
// The URL of the folder above: the path cut after its last '/' (a trailing
// one ignored); empty for the path "/" or a URL that does not parse.
std::string ParentFolderUrl(const std::string &url);
// A URL as the item list's URL column shows it: a local item's in the
// system's own form ("file:///C|/tmp/a%20b" is "file:///tmp/a%20b"), any
// other as it is.
std::string ShownUrlText(const std::string &url);
// The protocol log of a server: the cache folder, the host and "-%d.log"
// with the port; empty unless the URL is ftp, http or https with a host.
std::string ProtocolLogPath(const std::string &cache_folder, const std::string &url);

}  // namespace fwc
