#include "core/request_dispatch.h"

#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/Schedule.h>
#include <fwsdk/Time.h>
#include <fwsdk/URL.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <utility>

#include "core/client_paths.h"
#include "core/url_shortcut.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

namespace {

std::atomic<RequestDispatcher *> g_current{nullptr};

// Schedule modes of a new entry: 0 do not ask, 1 always ask, 2 as the
// ask-for-schedule preference says.
constexpr int kScheduleGiven = 0;
constexpr int kScheduleAlwaysAsk = 1;
constexpr int kScheduleByPreference = 2;

Schedule *schedule_at(const TimeData &when) {
  Time at;
  if (Time_FromData(&when, &at) == nullptr) return nullptr;
  Schedule *schedule = Schedule_New();
  if (schedule == nullptr) return nullptr;
  ScheduleEvent event;
  if (ScheduleEvent_SetAbsolute(&at, &event) != 0 ||
      Schedule_AddEvent(schedule, nullptr, &event) != 0) {
    Schedule_Delete(schedule);
    return nullptr;
  }
  return schedule;
}

std::optional<std::string> resolve_native(const std::string &path) {
  char out[OS_TEXT_BUFFER_SIZE];
  if (File_GetRealPath(DosPathToFileName(path).c_str(), out) != 0) return std::nullopt;
  char native[OS_TEXT_BUFFER_SIZE];
  if (WinOSFile_FileNameToDOSName(out, native) != 0) return std::nullopt;
  return std::string(native);
}

// A request the queue holds already (its entry carries it out) or one the
// user cancelled is no refusal.
bool refused(Err result) { return result != 0 && result != Err_Cancel; }

}  // namespace

void RequestDispatcher::SetCurrent(RequestDispatcher *dispatcher) { g_current = dispatcher; }

Err RequestDispatcher::AddTransferCallback(const char *source, const char *destination, int flags,
                                           void **out) {
  if (out) *out = nullptr;
  RequestDispatcher *current = g_current;
  if (current == nullptr) return Err_NotInited;
  return current->HandleTransferRequest(source, destination, flags);
}

Err RequestDispatcher::HandleTransferRequest(const char *source, const char *destination,
                                             int flags) {
  int mode = (flags & 1) ? kScheduleAlwaysAsk : kScheduleByPreference;
  Schedule *schedule = nullptr;
  const std::string &text = options_.value(kSwitchSchedule);
  if (!text.empty()) {
    TimeData now;
    Time_GetData(&now);
    if (std::optional<TimeData> when = ParseScheduleText(text, now.year)) {
      schedule = schedule_at(*when);
      if (schedule != nullptr) mode = kScheduleGiven;
    }
  }
  // An FTP folder named with its '/' goes to the folder expander as soon as
  // its entry starts, with no session to learn that it is a folder; its
  // files arrive in the folder of its name as they do without the '/'.
  // Repeated trailing '/'s count as one.
  std::string folder;
  if (source != nullptr && URL_GetProtocolType(source) == ProtocolType_FTP &&
      std::strstr(source, "://$") == nullptr) {
    folder = source;
    const size_t path = folder.find('/', folder.find("://") + 3);
    while (path != std::string::npos && folder.size() > path + 1 && folder.back() == '/' &&
           folder[folder.size() - 2] == '/')
      folder.pop_back();
    source = folder.c_str();
  }
  TransferPlan plan = PlanTransferRequest(source, destination, [](const char *url) {
    int upload = 0;
    if (QRTClient_CheckURL(url, &upload) != 0) return std::optional<bool>();
    return std::optional<bool>(upload != 0);
  });
  Err result = plan.result;
  if (result == 0) {
    if (!options_.has(kSwitchHidden)) target_.ShowMainWindowIfHidden();
    result = target_.CreateTransfer(plan, options_, schedule, mode);
  }
  if (options_.has(kSwitchProgress)) target_.ShowProgressWindow();
  Schedule_Delete(schedule);
  // The options of the next transfer are used once.
  options_.given[kSwitchMove] = options_.given[kSwitchRemoveOnError] = false;
  options_.given[kSwitchStatusBAT] = options_.given[kSwitchSchedule] = false;
  options_.values[kSwitchStatusBAT].clear();
  options_.values[kSwitchSchedule].clear();
  return result;
}

void RequestDispatcher::settle(Err result) {
  const bool was_refused = refused(result);
  target_.RequestSettled(was_refused);
  if (answer_) std::exchange(answer_, nullptr)(was_refused ? result : 0);
}

void RequestDispatcher::HandleCommandArgument(const std::string &text) {
  if (std::optional<std::string> shortcut = UrlShortcutPath(text)) {
    target_.OpenUrlShortcut(*shortcut);
    settle(0);
    return;
  }
  CommandArgument argument = ClassifyCommandArgument(text, resolve_native);
  switch (argument.kind) {
    case CommandArgument::Kind::kSendFiles: {
      std::string destination;
      Err result = 0;
      if (target_.RunSendFilesDialog(argument.source, &destination))
        result = HandleTransferRequest(argument.source.c_str(), destination.c_str(), 0);
      settle(result);
      return;
    }
    case CommandArgument::Kind::kTransfer:
      settle(HandleTransferRequest(argument.source.c_str(), argument.destination.c_str(), 0));
      return;
    case CommandArgument::Kind::kProtocolURL: {
      // Not a browser: a folder URL written with its '/' is received like
      // one without it. A URL that is no URL was settled as refused.
      int r = check_protocol_url(argument.source, true);
      if (r == 1) queue_pending_url(argument.source, std::exchange(answer_, nullptr));
      return;
    }
  }
}

