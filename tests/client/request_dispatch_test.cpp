#include "core/request_dispatch.h"

#include <fwsdk/OS.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/fw_test.h"
#include "core/program_hosts.h"

namespace {

// Records what the dispatcher asks of the windows and the transfer list.
class RecordingTarget : public fwc::RequestTarget {
 public:
  std::vector<std::string> calls;
  std::vector<fwc::TransferPlan> transfers;
  std::vector<bool> moves;
  std::vector<int> schedule_modes;
  fwc::RequestDispatcher *dispatcher = nullptr;

  void ActivateMainWindow(bool, bool) override { calls.push_back("activate"); }
  void HideMainWindow() override { calls.push_back("hide"); }
  void ShowMainWindowIfHidden() override { calls.push_back("show"); }
  void ShowProgressWindow() override { calls.push_back("progress"); }
  bool RunSendFilesDialog(const std::string &url, std::string *) override {
    calls.push_back("send files " + url);
    return false;
  }
  Err create_result = 0;  // what CreateTransfer answers
  Err CreateTransfer(const fwc::TransferPlan &plan, const fwc::CommandLineOptions &options,
                     Schedule *schedule, int mode) override {
    transfers.push_back(plan);
    moves.push_back(options.has(fwc::kSwitchMove));
    schedule_modes.push_back(schedule ? mode : -mode - 1);
    return create_result;
  }
  void ShowWarning(const std::string &text) override { calls.push_back("warning " + text); }
  void OpenExploreProfile(const std::string &name) override { calls.push_back("explore " + name); }
  void OpenUrlShortcut(const std::string &path) override { calls.push_back("shortcut " + path); }
  void DeleteCompletedEntries(bool received, int days) override {
    calls.push_back(std::string("purge ") + (received ? "received " : "sent ") +
                    std::to_string(days));
  }
  void Quit() override { calls.push_back("quit"); }
  void Uninstall() override { calls.push_back("uninstall"); }
  void RunSoftwareUpdate() override { calls.push_back("update"); }
  void ApplyPreferenceOptions(fwc::CommandLineOptions &) override { calls.push_back("prefs"); }
  std::vector<fwc::CommandLineOptions> replaced;  // each later start's options
  void CommandLineReplaced(const fwc::CommandLineOptions &options) override {
    replaced.push_back(options);
  }
  // The pending URL is handed on at once, as the event loop would later;
  // or, with defer_posts, only counted for the test to run later.
  bool defer_posts = false;
  int deferred_posts = 0;
  void PostPendingURL() override {
    calls.push_back("pending");
    if (defer_posts)
      ++deferred_posts;
    else
      dispatcher->HandlePendingURL();
  }
  std::vector<bool> settled;  // one per request carried out (false) or refused (true)
  void RequestSettled(bool refused) override { settled.push_back(refused); }
};

class RequestDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OS_Init("Ferrowyn", 3, "Nembrix", 0), 0);
    ASSERT_EQ(sdk_.ClientSystemInit(), 0);
    target_.dispatcher = &dispatcher_;
    fwc::RequestDispatcher::SetCurrent(&dispatcher_);
  }
  void TearDown() override {
    fwc::RequestDispatcher::SetCurrent(nullptr);
    sdk_.ClientSystemExit();
    OS_Exit(0);
  }
  fwc::ProgramSdkHost sdk_;  // the engine with the program's add-transfer callback
  // Hands a frame over; each answer, when it comes, is noted among the
  // target's calls ("answer 0", or "refused" for any other result).
  void hand_over(const fwc::HandoverMessage &message) {
    dispatcher_.HandleForwarded(message, [this](int result) {
      last_answer_ = result;
      answer_at_ = target_.calls.size();
      target_.calls.push_back(result == 0 ? "answer 0" : "refused");
    });
  }
  // The frame's answer when it came within the call; the noted answer is
  // taken out of the calls again.
  std::optional<int> answer_of(const fwc::HandoverMessage &message) {
    last_answer_.reset();
    hand_over(message);
    if (last_answer_) target_.calls.erase(target_.calls.begin() + answer_at_);
    return last_answer_;
  }
  static fwc::HandoverMessage request(const std::vector<std::string> &args) {
    fwc::HandoverMessage message;
    message.kind = fwc::FrameKind::kRequest;
    message.values = fwc::SaveCommandLineInfo(fwc::ParseOptions(args));
    return message;
  }
  std::optional<int> forward(const std::vector<std::string> &args) {
    return answer_of(request(args));
  }
  std::optional<int> last_answer_;
  size_t answer_at_ = 0;

  RecordingTarget target_;
  fwc::CommandLineOptions options_ = fwc::ParseOptions({});
  fwc::RequestDispatcher dispatcher_{target_, options_};
};

