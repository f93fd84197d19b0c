// The explorer's calls into the SDK's folder browser, behind one interface
// so that the request queue and the explore items can be run against a
// scripted browser. SdkFolderBrowserCalls() passes every call through to
// the FluxBrowser_* functions of the SDK; the handles are the SDK's.
#pragma once

#include <fwsdk/Base.h>
#include <fwsdk/Config.h>
#include <fwsdk/FluxBrowser.h>

#include <cstdint>
#include <string>

namespace fwc {

class FolderBrowserCalls {
 public:
  virtual ~FolderBrowserCalls() = default;

  virtual Err New(const char *url, FluxBrowserOpenType type, const void *data,
                  FluxBrowser **out) = 0;
  virtual FluxBrowser *Reference(FluxBrowser *browser) = 0;
  virtual void Delete(FluxBrowser *browser) = 0;
  virtual Err Sync(FluxBrowser *browser) = 0;
  virtual int CacheInMemory(FluxBrowser *browser) = 0;
  virtual FluxBrowserLoadStatus GetLoadStatus(FluxBrowser *browser) = 0;
  virtual FluxObject *NextObject(FluxBrowser *browser, FluxObject *previous) = 0;
  virtual std::string GetURL(FluxBrowser *browser) = 0;
  virtual void SetUserData(FluxBrowser *browser, uintptr_t word) = 0;
  virtual uintptr_t GetUserData(FluxBrowser *browser) = 0;
  virtual void SetNotifyUserData(FluxBrowser *browser, uintptr_t word1, uintptr_t word2) = 0;
  virtual void SetObjectProgressMethod(FluxBrowser *browser, ConfigProgressMethod method,
                                       void *data) = 0;
  // Whether a listing progress method is installed (a read is under way).
  virtual bool HasObjectProgressMethod(FluxBrowser *browser) = 0;
  // Texts of the browser; empty when none.
  virtual std::string GetMessageText(FluxBrowser *browser) = 0;
  virtual std::string GetReplyMessage(FluxBrowser *browser) = 0;
  // The folder the server logged the session into; empty when unknown.
  virtual std::string GetInitialDirectory(FluxBrowser *browser) = 0;

  virtual Err RemoveFile(FluxBrowser *browser, const char *name, int folder) = 0;
  virtual Err CreateNewFolder(FluxBrowser *browser, const char *name) = 0;
  virtual Err Rename(FluxBrowser *browser, const char *old_name, const char *new_name) = 0;
  virtual Err ChangeFolder(FluxBrowser *browser, const char *path) = 0;
  virtual Err SendCommand(FluxBrowser *browser, const char *command) = 0;
  virtual Err ChangePassword(FluxBrowser *browser, const char *new_password) = 0;
  virtual Err CheckSecured(FluxBrowser *browser) = 0;
  virtual int IsSecured(FluxBrowser *browser) = 0;
  virtual int IsCommandSupported(const char *url, int command) = 0;

  virtual Err SaveServerCacheData(const char *url, int keep) = 0;
  virtual Err Disconnect(const char *url, FluxBrowserDisconnectMethod progress, void *data) = 0;
  virtual int CacheFileExistURL(const char *url) = 0;
  virtual Err DeleteCacheFile(FluxBrowser *browser) = 0;

  // A listed object: name and URL ("" for a name that must not become part
  // of a path), type.
  virtual std::string ObjectName(FluxObject *object) = 0;
  virtual std::string ObjectURL(FluxObject *object) = 0;
  virtual FluxObjectType ObjectType(FluxObject *object) = 0;
  virtual uint64_t ObjectSize(FluxObject *object) = 0;
  virtual Time ObjectModTime(FluxObject *object) = 0;
  virtual std::string ObjectPermissions(FluxObject *object) = 0;
  virtual std::string ObjectOwner(FluxObject *object) = 0;
  virtual std::string ObjectGroup(FluxObject *object) = 0;

  // The default browse options' security words.
  virtual void GetSecurity(bool *security_on, bool *secure_only) = 0;
};

FolderBrowserCalls &SdkFolderBrowserCalls();

}  // namespace fwc
