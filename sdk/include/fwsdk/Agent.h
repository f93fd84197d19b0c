/* The agent system: a small object model that plug-in libraries extend.
 *
 * A class has a name, a base class, a declared signature (its methods with
 * named, typed parameters) and the routines that implement them; an agent is
 * an instance with one data block per class level. Classes are registered at
 * start-up, by the SDK itself and by plug-in libraries (shared objects with
 * the extension ".axt" in the program folder) while they load.
 *
 * Calls with arguments take (name, value) pairs and end with a null name:
 *
 *   Agent_Method(agent, "check", "file", AGENT_VALUE(path),
 *                "count", AGENT_VALUE(3), AGENT_ARGS_END);
 *
 * Every value is one word (intptr_t): pass integers and pointers through
 * AGENT_VALUE, floats through AgentValue_Float, so that no narrower type is
 * read back as a word. Signature text:
 *
 *   "name(p1=type,p2=type*);.classmethod();..."
 *
 * where the type is bool, string, integer, float, object or a registered
 * class name (an agent), and '*' makes it an out parameter (a pointer to the
 * caller's variable of that type).
 *
 * Registration and loading run on one thread at start-up; the class set is
 * not changed afterwards, so calls need no lock. */
#ifndef FWSDK_AGENT_H
#define FWSDK_AGENT_H

#include <fwsdk/Base.h>
#include <fwsdk/Traverse.h>
#include <string.h>

FWSDK_EXTERN_C_BEGIN

typedef struct AgentClass AgentClass;
typedef struct Agent Agent;

typedef int AgentParamType;
enum {
  AgentParamType_Invalid = -1,
  AgentParamType_Bool = 0,       /* int */
  AgentParamType_String = 1,     /* const char * */
  AgentParamType_Integer = 2,    /* int32_t */
  AgentParamType_Float = 3,      /* float (AgentValue_Float) */
  AgentParamType_Object = 4,     /* void * */
  AgentParamType_Agent = 5,      /* Agent * */
  AgentParamType_BoolPtr = 6,    /* int * */
  AgentParamType_StringPtr = 7,  /* const char ** */
  AgentParamType_IntegerPtr = 8, /* int32_t * */
  AgentParamType_FloatPtr = 9,   /* float * */
  AgentParamType_ObjectPtr = 10, /* void ** */
  AgentParamType_AgentPtr = 11   /* Agent ** */
};

/* Ends an argument list. */
#define AGENT_ARGS_END ((const char *)0)
/* An integer or pointer argument as a value word. */
#define AGENT_VALUE(x) ((intptr_t)(x))

/* A float argument as a value word: its IEEE bits in the low 32 bits. */
static inline intptr_t AgentValue_Float(float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  return (intptr_t)bits;
}

/* One bound argument: the declared type, name and class (agent types) and
 * the value passed. */
typedef struct AgentArgument {
  AgentParamType type;
  const char *name;
  AgentClass *agent_class;
  intptr_t value;
} AgentArgument;

/* The argument block an implementation receives. */
typedef struct AgentParam {
  Agent *agent; /* NULL in class methods */
  int32_t count;
  AgentArgument argument[];
} AgentParam;

/* An implementation: the called class's class data for its level, the
 * agent's instance data of that level (NULL in class methods or when the
 * level has none) and the arguments. Returns an Err or a method's code. */
typedef int (*AgentRoutine)(void *class_data, void *instance_data, AgentParam *param);

/* One entry of a method table; a table ends with a NULL name. Names compare
 * without regard to case; a leading '.' is ignored. */
typedef struct AgentMethod {
  const char *name;
  AgentRoutine routine;
} AgentMethod;

/* Call results of the system itself, besides the Err codes. */
enum { AgentResult_NoMethod = 1000, AgentResult_NoAgent = 1001 };

/* ---- The system ---- */

/* Creates the module table and the class set and registers the root class
 * "/"; 5 when started. */
FWSDK_API Err AgentSystem_Init(void);
/* Loads the ".axt" libraries of a folder (an absolute SDK path; 4 for a
 * relative one). Files that are not regular, are writable by group or
 * others, or belong to another user than the process (or root) are skipped
 * and reported. 6 when not started; the listing's error; else 0. */
FWSDK_API Err AgentSystem_Load(const char *folder);
/* Deletes every class (running its "unregister") and unloads the libraries. */
FWSDK_API void AgentSystem_Exit(void);

