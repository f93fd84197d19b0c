#include "platform/paths.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace fwplat {
namespace {

constexpr int kErrInvalid = 4;
constexpr int kErrNotFound = 8;
constexpr int kErrExceed = 10;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// A configured folder without its trailing slashes ("/" itself stays).
std::string_view folder_root(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return folder;
}

// Calls visit(key, value) for each "key=value" entry of a ';'-separated
// variable until it returns true; entries without '=' are skipped. Returns
// the value visit accepted, or an empty view.
template <typename Visit> std::string_view find_mapping(const char *variable, Visit visit) {
  const char *text = std::getenv(variable);
  if (text == nullptr) return {};
  std::string_view rest(text);
  while (!rest.empty()) {
    size_t end = rest.find(';');
    std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    size_t equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = entry.substr(0, equals);
    std::string_view value = entry.substr(equals + 1);
    if (!value.empty() && visit(key, value)) return value;
  }
  return {};
}

std::string_view mapped_drive(char letter) {
  return find_mapping("FWSDK_DRIVES", [letter](std::string_view key, std::string_view) {
    return key.size() == 1 && ascii_lower(key[0]) == ascii_lower(letter);
  });
}

std::string_view mapped_share(std::string_view server, std::string_view share) {
  return find_mapping("FWSDK_SHARES", [&](std::string_view key, std::string_view) {
    size_t slash = key.find('/');
    if (slash == std::string_view::npos) return false;
    return equal_ignoring_case(key.substr(0, slash), server) &&
           equal_ignoring_case(key.substr(slash + 1), share);
  });
}

// The native folder `root` followed by the rest of an SDK path, with exactly
// one '/' between them when the rest is not empty.
std::string join_under(std::string_view root, std::string_view rest) {
  std::string result(root);
  if (rest.empty()) return result;
  bool root_slash = !result.empty() && result.back() == '/';
  bool rest_slash = rest.front() == '/';
  if (root_slash && rest_slash)
    rest.remove_prefix(1);
  else if (!root_slash && !rest_slash)
    result += '/';
  result.append(rest);
  return result;
}

// Copies a finished result into the caller's buffer (which may hold the
// input: the result was built apart from it).
int store(const std::string &result, char *out, size_t out_size) {
  if (result.size() + 1 > out_size) return kErrExceed;
  std::memmove(out, result.c_str(), result.size() + 1);
  return 0;
}

}  // namespace

int sdk_to_native_path(const char *sdk, char *out, size_t out_size) {
  if (sdk == nullptr || out == nullptr) return kErrInvalid;
  std::string_view path(sdk);
  std::string result;
  if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
    // //server/share/rest
    std::string_view after = path.substr(2);
    size_t server_end = after.find('/');
    if (server_end == std::string_view::npos) return kErrNotFound;
    std::string_view server = after.substr(0, server_end);
    std::string_view tail = after.substr(server_end + 1);
    size_t share_end = tail.find('/');
    std::string_view share = tail.substr(0, share_end);
    std::string_view rest =
        share_end == std::string_view::npos ? std::string_view() : tail.substr(share_end);
    if (server.empty() || share.empty()) return kErrNotFound;
    std::string_view folder = mapped_share(server, share);
    if (folder.empty()) return kErrNotFound;
    result = join_under(folder_root(folder), rest);
  } else if (path.size() >= 3 && path[0] == '/' && is_ascii_letter(path[1]) && path[2] == '|') {
    // /<letter>|rest
    std::string_view rest = path.substr(3);
    std::string_view folder = "/";
    if (ascii_lower(path[1]) != 'c') {
      folder = mapped_drive(path[1]);
      if (folder.empty()) return kErrNotFound;
    }
    result = join_under(folder_root(folder), rest);
  } else {
    result.assign(path);  // relative, or absolute on the native root already
  }
  return store(result, out, out_size);
}

int native_to_sdk_path(const char *native, char *out, size_t out_size) {
  if (native == nullptr || out == nullptr) return kErrInvalid;
  std::string result;
  if (native[0] == '/') result = "/C|";
  result += native;
  return store(result, out, out_size);
}

}  // namespace fwplat
