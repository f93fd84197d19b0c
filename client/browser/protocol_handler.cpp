/*
 * Receives a URL handed over by a browser and passes it to the application's check and open
 * callbacks. DispatchBrowserURL asks the registered factory for a dispatch object, invokes the
 * check on it and, if that accepts, the open. The factory copies its callbacks and user data into
 * each object. The check's result travels to the open through g_last_check, which all objects
 * share, so an open must follow its own check before another check runs.
 */
#include "browser/protocol_handler.h"

namespace fwc {

namespace {

constexpr size_t kUrlBuffer = 256;
int g_last_check = 0;
std::unique_ptr<CAutomationClassFactory> g_handler;

}  // namespace

std::string HandlerURLText(const std::string &url) { return url.substr(0, kUrlBuffer - 1); }
int LastProtocolCheck() { return g_last_check; }

CAutomationClassFactory::CAutomationClassFactory(std::string user_data, ProtocolCheck check,
                                                 ProtocolOpen open)
    : user_data_(std::move(user_data)), check_(std::move(check)), open_(std::move(open)) {}

HandlerResult CAutomationClassFactory::QueryInterface(const std::string &iid) {
  if (iid != "IUnknown" && iid != "IClassFactory") return HandlerResult::kNoInterface;
  AddRef();
  return HandlerResult::kOk;
}

long CAutomationClassFactory::Release() {
  // The count stops at 0 on extra calls. Dropping the last reference does not delete the object;
  // the registered one is owned by g_handler.
  if (references_ > 0) --references_;
  if (references_ == 0) cookie_ = 0;  // the registration is revoked with the last reference
  return references_;
}

HandlerResult CAutomationClassFactory::CreateInstance(const void *outer, const std::string &iid,
                                                      std::shared_ptr<CAutomationDispatch> *out) {
  // Cleared first, so the caller holds null after a refusal.
  out->reset();
  if (outer != nullptr) return HandlerResult::kNoAggregation;
  auto object = std::make_shared<CAutomationDispatch>(user_data_, check_, open_);
  HandlerResult r = object->QueryInterface(iid);
  if (r != HandlerResult::kOk) return r;
  *out = std::move(object);
  return HandlerResult::kOk;
}

CAutomationDispatch::CAutomationDispatch(std::string user_data, ProtocolCheck check,
                                         ProtocolOpen open)
    : user_data_(std::move(user_data)), check_(std::move(check)), open_(std::move(open)) {}

HandlerResult CAutomationDispatch::QueryInterface(const std::string &iid) {
  return iid == "IUnknown" || iid == "IDispatch" ? HandlerResult::kOk : HandlerResult::kNoInterface;
}

HandlerResult CAutomationDispatch::GetTypeInfo(int index) const {
  // No type library is registered: callers reach the object by dispid.
  return index != 0 ? HandlerResult::kBadIndex : HandlerResult::kNoInterface;
}

HandlerResult CAutomationDispatch::Invoke(int dispid, const std::vector<std::string> &args,
                                          int16_t *result) {
  const std::string url = HandlerURLText(args.empty() ? std::string() : args[0]);
  switch (dispid) {
    case kDispidCheck: {
      // Without a check callback the URL is accepted with the word 1. Otherwise any nonzero word
      // accepts: a check returning 5 gives the result 1, while the open callback later gets the 5
      // itself.
      int word = check_ ? check_(user_data_, url) : 1;
      if (result != nullptr) *result = (!check_ || word != 0) ? 1 : 0;
      g_last_check = word;
      break;
    }
    case kDispidOpen:
      if (open_) open_(user_data_, url, g_last_check);
      break;
    default:
      break;
  }
  return HandlerResult::kOk;
}

void SetProtocolHandler(std::unique_ptr<CAutomationClassFactory> factory) {
  g_handler = std::move(factory);
}

CAutomationClassFactory *GetProtocolHandler() { return g_handler.get(); }

// True means a handler took the URL, not that it was opened: a URL the check refuses also gives
// true.
bool DispatchBrowserURL(const std::string &url) {
  if (!g_handler) return false;
  std::shared_ptr<CAutomationDispatch> object;
  if (g_handler->CreateInstance(nullptr, "IDispatch", &object) != HandlerResult::kOk) return false;
  int16_t accepted = 0;
  object->Invoke(kDispidCheck, {url}, &accepted);
  if (accepted != 0) object->Invoke(kDispidOpen, {url}, nullptr);
  return true;
}

}  // namespace fwc
