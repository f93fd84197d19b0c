/*
 * Runs ClientApplication through start-up and shutdown and compares the exact order of the calls
 * it makes. RecordingHost stands in for all five host interfaces at once, so calls to different
 * hosts end up in one list and their order across hosts can be checked. The tests steer it through
 * the claim it returns, the steps it fails and the cache folder it names. Expected lists are put
 * together with join from the fragments below, which stand for the phases of a start-up and a
 * shutdown.
 */
#include "core/client_application.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/fw_test.h"

namespace {

using Calls = std::vector<std::string>;

// Records every call of the start-up and fails the steps it is told to.
class RecordingHost : public fwc::InstanceHost,
                      public fwc::WindowHost,
                      public fwc::ExplorerHost,
                      public fwc::BrowserHost,
                      public fwc::SdkHost {
 public:
  // Holds bare step names, without the arguments that some recorded calls carry.
  std::set<std::string> failing;
  Claim claim = Claim::kFirst;
  std::string cache_folder;
  // The two OsInit arguments joined by a bar, so a plain "|" means that both were empty.
  std::string os_init_arguments;
  Calls calls;

  // Records the call before it decides the result, so a failed step still appears in the list, as
  // its last start-up entry.
  bool step(const char *name) {
    calls.push_back(name);
    return failing.count(name) == 0;
  }
  // For calls that have no failure to report; a name passed here has no effect when put in
  // "failing".
  void note(const char *name) { calls.push_back(name); }

  Claim ClaimInstance() override {
    note("ClaimInstance");
    return claim;
  }
  bool QuitRunningInstance() override { return step("QuitRunningInstance"); }
  bool ForwardToRunningInstance(const fwc::CommandLineOptions &) override {
    return step("ForwardToRunningInstance");
  }
  bool OpenInstanceChannel() override { return step("OpenInstanceChannel"); }
  void CloseInstanceChannel() override { note("CloseInstanceChannel"); }

  void ShowSplash() override { note("ShowSplash"); }
  void HideSplash() override { note("HideSplash"); }
  bool InitDde() override { return step("InitDde"); }
  void ExitDde() override { note("ExitDde"); }
  bool InitOle() override { return step("InitOle"); }
  void CreateManagerTemplate() override { note("CreateManagerTemplate"); }
  void RegisterControlClasses() override { note("RegisterControlClasses"); }
  void UnregisterControlClasses() override { note("UnregisterControlClasses"); }
  void ConnectAutomationServer() override { note("ConnectAutomationServer"); }
  void RegisterAutomationFactories() override { note("RegisterAutomationFactories"); }
  void RegisterExplorerTemplates() override { note("RegisterExplorerTemplates"); }
  void RegisterClipboardFormat() override { note("RegisterClipboardFormat"); }
  int InitExploreIcons() override { return step("InitExploreIcons") ? 0 : 1; }
  void FreeExploreIcons() override { note("FreeExploreIcons"); }
  void LoadExploreProfiles() override { note("LoadExploreProfiles"); }
  void RemoveAllExploreProfiles() override { note("RemoveAllExploreProfiles"); }
  bool RegisterProtocolHandler() override { return step("RegisterProtocolHandler"); }
  void UnSetUpWebBrowsers() override { note("UnSetUpWebBrowsers"); }
  // The flags become part of the recorded name, for example SetUpWebBrowsers(force,-), while
  // failure is looked up under the bare name. That is why step() is not used here.
  Err SetUpWebBrowsers(bool force, bool welcome) override {
    calls.push_back(std::string("SetUpWebBrowsers(") + (force ? "force" : "-") + "," +
                    (welcome ? "welcome" : "-") + ")");
    return failing.count("SetUpWebBrowsers") ? 1 : 0;
  }
  void DeleteDefaultBrowser() override { note("DeleteDefaultBrowser"); }
  void ApplyPreferenceOptions() override { note("ApplyPreferenceOptions"); }
  bool HandleShellCommand() override { return step("HandleShellCommand"); }
  void CreateTrayIcon() override { note("CreateTrayIcon"); }
  void DestroyTrayIcon() override { note("DestroyTrayIcon"); }
  void OpenStartupExplorer() override { note("OpenStartupExplorer"); }

  // The arguments are kept apart from the call list, so kSdk stays the same whatever the cache
  // folder is.
  Err OsInit(const std::string &cache, const std::string &prefs) override {
    os_init_arguments = cache + "|" + prefs;
    return step("OsInit") ? 0 : 1;
  }
  // The code is recorded because it differs: -1 when the SDK's own start-up fails, 0 when it is
  // shut down after starting fully.
  void OsExit(int code) override { calls.push_back("OsExit(" + std::to_string(code) + ")"); }
  // Fails with 3 and not 1; the failure test still expects exit code 1, so the SDK's error number
  // must not become the exit code.
  Err ClientSystemInit() override { return step("ClientSystemInit") ? 0 : 3; }
  void ClientSystemExit() override { note("ClientSystemExit"); }
  void SetUserAgent(const char *text) override {
    calls.push_back(std::string("SetUserAgent(") + text + ")");
  }
  Err BrowserSystemInit() override { return step("BrowserSystemInit") ? 0 : 1; }
  void BrowserSystemExit() override { note("BrowserSystemExit"); }
  void CreateUpdateObject() override { note("CreateUpdateObject"); }
  void DeleteUpdateObject() override { note("DeleteUpdateObject"); }
  void RunSoftwareUpdate() override { note("RunSoftwareUpdate"); }
  void SetSslPrompts() override { note("SetSslPrompts"); }
  std::string CacheFolderBesideProgram() override { return cache_folder; }
};

const Calls kDdeOle = {"InitDde", "InitOle", "CreateManagerTemplate", "RegisterControlClasses",
                       "ConnectAutomationServer"};
const Calls kSdk = {"OsInit",
                    "ClientSystemInit",
                    "SetUserAgent(Ferrowyn/Win32)",
                    "RegisterExplorerTemplates",
                    "RegisterClipboardFormat",
                    "InitExploreIcons",
                    "BrowserSystemInit",
                    "LoadExploreProfiles",
                    "CreateUpdateObject",
                    "SetSslPrompts"};
// Tests rely on positions in this list: SetUpWebBrowsers is at index 1, and the last two entries
// are the tray icon and the explorer.
const Calls kRest = {"RegisterProtocolHandler", "SetUpWebBrowsers(-,-)", "ApplyPreferenceOptions",
                     "HandleShellCommand",      "CreateTrayIcon",        "OpenStartupExplorer"};
// BrowserSystemExit, FreeExploreIcons, ClientSystemExit and OsExit run in the reverse order of
// their start-up calls, with OsExit last.
const Calls kExitSdk = {
    "RemoveAllExploreProfiles", "BrowserSystemExit",    "FreeExploreIcons", "DeleteUpdateObject",
    "ClientSystemExit",         "DeleteDefaultBrowser", "OsExit(0)"};
// InitOle has no closing call of its own in this list.
const Calls kExitDdeOle = {"DestroyTrayIcon", "UnregisterControlClasses", "ExitDde"};
const Calls kFirstStart = {"ClaimInstance", "ShowSplash", "OpenInstanceChannel"};
const Calls kExitInstance = {"HideSplash", "CloseInstanceChannel"};

Calls join(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The calls of a successful start-up up to and including the named step.
Calls up_to(const std::string &step) {
  // Gives the prefix of the full list: up_to("InitOle") holds the three calls of kFirstStart, then
  // InitDde and InitOle. The first match ends it.
  Calls all = join({kFirstStart, kDdeOle, kSdk, kRest});
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == step) return Calls(all.begin(), all.begin() + static_cast<long>(i) + 1);
  // A misspelt step name fails the test here instead of passing as a full start-up.
  ADD_FAILURE() << "no step " << step;
  return all;
}

TEST(ClientApplication, StartsInOrderAndShutsDownInReverse) {
  RecordingHost host;
  fwc::ClientApplication app(host, host, host, host, host);
  fwc::CommandLineOptions options = fwc::ParseOptions({});
  ASSERT_TRUE(app.InitInstance(options));
  EXPECT_TRUE(app.sdk_started());
  EXPECT_EQ(host.calls, join({kFirstStart, kDdeOle, kSdk, kRest}));
  // Cleared so that the shutdown is compared by itself.
  host.calls.clear();
  EXPECT_EQ(app.ExitInstance(), 0);
  // After a normal run the splash and the instance channel go first, before the SDK is taken down.
  EXPECT_EQ(host.calls, join({kExitInstance, kExitSdk, kExitDdeOle}));
  EXPECT_FALSE(app.sdk_started());
}

// A failed step is not undone itself: when InitOle fails only ExitDde follows, and when OsInit
// fails there is no OsExit. BrowserSystemInit fails before the update object exists, so its undo
// has no DeleteUpdateObject. Once the SDK phase is complete, a later failure takes the same path
// as a normal shutdown, with OsExit(0), although the program's exit code is 1.
TEST(ClientApplication, AFailureAtEachStepUndoesExactlyWhatHadStarted) {
  struct Case {
    const char *step;
    Calls undo;
  } cases[] = {
      {"InitDde", {}},
      {"InitOle", {"ExitDde"}},
      {"OsInit", kExitDdeOle},
      {"ClientSystemInit", join({{"OsExit(-1)"}, kExitDdeOle})},
      {"InitExploreIcons", join({{"ClientSystemExit", "OsExit(-1)"}, kExitDdeOle})},
      {"BrowserSystemInit",
       join({{"FreeExploreIcons", "ClientSystemExit", "OsExit(-1)"}, kExitDdeOle})},
      {"SetUpWebBrowsers(-,-)", join({kExitSdk, kExitDdeOle})},
      {"HandleShellCommand", join({kExitSdk, kExitDdeOle})},
  };
  for (const Case &c : cases) {
    RecordingHost host;
    std::string name = c.step;
    // Cuts the arguments off: "SetUpWebBrowsers(-,-)" becomes "SetUpWebBrowsers". A name without a
    // parenthesis stays whole, since find then returns npos and substr takes everything.
    host.failing.insert(name.substr(0, name.find('(')));
    fwc::ClientApplication app(host, host, host, host, host);
    fwc::CommandLineOptions options = fwc::ParseOptions({});
    EXPECT_FALSE(app.InitInstance(options)) << c.step;
    EXPECT_EQ(app.exit_code(), 1) << c.step;
    EXPECT_FALSE(app.sdk_started());
    // The list is compared after this call, so an undo step that ran a second time at exit would
    // show up.
    EXPECT_EQ(app.ExitInstance(), 1);
    EXPECT_EQ(host.calls, join({up_to(c.step), c.undo, kExitInstance})) << c.step;
  }
}

TEST(ClientApplication, StepsThatMayFailWithoutEndingTheStartUp) {
  RecordingHost host;
  // Both steps fail in one run, and start-up goes on past each; the protocol handler's failure
  // leaves just a message in the debug output.
  host.failing = {"RegisterProtocolHandler", "OpenInstanceChannel"};
  fwc::ClientApplication app(host, host, host, host, host);
  fwc::CommandLineOptions options = fwc::ParseOptions({});
  // Empties the output first, so the message found below belongs to this start-up.
  fwtest::take_debug_output();
  ASSERT_TRUE(app.InitInstance(options));
  EXPECT_NE(
      fwtest::take_debug_output().find("Could not create Netscape protocol handler class factory"),
      std::string::npos);
  host.calls.clear();
  app.ExitInstance();
  // No channel was opened, so none is closed.
  EXPECT_EQ(host.calls, join({{"HideSplash"}, kExitSdk, kExitDdeOle}));
}

// InitInstance returns false in all these cases, and the exit code tells a finished job from a
// failure: /quit with nothing running gives 0, an /install whose running instance stays gives 1.
// ExitInstance is not called, so the SDK shutdown seen in the uninstall and install-and-quit cases
// happens inside InitInstance itself.
TEST(ClientApplication, SwitchesThatEndTheStartUp) {
  struct Case {
    const char *what;
    std::vector<std::string> args;
    fwc::InstanceHost::Claim claim;
    std::set<std::string> failing;
    Calls calls;  // InitInstance's calls
    int exit_code;
  } cases[] = {
      {"instance folder refused", {}, fwc::InstanceHost::Claim::kRefused, {}, {"ClaimInstance"}, 1},
      {"second start hands over",
       {"ftp://h/f"},
       fwc::InstanceHost::Claim::kSecond,
       {},
       {"ClaimInstance", "ForwardToRunningInstance"},
       0},
      {"second start's request refused",
       {"ftp://127.0.0.1:99999/x.bin"},
       fwc::InstanceHost::Claim::kSecond,
       {"ForwardToRunningInstance"},
       {"ClaimInstance", "ForwardToRunningInstance"},
       1},
      {"quit without a running instance",
       {"/quit"},
       fwc::InstanceHost::Claim::kFirst,
       {},
       kFirstStart,
       0},
      {"install, running instance stays",
       {"/install"},
       fwc::InstanceHost::Claim::kSecond,
       {"QuitRunningInstance"},
       {"ClaimInstance", "QuitRunningInstance"},
       1},
      {"uninstall",
       {"/uninstall", "/hidden"},
       fwc::InstanceHost::Claim::kFirst,
       {},
       join({{"ClaimInstance", "OpenInstanceChannel"},
             kDdeOle,
             kSdk,
             {"RegisterProtocolHandler", "UnSetUpWebBrowsers"},
             kExitSdk,
             kExitDdeOle}),
       0},
      {"install and quit",
       {"/installQuit"},
       fwc::InstanceHost::Claim::kFirst,
       {},
       join({kFirstStart,
             kDdeOle,
             kSdk,
             {"RegisterProtocolHandler", "SetUpWebBrowsers(force,-)"},
             kExitSdk,
             kExitDdeOle}),
       0},
  };
  for (const Case &c : cases) {
    RecordingHost host;
    host.claim = c.claim;
    host.failing = c.failing;
    fwc::ClientApplication app(host, host, host, host, host);
    fwc::CommandLineOptions options = fwc::ParseOptions(c.args);
    EXPECT_FALSE(app.InitInstance(options)) << c.what;
    EXPECT_EQ(host.calls, c.calls) << c.what;
    EXPECT_EQ(app.exit_code(), c.exit_code) << c.what;
  }
}

// The counterpart of the case where the running instance stays: here QuitRunningInstance succeeds,
// so the start-up goes on as if it had been first. The claim is not asked for again.
TEST(ClientApplication, InstallTakesOverOnceTheRunningInstanceHasGone) {
  RecordingHost host;
  host.claim = fwc::InstanceHost::Claim::kSecond;
  fwc::ClientApplication app(host, host, host, host, host);
  fwc::CommandLineOptions options = fwc::ParseOptions({"/installWeb"});
  ASSERT_TRUE(app.InitInstance(options));
  Calls rest = kRest;
  // /installWeb turns on both flags, whereas /installQuit forces the set-up without the welcome.
  rest[1] = "SetUpWebBrowsers(force,welcome)";
  EXPECT_EQ(
      host.calls,
      join({{"ClaimInstance", "QuitRunningInstance", "OpenInstanceChannel"}, kDdeOle, kSdk, rest}));
}

TEST(ClientApplication, UpdateStartsHiddenAndRunsTheUpdate) {
  RecordingHost host;
  fwc::ClientApplication app(host, host, host, host, host);
  fwc::CommandLineOptions options = fwc::ParseOptions({"/update"});
  ASSERT_TRUE(app.InitInstance(options));
  // Only /update was passed, so the hidden switch was added along the way. The splash call is
  // expected all the same, as part of kFirstStart.
  EXPECT_TRUE(options.has(fwc::kSwitchHidden));
  Calls expected = join({kFirstStart, kDdeOle, kSdk, kRest});
  // Two before the end puts the update after HandleShellCommand and before CreateTrayIcon.
  expected.insert(expected.end() - 2, "RunSoftwareUpdate");
  EXPECT_EQ(host.calls, expected);
}

// Private means that nobody but the owner can write to the folder; others may read it. Mode 0755
// passes, while 0775 fails on the group's write bit and 0777 on that and the others' bit. A
// refused or missing folder does not stop the start-up: OsInit just gets two empty arguments.
TEST(ClientApplication, ACacheFolderBesideTheProgramCountsOnlyWhenPrivate) {
  std::string folder = fwtest::sandbox() + "/ZelvaneCache";
  struct Case {
    const char *what;
    bool make;
    mode_t mode;
    // Null stands for the accepted folder, whose path is not a constant and is filled in below.
    const char *arguments;
  } cases[] = {
      {"missing", false, 0, "|"},
      {"the user's own", true, 0755, nullptr},
      {"writable by others", true, 0777, "|"},
      {"writable by the group", true, 0775, "|"},
  };
  for (const Case &c : cases) {
    std::filesystem::remove_all(folder);
    if (c.make) {
      std::filesystem::create_directory(folder);
      // Set explicitly, because the mode of a new folder is cut down by the umask: with 022 a
      // folder made as 0777 would come out as 0755 and the case would test nothing.
      ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    }
    RecordingHost host;
    host.cache_folder = folder;
    fwc::ClientApplication app(host, host, host, host, host);
    fwc::CommandLineOptions options = fwc::ParseOptions({});
    ASSERT_TRUE(app.InitInstance(options)) << c.what;
    // For the accepted folder the expected text is its path, the bar and ZelvaneQRTPrefs, so the
    // preferences name is passed along with the folder or not at all.
    std::string expected = c.arguments ? c.arguments : folder + "|ZelvaneQRTPrefs";
    EXPECT_EQ(host.os_init_arguments, expected) << c.what;
  }
}

}  // namespace
