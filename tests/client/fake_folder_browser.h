// A scripted folder browser behind the explorer's folder-browser calls, and
// fakes of the windows the explore request queue talks to. Each browser
// answers FluxBrowser_Sync from a script (what the open gives, then what
// each operation gives); with the script used up it answers its final
// result. Every call is written to a log the tests read back, and every
// browser counts its references so that a test sees none is left behind.
#pragma once

#include <strings.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "explorer/explore_queue.h"
#include "explorer/folder_browser_calls.h"

namespace fwclienttest {

struct FakeObject {
  std::string name;  // as the SDK gives it: "" for a name that must not be used
  std::string url;
  FluxObjectType type = FluxObjectType_File;
  uint64_t size = 0;
};

struct FakeBrowser {
  std::string url;
  FluxBrowserOpenType type = 0;
  std::string data;  // the password-change block given to New
  int refs = 1;
  std::deque<Err> syncs;  // the next Sync results; then final
  Err final = 0;
  std::vector<FakeObject> objects;
  uintptr_t user = 0;
  FluxBrowserLoadStatus load_status = FluxBrowserLoad_FromCache;
  std::string message, reply;
  bool secured = false;
  bool hooked = false;  // a progress method is installed
};

// What a browser opened on a URL does.
struct FakeScript {
  Err open = 0;                // New's result
  std::deque<Err> syncs = {};  // Sync results of the open
  Err final = 0;
  std::vector<FakeObject> objects;
  std::string message, reply;
  bool secured = false;
};

class FakeFolderBrowser : public fwc::FolderBrowserCalls {
 public:
  ~FakeFolderBrowser() override = default;

  // The script of browsers opened on a URL (exact text); others open with
  // the default script.
  std::map<std::string, FakeScript> scripts;
  FakeScript default_script;
  // Sync results of an operation ("RemoveFile", "Rename", ...), applied to
  // the browser the operation was called on; default: done at once.
  std::map<std::string, std::deque<Err>> operation_syncs;
  Err operation_result = 0;  // what the operation call itself answers
  bool security_on = false, secure_only = false;
  std::vector<std::string> log;
  std::function<void()> on_next_object;  // called on every NextObject

  static FakeBrowser *of(FluxBrowser *b) { return reinterpret_cast<FakeBrowser *>(b); }
  static FluxBrowser *handle(FakeBrowser *b) { return reinterpret_cast<FluxBrowser *>(b); }

  // Browsers with references left.
  int live() const {
    int n = 0;
    for (const auto &b : made_) n += b->refs > 0;
    return n;
  }
  FakeBrowser *last() { return made_.empty() ? nullptr : made_.back().get(); }
  // A browser the test holds (for a tree node's listing), one reference.
  FluxBrowser *Make(const std::string &url, const std::vector<FakeObject> &objects) {
    made_.push_back(std::make_unique<FakeBrowser>());
    FakeBrowser *b = made_.back().get();
    b->url = url;
    b->objects = objects;
    return handle(b);
  }
  // The entries of the log that start with a prefix.
  std::vector<std::string> Logged(const std::string &prefix) const {
    std::vector<std::string> out;
    for (const std::string &line : log)
      if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
  }

