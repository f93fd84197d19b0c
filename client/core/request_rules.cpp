/*
 * Turns text from command lines and other outside requests into plain decisions: changed
 * preferences, a schedule time, a classified argument, a transfer plan. ClassifyCommandArgument
 * splits an argument into source and destination, and PlanTransferRequest judges such a pair as
 * upload, download or refusal. Neither one queues anything, and what they need to know about files
 * and zvx URLs comes in through the functions passed to them. No state is kept between calls;
 * results and errors go back to the caller, who acts on them.
 */
#include "core/request_rules.h"

#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <fwsdk/URL.h>

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/client_paths.h"

namespace fwc {

namespace {

// A switch that turns a setting on sets a 0 field to 1; one that turns it
// off sets a 1 field to 0.
void turn(int32_t &field, bool on, bool *changed) {
  if (on && field == 0) {
    field = 1;
    *changed = true;
  } else if (!on && field == 1) {
    field = 0;
    *changed = true;
  }
}

// Like turn(), this raises changed but does not clear it, so one flag can gather the outcome of
// many calls.
void set_value(int &field, int value, bool *changed) {
  if (field != value) {
    field = value;
    *changed = true;
  }
}

// Refuses a text that does not fit instead of cutting it, and leaves the field as it was. The size
// includes the terminator: a field of 256 bytes takes 255 characters.
bool store_text(const std::string &text, char *field, size_t size, const char *what) {
  if (text.size() >= size) {
    Error("/%s text of %zu characters refused: at most %zu fit", what, text.size(), size - 1);
    return false;
  }
  std::memcpy(field, text.c_str(), text.size() + 1);
  return true;
}

bool is_upload(ProtocolType type) {
  return type == ProtocolType_HTTPUpload || type == ProtocolType_HTTPSUpload ||
         type == ProtocolType_FTPUpload;
}

// The SDK path of a file URL, or nothing when it is none or too long.
std::optional<std::string> file_url_path(const char *url, Err *result) {
  // A URL of exactly OS_TEXT_BUFFER_SIZE characters still passes, as the copy below has one more
  // byte for the terminator.
  if (std::strlen(url) > OS_TEXT_BUFFER_SIZE) {
    *result = Err_Exceed;
    return std::nullopt;
  }
  char copy[OS_TEXT_BUFFER_SIZE + 1];
  std::strcpy(copy, url);
  URLData data;
  if (URL_ToData(copy, &data) != 0 || data.path == nullptr) {
    *result = Err_Invalid;
    return std::nullopt;
  }
  // Copied into a string before returning, because data may point into the local buffer.
  return std::string(data.path);
}

}  // namespace

// Switches are applied in the order of this code, not as typed. Where opposites are both given,
// the later line wins, so kSwitchPrefNoProxy beats kSwitchPrefProxy. The result tells which kinds
// of setting changed; a new day_log value raises no flag there.
PreferenceChanges ApplyPreferenceSwitches(const CommandLineOptions &o, QRTPrefs &p, int &netscape,
                                          int &startup, int &day_log) {
  PreferenceChanges c;
  bool *rec = &c.record;
  const std::string &extensions = o.value(kSwitchPrefASCExt);
  // store_text stands last so that it copies only when something differs. If it refuses the text,
  // the modes stay untouched as well.
  if (!extensions.empty() && (p.download_mode != 2 || extensions != p.text_extensions) &&
      store_text(extensions, p.text_extensions, sizeof p.text_extensions, "prefASCExt")) {
    p.download_mode = p.upload_mode = 2;
    c.record = true;
  }
  // Each test sees the mode the one before has set. With a new extension list, binary and ASC all
  // given, the mode goes 2, 0, 1 and ends at 1.
  if (o.has(kSwitchPrefBinary) && p.download_mode != 0) {
    p.download_mode = p.upload_mode = 0;
    c.record = true;
  }
  if (o.has(kSwitchPrefASC) && p.download_mode != 1) {
    p.download_mode = p.upload_mode = 1;
    c.record = true;
  }
  if (o.has(kSwitchPrefOverwrite)) turn(p.overwrite, true, rec);
  if (o.has(kSwitchPrefUnique)) turn(p.overwrite, false, rec);
  if (o.has(kSwitchPrefDayLog)) day_log = 1;
  if (o.has(kSwitchPrefNoDayLog)) day_log = 0;
  if (o.has(kSwitchPrefEnableSec)) turn(p.security, true, rec);
  if (o.has(kSwitchPrefDisableSec)) turn(p.security, false, rec);
  if (o.has(kSwitchPrefForceSec)) turn(p.secure_only, true, rec);
  if (o.has(kSwitchPrefNoForceSec)) turn(p.secure_only, false, rec);
  if (o.has(kSwitchPrefNSLink)) set_value(netscape, 1, &c.netscape);
  if (o.has(kSwitchPrefNoNSLink)) set_value(netscape, 0, &c.netscape);
  if (o.has(kSwitchPrefPASV)) turn(p.passive_mode, true, rec);
  if (o.has(kSwitchPrefPORT)) turn(p.passive_mode, false, rec);
  if (!o.value(kSwitchPrefRetries).empty()) {
    int n = DecimalValue(o.value(kSwitchPrefRetries));
    // The field is one byte: 300 becomes 255, where a bare cast would leave 44.
    uint8_t retries = n >= 256 ? 255 : static_cast<uint8_t>(n);
    if (p.retry_count != retries) {
      p.retry_count = retries;
      c.record = true;
    }
  }
  if (o.has(kSwitchPrefLaunchNever)) set_value(startup, 0, &c.startup);
  if (o.has(kSwitchPrefLaunchPending)) set_value(startup, 1, &c.startup);
  if (o.has(kSwitchPrefLaunchAlways)) set_value(startup, 2, &c.startup);
  if (o.has(kSwitchPrefAskLoc)) turn(p.ask_download_location, true, rec);
  if (!o.value(kSwitchPrefDefPath).empty()) {
    std::string folder = DosPathToFileName(o.value(kSwitchPrefDefPath));
    if (store_text(folder, p.download_folder, sizeof p.download_folder, "prefDefPath")) {
      // Naming a folder ends the asking for one, even if kSwitchPrefAskLoc was given too, since
      // that is handled above.
      p.ask_download_location = 0;
      c.record = true;
    }
  }
  if (o.has(kSwitchPrefExpand)) turn(p.expand_compressed, true, rec);
  if (o.has(kSwitchPrefNoExpand)) turn(p.expand_compressed, false, rec);
  if (o.has(kSwitchPrefAskSched)) turn(p.ask_schedule, true, rec);
  if (o.has(kSwitchPrefNoAskSched)) turn(p.ask_schedule, false, rec);
  if (o.has(kSwitchPrefFriendFire)) turn(p.tunnel, true, rec);
  if (o.has(kSwitchPrefNoFriendFire)) turn(p.tunnel, false, rec);
  if (o.has(kSwitchPrefProxy)) turn(p.use_proxy, true, rec);
  if (o.has(kSwitchPrefNoProxy)) turn(p.use_proxy, false, rec);
  if (!o.value(kSwitchPrefFireType).empty()) {
    unsigned type = static_cast<unsigned>(DecimalValue(o.value(kSwitchPrefFireType)));
    // Values above 5 all become 6. The unsigned type sends negative numbers the same way, as -1
    // turns into a very large value.
    p.ftp_firewall_type = type > 5 ? 6 : type;
    if (p.ftp_firewall_type != 0) c.record = true;
  }
  if (o.has(kSwitchPrefSingle)) turn(p.single_connection, true, rec);
  if (o.has(kSwitchPrefMultiple)) turn(p.single_connection, false, rec);
  return c;
}

// Takes month, day and optionally year, hour and minute, split by slashes or dashes. Fields left
// out stay 0, so "7/4" means 4 July of current_year at 0:00.
std::optional<TimeData> ParseScheduleText(const std::string &text, uint32_t current_year) {
  long month = 0, day = 0, year = 0, hour = 0, minute = 0;
  int fields =
      std::sscanf(text.c_str(), "%ld/%ld/%ld %ld:%ld", &month, &day, &year, &hour, &minute);
  // For "7-4-98 3:15" the slash form reads the 7 and stops at the dash with one field. The values
  // are cleared so that nothing of the first try mixes into the second.
  if (fields < 2 || day == 0) {
    month = day = year = hour = minute = 0;
    std::sscanf(text.c_str(), "%ld-%ld-%ld %ld:%ld", &month, &day, &year, &hour, &minute);
  }
  // The scan accepts minus signs, so negative numbers have to be turned away here, before the
  // casts to unsigned below.
  if (month <= 0 || day <= 0 || month > 12 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || year < 0)
    return std::nullopt;
  // A missing year becomes the current one. Two digits pivot at 80: 79 gives 2079, 80 gives 1980,
  // 99 gives 1999. From 100 on the year is taken as written.
  if (year == 0)
    year = current_year;
  else if (year < 80)
    year += 2000;
  else if (year < 100)
    year += 1900;
  // "3:15 PM" becomes 15:15. Hours from 12 up are left alone, so 12:30 PM stays 12:30 and 15:00 PM
  // does not run past the day.
  if (hour < 12 && (text.find("PM") != std::string::npos || text.find("pm") != std::string::npos))
    hour += 12;
  TimeData data{};
  data.year = static_cast<uint32_t>(year);
  data.month = static_cast<uint32_t>(month);
  data.weekday = 0xFFFFFFFFu;
  data.day = static_cast<uint32_t>(day);
  data.hour = static_cast<uint32_t>(hour);
  data.minute = static_cast<uint32_t>(minute);
  return data;
}

namespace {

// A URL and the local path after it: the first token up to a blank or tab,
// and the rest without the blanks and tabs around it.
struct UrlAndPath {
  std::string first, rest;
};
UrlAndPath split_url_and_path(const std::string &text) {
  // The split is at the first blank alone. Blanks inside the rest are kept, so a path like
  // "/tmp/my file" stays whole.
  size_t end = text.find_first_of(" \t");
  std::string first = text.substr(0, end);
  std::string rest = end == std::string::npos ? "" : text.substr(end);
  size_t a = rest.find_first_not_of(" \t");
  size_t b = rest.find_last_not_of(" \t");
  rest = a == std::string::npos ? "" : rest.substr(a, b - a + 1);
  return {first, rest};
}

bool is_url(const std::string &text) {
  return URL_GetProtocolType(text.c_str()) != ProtocolType_Unknown;
}

}  // namespace

// Makes a relative path absolute against folder, so that it no longer depends on the working
// directory of the process that opens it. If folder is not absolute itself, the text comes back
// unchanged.
std::string AnchorCommandArgument(const std::string &text, const std::string &folder) {
  if (folder.empty() || folder[0] != '/') return text;
  auto anchored = [&](const std::string &path) {
    return folder.back() == '/' ? folder + path : folder + '/' + path;
  };
  if (!is_url(text)) {
    // Text that is no known URL is anchored only if such a file exists. Anything else stays as
    // typed, so that a later check judges the user's own words.
    struct stat st;
    if (text.empty() || text[0] == '/' || ::stat(anchored(text).c_str(), &st) != 0) return text;
    return anchored(text);
  }
  UrlAndPath parts = split_url_and_path(text);
  // The path after a URL is not looked up on disk: it may be the target of a download and not
  // exist yet.
  if (parts.rest.empty() || parts.rest[0] == '/') return text;
  return parts.first + ' ' + anchored(parts.rest);
}

CommandArgument ClassifyCommandArgument(
    const std::string &text,
    const std::function<std::optional<std::string>(const std::string &)> &resolve) {
  auto file_url = [](const std::string &native) {
    char url[OS_TEXT_BUFFER_SIZE];
    if (URL_FileToURL(DosPathToFileName(native).c_str(), url) != 0) return std::string();
    return std::string(url);
  };
  if (!is_url(text)) {
    // An existing file leads to the Send Files dialog. What cannot be resolved goes on as a
    // protocol URL, where RequestDispatcher's URL check refuses it if it is no URL either.
    if (std::optional<std::string> real = resolve(text)) {
      std::string url = file_url(*real);
      if (!url.empty()) return {CommandArgument::Kind::kSendFiles, url, ""};
    }
    return {CommandArgument::Kind::kProtocolURL, text, ""};
  }
  auto [first, rest] = split_url_and_path(text);
  if (rest.empty()) return {CommandArgument::Kind::kProtocolURL, first, ""};
  std::string local = file_url(rest);
  // The URL's type decides the direction. An upload URL is the destination, so the pair is swapped
  // and the local file becomes the source.
  if (is_upload(URL_GetProtocolType(first.c_str())))
    return {CommandArgument::Kind::kTransfer, local, first};
  return {CommandArgument::Kind::kTransfer, first, local};
}

// Read result first: a refused plan may already be partly filled, as download() sets the URL
// before it checks the destination.
TransferPlan PlanTransferRequest(
    const char *source, const char *destination,
    const std::function<std::optional<bool>(const char *)> &check_upload) {
  TransferPlan plan;
  ProtocolType source_type = source ? URL_GetProtocolType(source) : ProtocolType_Unknown;
  ProtocolType destination_type =
      destination ? URL_GetProtocolType(destination) : ProtocolType_Unknown;
  auto upload_to = [&](const char *url, std::optional<std::string> local) {
    plan.upload = true;
    plan.url = url;
    if (local) plan.local_path = *local;
    return plan;
  };
  // Reached only for a source of a known type, so source is not null here. Without a destination
  // the plan still succeeds and sets no local path.
  auto download = [&]() {
    plan.url = source;
    if (destination != nullptr) {
      if (destination_type != ProtocolType_File) {
        plan.result = Err_Unsupported;
        return plan;
      }
      std::optional<std::string> path = file_url_path(destination, &plan.result);
      if (!path) return plan;
      plan.local_path = *path;
    }
    return plan;
  };
  switch (source_type) {
    case ProtocolType_File: {
      std::optional<std::string> path = file_url_path(source, &plan.result);
      if (!path) return plan;
      // A null destination has the unknown type and is refused here as well, so upload_to can use
      // the pointer.
      if (!is_upload(destination_type)) {
        plan.result = Err_Invalid;
        return plan;
      }
      return upload_to(destination, path);
    }
    case ProtocolType_ZVX: {
      // The type of a zvx URL does not tell its direction, so check_upload is asked; no answer
      // means the URL could not be parsed.
      std::optional<bool> upload = check_upload(source);
      if (!upload) {
        plan.result = Err_Invalid;
        return plan;
      }
      if (*upload) {
        // The zvx URL is the destination and the given destination the
        // local file.
        std::optional<std::string> local;
        if (destination) {
          local = file_url_path(destination, &plan.result);
          if (!local) return plan;
        }
        return upload_to(source, local);
      }
      return download();
    }
    case ProtocolType_HTTP:
    case ProtocolType_HTTPS:
    case ProtocolType_FTP:
      return download();
    default:
      // Also covers a null source. An upload URL as destination is then enough: the plan names no
      // local file, and the choice of one is left to whoever carries it out.
      if (destination != nullptr && is_upload(destination_type))
        return upload_to(destination, std::nullopt);
      plan.result = Err_Invalid;
      return plan;
  }
}

// Made for logs and warnings, not for opening: the result no longer works as the URL it came from.
std::string MaskURLPassword(const std::string &url) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  size_t start = scheme + 3;
  // After "://$" the whole remainder is hidden, without a search for a password in it.
  if (start < url.size() && url[start] == '$') return url.substr(0, start) + "$****";
  // The search ends with the host part, so an '@' or ':' in the path or query is not taken for
  // login data.
  size_t end = url.find_first_of("/?#", start);
  std::string authority =
      url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // The last '@' and the first ':' bound the password, so one that contains '@' is hidden whole:
  // user:a@b@host becomes user:****@host.
  size_t at = authority.rfind('@');
  if (at == std::string::npos) return url;
  size_t colon = authority.find(':');
  // A colon behind the '@' belongs to a port, and there is no password to hide.
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, start + colon + 1) + "****" + url.substr(start + at);
}

// Ignores case throughout, the path included, and a single closing '/'. The sizes must differ by
// exactly one, so "x/" equals "x" but "x//" does not.
bool EqualURLs(const std::string &a, const std::string &b) {
  auto same = [](const std::string &x, const std::string &y) {
    return String_CompareInsensitive(x.c_str(), y.c_str()) == 0;
  };
  if (same(a, b)) return true;
  if (a.size() == b.size() + 1 && a.back() == '/') return same(a.substr(0, b.size()), b);
  if (b.size() == a.size() + 1 && b.back() == '/') return same(b.substr(0, a.size()), a);
  return false;
}

}  // namespace fwc
