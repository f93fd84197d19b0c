// The software-update object: an agent of the plug-in class "SoftObject"
// that the desktop client drives through these calls.
#include <fwsdk/Agent.h>
#include <fwsdk/String.h>

extern "C" {

// Offers a plug-in agent as plain C calls: SoftObject_New creates it, the calls after that pass on
// a method name with named arguments, and SoftObject_Delete ends it.
FWSDK_API Err SoftObject_New(const char *name, const char *url, Agent **agent) {
  Err result = Agent_New(agent, "SoftObject", "name", AGENT_VALUE(name), "url", AGENT_VALUE(url),
                         AGENT_ARGS_END);
  return result == Err_NotFound ? Err_NotInited : result;
}

FWSDK_API int SoftObject_Update(Agent *agent) {
  return Agent_Method(agent, "update", AGENT_ARGS_END);
}

FWSDK_API int SoftObject_Check(Agent *agent, void **qrtc, char *message, int *iswebsite) {
  // The results are cleared first, so they are defined even if the agent sets none.
  if (qrtc != nullptr) *qrtc = nullptr;
  if (message != nullptr) message[0] = '\0';
  if (iswebsite != nullptr) *iswebsite = 0;
  const char *text = nullptr;
  int result =
      Agent_Method(agent, "check", "qrtc", AGENT_VALUE(qrtc), "message", AGENT_VALUE(&text),
                   "iswebsite", AGENT_VALUE(iswebsite), AGENT_ARGS_END);
  // The agent only hands back a pointer; message must have room for SOFTOBJECT_MESSAGE_SIZE bytes.
  if (message != nullptr && text != nullptr) String_CopyMax(text, SOFTOBJECT_MESSAGE_SIZE, message);
  // Err_NotFound from the check is reported as success, with the results as they stand.
  return result == Err_NotFound ? Err_None : result;
}

FWSDK_API int SoftObject_Reject(Agent *agent, void *qrtc) {
  return Agent_Method(agent, "reject", "qrtc", AGENT_VALUE(qrtc), AGENT_ARGS_END);
}

FWSDK_API void SoftObject_Delete(Agent *agent) { Agent_Delete(agent, AGENT_ARGS_END); }

}  // extern "C"