int RequestDispatcher::CheckProtocolURL(const std::string &given) {
  return check_protocol_url(given, false);
}

int RequestDispatcher::check_protocol_url(const std::string &given, bool from_request) {
  target_.ActivateMainWindow(false, false);
  std::string url = given;
  if (!url.empty() && url.back() == '/' && url.find("://$") != std::string::npos) url.pop_back();
  int upload = 0;
  if (QRTClient_CheckURL(url.c_str(), &upload) != 0) {
    std::string shown = MaskURLPassword(url);
    Error("URL is invalid: '%s'", shown.c_str());
    // The refusal is settled before the warning waits for the user: a
    // later start that handed the URL over has its answer at once.
    if (from_request) settle(Err_Invalid);
    if (!options_.has(kSwitchHidden))
      target_.ShowWarning(FormatResString(kIdsUnparsableURL, shown.c_str()));
    return 0;
  }
  if (upload) return 1;
  // A browser shows a folder URL itself.
  if (!from_request && !url.empty() && url.back() == '/') return 0;
  queue_pending_url(url, from_request ? std::exchange(answer_, nullptr) : nullptr);
  return 2;
}

void RequestDispatcher::queue_pending_url(const std::string &url, ForwardedAnswer answer) {
  pending_urls_.push_back({url, std::move(answer)});
  target_.PostPendingURL();
}

void RequestDispatcher::OpenProtocolURL(const std::string &url, int mode) {
  if (mode == 2) return;
  int upload = 0;
  QRTClient_CheckURL(url.c_str(), &upload);
  queue_pending_url(url, nullptr);
}

void RequestDispatcher::HandlePendingURL() {
  if (pending_urls_.empty()) return;
  PendingURL pending = std::move(pending_urls_.front());
  pending_urls_.pop_front();
  if (pending.url.empty()) return;
  // The answer this URL owes is its own: a request handed over meanwhile
  // (from the loop of a dialog the engine's request opens) keeps its own.
  ForwardedAnswer outer = std::exchange(answer_, std::move(pending.answer));
  Err result = QRTClientSystem_HandleURL(pending.url.c_str());
  if (result != 0) {
    std::string shown = MaskURLPassword(pending.url);
    Error("Request for %s ended with error %d", shown.c_str(), result);
  }
  settle(result);
  answer_ = std::move(outer);
}

void RequestDispatcher::handle_shell_command_of_request() {
  bool show_progress = !options_.has(kSwitchHidden) || options_.has(kSwitchProgress);
  switch (options_.shell_command) {
    case 0:
      target_.ActivateMainWindow(true, show_progress);
      break;
    case 1: {
      std::string name = options_.file_name;
      if (!name.empty() && name[0] == '"') {
        name.erase(0, 1);
        name = name.substr(0, name.find('"'));
      }
      HandleCommandArgument(name);
      break;
    }
    case 2:
    case 3:
    case 4:
      break;
    default:
      target_.ActivateMainWindow(true, show_progress);
      break;
  }
}

void RequestDispatcher::HandleForwarded(const HandoverMessage &message, ForwardedAnswer answer) {
  if (message.kind != FrameKind::kRequest) {
    answer(handle_other_frame(message));
    return;
  }
  // The request's answer waits with it: it is given where the request is
  // settled, or goes with the URL passed on to a posted call. A request
  // that settles nothing (it only shows a window) is answered at the end.
  ForwardedAnswer outer = std::exchange(answer_, std::move(answer));
  options_ = LoadCommandLineInfo(message.values);
  if (options_.has(kSwitchHidden)) target_.HideMainWindow();
  target_.ApplyPreferenceOptions(options_);
  target_.CommandLineReplaced(options_);
  if (options_.shell_command < 0 || options_.shell_command > 5) options_.shell_command = -1;
  handle_shell_command_of_request();
  if (ForwardedAnswer left = std::exchange(answer_, std::move(outer))) left(0);
}

int RequestDispatcher::handle_other_frame(const HandoverMessage &message) {
  switch (message.kind) {
    case FrameKind::kRequest:
      break;
    case FrameKind::kExplore:
      if (!message.text.empty()) target_.OpenExploreProfile(message.text);
      return 0;
    case FrameKind::kPurge:
      target_.DeleteCompletedEntries(message.received != 0, message.number);
      return 0;
    case FrameKind::kCommand:
      switch (message.number) {
        case kCommandQuit:
          target_.Quit();
          return 0;
        case kCommandUninstall:
          target_.Uninstall();
          return 0;
        case kCommandUpdate:
          target_.RunSoftwareUpdate();
          return 0;
        default:
          return Err_Invalid;
      }
    case FrameKind::kAck:
      break;
  }
  return Err_Invalid;
}

}  // namespace fwc
