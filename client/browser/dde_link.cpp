/*
 * Speaks the WWW_* message protocol in both directions. As client, a CDDEObject method packs its
 * arguments with FormatDdeItem, sends them through the installed transport and unpacks a 4-byte
 * number from the answer. As server, AnswerDdeRequest and AcceptDdePoke turn a topic name into its
 * number and choose the reply. Live objects share a lock-guarded list of service names, which
 * DdeServiceKnown consults. Transport and service host are plain pointers, not deleted here, and
 * the host must be installed before the objects it is to register.
 */
#include "browser/dde_link.h"

#include <fcntl.h>
#include <fwsdk/Error.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace fwc {

namespace {

// Indexed by DdeTopic, so the order must match the enum exactly; a name out of place would send
// and answer calls under the wrong topic.
constexpr const char *kTopicNames[kDdeTopicCount] = {
    "WWW_Activate",
    "WWW_Alert",
    "WWW_BeginProgress",
    "WWW_CancelProgress",
    "WWW_EndProgress",
    "WWW_Exit",
    "WWW_GetWindowInfo",
    "WWW_ListWindows",
    "WWW_MakingProgress",
    "WWW_OpenURL",
    "WWW_ParseAnchor",
    "WWW_QueryURLFile",
    "WWW_QueryViewer",
    "WWW_RegisterProtocol",
    "WWW_RegisterURLEcho",
    "WWW_RegisterViewer",
    "WWW_RegisterWindowChange",
    "WWW_SetProgressRange",
    "WWW_ShowFile",
    "WWW_UnRegisterProtocol",
    "WWW_UnRegisterURLEcho",
    "WWW_UnRegisterViewer",
    "WWW_UnRegisterWindowChange",
    "WWW_URLEcho",
    "WWW_Version",
    "WWW_ViewDocFile",
    "WWW_WindowChange",
};

constexpr const char *kServicePrefix = "NSTEST";

DdeTransport *g_transport = nullptr;
DdeServiceHost *g_service_host = nullptr;

// The live objects' service names and the counter that numbers them; all
// on the user-interface thread, the lock only keeps a stray caller safe.
std::mutex g_objects_lock;
std::vector<std::string> g_services;
unsigned g_next_number = 1;

uint32_t now_seconds() { return static_cast<uint32_t>(std::time(nullptr)); }

// The end of the field that starts at i: a quoted field runs to the next
// double quote without a backslash before it, then every field ends at ','.
size_t field_end(const std::string &item, size_t i) {
  if (i < item.size() && item[i] == '"') {
    // The scan starts after the opening quote, so a comma inside quotes does not end the field: in
    // "a,b",7 the closing quote is at index 4 and the comma found is at 5. Without a closing quote
    // the field runs to the end of the text.
    size_t j = i + 1;
    while (j < item.size() && !(item[j] == '"' && item[j - 1] != '\\')) ++j;
    i = j < item.size() ? j + 1 : j;
  }
  size_t comma = item.find(',', i);
  return comma == std::string::npos ? item.size() : comma;
}

// A unique file in the temporary folder whose name begins with "nstest".
std::string new_viewer_file() {
  const char *folder = std::getenv("TMPDIR");
  std::string pattern =
      std::string(folder != nullptr && *folder ? folder : "/tmp") + "/nstestXXXXXX";
  // mkstemp writes the final name over the X's, so it needs a writable, NUL-terminated buffer. It
  // also creates the file, which stays on disk and keeps the name taken after the descriptor is
  // closed.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return "\\delme.nst";
  ::close(fd);
  return name.data();
}

}  // namespace

const char kNavigatorService[] = "NETSCAPE";

const char *DdeTopicName(int topic) {
  return topic >= 0 && topic < kDdeTopicCount ? kTopicNames[topic] : "";
}

int DdeTopicOfName(const std::string &name) {
  for (int i = 0; i < kDdeTopicCount; ++i)
    if (name == kTopicNames[i]) return i;
  return -1;
}