  Err New(const char *url, FluxBrowserOpenType type, const void *data, FluxBrowser **out) override {
    log.push_back("New " + std::string(url) + " " + std::to_string(type));
    auto it = scripts.find(url);
    const FakeScript &script = it == scripts.end() ? default_script : it->second;
    if (script.open != 0) return script.open;
    made_.push_back(std::make_unique<FakeBrowser>());
    FakeBrowser *b = made_.back().get();
    b->url = url;
    b->type = type;
    if (data != nullptr) {
      const char *d = static_cast<const char *>(data);
      for (int part = 0; part < 3; ++part) {
        std::string text = d;
        b->data += text;
        b->data += '\0';
        d += text.size() + 1;
      }
    }
    b->syncs = script.syncs;
    b->final = script.final;
    b->objects = script.objects;
    b->message = script.message;
    b->reply = script.reply;
    b->secured = script.secured;
    *out = handle(b);
    return 0;
  }
  FluxBrowser *Reference(FluxBrowser *b) override {
    of(b)->refs += 1;
    return b;
  }
  void Delete(FluxBrowser *b) override {
    if (b != nullptr) of(b)->refs -= 1;
  }
  Err Sync(FluxBrowser *b) override {
    FakeBrowser *f = of(b);
    if (f->syncs.empty()) return f->final;
    Err r = f->syncs.front();
    f->syncs.pop_front();
    return r;
  }
  int CacheInMemory(FluxBrowser *b) override { return !of(b)->objects.empty(); }
  FluxBrowserLoadStatus GetLoadStatus(FluxBrowser *b) override { return of(b)->load_status; }
  FluxObject *NextObject(FluxBrowser *b, FluxObject *previous) override {
    FakeBrowser *f = of(b);
    if (on_next_object) on_next_object();
    if (f->objects.empty()) return nullptr;
    if (previous == nullptr) return reinterpret_cast<FluxObject *>(&f->objects.front());
    auto *p = reinterpret_cast<FakeObject *>(previous);
    size_t i = static_cast<size_t>(p - f->objects.data()) + 1;
    return i < f->objects.size() ? reinterpret_cast<FluxObject *>(&f->objects[i]) : nullptr;
  }
  std::string GetURL(FluxBrowser *b) override { return of(b)->url; }
  void SetUserData(FluxBrowser *b, uintptr_t word) override { of(b)->user = word; }
  uintptr_t GetUserData(FluxBrowser *b) override { return of(b)->user; }
  void SetNotifyUserData(FluxBrowser *, uintptr_t, uintptr_t) override {}
  void SetObjectProgressMethod(FluxBrowser *b, ConfigProgressMethod method, void *) override {
    of(b)->hooked = method != nullptr;
  }
  bool HasObjectProgressMethod(FluxBrowser *b) override { return b != nullptr && of(b)->hooked; }
  std::string GetMessageText(FluxBrowser *b) override { return b ? of(b)->message : ""; }
  std::string GetReplyMessage(FluxBrowser *b) override { return b ? of(b)->reply : ""; }
  std::string GetInitialDirectory(FluxBrowser *) override { return ""; }

  Err RemoveFile(FluxBrowser *b, const char *name, int folder) override {
    return operation(b, "RemoveFile",
                     (name ? std::string(name) : "-") + " " + std::to_string(folder));
  }
  Err CreateNewFolder(FluxBrowser *b, const char *name) override {
    return operation(b, "CreateNewFolder", name);
  }
  Err Rename(FluxBrowser *b, const char *old_name, const char *new_name) override {
    return operation(b, "Rename", std::string(old_name) + " " + new_name);
  }
  Err ChangeFolder(FluxBrowser *b, const char *path) override {
    return operation(b, "ChangeFolder", path);
  }
  Err SendCommand(FluxBrowser *b, const char *command) override {
    return operation(b, "SendCommand", command);
  }
  Err ChangePassword(FluxBrowser *b, const char *new_password) override {
    log.push_back("ChangePassword " + of(b)->url + " " + new_password);
    return 0;
  }
  Err CheckSecured(FluxBrowser *b) override { return operation(b, "CheckSecured", ""); }
  int IsSecured(FluxBrowser *b) override { return of(b)->secured; }
  int IsCommandSupported(const char *url, int command) override {
    auto it = unsupported.find(url);
    if (it == unsupported.end()) return 1;
    return std::find(it->second.begin(), it->second.end(), command) == it->second.end();
  }
  Err SaveServerCacheData(const char *url, int keep) override {
    log.push_back("SaveServerCacheData " + std::string(url) + " " + std::to_string(keep));
    return 0;
  }
  Err Disconnect(const char *url, FluxBrowserDisconnectMethod, void *) override {
    log.push_back("Disconnect " + std::string(url));
    return 0;
  }
  int CacheFileExistURL(const char *) override { return 0; }
  Err DeleteCacheFile(FluxBrowser *) override { return 0; }
  std::string ObjectName(FluxObject *o) override { return reinterpret_cast<FakeObject *>(o)->name; }
  std::string ObjectURL(FluxObject *o) override { return reinterpret_cast<FakeObject *>(o)->url; }
  FluxObjectType ObjectType(FluxObject *o) override {
    return reinterpret_cast<FakeObject *>(o)->type;
  }
  uint64_t ObjectSize(FluxObject *o) override { return reinterpret_cast<FakeObject *>(o)->size; }
  Time ObjectModTime(FluxObject *) override { return Time{1594000000, 0}; }
  std::string ObjectPermissions(FluxObject *) override { return "rw-r--r--"; }
  std::string ObjectOwner(FluxObject *) override { return "ftp"; }
  std::string ObjectGroup(FluxObject *) override { return "ftp"; }
  // Commands a URL does not offer, by number.
  std::map<std::string, std::vector<int>> unsupported;
  void GetSecurity(bool *on, bool *only) override {
    *on = security_on;
    *only = secure_only;
  }

