// A scripted transfer client behind the entry's client calls: each Idle
// takes the next scripted step (a result, the reason it leaves, and
// whether it reports progress first); with the script used up it answers
// "nothing" while holding still, and a step can block until the client is
// told to stop (StoppingConnection) or is released by the test. Every call
// that ends or resets the client is counted.
#pragma once

#include <fwsdk/Schedule.h>
#include <fwsdk/Traverse.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "queue/queue_driver.h"
#include "queue/transfer_client_calls.h"
#include "queue/transfer_entry.h"
#include "queue/transfer_queue.h"

namespace fwclienttest {

// Polls done() every millisecond up to the limit; whether it came true.
// The limit is generous: a poll returns as soon as the condition holds, and
// a machine busy with other work may take many seconds to get there.
template <typename F>
bool WaitFor(F done, std::chrono::milliseconds limit = std::chrono::milliseconds(120000)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct Step {
  int result = 0;      // the Idle result
  int reason = 0;      // GetError afterwards
  bool block = false;  // wait for a stop or a release first
  bool progress = false;
  bool ignore_stop = false;  // a blocked step that only the release ends
  bool unsized = false;      // progress without a size or total, as without a length
  bool whole = false;        // progress that reaches the size: the last bytes arrived
};

struct FakeClient {
  std::string url, local;
  void *context = nullptr;
  const QRTClientMethods *methods = nullptr;
  // As created: NewDownload's refuse flag and SetMove's flags (-1: not given).
  int refuse_duplicate = -1, move = -1, remove_parent = -1;
  std::mutex mutex;  // guards the fields below
  std::condition_variable changed;
  std::deque<Step> script;
  bool stopping = false, released = false;
  int reason = 0;
  std::string message_text;  // the client's last text, "" for none
  bool flood = false;        // report progress on every empty step
  // As the engine's client: a stop while no step runs is kept, and the next
  // Idle carries it out (disconnects) and answers "stopped".
  bool in_step = false, stop_pending = false;
  std::atomic<int> idles{0}, stops{0}, resets{0}, closes{0}, deletes{0}, alive{1}, writes{0};
};

class FakeCalls : public fwc::TransferClientCalls {
 public:
  unsigned retry_count = 3, retry_delay = 0;
  std::atomic<int> clients_made{0};

  static FakeClient *of(QRTClient *client) { return reinterpret_cast<FakeClient *>(client); }
  static QRTClient *handle(FakeClient *client) { return reinterpret_cast<QRTClient *>(client); }

  ~FakeCalls() override {
    for (FakeClient *c : made_) delete c;
  }
  FakeClient *last() { return made_.empty() ? nullptr : made_.back(); }
  FakeClient *at(size_t i) { return made_[i]; }

  void Script(FakeClient *c, std::initializer_list<Step> steps) {
    std::lock_guard<std::mutex> lock(c->mutex);
    c->script.insert(c->script.end(), steps);
  }
  void Release(FakeClient *c) {
    {
      std::lock_guard<std::mutex> lock(c->mutex);
      c->released = true;
    }
    c->changed.notify_all();
  }

  Err NewDownload(const char *url, const char *local, void *context,
                  const QRTClientMethods *methods, int refuse_duplicate, QRTClient **out) override {
    if (url == nullptr || std::string(url).find("invalid") != std::string::npos) return 4;
    auto *c = make(url, local ? local : "/C|/tmp/file", context, methods);
    c->refuse_duplicate = refuse_duplicate;
    *out = handle(c);
    return 0;
  }
  Err NewUpload(const char *local, const char *url, void *context, const QRTClientMethods *methods,
                QRTClient **out) override {
    auto *c = make(url ? url : "", local ? local : "", context, methods);
    *out = handle(c);
    return 0;
  }
  Err NewDummy(QRTClient **out) override {
    *out = handle(make("", "", nullptr, nullptr));
    return 0;
  }
  // The fake's record: its URL and local path as two strings.
  Err Read(Traverse *t, void *context, const QRTClientMethods *methods, QRTClient **out) override {
    char url[1024] = "", local[1024] = "";
    uint32_t steps = 0;
    Traverse_String(t, sizeof url, url);
    Traverse_String(t, sizeof local, local);
    Traverse_Uns32(t, &steps);
    if (Traverse_GetError(t) != 0) return Traverse_GetError(t);
    *out = handle(make(url, local, context, methods));
    return 0;
  }
  Err Write(Traverse *t, QRTClient *client) override {
    of(client)->writes++;
    char url[1024], local[1024];
    snprintf(url, sizeof url, "%s", of(client)->url.c_str());
    snprintf(local, sizeof local, "%s", of(client)->local.c_str());
    // The steps taken so far: as the engine's record, it changes as the
    // client moves on.
    uint32_t steps = static_cast<uint32_t>(of(client)->idles.load());
    Traverse_String(t, sizeof url, url);
    Traverse_String(t, sizeof local, local);
    Traverse_Uns32(t, &steps);
    return Traverse_GetError(t);
  }

  QRTClientIdleResult Idle(QRTClient *client) override {
    FakeClient *c = of(client);
    EXPECT_EQ(1, c->alive.load()) << "a step on a closed client";
    c->idles++;
    Step step;
    {
      std::unique_lock<std::mutex> lock(c->mutex);
      if (c->stop_pending) {
        c->stop_pending = false;
        return QRTClientIdleResult_Stopped;
      }
      if (c->script.empty()) {
        bool flood = c->flood;
        lock.unlock();
        if (flood) {
          c->methods->progress(c->context, c->idles.load(), 1000000);
          c->methods->message(c->context, "Receiving\tdata");
          c->methods->throughput(c->context, 1000.0f);
          return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
      }
      step = c->script.front();
      c->script.pop_front();
      c->in_step = true;
      if (step.block)
        c->changed.wait(lock, [&] { return c->released || (c->stopping && !step.ignore_stop); });
      c->reason = step.reason;
    }
    if (step.whole) {
      c->methods->size(c->context, 1000);
      c->methods->progress(c->context, 1000, 1000);
    } else if (step.progress && step.unsized) {
      c->methods->progress(c->context, 3000000, ~0ull);
      c->methods->info_changed(c->context);
    } else if (step.progress) {
      c->methods->size(c->context, 1000);
      c->methods->progress(c->context, 500, 1000);
      c->methods->seconds_remaining(c->context, 7);
      c->methods->info_changed(c->context);
    }
    std::lock_guard<std::mutex> lock(c->mutex);
    c->in_step = false;
    return step.result;
  }
  QRTClientReason GetError(QRTClient *client) override {
    std::lock_guard<std::mutex> lock(of(client)->mutex);
    return of(client)->reason;
  }
  Err Stop(QRTClient *client) override {
    FakeClient *c = of(client);
    {
      std::lock_guard<std::mutex> lock(c->mutex);
      if (!c->in_step) c->stop_pending = true;
    }
    c->stops++;
    return 0;
  }
  Err StoppingConnection(QRTClient *client) override {
    FakeClient *c = of(client);
    {
      std::lock_guard<std::mutex> lock(c->mutex);
      c->stopping = true;
    }
    c->changed.notify_all();
    return 0;
  }
  Err Close(QRTClient *client) override {
    of(client)->closes++;
    of(client)->alive = 0;
    return 0;
  }
  Err Delete(QRTClient *client) override {
    of(client)->deletes++;
    of(client)->alive = 0;
    return 0;
  }
  Err ResetForNextTransfer(QRTClient *client, const char *text) override {
    FakeClient *c = of(client);
    c->resets++;
    std::lock_guard<std::mutex> lock(c->mutex);
    c->stopping = c->stop_pending = false;
    if (text && *text) c->url = text;
    return 0;
  }
  Err MarkTransferAsDone(QRTClient *) override { return 0; }
  // The scripted client places its files itself.
  Err SetDeferredPlacement(QRTClient *, int) override { return 0; }
  int PlacementDeferred(QRTClient *) override { return 0; }
  Err TakeParkedFile(QRTClient *, std::string *, std::string *) override { return Err_NotFound; }
  Err PlaceWorkingFile(QRTClient *, const std::string &, const std::string &,
                       std::string *) override {
    return Err_Unsupported;
  }
  Err WorkingFileFor(QRTClient *, const std::string &, std::string *, std::string *) override {
    return Err_Unsupported;
  }
  void CloseAllPreservedConnections() override {}
  std::string SourceURL(QRTClient *c) override { return c ? of(c)->url : ""; }
  std::string FileName(QRTClient *c) override {
    if (!c) return "";
    std::string u = of(c)->url;
    return u.substr(u.find_last_of('/') + 1);
  }
  std::string TransferName(QRTClient *) override { return ""; }
  std::string LocalFilePath(QRTClient *c) override { return c ? of(c)->local : ""; }
  std::string RemoteFilePath(QRTClient *) override { return ""; }
  std::string ServerName(QRTClient *) override { return "ftp://127.0.0.1"; }
  std::string User(QRTClient *) override { return "user"; }
  std::string InfoFileName(QRTClient *) override { return ""; }
  const char *MessageText(QRTClient *client) override {
    FakeClient *c = of(client);
    return c->message_text.empty() ? nullptr : c->message_text.c_str();
  }
  Err SetLocalFilePath(QRTClient *c, const char *path) override {
    of(c)->local = path;
    return 0;
  }
  Err SetUser(QRTClient *, const char *, const char *) override { return 0; }
  Err ChangePassword(QRTClient *, const char *, const char *, const char *) override { return 0; }
  Err SetMove(QRTClient *client, int move, int remove_parent) override {
    of(client)->move = move;
    of(client)->remove_parent = remove_parent;
    return 0;
  }
  int IsMove(QRTClient *) override { return 0; }
  int RemoveParentFolderAfterMove(QRTClient *) override { return 0; }
  int IsUpload(QRTClient *) override { return 0; }
  int ServerSupportsResume(QRTClient *) override { return 1; }
  int IsQRTServer(QRTClient *) override { return 0; }
  uint32_t EditFlags(QRTClient *) override { return 0x12; }
  Err AddInfo(QRTClient *, const char *) override { return 0; }
  Err SetInfoFileName(QRTClient *, const char *) override { return 0; }
  void InfoChanged(QRTClient *) override {}
  unsigned RetryCount() override { return retry_count; }
  unsigned RetryDelayMinutes() override { return retry_delay; }

 private:
  FakeClient *make(const std::string &url, const std::string &local, void *context,
                   const QRTClientMethods *methods) {
    auto *c = new FakeClient;
    c->url = url;
    c->local = local;
    c->context = context;
    c->methods = methods;
    std::lock_guard<std::mutex> lock(made_mutex_);
    made_.push_back(c);
    clients_made++;
    return c;
  }
  std::mutex made_mutex_;
  std::vector<FakeClient *> made_;
};

// The windows around the transfer queue: record what reaches the user, what
// the queue shows and asks, and the calls it hands to the user-interface
// thread.
class FakeWindows : public fwc::QueueWindows {
 public:
  std::mutex mutex;  // guards posted
  std::vector<std::pair<int, fwc::TransferEntryRef>> posted;
  std::vector<std::string> messages, errors, infos, opened;
  std::atomic<int> pumps{0}, pass_requests{0};
  std::function<void()> on_pump;  // runs inside a stop's wait
  std::function<void()> on_kill;  // runs when the pass kills the timer
  bool quitting = false;
  bool yes = true;
  int exits = 0, timer_kills = 0, timer_arms = 0, hides = 0;
  uint64_t now = 0;                      // the tick count
  bool window_exists = false;            // the progress window shows
  fwc::CTransferEntry *shown = nullptr;  // the progress window's entry
  // The information windows closed and the lists the Manager was switched to.
  std::vector<const fwc::CTransferEntry *> info_closed;
  std::vector<int> lists_selected;
  int selected_list = fwc::kKindReceive;

  std::vector<int> PostedMessages() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<int> ids;
    for (auto &p : posted) ids.push_back(p.first);
    return ids;
  }

  void PostWorkerMessage(int message, fwc::TransferEntryRef entry) override {
    std::lock_guard<std::mutex> lock(mutex);
    posted.emplace_back(message, std::move(entry));
  }
  void RequestQueuePass() override { ++pass_requests; }
  bool PumpEvents() override {
    pumps++;
    if (on_pump) {
      auto hook = std::move(on_pump);
      on_pump = nullptr;
      hook();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !quitting;
  }
  void ArmQueueTimer() override { ++timer_arms; }
  void KillQueueTimer() override {
    ++timer_kills;
    if (on_kill) on_kill();
  }
  uint64_t TickCount() override { return now; }
  void PostExit() override { ++exits; }

  void SetProgressEntry(fwc::CTransferEntry *entry) override { shown = entry; }
  bool ProgressWindowExists() override { return window_exists; }
  void ShowProgress(bool) override { window_exists = true; }
  void HideProgress() override {
    ++hides;
    window_exists = false;
  }
  void UpdateProgressCounts() override {}
  void ClearProgressFinalTexts() override {}
  void UpdateEntryRow(fwc::CTransferEntry &) override {}
  void ResetTrayTip() override {}
  void BringManagerToFront() override {}
  void CloseFileInfo(fwc::CTransferEntry &entry) override { info_closed.push_back(&entry); }
  void SelectList(int kind) override {
    if (kind == selected_list) return;
    selected_list = kind;
    lists_selected.push_back(kind);
  }

  void ShowWarning(const std::string &text) override { messages.push_back(text); }
  void ShowError(const std::string &text) override { errors.push_back(text); }
  void ShowInformation(const std::string &text, const std::string &) override {
    infos.push_back(text);
  }
  void OpenWebPage(const std::string &url) override { opened.push_back(url); }
  bool AskYesNo(const std::string &) override { return yes; }
  std::vector<std::string> exit_warnings;
  bool AskExitWarning(const std::string &text) override {
    exit_warnings.push_back(text);
    return yes;
  }
  bool AskCredentials(const std::string &, std::string *, std::string *) override { return false; }
  bool AskNewPassword(const std::string &, std::string *, std::string *, std::string *) override {
    return false;
  }
  // The schedule editor: OK gives the schedule in edited_schedule (copied),
  // Cancel when none is set.
  int schedule_edits = 0;
  const Schedule *edited_schedule = nullptr;
  bool EditSchedule(Schedule **schedule) override {
    ++schedule_edits;
    if (edited_schedule == nullptr) return false;
    *schedule = Schedule_Duplicate(edited_schedule);
    return true;
  }
  // The missing-folder question and the destination chosen then (an empty
  // folder: the chooser is cancelled).
  std::vector<std::string> missing_folders;
  std::string chosen_folder;
  std::vector<std::string> explored_urls;
  bool OpenURLInExplorer(const std::string &url) override {
    explored_urls.push_back(url);
    return true;
  }
  bool AskMissingFolder(const std::string &folder, const std::string &) override {
    missing_folders.push_back(folder);
    return yes;
  }
  int destination_asks = 0;
  bool ChooseReceiveDestination(const std::string &name, const std::string &, bool,
                                std::string *chosen_name, std::string *folder) override {
    ++destination_asks;
    if (chosen_folder.empty()) return false;
    *chosen_name = name;
    *folder = chosen_folder;
    return true;
  }
};

}  // namespace fwclienttest
