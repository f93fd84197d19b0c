// The built-in agent class "QRTx": the base of every class that extends
// transfer clients. Its class methods offer URLs to its direct subclasses.
// It is written against the exported interface only.
#include <fwsdk/Agent.h>

#include "engine/agents/agent_internal.h"

namespace {

constexpr const char *kClassName = "QRTx";
constexpr const char *kSignature =
    ".checkURL(url=string);.handleURL(url=string,qrtc=object*);"
    ".check(file=string,url=string,qrtc=object);new(file=string,url=string);"
    "delete(forever=bool);startcache(source=string,cache=string,serverfilename=string);"
    "completed(qrtc=object,delete=bool*);";
// The class offers no update of its own: its update address is empty.
constexpr const char *kUpdateURL = "";
constexpr int kNameSize = fwsdk::kAgentClassNameMax + 1;

int classinfo(void *, void *, AgentParam *param) {
  const char **text = nullptr;
  int32_t *version = nullptr;
  if (AgentParam_StringPtr(param, "description", &text) && text != nullptr)
    *text = "Serves as a virtual class for extending the behavior of QRT clients.";
  if (AgentParam_StringPtr(param, "menu", &text) && text != nullptr)
    *text = "Guaranteed Transfer Protocol Extension";
  if (AgentParam_IntegerPtr(param, "version", &version) && version != nullptr) *version = 1;
  if (AgentParam_StringPtr(param, "updateURL", &text) && text != nullptr) *text = kUpdateURL;
  return Err_None;
}

// 0 when a direct subclass accepts the URL, else 14.
int check_url(void *, void *, AgentParam *param) {
  const char *url = nullptr;
  if (!AgentParam_String(param, "url", &url) || url == nullptr) return Err_Parameter;
  char name[kNameSize] = "";
  while (AgentClass_Iterate(kClassName, sizeof name, name) == Err_None && name[0] != '\0') {
    if (!AgentClass_MethodExists(name, "checkURL")) continue;
    if (AgentClass_Method(name, "checkURL", "url", AGENT_VALUE(url), AGENT_ARGS_END) == Err_None)
      return Err_None;
  }
  return Err_Cancel;
}

// Offers the URL to each direct subclass until one takes it and makes a
// client; 0 also when none takes it.
int handle_url(void *, void *, AgentParam *param) {
  const char *url = nullptr;
  void **qrtc = nullptr;
  if (!AgentParam_String(param, "url", &url) || url == nullptr ||
      !AgentParam_ObjectPtr(param, "qrtc", &qrtc) || qrtc == nullptr)
    return Err_Parameter;
  *qrtc = nullptr;
  char name[kNameSize] = "";
  for (;;) {
    Err step = AgentClass_Iterate(kClassName, sizeof name, name);
    if (step != Err_None) return step;
    if (name[0] == '\0') return Err_None;
    *qrtc = nullptr;
    int result = AgentClass_Method(name, "handleURL", "url", AGENT_VALUE(url), "qrtc",
                                   AGENT_VALUE(qrtc), AGENT_ARGS_END);
    if (result == Err_None && *qrtc != nullptr) return Err_None;
    *qrtc = nullptr;
  }
}

const AgentMethod kMethods[] = {
    {"classinfo", classinfo},
    {"checkURL", check_url},
    {"handleURL", handle_url},
    {nullptr, nullptr},
};

}  // namespace

namespace fwsdk {

Err qrtx_register() { return AgentClass_Register("/", kClassName, kSignature, kMethods, 0, 0); }

}  // namespace fwsdk
