// The application's start-up and shutdown, in their fixed order: the
// single instance, inter-program messages, the SDK, the folder browser,
// browser integration, the request of the command line; and everything
// taken down again in the reverse order. Every failure undoes exactly what
// had been started before it.
#pragma once

#include "core/command_line.h"
#include "core/startup_host.h"

namespace fwc {

class ClientApplication {
 public:
  ClientApplication(InstanceHost &instance, WindowHost &windows, ExplorerHost &explorer,
                    BrowserHost &browser, SdkHost &sdk)
      : instance_(instance), windows_(windows), explorer_(explorer), browser_(browser), sdk_(sdk) {}

  // The start-up. False ends the process; exit_code() then says whether it
  // ended as asked (0: handed over, quit, installed, uninstalled) or failed.
  bool InitInstance(CommandLineOptions &options);
  // The shutdown; also after a failed start-up.
  int ExitInstance();

  bool sdk_started() const { return sdk_started_; }
  int exit_code() const { return exit_code_; }

 private:
  bool InitDdeOle();
  void ExitDdeOle();
  bool InitSdk();
  void ExitSdk();
  int InitDocTemplates();
  bool InitBrowserSystem();
  void Shutdown();
  bool fail(int code) {
    exit_code_ = code;
    return false;
  }

  InstanceHost &instance_;
  WindowHost &windows_;
  ExplorerHost &explorer_;
  BrowserHost &browser_;
  SdkHost &sdk_;
  bool sdk_started_ = false;
  bool dde_started_ = false;
  bool channel_open_ = false;
  int exit_code_ = 0;
};

// The names of the cache folder and the preferences file an installation
// keeps beside the program, used only when that folder is the user's own
// and no one else may write into it.
constexpr const char *kCacheFolderName = "ZelvaneCache";
constexpr const char *kPrefsNameBesideProgram = "ZelvaneQRTPrefs";
// Whether the folder exists and is the user's own, not writable by others.
bool IsTrustedCacheFolder(const std::string &path);

}  // namespace fwc
