// What the application's start-up and shutdown sequence calls, as one small
// interface per concern, so that the sequence itself is plain code: the
// program's adapter makes the SDK, window and instance calls; the tests
// record the calls and make any step fail.
#pragma once

#include <fwsdk/Base.h>

#include <string>

#include "core/command_line.h"

namespace fwc {

// The single instance and the hand-over to a running one.
class InstanceHost {
 public:
  virtual ~InstanceHost() = default;
  enum class Claim { kFirst, kSecond, kRefused };
  // Takes the instance lock: kFirst when this process holds it now, kSecond
  // when another instance holds it, kRefused when the instance folder is
  // unsafe (the reason was reported).
  virtual Claim ClaimInstance() = 0;
  // Asks the running instance to quit and waits up to 6 seconds for the
  // lock; on a time-out reports it and asks once more. True when this
  // process holds the lock in the end.
  virtual bool QuitRunningInstance() = 0;
  // Hands the request to the running instance: one command or the request
  // values, then the explore name and the purge requests. False when a
  // part of it did not reach the running instance or was refused there.
  virtual bool ForwardToRunningInstance(const CommandLineOptions &options) = 0;
  // The channel on which later starts reach this instance; it may fail.
  virtual bool OpenInstanceChannel() = 0;
  virtual void CloseInstanceChannel() = 0;
};

// The program's own windows and settings of the start-up.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void ShowSplash() = 0;
  virtual void HideSplash() = 0;
  // The Manager's document framework and the window classes of the
  // program's own controls.
  virtual void CreateManagerTemplate() = 0;
  virtual void RegisterControlClasses() = 0;
  virtual void UnregisterControlClasses() = 0;
  virtual void ApplyPreferenceOptions() = 0;
  virtual bool HandleShellCommand() = 0;
  virtual void CreateTrayIcon() = 0;
  virtual void DestroyTrayIcon() = 0;
  virtual void OpenStartupExplorer() = 0;
};

// The site explorer's part of the start-up: its window templates, the
// clipboard format of dragged items, its icons and the profiles.
class ExplorerHost {
 public:
  virtual ~ExplorerHost() = default;
  virtual void RegisterExplorerTemplates() = 0;
  virtual void RegisterClipboardFormat() = 0;
  virtual int InitExploreIcons() = 0;  // 0 success
  virtual void FreeExploreIcons() = 0;
  virtual void LoadExploreProfiles() = 0;
  virtual void RemoveAllExploreProfiles() = 0;
};

// Browser integration: inter-program messages with browsers, the class
// object browsers hand URLs to, the protocol handler and the set-up of the
// browsers.
class BrowserHost {
 public:
  virtual ~BrowserHost() = default;
  virtual bool InitDde() = 0;  // false after showing string 101
  virtual void ExitDde() = 0;
  virtual bool InitOle() = 0;  // false after showing string 100
  virtual void ConnectAutomationServer() = 0;
  virtual void RegisterAutomationFactories() = 0;
  virtual bool RegisterProtocolHandler() = 0;
  virtual void UnSetUpWebBrowsers() = 0;
  virtual Err SetUpWebBrowsers(bool force, bool show_welcome) = 0;
  virtual void DeleteDefaultBrowser() = 0;
};

// The SDK, in the order the start-up brings it up.
class SdkHost {
 public:
  virtual ~SdkHost() = default;
  // OS_Init with the application title, the maker's name, the registry
  // identity and the cache folder and preferences name (both may be empty).
  virtual Err OsInit(const std::string &cache_folder, const std::string &prefs_name) = 0;
  virtual void OsExit(int code) = 0;
  // The transfer engine's client system, with the add-transfer callback.
  virtual Err ClientSystemInit() = 0;
  virtual void ClientSystemExit() = 0;
  virtual void SetUserAgent(const char *text) = 0;
  // The folder browser with the shared proxy and the default options.
  virtual Err BrowserSystemInit() = 0;
  virtual void BrowserSystemExit() = 0;
  virtual void CreateUpdateObject() = 0;
  virtual void DeleteUpdateObject() = 0;
  virtual void RunSoftwareUpdate() = 0;
  virtual void SetSslPrompts() = 0;
  // The folder beside the program that may hold the cache ("" for none).
  virtual std::string CacheFolderBesideProgram() = 0;
};

}  // namespace fwc
