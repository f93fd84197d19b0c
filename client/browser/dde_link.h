// Navigator's inter-program message interface: topics named WWW_*, whose
// arguments travel in the item text as comma-separated fields. The client
// side calls the browser's service "NETSCAPE"; the server side answers the
// browser under this program's own service names "NSTEST<n>". The messages
// themselves travel over a transport that the program installs (the
// toolkit's IPC classes over a Unix socket) or a test provides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fwc {

enum DdeTopic : int {
  kWwwActivate = 0,
  kWwwAlert,
  kWwwBeginProgress,
  kWwwCancelProgress,
  kWwwEndProgress,
  kWwwExit,
  kWwwGetWindowInfo,
  kWwwListWindows,
  kWwwMakingProgress,
  kWwwOpenURL,
  kWwwParseAnchor,
  kWwwQueryURLFile,
  kWwwQueryViewer,
  kWwwRegisterProtocol,
  kWwwRegisterURLEcho,
  kWwwRegisterViewer,
  kWwwRegisterWindowChange,
  kWwwSetProgressRange,
  kWwwShowFile,
  kWwwUnRegisterProtocol,
  kWwwUnRegisterURLEcho,
  kWwwUnRegisterViewer,
  kWwwUnRegisterWindowChange,
  kWwwURLEcho,
  kWwwVersion,
  kWwwViewDocFile,
  kWwwWindowChange,
  kDdeTopicCount
};

const char *DdeTopicName(int topic);
// The topic number of a name, -1 when unknown.
int DdeTopicOfName(const std::string &name);

extern const char kNavigatorService[];  // "NETSCAPE"

// One argument of an item text, written by its code: DW (unsigned
// decimal), CS (as it is), QCS (quoted, a backslash before every inner
// double quote), BL (TRUE or FALSE).
struct DdeArg {
  enum Code { kDW, kCS, kQCS, kBL } code;
  uint32_t number = 0;
  std::string text;
  bool empty = false;  // an absent value: an empty field
  static DdeArg DW(uint32_t v) { return {kDW, v, {}, false}; }
  static DdeArg CS(std::string t) { return {kCS, 0, std::move(t), false}; }
  static DdeArg QCS(std::string t) { return {kQCS, 0, std::move(t), false}; }
  static DdeArg BL(bool v) { return {kBL, v ? 1u : 0u, {}, false}; }
  static DdeArg Empty() { return {kCS, 0, {}, true}; }
};
std::string FormatDdeItem(const std::vector<DdeArg> &args);
// Field n (from 1) of an item text, raw; empty when missing.
std::string DdeField(const std::string &item, int n);
uint32_t ReadDdeDW(const std::string &field);
std::string ReadDdeQCS(const std::string &field);
bool ReadDdeBL(const std::string &field);

// An answer: "DW" answers carry 4 binary bytes, "BL" answers 2; anything
// else is text with its NUL.
std::string DdeBinaryDW(uint32_t value);
std::string DdeBinaryBL(bool value);

// The name of a transport error code ("BUSY", "SERVER_DIED", ...).
const char *DdeErrorName(unsigned code);
// Transport error codes a link reports.
constexpr unsigned kDdeNotProcessed = 0x4009;
constexpr unsigned kDdeNoConversation = 0x400A;
// Writes the name of a transport error through Error.
void ReportDdeError(unsigned code);

// The client side's way to the browser: one conversation per call.
class DdeTransport {
 public:
  virtual ~DdeTransport() = default;
  // False when no conversation could be made or the call failed.
  virtual bool Request(const std::string &service, const std::string &topic,
                       const std::string &item, std::string *answer) = 0;
  virtual bool Poke(const std::string &service, const std::string &topic, const std::string &item,
                    const std::string &data) = 0;
};
// The server side's listener: a service name this program answers under.
class DdeServiceHost {
 public:
  virtual ~DdeServiceHost() = default;
  virtual bool RegisterService(const std::string &name) = 0;
  virtual void UnregisterService(const std::string &name) = 0;
};
// Installed by the program (or a test); null: no transport, every client
// call fails and no service is registered.
void SetDdeTransport(DdeTransport *transport);
void SetDdeServiceHost(DdeServiceHost *host);

// One Navigator driver's link: its service name and the client calls.
class CDDEObject {
 public:
  CDDEObject();
  ~CDDEObject();
  CDDEObject(const CDDEObject &) = delete;
  CDDEObject &operator=(const CDDEObject &) = delete;
  const std::string &ServiceName() const { return service_; }

  uint32_t Activate(uint32_t window, uint32_t flags);
  uint32_t Version();
  uint32_t OpenURL(const std::string &url, const std::string &save_file, uint32_t window,
                   uint32_t flags, const std::string &post_data, const std::string &post_mime,
                   const std::string &progress_server);

 private:
  uint32_t request_dw(int topic, const std::string &item);
  std::string service_;
};

// The number of link objects alive (the topic table lives while any does).
int LiveDdeObjects();

// What the server answers the browser. A request has a reply (answered
// false: nothing); a poke is acknowledged (true) or refused.
struct DdeServerReply {
  bool answered = false;
  std::string data;
};
// True when the service is one of the live objects' names.
bool DdeServiceKnown(const std::string &service);
DdeServerReply AnswerDdeRequest(const std::string &topic, const std::string &item);
bool AcceptDdePoke(const std::string &topic, const std::string &item);

}  // namespace fwc
