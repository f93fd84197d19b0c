// Argument lists of calls and the readers an implementation uses.
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <cstring>
#include <type_traits>

#include "engine/agents/agent_internal.h"

namespace {

// The bound argument of that name when it has exactly that declared type.
const AgentArgument *find_argument(AgentParam *param, const char *name, AgentParamType type) {
  // The search ends at the first argument with that name, so a match of another type gives null,
  // and of two with the same name the later one is not seen.
  if (param == nullptr || name == nullptr) return nullptr;
  for (int i = 0; i < param->count; ++i) {
    const AgentArgument &argument = param->argument[i];
    if (String_CompareInsensitive(argument.name, name) == 0)
      return argument.type == type ? &argument : nullptr;
  }
  return nullptr;
}

// Returns 1 when the argument was bound with the declared type, else 0 with *value untouched. A
// null value just tests for presence.
template <typename T>
int read_word(AgentParam *param, const char *name, AgentParamType type, T *value) {
  const AgentArgument *argument = find_argument(param, name, type);
  if (argument == nullptr) return 0;
  if (value != nullptr) {
    // Pointers and integers need different casts, and if constexpr keeps the one that would not
    // compile for T from being instantiated.
    if constexpr (std::is_pointer_v<T>)
      *value = reinterpret_cast<T>(argument->value);
    else
      *value = static_cast<T>(argument->value);
  }
  return 1;
}

// An agent argument whose declared class is class_name or derives from it.
const AgentArgument *find_agent_argument(AgentParam *param, const char *name,
                                         const char *class_name, AgentParamType type) {
  const AgentArgument *argument = find_argument(param, name, type);
  if (argument == nullptr) return nullptr;
  // The test is on the class declared for the parameter, not on that of the agent passed in. If
  // the declaration names B, derived from A, asking for A or B succeeds, while asking for a class
  // derived from B gives null.
  AgentClass *wanted = fwsdk::agent_find_class(class_name);
  if (wanted == nullptr || !fwsdk::agent_class_derives(argument->agent_class, wanted))
    return nullptr;
  return argument;
}

}  // namespace

namespace fwsdk {

Err agent_collect_arguments(va_list list, AgentArguments *out) {
  out->count = 0;
  out->pairs = nullptr;
  // Counting uses up the copy, so list still stands at the first pair for the second pass.
  va_list counting;
  va_copy(counting, list);
  int count = 0;
  // The null name has no value after it. Values are read as intptr_t, so callers must pass words
  // of that type: "url", u, "qrtc", q, null counts as 2.
  while (va_arg(counting, const char *) != nullptr) {
    (void)va_arg(counting, intptr_t);
    ++count;
  }
  va_end(counting);
  if (count == 0) return Err_None;
  out->pairs = static_cast<AgentArgumentPair *>(
      Memory_New(sizeof(AgentArgumentPair) * static_cast<size_t>(count)));
  if (out->pairs == nullptr) return Err_Memory;
  for (int i = 0; i < count; ++i) {
    // Only the pointers are stored, so the name texts must last until the call is over.
    out->pairs[i].name = va_arg(list, const char *);
    out->pairs[i].value = va_arg(list, intptr_t);
  }
  out->count = count;
  return Err_None;
}

void agent_free_arguments(AgentArguments *arguments) {
  Memory_Delete(arguments->pairs);
  arguments->pairs = nullptr;
  arguments->count = 0;
}

}  // namespace fwsdk

extern "C" {

FWSDK_API int AgentParam_Bool(AgentParam *param, const char *name, int *value) {
  const AgentArgument *argument = find_argument(param, name, AgentParamType_Bool);
  if (argument == nullptr) return 0;
  // A nonzero word becomes 1, so 5 reads as 1.
  if (value != nullptr) *value = argument->value != 0;
  return 1;
}

FWSDK_API int AgentParam_String(AgentParam *param, const char *name, const char **value) {
  return read_word(param, name, AgentParamType_String, value);
}

FWSDK_API int AgentParam_Integer(AgentParam *param, const char *name, int32_t *value) {
  return read_word(param, name, AgentParamType_Integer, value);
}

FWSDK_API int AgentParam_Float(AgentParam *param, const char *name, float *value) {
  const AgentArgument *argument = find_argument(param, name, AgentParamType_Float);
  if (argument == nullptr) return 0;
  if (value != nullptr) {
    // The word carries the float's bits in its low 32 bits. Converting it as a number would turn
    // 1.0f, stored as 0x3F800000, into 1065353216.
    auto bits = static_cast<uint32_t>(static_cast<uintptr_t>(argument->value));
    std::memcpy(value, &bits, sizeof bits);
  }
  return 1;
}

FWSDK_API int AgentParam_Object(AgentParam *param, const char *name, void **value) {
  return read_word(param, name, AgentParamType_Object, value);
}

// A result of 1 says nothing about the pointer itself, which may be null, so the routine must test
// it before writing through it. The same holds for the other Ptr readers.
FWSDK_API int AgentParam_BoolPtr(AgentParam *param, const char *name, int **value) {
  return read_word(param, name, AgentParamType_BoolPtr, value);
}

FWSDK_API int AgentParam_StringPtr(AgentParam *param, const char *name, const char ***value) {
  return read_word(param, name, AgentParamType_StringPtr, value);
}

FWSDK_API int AgentParam_IntegerPtr(AgentParam *param, const char *name, int32_t **value) {
  return read_word(param, name, AgentParamType_IntegerPtr, value);
}

FWSDK_API int AgentParam_FloatPtr(AgentParam *param, const char *name, float **value) {
  return read_word(param, name, AgentParamType_FloatPtr, value);
}

FWSDK_API int AgentParam_ObjectPtr(AgentParam *param, const char *name, void ***value) {
  return read_word(param, name, AgentParamType_ObjectPtr, value);
}

FWSDK_API int AgentParam_Agent(AgentParam *param, const char *name, const char *class_name,
                               Agent **value) {
  const AgentArgument *argument =
      find_agent_argument(param, name, class_name, AgentParamType_Agent);
  if (argument == nullptr) return 0;
  if (value != nullptr) *value = reinterpret_cast<Agent *>(argument->value);
  return 1;
}

FWSDK_API int AgentParam_AgentPtr(AgentParam *param, const char *name, const char *class_name,
                                  Agent ***value) {
  const AgentArgument *argument =
      find_agent_argument(param, name, class_name, AgentParamType_AgentPtr);
  if (argument == nullptr) return 0;
  if (value != nullptr) *value = reinterpret_cast<Agent **>(argument->value);
  return 1;
}

// Null in a class method, since agent_call does not pass the agent on there.
FWSDK_API Agent *AgentParam_This(AgentParam *param) {
  return param == nullptr ? nullptr : param->agent;
}

}  // extern "C"
