/*
 * Runs start-up as a chain of stages over five host interfaces: claim the single instance, start
 * inter-program messages and OLE, start the SDK, set up browsers, then open the windows.
 * InitInstance unwinds its own partial start on every early return, so sdk_started_ turns true
 * only when the whole chain has succeeded, and Shutdown acts on nothing less. The instance channel
 * is tracked apart in channel_open_, because ExitInstance has to close it after a failed start
 * too.
 */
#include "core/client_application.h"

#include <fwsdk/Error.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fwc {

namespace {

constexpr const char *kUserAgent = "Ferrowyn/Win32";
constexpr int kExitFailed = 1;
constexpr int kExitDone = 0;

}  // namespace

bool IsTrustedCacheFolder(const std::string &path) {
  struct stat st;
  // lstat reports on a link itself, not on what it points to, so a symbolic link to a folder fails
  // S_ISDIR.
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // 022 masks the write bits of group and others: mode 0755 gives 0 and passes, 0775 gives 020 and
  // is refused.
  return st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

bool ClientApplication::InitInstance(CommandLineOptions &options) {
  exit_code_ = kExitDone;
  InstanceHost::Claim claim = instance_.ClaimInstance();
  if (claim == InstanceHost::Claim::kRefused) return fail(kExitFailed);
  bool running = claim == InstanceHost::Claim::kSecond;

  if (!running && !options.has(kSwitchHidden)) windows_.ShowSplash();
  // A second instance opens the channel further down, after the running one has quit, or not at
  // all.
  if (!running) channel_open_ = instance_.OpenInstanceChannel();

  if (running) {
    if (!options.has_install_switch()) {
      // A script learns from the exit code whether the request was taken.
      return fail(instance_.ForwardToRunningInstance(options) ? kExitDone : kExitFailed);
    }
    // An install switch takes over from the running instance, but only once
    // it has gone and this process holds the lock: two running instances
    // would share one queue.
    if (!instance_.QuitRunningInstance()) return fail(kExitFailed);
    channel_open_ = instance_.OpenInstanceChannel();
  }

  // Only the channel can be open at this point, and ExitInstance closes it, so there is nothing to
  // undo here.
  if (options.has(kSwitchQuit)) return fail(kExitDone);
  if (!InitDdeOle()) return fail(kExitFailed);
  if (!InitSdk()) {
    ExitDdeOle();
    return fail(kExitFailed);
  }
  if (options.run_embedded || options.run_automated) browser_.RegisterAutomationFactories();
  // A failure here is only reported; the program runs on without the handler.
  if (!browser_.RegisterProtocolHandler())
    Error("Could not create Netscape protocol handler class factory");

  if (options.has(kSwitchUninstall)) {
    browser_.UnSetUpWebBrowsers();
    ExitSdk();
    ExitDdeOle();
    return fail(kExitDone);
  }
  Err browsers =
      browser_.SetUpWebBrowsers(options.has_install_switch(), options.has(kSwitchInstallWeb));
  if (browsers != 0 || options.has(kSwitchInstallQuit)) {
    ExitSdk();
    ExitDdeOle();
    return fail(browsers != 0 ? kExitFailed : kExitDone);
  }

  // options is the caller's object, so the caller also sees the hidden switch as given from here
  // on.
  if (options.has(kSwitchUpdate)) options.given[kSwitchHidden] = true;
  windows_.ApplyPreferenceOptions();
  if (!windows_.HandleShellCommand()) {
    ExitSdk();
    ExitDdeOle();
    return fail(kExitFailed);
  }
  if (options.has(kSwitchUpdate)) sdk_.RunSoftwareUpdate();
  windows_.CreateTrayIcon();
  // Set after the last step that can fail: the error paths above have already called ExitSdk and
  // ExitDdeOle, and Shutdown would run them a second time.
  sdk_started_ = true;
  windows_.OpenStartupExplorer();
  return true;
}

int ClientApplication::ExitInstance() {
  windows_.HideSplash();
  if (channel_open_) instance_.CloseInstanceChannel();
  channel_open_ = false;
  Shutdown();
  return exit_code_;
}

void ClientApplication::Shutdown() {
  if (!sdk_started_) return;
  ExitSdk();
  ExitDdeOle();
  sdk_started_ = false;
}

bool ClientApplication::InitDdeOle() {
  if (!browser_.InitDde()) return false;
  dde_started_ = true;
  if (!browser_.InitOle()) {
    // Inter-program messages were started: they do not outlive the
    // failed start-up.
    browser_.ExitDde();
    dde_started_ = false;
    return false;
  }
  windows_.CreateManagerTemplate();
  windows_.RegisterControlClasses();
  browser_.ConnectAutomationServer();
  return true;
}

void ClientApplication::ExitDdeOle() {
  windows_.DestroyTrayIcon();
  windows_.UnregisterControlClasses();
  if (dde_started_) browser_.ExitDde();
  dde_started_ = false;
}

bool ClientApplication::InitSdk() {
  std::string folder = sdk_.CacheFolderBesideProgram();
  std::string cache, prefs;
  if (IsTrustedCacheFolder(folder)) {
    cache = folder;
    prefs = kPrefsNameBesideProgram;
  } else if (!folder.empty() && ::access(folder.c_str(), F_OK) == 0) {
    // Reported only when something exists at that path; a missing folder is a normal case. Either
    // way cache and prefs stay empty for OsInit.
    Error("Cache folder %s ignored: it is not the user's own or others may write into it",
          folder.c_str());
  }
  if (sdk_.OsInit(cache, prefs) != 0) return false;
  if (sdk_.ClientSystemInit() != 0) {
    sdk_.OsExit(-1);
    return false;
  }
  sdk_.SetUserAgent(kUserAgent);
  // Unlike the SDK calls around it, this one returns 1 for success and 0 for failure.
  if (InitDocTemplates() != 1) {
    sdk_.ClientSystemExit();
    sdk_.OsExit(-1);
    return false;
  }
  sdk_.CreateUpdateObject();
  sdk_.SetSslPrompts();
  return true;
}

int ClientApplication::InitDocTemplates() {
  explorer_.RegisterExplorerTemplates();
  explorer_.RegisterClipboardFormat();
  if (explorer_.InitExploreIcons() != 0) return 0;
  if (!InitBrowserSystem()) {
    explorer_.FreeExploreIcons();
    return 0;
  }
  explorer_.LoadExploreProfiles();
  return 1;
}

bool ClientApplication::InitBrowserSystem() { return sdk_.BrowserSystemInit() == 0; }

// Profiles were loaded last and go first; OsExit comes last because OsInit came before everything
// else of the SDK.
void ClientApplication::ExitSdk() {
  explorer_.RemoveAllExploreProfiles();
  sdk_.BrowserSystemExit();
  explorer_.FreeExploreIcons();
  sdk_.DeleteUpdateObject();
  sdk_.ClientSystemExit();
  browser_.DeleteDefaultBrowser();
  sdk_.OsExit(0);
}

}  // namespace fwc