TEST_F(RequestDispatch, AForwardedURLAndPathBecomeOneDownload) {
  EXPECT_EQ(forward({"ftp://host/a.zip", "/home/u/dl", "/move"}), 0);
  ASSERT_EQ(target_.transfers.size(), 1u);
  EXPECT_FALSE(target_.transfers[0].upload);
  EXPECT_EQ(target_.transfers[0].url, "ftp://host/a.zip");
  EXPECT_EQ(target_.transfers[0].local_path, "/C|/home/u/dl");
  EXPECT_TRUE(target_.moves[0]);
  // The move option served this one transfer.
  EXPECT_FALSE(options_.has(fwc::kSwitchMove));
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"prefs", "show"}));
}

// Each later start's request hands its own options on, before its
// transfer is made: a request without -hidden makes the run shown again.
TEST_F(RequestDispatch, ALaterStartsOptionsReplaceTheRunsOwn) {
  forward({"-hidden", "-Progress", "ftp://host/a.zip"});
  forward({"ftp://host/b.zip"});
  ASSERT_EQ(target_.replaced.size(), 2u);
  EXPECT_TRUE(target_.replaced[0].has(fwc::kSwitchHidden));
  EXPECT_TRUE(target_.replaced[0].has(fwc::kSwitchProgress));
  EXPECT_FALSE(target_.replaced[1].has(fwc::kSwitchHidden));
  EXPECT_FALSE(target_.replaced[1].has(fwc::kSwitchProgress));
  EXPECT_EQ(target_.transfers.size(), 2u);
}

// An Internet Shortcut file opens as its document, by path or file URL;
// another local file is still one to send.
TEST_F(RequestDispatch, AShortcutFileOpensItsDocumentAndAnotherFileIsSent) {
  std::filesystem::create_directories(fwtest::sandbox() + "/links");
  const std::string shortcut =
      fwtest::write_sandbox_file("links/Get It.URL", "[InternetShortcut]\nURL=ftp://h/a.zip\n");
  const std::string other = fwtest::write_sandbox_file("links/notes.txt", "x");
  forward({shortcut});
  forward({"file://" + fwtest::sandbox() + "/links/Get%20It.URL"});
  forward({other});
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"prefs", "shortcut " + shortcut, "prefs",
                                                     "shortcut " + shortcut, "prefs",
                                                     "send files file:///C|" + other}));
  EXPECT_TRUE(target_.transfers.empty());
}

TEST_F(RequestDispatch, AURLAloneGoesThroughTheProtocolCheck) {
  // An upload URL alone: the files to send are still to be chosen.
  forward({"ftpu://host/in/"});
  ASSERT_EQ(target_.transfers.size(), 1u);
  EXPECT_TRUE(target_.transfers[0].upload);
  EXPECT_EQ(target_.transfers[0].url, "ftpu://host/in/");
  EXPECT_EQ(target_.transfers[0].local_path, "");
  EXPECT_EQ(target_.schedule_modes[0], -3);  // no schedule, mode 2: ask as preferred
  forward({"http://host/file.bin", "/schedule", "3/4/2 5:00 pm"});
  ASSERT_EQ(target_.transfers.size(), 2u);
  EXPECT_FALSE(target_.transfers[1].upload);
  EXPECT_EQ(target_.transfers[1].url, "http://host/file.bin");
  EXPECT_EQ(target_.schedule_modes[1], 0);  // a schedule was given: do not ask
  EXPECT_TRUE(options_.value(fwc::kSwitchSchedule).empty());
}

