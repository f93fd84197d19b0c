// What a drop on the Manager list, the progress window or the tray icon
// becomes. The dropped data is read in this order: the explorer's private
// format (URLs of remote items), then a text/uri-list (file URLs are local
// files to send, other schemes URLs to receive), then plain text (one URL
// to receive). A list is judged by its first item, so dropped local files
// never become downloads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/drop_list.h"

namespace fwc {

// The items of a text/uri-list: comment lines skipped, line ends of either
// form. file URLs (no host or "localhost") become percent-decoded local
// paths.
struct UriItem {
  bool local = false;
  std::string text;  // the URL, or the local path
  std::string url;   // the line as given
};
std::vector<UriItem> ParseUriList(const std::string &text);

// What the drop offers; a format that is absent is empty.
struct DropOffer {
  std::optional<std::vector<uint8_t>> explorer_block;
  std::optional<std::string> uri_list;
  std::optional<std::string> text;
};

enum class DropKind { kNone, kReceive, kSend };
struct DropDecision {
  DropKind kind = DropKind::kNone;
  // kReceive: the URLs, one entry (several files when there are several);
  // kSend: local paths, sent to a destination the user is asked for.
  std::vector<std::string> items;
  // The plain text path: one URL with the preferences' ask-for-schedule
  // behaviour; the list paths ask once for a schedule when the
  // preferences say so.
  bool from_text = false;
};

// is_url tells a URL from a local path (the SDK's URL parser).
DropDecision DecideDrop(const DropOffer &offer, bool (*is_url)(const std::string &));
// The SDK's URL parser's answer.
bool ParsesAsURL(const std::string &text);

}  // namespace fwc
