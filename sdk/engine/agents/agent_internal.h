// Internal pieces of the agent system shared by its modules, and the entry
// points the SDK start-up uses.
#pragma once

#include <fwsdk/Agent.h>
#include <fwsdk/Base.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// One declared parameter of a method.
struct AgentParamDecl {
  AgentParamType type;
  char *name;
  AgentClass *agent_class;  // agent types: the declared class (referenced)
};

// One method declared by a class level.
struct AgentMethodDecl {
  char *name;  // without the leading '.'
  int is_class_method;
  int param_count;
  AgentParamDecl *params;
};

// The parsed signature of one class level.
struct AgentSignature {
  int method_count;
  AgentMethodDecl *methods;
};

// What a class gives for one level of its chain: one routine per method
// declared at that level (NULL when not given) and its copy of that level's
// class data.
struct AgentLevelTable {
  AgentRoutine *routines;
  void *class_data;
};

struct AgentClass {
  uint32_t tag;  // "agnc"
  AgentClass *base;
  AgentClass *next_sibling;  // in the base's subclass list
  AgentClass *first_subclass;
  int32_t level;            // root 0, each derivation +1
  int32_t reference_count;  // 1 own, +1 per subclass and per parameter use
  char *name;
  int32_t registered;  // 1 once registration completed (the class version)
  uintptr_t module;    // plug-in module number, 0 outside a plug-in load
  size_t instance_data_size;
  AgentSignature signature;  // the methods declared at this level
  size_t class_data_size;
  AgentLevelTable *tables;  // level + 1 tables, index = level
  int dropping;             // set while a failed registration is taken back
};

struct Agent {
  uint32_t tag;  // "agnt"
  AgentClass *agent_class;
  void *instance_data[];  // level + 1 blocks, NULL where a level has none
};

namespace fwsdk {

constexpr int kAgentClassNameMax = 127;

// ---- Signatures (agent_signature.cpp) ----

// Parses signature text into out (zeroed first); 0, 4 or 3.
Err agent_parse_signature(const char *text, AgentSignature *out);
// Frees what a parse made, dropping the parameter class references.
void agent_free_signature(AgentSignature *signature);

// ---- Classes (agent_class.cpp) ----

// The class of that name (any case), NULL when unknown or not started.
AgentClass *agent_find_class(const char *name);
// A reference more / less; the last release takes the class down.
void agent_reference_class(AgentClass *agent_class);
void agent_release_class(AgentClass *agent_class);
// The class of the chain at a level (level <= the class's own).
AgentClass *agent_class_at_level(AgentClass *agent_class, int level);
// True when agent_class is base or derives from it.
bool agent_class_derives(const AgentClass *agent_class, const AgentClass *base);

// ---- Calls (agent_call.cpp) ----

struct AgentArgumentPair {
  const char *name;
  intptr_t value;
};

// The (name, value) pairs of a call, collected up to the null name.
struct AgentArguments {
  int count;
  AgentArgumentPair *pairs;  // Memory_New block or NULL
};
Err agent_collect_arguments(va_list list, AgentArguments *out);
void agent_free_arguments(AgentArguments *arguments);

// Calls a method as the class of the chain at `level` of agent_class would:
// that class's routine for the declaring level, with agent_class's class
// data of that level and the agent's instance data of that level.
// 1000 undeclared, 1001 an instance method without an agent, 18 no routine.
int agent_call(AgentClass *agent_class, int level, Agent *agent, const char *method,
               const AgentArguments *arguments, bool require_agent);
// A call at the class's own level with the pairs of a variadic list.
int agent_call_list(AgentClass *agent_class, Agent *agent, const char *method, va_list list);

// ---- Plug-in modules (agent_plugins.cpp) ----

Err agent_modules_start();
void agent_modules_stop();
// The module number of a class registered now (0 outside a load); counts it.
uintptr_t agent_module_count_class();
// A class of the module is gone; the last one frees the library (or, while
// that library is being loaded, only its entry).
void agent_module_release_class(uintptr_t module);

// ---- The built-in transfer agent class (agent_qrtx.cpp) ----

// Registers "QRTx"; uses only the exported interface.
Err qrtx_register();

// ---- Start-up of the transfer engine's agents (agent_start.cpp) ----

// Creates the agent-list semaphore (3 on failure), starts the agent system,
// registers "QRTx" and loads the plug-ins of the program folder. On failure
// everything it did is undone.
Err agent_engine_start();
// Deletes the semaphore and stops the agent system (plug-ins unloaded).
void agent_engine_stop();
// The agent lists of all transfer clients share one semaphore; every access
// waits up to 5000 ms (the wait's error when it fails).
Err agent_lists_wait();
void agent_lists_signal();

}  // namespace fwsdk
