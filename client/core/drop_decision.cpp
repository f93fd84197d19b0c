/*
 * Turns dropped data into a send, a receive or nothing. DecideDrop tries the formats in turn, and
 * the first that yields an item decides; one that is absent, malformed or empty hands over to the
 * next. ParseUriList cuts a URI list into items and marks the local files among them. The URL test
 * for the explorer's block comes from the caller, and ParsesAsURL has the signature it needs.
 */
#include "core/drop_decision.h"

#include <fwsdk/OS.h>
#include <fwsdk/URL.h>
#include <strings.h>

#include <cstring>

namespace fwc {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in a single pass, so "%2541" gives "%41" and not "A". A '%' without two hex digits
// behind it is kept: "50%" stays "50%".
std::string percent_decoded(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    int hi, lo;
    if (text[i] == '%' && i + 2 < text.size() && (hi = hex_value(text[i + 1])) >= 0 &&
        (lo = hex_value(text[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string trimmed(const std::string &text) {
  const char *blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// The local path of a file URL, or nothing for another URL.
std::optional<std::string> file_url_path(const std::string &url) {
  if (strncasecmp(url.c_str(), "file:", 5) != 0) return std::nullopt;
  std::string rest = url.substr(5);
  if (rest.rfind("//", 0) == 0) {
    rest.erase(0, 2);
    size_t slash = rest.find('/');
    std::string host = slash == std::string::npos ? rest : rest.substr(0, slash);
    // A file on another host cannot be read here: it is no local file.
    if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0) return std::nullopt;
    rest = slash == std::string::npos ? "/" : rest.substr(slash);
  }
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  // Decoding comes after the split, so an encoded "%2F" cannot be taken for the slash that ends
  // the host.
  return percent_decoded(rest);
}

}  // namespace

std::vector<UriItem> ParseUriList(const std::string &text) {
  std::vector<UriItem> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Trimming also removes the '\r' that a CRLF line end leaves behind.
    std::string line = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (auto path = file_url_path(line))
      items.push_back({true, *path, line});
    else
      items.push_back({false, line, line});
  }
  return items;
}

bool ParsesAsURL(const std::string &text) {
  if (text.empty() || text.size() > OS_TEXT_BUFFER_SIZE) return false;
  // URL_ToData gets a writable pointer, so it works on a copy and the caller's text cannot change.
  std::string copy = text;
  URLData data;
  return URL_ToData(copy.data(), &data) == 0;
}

DropDecision DecideDrop(const DropOffer &offer, bool (*is_url)(const std::string &)) {
  DropDecision d;
  if (offer.explorer_block) {
    auto items = ParseDropList(*offer.explorer_block);
    if (items && !items->empty()) {
      d.kind = is_url(items->front()) ? DropKind::kReceive : DropKind::kSend;
      d.items = std::move(*items);
      return d;
    }
  }
  if (offer.uri_list) {
    std::vector<UriItem> items = ParseUriList(*offer.uri_list);
    if (!items.empty()) {
      const bool local = items.front().local;
      d.kind = local ? DropKind::kSend : DropKind::kReceive;
      // A list is judged by its first item: behind a URL the whole list is
      // received; behind a local file the items that are no local files
      // are skipped like paths that do not exist.
      for (UriItem &item : items)
        if (!local)
          d.items.push_back(std::move(item.url));
        else if (item.local)
          d.items.push_back(std::move(item.text));
      return d;
    }
  }
  if (offer.text) {
    std::string text = trimmed(*offer.text);
    size_t line_end = text.find_first_of("\r\n");
    if (line_end != std::string::npos) text = trimmed(text.substr(0, line_end));
    if (!text.empty()) {
      d.kind = DropKind::kReceive;
      d.items.push_back(text);
      d.from_text = true;
    }
  }
  return d;
}

}  // namespace fwc
