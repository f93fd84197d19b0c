// Start and stop of the transfer engine's agents, and the semaphore shared
// by the agent lists of all transfer clients.
#include <fwsdk/Agent.h>
#include <fwsdk/Error.h>
#include <fwsdk/Thread.h>

#include "engine/agents/agent_internal.h"
#include "foundation/file_internal.h"
#include "platform/module_path.h"
#include "platform/paths.h"

#include <cstring>

namespace {

constexpr uint32_t kAgentListWait = 5000;  // milliseconds

Semaphore *g_agent_lists = nullptr;

// The folder of the running program in SDK form. It comes from the program
// file itself, never from the current folder.
Err program_folder(char *out) {
  char native[fwsdk::kPathSize];
  Err result = fwplat::module_file_path(nullptr, native, sizeof native);
  if (result != Err_None) return result;
  char *slash = std::strrchr(native, '/');
  if (native[0] != '/' || slash == nullptr) return Err_NotFound;
  slash[slash == native ? 1 : 0] = '\0';
  return fwplat::native_to_sdk_path(native, out, fwsdk::kPathSize);
}

}  // namespace

namespace fwsdk {

Err agent_engine_start() {
  if (g_agent_lists != nullptr) return Err_Inited;
  g_agent_lists = Semaphore_New(1, 1);
  if (g_agent_lists == nullptr) return Err_Memory;
  Err result = AgentSystem_Init();
  if (result == Err_None) result = qrtx_register();
  char folder[kPathSize];
  if (result == Err_None) result = program_folder(folder);
  if (result == Err_None) result = AgentSystem_Load(folder);
  if (result != Err_None) agent_engine_stop();
  return result;
}

void agent_engine_stop() {
  if (g_agent_lists != nullptr) Semaphore_Delete(g_agent_lists);
  g_agent_lists = nullptr;
  AgentSystem_Exit();
}

Err agent_lists_wait() {
  if (g_agent_lists == nullptr) return Err_NotInited;
  return Semaphore_Wait(g_agent_lists, kAgentListWait);
}

void agent_lists_signal() {
  if (g_agent_lists != nullptr) Semaphore_Signal(g_agent_lists);
}

}  // namespace fwsdk
