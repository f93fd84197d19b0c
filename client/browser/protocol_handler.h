// The class object browsers hand URLs of the program's schemes to: it makes
// dispatch objects whose Invoke passes the URL to two callbacks of the
// application, a check (1) and then an open (2). URLs reach it from the
// instance hand-over (a browser starts the program with the URL).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fwc {

enum ProtocolHandlerDispid : int { kDispidCheck = 1, kDispidOpen = 2 };

// Results in the class object's own terms.
enum class HandlerResult { kOk, kNoInterface, kNoAggregation, kOutOfMemory, kBadIndex };

using ProtocolCheck = std::function<int(const std::string &user_data, const std::string &url)>;
using ProtocolOpen =
    std::function<void(const std::string &user_data, const std::string &url, int checked)>;

class CAutomationDispatch;

class CAutomationClassFactory {
 public:
  CAutomationClassFactory(std::string user_data, ProtocolCheck check, ProtocolOpen open);
  // Interfaces by name: "IUnknown" and "IClassFactory".
  HandlerResult QueryInterface(const std::string &iid);
  long AddRef() { return ++references_; }
  long Release();
  // outer: an aggregating object (refused). iid of the new object.
  HandlerResult CreateInstance(const void *outer, const std::string &iid,
                               std::shared_ptr<CAutomationDispatch> *out);
  void set_cookie(uint32_t cookie) { cookie_ = cookie; }
  uint32_t cookie() const { return cookie_; }
  long references() const { return references_; }

 private:
  uint32_t cookie_ = 0;
  long references_ = 0;
  std::string user_data_;
  ProtocolCheck check_;
  ProtocolOpen open_;
};

class CAutomationDispatch {
 public:
  CAutomationDispatch(std::string user_data, ProtocolCheck check, ProtocolOpen open);
  // "IUnknown" and "IDispatch".
  HandlerResult QueryInterface(const std::string &iid);
  int GetTypeInfoCount() const { return 1; }
  HandlerResult GetTypeInfo(int index) const;
  // The arguments are the call's texts; for dispid 1 result gets 1 (accepted)
  // or 0. Always kOk.
  HandlerResult Invoke(int dispid, const std::vector<std::string> &args, int16_t *result);

 private:
  std::string user_data_;
  ProtocolCheck check_;
  ProtocolOpen open_;
};

// The URL as the callbacks get it: cut to 255 bytes.
std::string HandlerURLText(const std::string &url);
// The word the most recent check returned (shared by all dispatch objects).
int LastProtocolCheck();

// The application's class object ("netscape" as user data); null until
// registered. DispatchBrowserURL runs check and open on it as a browser's
// call would, false when none is registered.
void SetProtocolHandler(std::unique_ptr<CAutomationClassFactory> factory);
CAutomationClassFactory *GetProtocolHandler();
bool DispatchBrowserURL(const std::string &url);

}  // namespace fwc
