// The rules by which outside requests become transfers and preference
// changes: preference switches applied to the transfer preferences, the
// /schedule text, command-line words, and the source and destination of a
// transfer request. Plain decisions; the application carries them out.
#pragma once

#include <fwsdk/Base.h>
#include <fwsdk/QRTPrefs.h>

#include <functional>
#include <optional>
#include <string>

#include "core/command_line.h"

namespace fwc {

// What the preference switches changed.
struct PreferenceChanges {
  bool record = false;    // the QRTPrefs record (save it)
  bool netscape = false;  // Application/NetscapeAutomation
  bool startup = false;   // Application/Startup
};

// Applies the switches 13-46 in their fixed order to the record, the two
// profile values and the day-log flag. A text too long for its field is
// refused (reported) and changes nothing.
PreferenceChanges ApplyPreferenceSwitches(const CommandLineOptions &options, QRTPrefs &prefs,
                                          int &netscape_automation, int &startup, int &day_log);

// A /schedule text as local time fields: "month/day/year hour:minute", else
// "month-day-year hour:minute"; year 0 is current_year, below 80 adds 2000,
// below 100 adds 1900; an hour below 12 adds 12 with "PM" or "pm". Nothing
// when month or day is 0.
std::optional<TimeData> ParseScheduleText(const std::string &text, uint32_t current_year);

// What a command-line text asks for.
struct CommandArgument {
  enum class Kind {
    kSendFiles,    // a local file: the Send Files dialog for `source`
    kTransfer,     // a URL and a local path: source to destination
    kProtocolURL,  // a URL alone (or what did not resolve): check and open it
  } kind;
  std::string source, destination;
};
// A command-line text with its local path anchored in `folder` (the
// current folder of the process that was given it): the path after a URL
// when it is relative, or a relative path alone when it names something in
// that folder. A running instance that is handed the text has a current
// folder of its own, so the text is anchored before it leaves.
std::string AnchorCommandArgument(const std::string &text, const std::string &folder);
// resolve: a native path's real path, or nothing when it does not exist.
CommandArgument ClassifyCommandArgument(
    const std::string &text,
    const std::function<std::optional<std::string>(const std::string &)> &resolve);

// How a transfer request is carried out.
struct TransferPlan {
  Err result = 0;  // non-zero: refused with this result
  bool upload = false;
  std::string url;         // the remote URL (for an upload its destination)
  std::string local_path;  // SDK path of the local file; empty: ask / default folder
};
// check_upload: QRTClient_CheckURL of a zvx URL (nothing on error, else
// whether it is an upload).
TransferPlan PlanTransferRequest(
    const char *source, const char *destination,
    const std::function<std::optional<bool>(const char *)> &check_upload);

// The URL for diagnostics: a password after the user name is shown as
// "****", and a scrambled tail ("://$...") is not shown at all.
std::string MaskURLPassword(const std::string &url);

// Equal without case, or one is the other and one '/' more.
bool EqualURLs(const std::string &a, const std::string &b);

}  // namespace fwc
