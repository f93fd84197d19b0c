// Agent classes: the class set (a prefix trie keyed by the lower-cased
// name), registration, release and the class-level interface.
#include <fwsdk/Error.h>
#include <fwsdk/OS.h>
#include <fwsdk/PTrie.h>
#include <fwsdk/String.h>

#include <cstring>

#include "engine/agents/agent_internal.h"

namespace {

// Keeps agent classes in a trie and routes method calls to their routines. Registering a class
// parses its signature, enters it in the trie, builds tables for its own level and those of its
// bases, runs register from the root upwards, then links it under its base. A call looks for the
// nearest declaration towards the root, binds arguments by name and runs the routine. Reference
// counts keep a base alive for its subclasses. AgentSystem_Init must come before other
// registrations, since it creates the trie with the root class.
constexpr uint32_t kClassTag = fwsdk::tag("agnc");

// The root class: the methods every class has.
constexpr const char *kRootSignature =
    ".register();.unregister();"
    ".classinfo(description=string*,menu=string*,version=integer*,updateURL=string*);"
    "new();delete();traverse(traverse=object,version=integer);";

PTrie *g_classes = nullptr;

// The trie key of a class name: ASCII letters lower-cased. False when the
// name is empty or too long.
bool class_key(const char *name, char (&key)[fwsdk::kAgentClassNameMax + 1], uint16_t *length) {
  // A null name counts as empty. On false, key and length are left unset. "QRTx" gives "qrtx" with
  // length 4.
  size_t n = name == nullptr ? 0 : std::strlen(name);
  if (n == 0 || n > fwsdk::kAgentClassNameMax) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = name[i];
    key[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  key[n] = '\0';
  *length = static_cast<uint16_t>(n);
  return true;
}

bool same_method_name(const char *table_name, const char *declared) {
  if (table_name[0] == '.') ++table_name;
  return String_CompareInsensitive(table_name, declared) == 0;
}

AgentRoutine routine_for(const AgentMethod *methods, const char *declared) {
  if (methods == nullptr) return nullptr;
  for (const AgentMethod *m = methods; m->name != nullptr; ++m)
    if (same_method_name(m->name, declared)) return m->routine;
  return nullptr;
}

void free_tables(AgentClass *agent_class) {
  if (agent_class->tables == nullptr) return;
  for (int level = 0; level <= agent_class->level; ++level) {
    Memory_Delete(agent_class->tables[level].routines);
    Memory_Delete(agent_class->tables[level].class_data);
  }
  Memory_Delete(agent_class->tables);
  agent_class->tables = nullptr;
}

void free_class(AgentClass *agent_class) {
  free_tables(agent_class);
  fwsdk::agent_free_signature(&agent_class->signature);
  Memory_Delete(agent_class->name);
  Memory_Delete(agent_class);
}

// The tables of every level, binding the method table's routines by name.
Err build_tables(AgentClass *agent_class, const AgentMethod *methods) {
  // Routines come from this class's method table alone, even for methods a base declared, so a
  // slot without a match stays null. On Err_Memory the partial tables stay attached, and the
  // caller frees them through free_class.
  size_t count = static_cast<size_t>(agent_class->level) + 1;
  agent_class->tables =
      static_cast<AgentLevelTable *>(Memory_NewZero(sizeof(AgentLevelTable) * count));
  if (agent_class->tables == nullptr) return Err_Memory;
  for (AgentClass *at = agent_class; at != nullptr; at = at->base) {
    AgentLevelTable &table = agent_class->tables[at->level];
    const AgentSignature &declared = at->signature;
    if (declared.method_count > 0) {
      table.routines = static_cast<AgentRoutine *>(
          Memory_NewZero(sizeof(AgentRoutine) * static_cast<size_t>(declared.method_count)));
      if (table.routines == nullptr) return Err_Memory;
      for (int i = 0; i < declared.method_count; ++i)
        table.routines[i] = routine_for(methods, declared.methods[i].name);
    }
    if (at->class_data_size > 0) {
      table.class_data = Memory_NewZero(at->class_data_size);
      if (table.class_data == nullptr) return Err_Memory;
    }
  }
  return Err_None;
}

// "unregister" on the levels from `top` down to 0; failures are ignored.
void unregister_levels(AgentClass *agent_class, int top) {
  fwsdk::AgentArguments none = {0, nullptr};
  for (int level = top; level >= 0; --level)
    fwsdk::agent_call(agent_class, level, nullptr, "unregister", &none, false);
}

// "register" on every level, base first; on failure the levels done are
// unregistered again.
Err register_levels(AgentClass *agent_class) {
  fwsdk::AgentArguments none = {0, nullptr};
  for (int level = 0; level <= agent_class->level; ++level) {
    // The routine is the one given by the class at that level, but it works on the new class's
    // copy of the data, so a base can set up its part for a subclass.
    int result = fwsdk::agent_call(agent_class, level, nullptr, "register", &none, false);
    // A level without a register routine is accepted when it has no class data. With data there
    // would be nothing to set it up, so registration fails with Err_NotInited.
    if (result == Err_Unimplemented &&
        fwsdk::agent_class_at_level(agent_class, level)->class_data_size == 0)
      result = Err_None;
    else if (result == Err_Unimplemented)
      result = Err_NotInited;
    if (result != Err_None) {
      unregister_levels(agent_class, level - 1);
      return result;
    }
  }
  return Err_None;
}

// The trie drops its reference to a class.
void drop_from_trie(uintptr_t value) {
  auto *agent_class = reinterpret_cast<AgentClass *>(value);
  if (agent_class->dropping) return;  // a failed registration frees it itself
  fwsdk::agent_release_class(agent_class);
}

// The declaration of a method along the chain from a class to the root; a
// leading '.' of the name asked for is ignored, as in method tables.
AgentClass *find_declared(AgentClass *from, const char *method, int *level, int *index) {
  // The search goes towards the root, so a redeclared method hides the base's: for QRTx, "new" is
  // found at level 1 and "register" at level 0.
  if (method[0] == '.') ++method;
  for (AgentClass *at = from; at != nullptr; at = at->base) {
    for (int i = 0; i < at->signature.method_count; ++i) {
      if (String_CompareInsensitive(at->signature.methods[i].name, method) == 0) {
        *level = at->level;
        *index = i;
        return at;
      }
    }
  }
  return nullptr;
}

}  // namespace

namespace fwsdk {

// No reference is added for the caller, so the pointer is good only while something else holds the
// class.
AgentClass *agent_find_class(const char *name) {
  char key[kAgentClassNameMax + 1];
  uint16_t length = 0;
  if (g_classes == nullptr || !class_key(name, key, &length)) return nullptr;
  uintptr_t value = 0;
  if (!PTrie_FindElement(g_classes, key, length, &value)) return nullptr;
  return reinterpret_cast<AgentClass *>(value);
}

void agent_reference_class(AgentClass *agent_class) { ++agent_class->reference_count; }

void agent_release_class(AgentClass *agent_class) {
  // Losing the last reference also gives up the one held on the base, so the loop climbs. If the
  // trie drops a base with one subclass first, its count goes from 2 to 1, and it is freed when
  // the subclass goes.
  while (agent_class != nullptr && --agent_class->reference_count == 0) {
    AgentClass *base = agent_class->base;
    if (base != nullptr) {
      AgentClass **link = &base->first_subclass;
      while (*link != nullptr && *link != agent_class) link = &(*link)->next_sibling;
      if (*link == agent_class) *link = agent_class->next_sibling;
    }
    // Must run before free_class, because the calls need the tables, and while the base is still
    // held, because they use its routines.
    if (agent_class->registered) unregister_levels(agent_class, agent_class->level);
    uintptr_t module = agent_class->module;
    free_class(agent_class);
    // The library goes only after the class's routines and texts are done.
    if (module != 0) agent_module_release_class(module);
    agent_class = base;
  }
}

AgentClass *agent_class_at_level(AgentClass *agent_class, int level) {
  while (agent_class != nullptr && agent_class->level > level) agent_class = agent_class->base;
  return agent_class;
}

bool agent_class_derives(const AgentClass *agent_class, const AgentClass *base) {
  for (; agent_class != nullptr; agent_class = agent_class->base)
    if (agent_class == base) return true;
  return false;
}

// The class at level supplies the routine, while agent_class supplies the class data. For register
// at level 1 of a level 2 class, the routine is in tables[0] of the level 1 class and the data in
// tables[1] of the level 2 class. The level must not exceed agent_class's own, and method must not
// be null.
int agent_call(AgentClass *agent_class, int level, Agent *agent, const char *method,
               const AgentArguments *arguments, bool require_agent) {
  AgentClass *caller = agent_class_at_level(agent_class, level);
  int declared_level = 0;
  int index = 0;
  AgentClass *declaring = find_declared(caller, method, &declared_level, &index);
  if (declaring == nullptr) return AgentResult_NoMethod;
  const AgentMethodDecl &decl = declaring->signature.methods[index];
  if (!decl.is_class_method && agent == nullptr && require_agent) return AgentResult_NoAgent;
  AgentRoutine routine = caller->tables[declared_level].routines[index];
  if (routine == nullptr) return Err_Unimplemented;

  // Bind the pairs whose names are declared; the rest are dropped.
  size_t bytes = sizeof(AgentParam) + sizeof(AgentArgument) * static_cast<size_t>(arguments->count);
  // One slot per pair is enough, since a pair binds to one parameter at most.
  auto *param = static_cast<AgentParam *>(Memory_NewZero(bytes));
  if (param == nullptr) return Err_Memory;
  param->agent = decl.is_class_method ? nullptr : agent;
  for (int i = 0; i < arguments->count; ++i) {
    const AgentArgumentPair &pair = arguments->pairs[i];
    for (int j = 0; j < decl.param_count; ++j) {
      if (String_CompareInsensitive(decl.params[j].name, pair.name) != 0) continue;
      AgentArgument &bound = param->argument[param->count++];
      // The type comes from the declaration; the caller's value is a bare word, so nothing here
      // checks that it fits.
      bound.type = decl.params[j].type;
      bound.name = decl.params[j].name;
      bound.agent_class = decl.params[j].agent_class;
      bound.value = pair.value;
      break;
    }
  }
  void *instance =
      (agent != nullptr && !decl.is_class_method) ? agent->instance_data[level] : nullptr;
  int result = routine(agent_class->tables[level].class_data, instance, param);
  Memory_Delete(param);
  return result;
}

int agent_call_list(AgentClass *agent_class, Agent *agent, const char *method, va_list list) {
  if (method == nullptr) return AgentResult_NoMethod;
  AgentArguments arguments;
  Err collected = agent_collect_arguments(list, &arguments);
  if (collected != Err_None) return collected;
  int result = agent_call(agent_class, agent_class->level, agent, method, &arguments, true);
  agent_free_arguments(&arguments);
  return result;
}

}  // namespace fwsdk

extern "C" {

FWSDK_API Err AgentSystem_Init(void) {
  if (g_classes != nullptr) return Err_Inited;
  Err result = fwsdk::agent_modules_start();
  if (result == Err_None)
    result = AgentClass_Register(nullptr, nullptr, kRootSignature, nullptr, 0, 0);
  if (result != Err_None) AgentSystem_Exit();
  return result;
}

FWSDK_API void AgentSystem_Exit(void) {
  if (g_classes != nullptr) {
    PTrie *classes = g_classes;
    // Classes go before the module table, since releasing a plug-in's class looks up its module
    // there to close the library.
    PTrie_Delete(classes);
    g_classes = nullptr;
  }
  fwsdk::agent_modules_stop();
}

// A null class_name registers the root as "/" and creates the trie; for other classes a null
// base_name means the root. The class is already in the trie while its register routines run, so
// they can find it by name, but AgentClass_Iterate does not show it yet.
FWSDK_API Err AgentClass_Register(const char *base_name, const char *class_name,
                                  const char *signature, const AgentMethod *methods,
                                  size_t class_data_size, size_t instance_data_size) {
  char key[fwsdk::kAgentClassNameMax + 1];
  uint16_t key_length = 0;
  AgentClass *base = nullptr;
  bool root = class_name == nullptr;
  if (root) {
    if (g_classes != nullptr || base_name != nullptr) return Err_Invalid;
    g_classes = PTrie_New(drop_from_trie);
    if (g_classes == nullptr) return Err_Memory;
    class_name = "/";
  } else {
    if (g_classes == nullptr) return Err_NotInited;
    if (!class_key(class_name, key, &key_length)) return Err_Invalid;
    if (PTrie_FindElement(g_classes, key, key_length, nullptr)) return Err_Exists;
    base = fwsdk::agent_find_class(base_name == nullptr ? "/" : base_name);
    if (base == nullptr) return Err_NotFound;
  }
  if (root) class_key(class_name, key, &key_length);

  auto *made = static_cast<AgentClass *>(Memory_NewZero(sizeof(AgentClass)));
  if (made == nullptr) return Err_Memory;
  made->tag = kClassTag;
  made->base = base;
  made->level = base == nullptr ? 0 : base->level + 1;
  made->reference_count = 1;
  made->class_data_size = class_data_size;
  made->instance_data_size = instance_data_size;
  made->name = String_Duplicate(class_name);
  Err result = made->name == nullptr ? Err_Memory
                                     : fwsdk::agent_parse_signature(signature, &made->signature);
  if (result == Err_None)
    result = PTrie_InsertElement(g_classes, key, key_length, reinterpret_cast<uintptr_t>(made));
  if (result != Err_None) {
    free_class(made);
    return result;
  }
  // Counted only once parsing and insertion have succeeded, so the failure path above has no
  // module to release.
  made->module = fwsdk::agent_module_count_class();
  result = build_tables(made, methods);
  if (result == Err_None) result = register_levels(made);
  if (result != Err_None) {
    // Set before the deletion: otherwise drop_from_trie would free the class, giving back a base
    // reference not yet taken, and free_class below would free it again.
    made->dropping = 1;
    PTrie_DeleteElement(g_classes, key, key_length);
    uintptr_t module = made->module;
    free_class(made);
    if (module != 0) fwsdk::agent_module_release_class(module);
    return result;
  }
  if (base != nullptr) {
    // New classes go to the front, so after registering A and then B the list reads B, A.
    made->next_sibling = base->first_subclass;
    base->first_subclass = made;
    fwsdk::agent_reference_class(base);
  }
  made->registered = 1;
  return Err_None;
}

// No agent is passed, so an instance method gives AgentResult_NoAgent. The arguments must end with
// a null name.
FWSDK_API int AgentClass_Method(const char *class_name, const char *method, ...) {
  AgentClass *agent_class = fwsdk::agent_find_class(class_name);
  if (agent_class == nullptr) return Err_NotFound;
  va_list list;
  va_start(list, method);
  int result = fwsdk::agent_call_list(agent_class, nullptr, method, list);
  va_end(list);
  return result;
}

FWSDK_API int AgentClass_MethodExists(const char *class_name, const char *method) {
  AgentClass *agent_class = fwsdk::agent_find_class(class_name);
  if (agent_class == nullptr) return 0;
  if (method == nullptr) return 1;
  int level = 0;
  int index = 0;
  // A declaration is enough, even an inherited one without a routine: a subclass of QRTx has
  // checkURL here, though calling it may give Err_Unimplemented.
  return find_declared(agent_class, method, &level, &index) != nullptr ? 1 : 0;
}

// The buffer is both cursor and result: empty asks for the first direct subclass, a name asks for
// the one after it, and an empty result marks the end. A null base_name does not mean the root
// here but gives Err_NotFound.
FWSDK_API Err AgentClass_Iterate(const char *base_name, int size, char *buffer) {
  AgentClass *base = fwsdk::agent_find_class(base_name);
  if (base == nullptr) return Err_NotFound;
  if (buffer == nullptr || size <= 0) return Err_Invalid;
  AgentClass *next = nullptr;
  if (buffer[0] == '\0') {
    next = base->first_subclass;
  } else {
    AgentClass *current = fwsdk::agent_find_class(buffer);
    if (current == nullptr) return Err_NotFound;
    if (current->base != base) return Err_Invalid;
    next = current->next_sibling;
  }
  const char *name = next == nullptr ? "" : next->name;
  // The terminator needs room too, so a name of 4 letters needs a size of 5. On Err_Exceed the
  // buffer keeps the old name.
  if (String_Length(name) >= size) return Err_Exceed;
  String_CopyMax(name, size, buffer);
  return Err_None;
}

}  // extern "C"