/* ---- Classes ---- */

/* Registers a class under a base (NULL: "/"). 7 for a name in use, 8 for a
 * missing base, 4 for a bad signature or name, 6 when a level with class
 * data gives no "register", 3 memory; else the first failing "register". */
FWSDK_API Err AgentClass_Register(const char *base_name, const char *class_name,
                                  const char *signature, const AgentMethod *methods,
                                  size_t class_data_size, size_t instance_data_size);
/* Calls a class method; 8 when the class is missing, 1000 when undeclared,
 * 1001 for an instance method, 18 when the class gives no implementation. */
FWSDK_API int AgentClass_Method(const char *class_name, const char *method, ...);
/* 1 when the class or a base declares the method (NULL: the class exists). */
FWSDK_API int AgentClass_MethodExists(const char *class_name, const char *method);
/* Subclasses of a base, newest first: "" in the buffer gives the first, a
 * subclass name its next sibling, "" at the end. 8 for an unknown class, 4
 * when the buffer's class is not a direct subclass, 10 when a name does not
 * fit the buffer. */
FWSDK_API Err AgentClass_Iterate(const char *base_name, int size, char *buffer);

/* ---- Agents ---- */

/* Creates an agent, running "new" on every level, base first. */
FWSDK_API Err Agent_New(Agent **agent, const char *class_name, ...);
/* Runs "delete" on every level, most derived first, and frees the agent. */
FWSDK_API void Agent_Delete(Agent *agent, ...);
/* Calls a method of the agent's class (see AgentClass_Method). */
FWSDK_API int Agent_Method(Agent *agent, const char *method, ...);
FWSDK_API int Agent_MethodExists(Agent *agent, const char *method);
FWSDK_API const char *Agent_Class(Agent *agent);
/* Serializer type routine of an agent pointer. */
FWSDK_API Err Agent_Traverse(Traverse *traverse, Agent **agent);

/* ---- Arguments ----
 * 1 and the value when an argument of that name was passed with exactly
 * that declared type, else 0. */
FWSDK_API int AgentParam_Bool(AgentParam *param, const char *name, int *value);
FWSDK_API int AgentParam_String(AgentParam *param, const char *name, const char **value);
FWSDK_API int AgentParam_Integer(AgentParam *param, const char *name, int32_t *value);
FWSDK_API int AgentParam_Float(AgentParam *param, const char *name, float *value);
FWSDK_API int AgentParam_Object(AgentParam *param, const char *name, void **value);
FWSDK_API int AgentParam_BoolPtr(AgentParam *param, const char *name, int **value);
FWSDK_API int AgentParam_StringPtr(AgentParam *param, const char *name, const char ***value);
FWSDK_API int AgentParam_IntegerPtr(AgentParam *param, const char *name, int32_t **value);
FWSDK_API int AgentParam_FloatPtr(AgentParam *param, const char *name, float **value);
FWSDK_API int AgentParam_ObjectPtr(AgentParam *param, const char *name, void ***value);
/* Also require the declared class to be class_name or derive from it. */
FWSDK_API int AgentParam_Agent(AgentParam *param, const char *name, const char *class_name,
                               Agent **value);
FWSDK_API int AgentParam_AgentPtr(AgentParam *param, const char *name, const char *class_name,
                                  Agent ***value);
FWSDK_API Agent *AgentParam_This(AgentParam *param);

/* ---- Software update object (class "SoftObject", from a plug-in) ---- */

/* Bytes of the message buffer of SoftObject_Check. */
#define SOFTOBJECT_MESSAGE_SIZE 512

/* An agent of "SoftObject" made with name and url; 6 without the class. */
FWSDK_API Err SoftObject_New(const char *name, const char *url, Agent **agent);
FWSDK_API int SoftObject_Update(Agent *agent);
/* Clears the outputs, calls "check" and copies its message (cut to the
 * buffer of SOFTOBJECT_MESSAGE_SIZE bytes); a result of 8 counts as 0. */
FWSDK_API int SoftObject_Check(Agent *agent, void **qrtc, char *message, int *iswebsite);
FWSDK_API int SoftObject_Reject(Agent *agent, void *qrtc);
FWSDK_API void SoftObject_Delete(Agent *agent);

FWSDK_EXTERN_C_END

#endif /* FWSDK_AGENT_H */
