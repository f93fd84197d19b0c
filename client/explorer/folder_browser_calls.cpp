/*
 * Passes each call of the FolderBrowserCalls interface to the matching SDK function and turns the
 * SDK's C results into C++ ones on the way. Texts that the SDK writes to a buffer or returns as a
 * pointer become strings; a failure or a null pointer becomes an empty string, so callers cannot
 * tell it from a text that is really empty. Err codes go back unchanged. The object behind the
 * interface has no fields and keeps no handle between calls.
 */
#include "explorer/folder_browser_calls.h"

#include <fwsdk/FluxOptions.h>
#include <fwsdk/OS.h>

namespace fwc {

namespace {

// Null has to be caught here, because building a std::string from a null pointer is undefined
// behaviour.
std::string text_of(const char *text) { return text == nullptr ? std::string() : text; }

// A text getter of a listed object; empty on failure.
std::string object_text(Err (*get)(FluxObject *, char *), FluxObject *object) {
  // One buffer serves getters of different kinds, so it takes the larger of the two SDK sizes. It
  // starts uninitialized and is therefore read only after the getter has returned 0.
  char out[URL_TEXT_SIZE > OS_TEXT_BUFFER_SIZE ? URL_TEXT_SIZE : OS_TEXT_BUFFER_SIZE];
  return get(object, out) == 0 ? std::string(out) : std::string();
}

class SdkCalls : public FolderBrowserCalls {
 public:
  Err New(const char *url, FluxBrowserOpenType type, const void *data, FluxBrowser **out) override {
    return FluxBrowser_New(url, type, data, out);
  }
  FluxBrowser *Reference(FluxBrowser *browser) override { return FluxBrowser_Reference(browser); }
  void Delete(FluxBrowser *browser) override { FluxBrowser_Delete(browser); }
  Err Sync(FluxBrowser *browser) override { return FluxBrowser_Sync(browser); }
  int CacheInMemory(FluxBrowser *browser) override { return FluxBrowser_CacheInMemory(browser); }
  FluxBrowserLoadStatus GetLoadStatus(FluxBrowser *browser) override {
    return FluxBrowser_GetLoadStatus(browser);
  }
  FluxObject *NextObject(FluxBrowser *browser, FluxObject *previous) override {
    return FluxBrowser_NextObject(browser, previous);
  }
  std::string GetURL(FluxBrowser *browser) override {
    char out[URL_TEXT_SIZE];
    // As in object_text, the buffer has no initial content and is read only on success.
    return FluxBrowser_GetURL(browser, out) == 0 ? std::string(out) : std::string();
  }
  void SetUserData(FluxBrowser *browser, uintptr_t word) override {
    FluxBrowser_SetUserData(browser, word);
  }
  uintptr_t GetUserData(FluxBrowser *browser) override { return FluxBrowser_GetUserData(browser); }
  void SetNotifyUserData(FluxBrowser *browser, uintptr_t word1, uintptr_t word2) override {
    FluxBrowser_SetNotifyUserData(browser, word1, word2);
  }
  void SetObjectProgressMethod(FluxBrowser *browser, ConfigProgressMethod method,
                               void *data) override {
    FluxBrowser_SetObjectProgressMethod(browser, method, data);
  }
  bool HasObjectProgressMethod(FluxBrowser *browser) override {
    // Tells only that some method is installed, not which one or with what data.
    return FluxBrowser_GetObjectProgressMethod(browser) != nullptr;
  }
  std::string GetMessageText(FluxBrowser *browser) override {
    // The text is copied into a string at once, so the result does not depend on how long the SDK
    // keeps its own.
    return text_of(FluxBrowser_GetMessageText(browser));
  }
  std::string GetReplyMessage(FluxBrowser *browser) override {
    return text_of(FluxBrowser_GetReplyMessage(browser));
  }
  std::string GetInitialDirectory(FluxBrowser *browser) override {
    // Zeroed, so that it is a terminated empty text even if the call returns 0 without writing.
    // The returned string is built from it before the array goes out of scope.
    char folder[1024] = {};
    return FluxBrowser_GetInitialDirectory(browser, folder) == 0 ? folder : "";
  }
  Err RemoveFile(FluxBrowser *browser, const char *name, int folder) override {
    return FluxBrowser_RemoveFile(browser, name, folder);
  }
  Err CreateNewFolder(FluxBrowser *browser, const char *name) override {
    return FluxBrowser_CreateNewFolder(browser, name);
  }
  Err Rename(FluxBrowser *browser, const char *old_name, const char *new_name) override {
    return FluxBrowser_Rename(browser, old_name, new_name);
  }
  Err ChangeFolder(FluxBrowser *browser, const char *path) override {
    return FluxBrowser_ChangeFolder(browser, path);
  }
  Err SendCommand(FluxBrowser *browser, const char *command) override {
    return FluxBrowser_SendCommand(browser, command);
  }
  Err ChangePassword(FluxBrowser *browser, const char *new_password) override {
    return FluxBrowser_ChangePassword(browser, new_password);
  }
  Err CheckSecured(FluxBrowser *browser) override { return FluxBrowser_CheckSecured(browser); }
  int IsSecured(FluxBrowser *browser) override { return FluxBrowser_IsSecured(browser); }
  int IsCommandSupported(const char *url, int command) override {
    return FluxBrowser_IsCommandSupported(url, command);
  }
  Err SaveServerCacheData(const char *url, int keep) override {
    return FluxBrowser_SaveServerCacheData(url, keep);
  }
  Err Disconnect(const char *url, FluxBrowserDisconnectMethod progress, void *data) override {
    return FluxBrowser_Disconnect(url, progress, data);
  }
  int CacheFileExistURL(const char *url) override { return FluxBrowser_CacheFileExistURL(url); }
  Err DeleteCacheFile(FluxBrowser *browser) override {
    return FluxBrowser_DeleteCacheFile(browser);
  }
  std::string ObjectName(FluxObject *object) override {
    // The SDK getter is handed over as a function pointer; object_text supplies the buffer and
    // handles the failure. The other object texts work the same way.
    return object_text(FluxObject_GetName, object);
  }
  std::string ObjectURL(FluxObject *object) override {
    return object_text(FluxObject_GetURL, object);
  }
  FluxObjectType ObjectType(FluxObject *object) override { return FluxObject_GetType(object); }
  uint64_t ObjectSize(FluxObject *object) override { return FluxObject_GetSize(object); }
  Time ObjectModTime(FluxObject *object) override {
    // Zeroed because the result of the call below is not looked at: if nothing is written, the
    // caller gets the zero time.
    Time time{0, 0};
    FluxObject_GetModTime(object, &time);
    return time;
  }
  std::string ObjectPermissions(FluxObject *object) override {
    return object_text(FluxObject_GetPermissions, object);
  }
  std::string ObjectOwner(FluxObject *object) override {
    return object_text(FluxObject_Owner, object);
  }
  std::string ObjectGroup(FluxObject *object) override {
    return object_text(FluxObject_Group, object);
  }
  // Both outputs are set before anything can fail, so the caller reads false twice when there are
  // no options or the query fails. Neither pointer may be null.
  void GetSecurity(bool *security_on, bool *secure_only) override {
    *security_on = *secure_only = false;
    FluxOptions *options = FluxOptions_Default();
    if (options == nullptr) return;
    FluxSecurityOptions security{};
    if (FluxOptions_GetSecurity(options, &security) == 0) {
      *security_on = security.security_on != 0;
      *secure_only = security.secure_only != 0;
    }
    // Reached whether or not the query succeeded, so the options are released on both paths; the
    // early return above has none to release.
    FluxOptions_Dispose(options);
  }
};

}  // namespace

FolderBrowserCalls &SdkFolderBrowserCalls() {
  // Built on the first call, which the language makes thread-safe, and shared by all later ones.
  // Callers get a reference and must not delete it.
  static SdkCalls calls;
  return calls;
}

}  // namespace fwc