std::string FormatDdeItem(const std::vector<DdeArg> &args) {
  std::string item;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) item += ',';
    const DdeArg &a = args[i];
    // An absent value still gets its comma, so later fields keep their positions.
    if (a.empty) continue;
    switch (a.code) {
      case DdeArg::kDW:
        item += std::to_string(a.number);
        break;
      case DdeArg::kCS:
        item += a.text;
        break;
      case DdeArg::kQCS:
        item += '"';
        for (char c : a.text) {
          if (c == '"') item += '\\';
          item += c;
        }
        item += '"';
        break;
      case DdeArg::kBL:
        item += a.number != 0 ? "TRUE" : "FALSE";
        break;
    }
  }
  return item;
}

// Skips n - 1 fields with their commas. For the item "a,b",,7 and n = 3 the fields start at 0, 6
// and 7, which gives 7. A quoted field comes back with its quotes, for ReadDdeQCS to strip.
std::string DdeField(const std::string &item, int n) {
  size_t i = 0;
  for (int k = 1; k < n; ++k) {
    i = field_end(item, i);
    if (i >= item.size()) return {};
    ++i;  // the ','
  }
  if (i > item.size()) return {};
  return item.substr(i, field_end(item, i) - i);
}

uint32_t ReadDdeDW(const std::string &field) {
  if (field.empty()) return 0;
  return static_cast<uint32_t>(std::strtoul(field.c_str(), nullptr, 10));
}

std::string ReadDdeQCS(const std::string &field) {
  if (field.size() < 2 || field.front() != '"') return {};
  size_t last = field.rfind('"');
  // When the last quote is at index 0 it is the opening one: the closing quote is missing and the
  // rest of the field is taken.
  std::string inner = field.substr(1, last == 0 ? std::string::npos : last - 1);
  std::string text;
  for (size_t i = 0; i < inner.size(); ++i) {
    // Only a backslash before a double quote is dropped, so a\"b becomes a"b while C:\dir keeps
    // its backslash.
    if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == '"') continue;
    text += inner[i];
  }
  return text;
}

bool ReadDdeBL(const std::string &field) { return strcasecmp(field.c_str(), "TRUE") == 0; }

std::string DdeBinaryDW(uint32_t value) {
  std::string data(4, '\0');
  // The bytes stay in the machine's own order, as request_dw reads them back.
  std::memcpy(data.data(), &value, 4);
  return data;
}

std::string DdeBinaryBL(bool value) {
  uint16_t v = value ? 1 : 0;
  std::string data(2, '\0');
  std::memcpy(data.data(), &v, 2);
  return data;
}

const char *DdeErrorName(unsigned code) {
  static constexpr const char *kNames[] = {"ADVACKTIMEOUT",       "BUSY",
                                           "DATAACKTIMEOUT",      "DLL_NOT_INITIALIZED",
                                           "DLL_USAGE",           "EXECACKTIMEOUT",
                                           "INVALIDPARAMETER",    "LOW_MEMORY",
                                           "DMLERR_MEMORY_ERROR", "DMLERR_NOTPROCESSED",
                                           "NO_CONV_ESTABLISHED", "POKEACKTIMEOUT",
                                           "POSTMSG_FAILED",      "REENTRANCY",
                                           "SERVER_DIED",         "SYS_ERROR",
                                           "UNADVACKTIMEOUT",     "UNFOUND_QUEUE_ID"};
  // The codes run without gaps, so the offset is the index: 0x400A gives 10, NO_CONV_ESTABLISHED.
  // The upper bound belongs to the last of the 18 names and must move with the table.
  if (code >= 0x4000 && code <= 0x4011) return kNames[code - 0x4000];
  return "Uknown Error";
}

void ReportDdeError(unsigned code) { Error("DDE error: %s", DdeErrorName(code)); }

void SetDdeTransport(DdeTransport *transport) { g_transport = transport; }
void SetDdeServiceHost(DdeServiceHost *host) { g_service_host = host; }

// The name stays listed even when registration fails. The host is called with g_objects_lock held,
// here and in the destructor, so it must not call DdeServiceKnown or LiveDdeObjects from there:
// the mutex is not recursive.
CDDEObject::CDDEObject() {
  std::lock_guard<std::mutex> lock(g_objects_lock);
  service_ = kServicePrefix + std::to_string(g_next_number++);
  g_services.push_back(service_);
  if (g_service_host != nullptr && !g_service_host->RegisterService(service_))
    Error("DDE service %s cannot be registered", service_.c_str());
}

