/* A plug-in with three classes, registered while it loads:
 *   TestAgent, OtherAgent  subclasses of QRTx that take URLs of their own
 *                          scheme ("test:" and "other:");
 *   SoftObject             the software-update object the client drives. */
#include <fwsdk/Agent.h>
#include <stdio.h>
#include <string.h>

#include "plugin_log.h"

/* The client a TestAgent makes for a URL it takes. */
static int g_client;

/* Storage the loader sets aside for each TestAgent, sized by the sizeof given at registration.
   test_new fills it and test_describe hands out a pointer into it. */
typedef struct TestAgentData {
  char url[256];
} TestAgentData;

/* A NULL text counts as no match, so callers may pass on a URL parameter that was present but
   NULL. */
static int starts_with(const char *text, const char *prefix) {
  return text != NULL && strncmp(text, prefix, strlen(prefix)) == 0;
}

/* Err_None takes the URL and Err_Cancel declines it. A missing "url" parameter is declined too,
   where test_handle_url reports it as Err_Parameter. */
static int test_check_url(void *class_data, void *instance, AgentParam *param) {
  (void)class_data;
  (void)instance;
  const char *url = NULL;
  return AgentParam_String(param, "url", &url) && starts_with(url, "test:") ? Err_None : Err_Cancel;
}

static int test_handle_url(void *class_data, void *instance, AgentParam *param) {
  (void)class_data;
  (void)instance;
  const char *url = NULL;
  void **qrtc = NULL;
  /* Both parameters are fetched before the URL is judged, so an incomplete call gives
     Err_Parameter and *qrtc is written only for a URL that is taken. */
  if (!AgentParam_String(param, "url", &url) || !AgentParam_ObjectPtr(param, "qrtc", &qrtc))
    return Err_Parameter;
  if (!starts_with(url, "test:")) return Err_Cancel;
  *qrtc = &g_client;
  return Err_None;
}

static int test_new(void *class_data, void *instance, AgentParam *param) {
  (void)class_data;
  const char *url = NULL;
  TestAgentData *data = (TestAgentData *)instance;
  if (!AgentParam_String(param, "url", &url) || url == NULL) return Err_Parameter;
  /* The URL is copied because the instance outlives this call; snprintf cuts it to 255 characters
     and always ends it with a NUL. */
  snprintf(data->url, sizeof data->url, "%s", url);
  return Err_None;
}

/* The text handed back is the instance's own buffer, not a copy, so it is valid only as long as
   the instance data. */
static int test_describe(void *class_data, void *instance, AgentParam *param) {
  (void)class_data;
  const char **text = NULL;
  if (!AgentParam_StringPtr(param, "text", &text) || text == NULL) return Err_Parameter;
  *text = ((TestAgentData *)instance)->url;
  return Err_None;
}

static int other_check_url(void *class_data, void *instance, AgentParam *param) {
  (void)class_data;
  (void)instance;
  const char *url = NULL;
  return AgentParam_String(param, "url", &url) && starts_with(url, "other:") ? Err_None
                                                                             : Err_Cancel;
}

/* Each method table ends with a {NULL, NULL} entry, since AgentClass_Register gets no count. New
   entries go before it. */
static const AgentMethod kTestMethods[] = {{".checkURL", test_check_url},
                                           {"handleurl", test_handle_url},
                                           {"new", test_new},
                                           {"describe", test_describe},
                                           {NULL, NULL}};
/* OtherAgent answers checkURL alone: it can accept an "other:" URL but brings no handler or
   instance data of its own. */
static const AgentMethod kOtherMethods[] = {{"checkURL", other_check_url}, {NULL, NULL}};

/* ---- SoftObject ---- */

typedef struct SoftObjectData {
  char name[64];
  char url[256];
  /* Counts soft_update calls; soft_check reports it as the web-site flag, so the flag is 0 until
     the first update. */
  int updates;
} SoftObjectData;

/* Only the address matters: soft_check gives it out as the client, and soft_reject recognises it
   by comparing pointers. */
static int g_update_client;
/* Static because soft_check returns a pointer to it. All instances share it, so the next check
   overwrites the text. */
static char g_message[600];

static int soft_new(void *class_data, void *instance, AgentParam *param) {
  (void)class_data;
  SoftObjectData *data = (SoftObjectData *)instance;
  const char *name = NULL;
  const char *url = NULL;
  if (!AgentParam_String(param, "name", &name) || !AgentParam_String(param, "url", &url) ||
      name == NULL || url == NULL)
    return Err_Parameter;
  snprintf(data->name, sizeof data->name, "%s", name);
  snprintf(data->url, sizeof data->url, "%s", url);
  return Err_None;
}

static int soft_update(void *class_data, void *instance, AgentParam *param) {
  (void)class_data;
  (void)param;
  ((SoftObjectData *)instance)->updates++;
  return Err_None;
}

/* Offers a client, a message longer than the caller's buffer and a web-site
 * flag; answers 8 as an update object does when nothing is pending. */
static int soft_check(void *class_data, void *instance, AgentParam *param) {
  (void)class_data;
  void **qrtc = NULL;
  const char **message = NULL;
  int *iswebsite = NULL;
  SoftObjectData *data = (SoftObjectData *)instance;
  if (!AgentParam_ObjectPtr(param, "qrtc", &qrtc) ||
      !AgentParam_StringPtr(param, "message", &message) ||
      !AgentParam_BoolPtr(param, "iswebsite", &iswebsite))
    return Err_Parameter;
  /* Gives a text of 599 characters. The name is then copied over the start without its NUL, so the
     length stays the same: "abc" is followed by 596 times 'm'. */
  memset(g_message, 'm', sizeof g_message - 1);
  g_message[sizeof g_message - 1] = '\0';
  memcpy(g_message, data->name, strlen(data->name));
  *qrtc = &g_update_client;
  *message = g_message;
  *iswebsite = data->updates;
  /* The three outputs are filled in although the result is not Err_None, so a caller can look at
     them alongside this answer. */
  return Err_NotFound;
}

/* Accepts just the client that soft_check offered; a missing parameter or another pointer gives
   Err_Invalid. */
static int soft_reject(void *class_data, void *instance, AgentParam *param) {
  (void)class_data;
  (void)instance;
  void *qrtc = NULL;
  return AgentParam_Object(param, "qrtc", &qrtc) && qrtc == &g_update_client ? Err_None
                                                                             : Err_Invalid;
}

static const AgentMethod kSoftMethods[] = {{"new", soft_new},
                                           {"update", soft_update},
                                           {"check", soft_check},
                                           {"reject", soft_reject},
                                           {NULL, NULL}};

/* Runs while the shared object is being loaded, so the classes are registered before the load call
   returns. The log line comes first and therefore precedes the registrations. */
__attribute__((constructor)) static void test_plugin_loaded(void) {
  plugin_log("load test");
  AgentClass_Register("QRTx", "TestAgent", "describe(text=string*);", kTestMethods, 0,
                      sizeof(TestAgentData));
  AgentClass_Register("QRTx", "OtherAgent", NULL, kOtherMethods, 0, 0);
  /* No base class is named, so the declaration spells out all four methods. The parameter names
     and types in it must agree with what the soft_ handlers ask AgentParam for. */
  AgentClass_Register(NULL, "SoftObject",
                      "new(name=string,url=string);update();"
                      "check(qrtc=object*,message=string*,iswebsite=bool*);reject(qrtc=object);",
                      kSoftMethods, 0, sizeof(SoftObjectData));
}

__attribute__((destructor)) static void test_plugin_unloaded(void) { plugin_log("unload test"); }