// A folder URL written with its '/' (as browsers and people write folders)
// is received like one without it when it comes on a command line or from
// a later start; only a browser is answered 0 for it (it shows the folder
// itself). Every request is settled once: queued, or refused with a word.
TEST_F(RequestDispatch, AFolderUrlWithItsSlashIsReceivedUnlessABrowserAsks) {
  struct Case {
    const char *url;
    const char *queued;  // the source queued, null when refused
  };
  const Case cases[] = {{"ftp://host/pub/", "ftp://host/pub/"},
                        {"ftp://host/pub", "ftp://host/pub"},
                        {"ftp://host/pub/sub%20dir//", "ftp://host/pub/sub%20dir/"},
                        {"ftp://host/", "ftp://host/"},
                        {"http://host/pages/", "http://host/pages/"},
                        {"ftp://user:secret@host:99999/x/", nullptr}};
  for (const Case &test : cases) {
    SCOPED_TRACE(test.url);
    target_.transfers.clear();
    target_.settled.clear();
    forward({test.url, "/hidden"});
    ASSERT_EQ(target_.transfers.size(), test.queued ? 1u : 0u);
    if (test.queued) {
      EXPECT_FALSE(target_.transfers[0].upload);
      EXPECT_EQ(target_.transfers[0].url, test.queued);
    }
    EXPECT_EQ(target_.settled, std::vector<bool>{test.queued == nullptr});
  }
  // The browser's check: the folder is the browser's to show.
  target_.transfers.clear();
  target_.settled.clear();
  EXPECT_EQ(dispatcher_.CheckProtocolURL("ftp://host/pub/"), 0);
  EXPECT_TRUE(target_.transfers.empty());
  EXPECT_TRUE(target_.settled.empty());
  EXPECT_EQ(dispatcher_.CheckProtocolURL("ftp://host/pub/file.bin"), 2);
  ASSERT_EQ(target_.transfers.size(), 1u);
}

// Requests handed over in a burst are all carried out before any of their
// posted calls runs: each call takes its own URL, none is lost or repeated.
TEST_F(RequestDispatch, ABurstOfHandedOverURLsKeepsEveryOne) {
  target_.defer_posts = true;
  const std::vector<std::string> urls = {"http://host/one.bin", "http://host/two.bin",
                                         "http://host/three.bin"};
  for (const std::string &url : urls) forward({url});
  ASSERT_EQ(target_.deferred_posts, 3);
  EXPECT_TRUE(target_.transfers.empty());
  for (int i = 0; i < target_.deferred_posts; ++i) dispatcher_.HandlePendingURL();
  ASSERT_EQ(target_.transfers.size(), urls.size());
  for (size_t i = 0; i < urls.size(); ++i) EXPECT_EQ(target_.transfers[i].url, urls[i]);
  // A call without a URL left does nothing.
  dispatcher_.HandlePendingURL();
  EXPECT_EQ(target_.transfers.size(), urls.size());
}

TEST_F(RequestDispatch, AnInvalidURLIsReportedWithItsPasswordMasked) {
  fwtest::take_debug_output();
  forward({"ftp://user:secret@host:99999/x"});
  EXPECT_TRUE(target_.transfers.empty());
  ASSERT_FALSE(target_.calls.empty());
  std::string warning = target_.calls.back();
  EXPECT_EQ(warning.rfind("warning Ferrowyn was unable to parse the following URL:\n\n", 0), 0u)
      << warning;
  EXPECT_EQ(warning.find("secret"), std::string::npos);
  std::string log = fwtest::take_debug_output();
  EXPECT_NE(log.find("URL is invalid: 'ftp://user:****@host:99999/x'"), std::string::npos) << log;
  EXPECT_EQ(log.find("secret"), std::string::npos);

  // Hidden: nothing is shown.
  target_.calls.clear();
  forward({"ftp://user:secret@host:99999/x", "/hidden"});
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"hide", "prefs", "activate"}));
}