CDDEObject::~CDDEObject() {
  std::lock_guard<std::mutex> lock(g_objects_lock);
  for (auto it = g_services.begin(); it != g_services.end(); ++it)
    if (*it == service_) {
      g_services.erase(it);
      break;
    }
  if (g_service_host != nullptr) g_service_host->UnregisterService(service_);
}

int LiveDdeObjects() {
  std::lock_guard<std::mutex> lock(g_objects_lock);
  return static_cast<int>(g_services.size());
}

// Returns 0 for no transport, a failed call or an answer under 4 bytes, so callers cannot tell
// these from a real answer of 0. Bytes past the fourth are ignored.
uint32_t CDDEObject::request_dw(int topic, const std::string &item) {
  std::string answer;
  if (g_transport == nullptr ||
      !g_transport->Request(kNavigatorService, DdeTopicName(topic), item, &answer))
    return 0;
  if (answer.size() < 4) return 0;
  uint32_t value;
  std::memcpy(&value, answer.data(), 4);
  return value;
}

uint32_t CDDEObject::Activate(uint32_t window, uint32_t flags) {
  return request_dw(kWwwActivate, FormatDdeItem({DdeArg::DW(window), DdeArg::DW(flags)}));
}

uint32_t CDDEObject::Version() {
  return request_dw(kWwwVersion, FormatDdeItem({DdeArg::CS("WWW_Version")}));
}

uint32_t CDDEObject::OpenURL(const std::string &url, const std::string &save_file, uint32_t window,
                             uint32_t flags, const std::string &post_data,
                             const std::string &post_mime, const std::string &progress_server) {
  auto quoted_or_empty = [](const std::string &text) {
    return text.empty() ? DdeArg::Empty() : DdeArg::QCS(text);
  };
  // The seven fields have fixed positions. With only the URL u, window 5 and flags 0 the item is
  // "u",,5,0,,, where an empty text is an empty field, not a pair of quotes.
  std::string item =
      FormatDdeItem({DdeArg::QCS(url), quoted_or_empty(save_file), DdeArg::DW(window),
                     DdeArg::DW(flags), quoted_or_empty(post_data), quoted_or_empty(post_mime),
                     progress_server.empty() ? DdeArg::Empty() : DdeArg::CS(progress_server)});
  return request_dw(kWwwOpenURL, item);
}

bool DdeServiceKnown(const std::string &service) {
  std::lock_guard<std::mutex> lock(g_objects_lock);
  for (const std::string &name : g_services)
    if (name == service) return true;
  return false;
}

// The data format depends on the topic: 4 bytes for a number, 2 for a flag, quoted text with a NUL
// for the viewer file. A topic without a case here is reported and leaves answered false.
DdeServerReply AnswerDdeRequest(const std::string &topic, const std::string &item) {
  DdeServerReply reply;
  reply.answered = true;
  switch (DdeTopicOfName(topic)) {
    case kWwwAlert:
      reply.data = DdeBinaryDW(0);
      break;
    case kWwwBeginProgress:
    case kWwwOpenURL:
      // The answer is a transaction id: the time in seconds.
      reply.data = DdeBinaryDW(now_seconds());
      break;
    case kWwwMakingProgress:
      reply.data = DdeBinaryBL(false);
      break;
    case kWwwQueryViewer: {
      std::string name = FormatDdeItem({DdeArg::QCS(new_viewer_file())});
      reply.data = name + std::string(1, '\0');
      break;
    }
    default:
      Error("Unknown DDE request received\n");
      reply.answered = false;
      break;
  }
  (void)item;
  return reply;
}

// The listed topics are acknowledged whatever their item holds; others are reported and refused.
bool AcceptDdePoke(const std::string &topic, const std::string &item) {
  switch (DdeTopicOfName(topic)) {
    case kWwwEndProgress:
    case kWwwSetProgressRange:
    case kWwwURLEcho:
    case kWwwViewDocFile:
    case kWwwWindowChange:
      // Read and acknowledged; nothing else happens.
      (void)DdeField(item, 1);
      return true;
    default:
      Error("Unknown DDE poke received\n");
      return false;
  }
}

}  // namespace fwc
