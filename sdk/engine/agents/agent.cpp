// Agents: instances of agent classes with one data block per class level.
#include <fwsdk/Error.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <cstring>

#include "engine/agents/agent_internal.h"

namespace {

constexpr uint32_t kAgentTag = fwsdk::tag("agnt");
constexpr uint32_t kClassNameBound = 1024;  // stored class names

// An error that stops the traversal: 10 (Exceed) is soft and lets it go on.
Err hard_error(Traverse *traverse) {
  Err error = Traverse_GetError(traverse);
  return error == Err_Exceed ? Err_None : error;
}

// Frees memory only; any "delete" methods must have run before. It also works on a half-allocated
// agent, whose remaining slots are still null.
void free_agent(Agent *agent) {
  for (int level = 0; level <= agent->agent_class->level; ++level)
    Memory_Delete(agent->instance_data[level]);
  Memory_Delete(agent);
}

Err allocate_agent(AgentClass *agent_class, Agent **out) {
  *out = nullptr;
  // Levels count from 0, so a class at level 2 needs 3 slots: its own and those of its two bases.
  size_t levels = static_cast<size_t>(agent_class->level) + 1;
  auto *agent = static_cast<Agent *>(Memory_NewZero(sizeof(Agent) + sizeof(void *) * levels));
  if (agent == nullptr) return Err_Memory;
  agent->tag = kAgentTag;
  agent->agent_class = agent_class;
  for (AgentClass *at = agent_class; at != nullptr; at = at->base) {
    // The slot stays null, which construct_levels takes as a level without instance data.
    if (at->instance_data_size == 0) continue;
    agent->instance_data[at->level] = Memory_NewZero(at->instance_data_size);
    if (agent->instance_data[at->level] == nullptr) {
      free_agent(agent);
      return Err_Memory;
    }
  }
  *out = agent;
  return Err_None;
}

// "delete" on the levels from top down to 0; failures are ignored.
void delete_levels(Agent *agent, int top, const fwsdk::AgentArguments *arguments) {
  // Derived levels go first, while the data of their bases is still intact. A top of -1 runs
  // nothing.
  for (int level = top; level >= 0; --level)
    fwsdk::agent_call(agent->agent_class, level, agent, "delete", arguments, true);
}

// A constructor method on every level, base first. A level without it is
// accepted unless it has instance data. The failing level is in *failed.
int construct_levels(Agent *agent, const char *method, const fwsdk::AgentArguments *arguments,
                     int *failed) {
  for (int level = 0; level <= agent->agent_class->level; ++level) {
    int result = fwsdk::agent_call(agent->agent_class, level, agent, method, arguments, true);
    // A level with data but no such method would be left with a block nobody filled, so that is an
    // error.
    if (result == Err_Unimplemented)
      result = agent->instance_data[level] == nullptr ? Err_None : Err_NotInited;
    if (result != Err_None) {
      *failed = level;
      return result;
    }
  }
  return Err_None;
}

Err new_agent(Agent **out, AgentClass *agent_class, const fwsdk::AgentArguments *arguments) {
  Agent *agent = nullptr;
  Err result = allocate_agent(agent_class, &agent);
  if (result != Err_None) return result;
  int failed = 0;
  result = construct_levels(agent, "new", arguments, &failed);
  if (result != Err_None) {
    fwsdk::AgentArguments none = {0, nullptr};
    // Only the levels below the failing one were constructed: a failure at level 2 deletes 1 and
    // 0, one at level 0 deletes none. They get an empty argument list, not the caller's.
    delete_levels(agent, failed - 1, &none);
    free_agent(agent);
    return result;
  }
  *out = agent;
  return Err_None;
}

// The traverse method's arguments: the Traverse and the class version.
fwsdk::AgentArguments traverse_arguments(Traverse *traverse, int32_t version,
                                         fwsdk::AgentArgumentPair (&pairs)[2]) {
  // The returned arguments point into pairs, so the caller's array must live until the method
  // calls are done.
  pairs[0] = {"traverse", reinterpret_cast<intptr_t>(traverse)};
  pairs[1] = {"version", static_cast<intptr_t>(version)};
  return {2, pairs};
}

// Writes the class name, the version and then the data of each level, base first; read_agent
// depends on this order. A null agent is an empty name with nothing after it.
void write_agent(Traverse *traverse, Agent *agent) {
  char name[kClassNameBound] = "";
  if (agent == nullptr) {
    Traverse_String(traverse, sizeof name, name);
    return;
  }
  String_CopyMax(agent->agent_class->name, sizeof name, name);
  int32_t version = agent->agent_class->registered;
  Traverse_String(traverse, sizeof name, name);
  Traverse_Int32(traverse, &version);
  if (hard_error(traverse) != Err_None) return;
  fwsdk::AgentArgumentPair pairs[2];
  fwsdk::AgentArguments arguments = traverse_arguments(traverse, version, pairs);
  int failed = 0;
  int result = construct_levels(agent, "traverse", &arguments, &failed);
  // An error the traversal already holds is kept; the method's result is recorded only when there
  // is no hard one.
  if (result != Err_None && hard_error(traverse) == Err_None) Traverse_SetError(traverse, result);
}

void read_agent(Traverse *traverse, Agent **out) {
  *out = nullptr;
  char name[kClassNameBound] = "";
  Traverse_String(traverse, sizeof name, name);
  // An empty name stands for a null agent: *out stays null, no error is set and no version is
  // read.
  if (hard_error(traverse) != Err_None || name[0] == '\0') return;
  int32_t version = 0;
  Traverse_Int32(traverse, &version);
  if (hard_error(traverse) != Err_None) return;
  AgentClass *agent_class = fwsdk::agent_find_class(name);
  if (agent_class == nullptr) {
    Traverse_SetError(traverse, Err_NotFound);
    return;
  }
  Agent *agent = nullptr;
  Err result = allocate_agent(agent_class, &agent);
  if (result == Err_None) {
    fwsdk::AgentArgumentPair pairs[2];
    // The version passed on is the one from the stream, not the class's registered one, so a
    // method can tell which layout it is reading. "traverse" takes the place of "new" here.
    fwsdk::AgentArguments arguments = traverse_arguments(traverse, version, pairs);
    int failed = 0;
    result = construct_levels(agent, "traverse", &arguments, &failed);
    // A level that failed a read leaves no "delete" to run.
    if (result == Err_None) result = hard_error(traverse);
    if (result != Err_None) {
      free_agent(agent);
      agent = nullptr;
    }
  }
  if (result != Err_None && hard_error(traverse) == Err_None) Traverse_SetError(traverse, result);
  *out = agent;
}

}  // namespace