 private:
  Err operation(FluxBrowser *b, const std::string &name, const std::string &arguments) {
    log.push_back(name + " " + of(b)->url + " " + arguments);
    auto it = operation_syncs.find(name);
    of(b)->syncs = it == operation_syncs.end() ? std::deque<Err>{} : it->second;
    of(b)->final = 0;
    return operation_result;
  }

  std::vector<std::unique_ptr<FakeBrowser>> made_;
};

// The Explore windows: roots by URL, tree nodes holding listings, and a
// log of what they were told.
class FakeExploreWindows : public fwc::ExploreWindows {
 public:
  std::vector<std::string> roots;
  std::map<std::string, FluxBrowser *> listings;  // a node's listing, by URL
  std::vector<std::string> log;

  bool HasRootForUrl(const std::string &url) override {
    for (std::string root : roots) {
      while (!root.empty() && root.back() == '/') root.pop_back();
      if (strncasecmp(url.c_str(), root.c_str(), root.size()) == 0) return true;
    }
    return false;
  }
  FluxBrowser *FindListingInMemory(const std::string &url) override {
    auto it = listings.find(url);
    return it == listings.end() ? nullptr : it->second;
  }
  FluxBrowser *FindNodeListing(const std::string &url) override { return FindListingInMemory(url); }
  void ListingPending(FluxBrowser *, const std::string &url, bool force) override {
    log.push_back("pending " + url + (force ? " force" : ""));
  }
  void ListingDone(FluxBrowser *, const std::string &url) override { log.push_back("done " + url); }
  void RestoreListing(const std::string &url) override { log.push_back("restore " + url); }
  void MarkSecured(const std::string &url) override { log.push_back("secured " + url); }
  void StopBusyAnimations(const std::string &url) override { log.push_back("stop busy " + url); }
  void StoreChangedPassword(const std::string &url) override { log.push_back("password " + url); }
  void DisconnectServerIfUnused(const std::string &url) override {
    log.push_back("disconnect if unused " + url);
  }
};

// The dialog's window: what it showed, and the prompts' scripted answers.
class FakeStatusWindow : public fwc::ExploreStatusWindow {
 public:
  bool made = false, shown = false, cancel_enabled = false, timer = false;
  std::vector<std::string> lines;     // every SetLines, the three joined by '|'
  std::vector<std::string> messages;  // "title: text"
  std::vector<Icon> message_icons;    // the icon of each message
  std::vector<std::string> prompts;
  std::deque<fwc::CredentialsAnswer> credentials;  // answers; empty: cancel
  std::deque<fwc::ChangePasswordAnswer> password_changes;
  std::function<void()> during_prompt;
  std::function<void()> on_lines;
  std::vector<int> timer_intervals;  // every StartTimer's interval, in order

  bool Create() override { return made = true; }
  void Show() override { shown = true; }
  void Hide() override { shown = false; }
  bool IsShown() override { return shown; }
  void SetLines(const std::string &a, const std::string &b, const std::string &c) override {
    lines.push_back(a + "|" + b + "|" + c);
    if (on_lines) on_lines();
  }
  void EnableCancel(bool on) override { cancel_enabled = on; }
  void StartTimer(int milliseconds) override {
    timer = true;
    timer_intervals.push_back(milliseconds);
  }
  void StopTimer() override { timer = false; }
  void DrawAnimationFrame(int) override {}
  bool PumpOneEvent() override { return true; }
  void SetStatusText(const std::string &) override {}
  void ShowMessage(const std::string &text, const std::string &title, Icon icon) override {
    messages.push_back(title + ": " + text);
    message_icons.push_back(icon);
  }
  fwc::CredentialsAnswer AskCredentials(const fwc::CredentialsRequest &request) override {
    prompts.push_back("credentials " + request.user + ": " + request.prompt);
    if (during_prompt) during_prompt();
    if (credentials.empty()) return {};
    auto answer = credentials.front();
    credentials.pop_front();
    return answer;
  }
  fwc::ChangePasswordAnswer AskChangePassword(const fwc::ChangePasswordRequest &request) override {
    prompts.push_back("change password " + request.user + ": " + request.prompt);
    if (password_changes.empty()) return {};
    auto answer = password_changes.front();
    password_changes.pop_front();
    return answer;
  }
};

class FakeTree : public fwc::ExploreTree {
 public:
  std::vector<std::string> log;
  void OnConnected(fwc::CExploreProfile *, FluxBrowser *) override { log.push_back("connected"); }
  void OnConnectFailed(fwc::CExploreProfile *) override { log.push_back("failed"); }
};

}  // namespace fwclienttest