// A later start learns whether its request was taken: each request is
// answered once, when it is queued or refused. A URL that is no URL is
// refused before the warning waits for the user; a URL passed on to a
// posted call is answered by that call, with the engine's result, also
// when other requests come between.
TEST_F(RequestDispatch, AHandedOverRequestIsAnsweredOnceItIsQueuedOrRefused) {
  target_.defer_posts = true;
  const std::string warning = "warning Ferrowyn was unable to parse the following URL:\n\n";
  hand_over(request({"http://host/first.bin"}));
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"prefs", "activate", "pending"}));
  target_.calls.clear();
  hand_over(request({"ftp://127.0.0.1:99999/x.bin"}));
  ASSERT_EQ(target_.calls.size(), 4u);
  EXPECT_EQ(target_.calls[2], "refused");
  EXPECT_EQ(target_.calls[3].rfind(warning, 0), 0u) << target_.calls[3];
  target_.calls.clear();
  hand_over(request({"ftp://host/a.zip", "/home/u/dl"}));
  hand_over(request({"/deleteAllReceived"}));
  hand_over(request({"ftp://127.0.0.1:99999/x.bin", "/hidden"}));
  EXPECT_EQ(target_.calls,
            (std::vector<std::string>{"prefs", "show", "answer 0", "prefs", "activate", "answer 0",
                                      "hide", "prefs", "activate", "refused"}));
  // The first request's URL is handed to the engine now, which queues it
  // (hidden, as the last request said).
  target_.calls.clear();
  ASSERT_EQ(target_.deferred_posts, 1);
  dispatcher_.HandlePendingURL();
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"answer 0"}));
  // One the list does not take is refused with the list's error.
  target_.calls.clear();
  target_.create_result = Err_Fail;
  hand_over(request({"http://host/second.bin"}));
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"prefs", "activate", "pending"}));
  last_answer_.reset();
  dispatcher_.HandlePendingURL();
  EXPECT_EQ(last_answer_, Err_Fail);
  // A browser's URL owes no answer to anyone.
  target_.calls.clear();
  target_.create_result = 0;
  EXPECT_EQ(dispatcher_.CheckProtocolURL("http://host/browser.bin"), 2);
  dispatcher_.HandlePendingURL();
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"activate", "pending", "show"}));
  EXPECT_EQ(target_.settled, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(RequestDispatch, OtherFramesReachTheirHandlers) {
  fwc::HandoverMessage m;
  m.kind = fwc::FrameKind::kExplore;
  m.text = "Site";
  EXPECT_EQ(answer_of(m), 0);
  m.kind = fwc::FrameKind::kPurge;
  m.received = 1;
  m.number = 3;
  EXPECT_EQ(answer_of(m), 0);
  m.kind = fwc::FrameKind::kCommand;
  for (int command : {fwc::kCommandUpdate, fwc::kCommandUninstall, fwc::kCommandQuit}) {
    m.number = command;
    EXPECT_EQ(answer_of(m), 0);
  }
  m.number = 1;
  EXPECT_EQ(answer_of(m), 4);
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"explore Site", "purge received 3", "update",
                                                     "uninstall", "quit"}));
  // An empty request (only /deleteAllReceived was given) activates the
  // main window.
  target_.calls.clear();
  forward({"/deleteAllReceived"});
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"prefs", "activate"}));
}

TEST_F(RequestDispatch, TheEnginesCallbackReachesTheCurrentDispatcher) {
  void *out = reinterpret_cast<void *>(1);
  EXPECT_EQ(fwc::RequestDispatcher::AddTransferCallback(nullptr, "ftpu://host/in/", 0, &out), 0);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(target_.transfers.size(), 1u);
  EXPECT_TRUE(target_.transfers[0].upload);
  EXPECT_EQ(fwc::RequestDispatcher::AddTransferCallback("mailto:x@y", nullptr, 0, &out), 4);
  fwc::RequestDispatcher::SetCurrent(nullptr);
  EXPECT_EQ(fwc::RequestDispatcher::AddTransferCallback("ftp://h/a", nullptr, 0, &out), 6);
}

}  // namespace