extern "C" {

FWSDK_API Err Agent_New(Agent **agent, const char *class_name, ...) {
  if (agent == nullptr) return Err_Invalid;
  *agent = nullptr;
  AgentClass *agent_class = fwsdk::agent_find_class(class_name);
  if (agent_class == nullptr) return Err_NotFound;
  va_list list;
  va_start(list, class_name);
  fwsdk::AgentArguments arguments;
  Err result = fwsdk::agent_collect_arguments(list, &arguments);
  va_end(list);
  if (result != Err_None) return result;
  // On failure new_agent leaves *agent null. The arguments are freed either way.
  result = new_agent(agent, agent_class, &arguments);
  fwsdk::agent_free_arguments(&arguments);
  return result;
}

FWSDK_API void Agent_Delete(Agent *agent, ...) {
  if (agent == nullptr) return;
  va_list list;
  va_start(list, agent);
  fwsdk::AgentArguments arguments;
  // Without memory for the arguments the levels are still deleted, bare.
  fwsdk::agent_collect_arguments(list, &arguments);
  va_end(list);
  // The methods still need the instance data and the arguments, so both are freed only afterwards.
  delete_levels(agent, agent->agent_class->level, &arguments);
  fwsdk::agent_free_arguments(&arguments);
  free_agent(agent);
}

FWSDK_API int Agent_Method(Agent *agent, const char *method, ...) {
  if (agent == nullptr) return Err_Invalid;
  va_list list;
  va_start(list, method);
  int result = fwsdk::agent_call_list(agent->agent_class, agent, method, list);
  va_end(list);
  return result;
}

FWSDK_API int Agent_MethodExists(Agent *agent, const char *method) {
  if (agent == nullptr) return 0;
  return AgentClass_MethodExists(agent->agent_class->name, method);
}

FWSDK_API const char *Agent_Class(Agent *agent) {
  // This is the class's own string, not a copy; the caller must not free it.
  return agent == nullptr ? nullptr : agent->agent_class->name;
}

FWSDK_API Err Agent_Traverse(Traverse *traverse, Agent **agent) {
  switch (Traverse_GetMode(traverse)) {
    case TraverseMode_Init:
    case TraverseMode_New:
      *agent = nullptr;
      break;
    case TraverseMode_Delete:
      // A null agent is fine here, since Agent_Delete returns at once. The "delete" methods get no
      // arguments.
      Agent_Delete(*agent, AGENT_ARGS_END);
      *agent = nullptr;
      break;
    case TraverseMode_Write:
      if (hard_error(traverse) == Err_None) write_agent(traverse, *agent);
      break;
    case TraverseMode_Read:
      *agent = nullptr;
      // The old pointer was overwritten without a delete, so it must not be the last one to a live
      // agent. After a hard error nothing is read and it stays null.
      if (hard_error(traverse) == Err_None) read_agent(traverse, agent);
      break;
    default:
      break;
  }
  // Returns the traversal's error as it is, so a soft Err_Exceed does reach the caller.
  return Traverse_GetError(traverse);
}

}  // extern "C"
