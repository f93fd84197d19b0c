// One request of the explore request queue: what an Explore window or the
// Manager asked for (list, refresh, connect, create, rename, delete, send a
// command, change a password, expand a folder transfer), with the folder
// browser it works through and how far it got.
#pragma once

#include <fwsdk/FluxBrowser.h>

#include <cstdint>
#include <string>

#include "queue/transfer_entry.h"

struct Schedule;

namespace fwc {

class CExploreProfile;
class ExploreTree;
class FolderBrowserCalls;

enum ExploreRequestKind : int32_t {
  kExploreSendFile = 0,     // one upload; lives only in the entry list
  kExploreReceiveFile = 1,  // one download; lives only in the entry list
  kExploreSendFolder = 2,
  kExploreReceiveFolder = 3,
  kExploreDeleteFolderTree = 4,
  kExploreRefresh = 5,
  kExploreRemoveFolder = 6,
  kExploreDeleteFile = 7,
  kExploreNewFolder = 8,
  kExploreListFolder = 9,
  kExploreRename = 10,
  kExploreChangeFolder = 11,
  kExploreConnect = 12,
  kExploreCheckSecured = 13,
  kExploreSendCommand = 14,
  kExploreChangePassword = 15,
  kExploreKindCount = 16,  // kinds from here on are dropped unrun
};

// Stages of a request.
enum ExploreStage : int32_t {
  kStageNew = 0,
  kStageWaitOpen = 1,  // waiting for the browser to open, log in or list
  kStageOperate = 2,
  kStageWaitOperation = 3,
};

// The browser's user word: what the queue recorded on it.
enum ExploreBrowserFlags : uintptr_t {
  kBrowserOpened = 0,
  kBrowserListing = 1,   // opened for a list or refresh request
  kBrowserNotified = 2,  // the windows were told the listing is done
};

class ExploreRequest {
 public:
  // url is never empty; empty target, status file or mask mean none.
  ExploreRequest(FolderBrowserCalls &calls, int32_t kind, const std::string &url,
                 const std::string &target = "", const std::string &status_file = "",
                 const std::string &mask = "");
  // Drops the browser, profile, schedule and entry references.
  ~ExploreRequest();
  ExploreRequest(const ExploreRequest &) = delete;
  ExploreRequest &operator=(const ExploreRequest &) = delete;

  // Replaces the browser (the request takes over the caller's reference).
  void set_browser(FluxBrowser *browser, bool borrowed = false);
  void drop_browser() { set_browser(nullptr); }
  // Takes a reference to the profile.
  void set_profile(CExploreProfile *profile);
  // Takes a copy of the schedule (none for null).
  void copy_schedule(const Schedule *schedule);
  // Hands the schedule over to the caller.
  Schedule *take_schedule();
  void set_entry(CTransferEntry *entry) { entry_ = TransferEntryRef(entry); }

  int32_t kind;
  int32_t stage = kStageNew;
  uint32_t start_time = 0;
  bool borrowed = false;
  ExploreTree *tree = nullptr;  // Connect requests only; not owned
  uint32_t child_count = 0;
  bool refresh_parent = false;
  bool move = false;
  bool remove_parent = false;
  bool remove_on_error = false;
  bool subfolder = false;  // found inside the folder a request names
  // user, old password and new password, each ending with a zero byte;
  // empty for none.
  std::string password_change;
  std::string target, mask, status_file;
  std::string url;

  FluxBrowser *browser() const { return browser_; }
  CExploreProfile *profile() const { return profile_; }
  const Schedule *schedule() const { return schedule_; }
  CTransferEntry *entry() const { return entry_.get(); }

 private:
  FolderBrowserCalls &calls_;
  FluxBrowser *browser_ = nullptr;
  CExploreProfile *profile_ = nullptr;
  Schedule *schedule_ = nullptr;
  TransferEntryRef entry_;
};

// The password-change block of a user, old and new password.
std::string PasswordChangeBlock(const std::string &user, const std::string &old_password,
                                const std::string &new_password);
// Its three texts.
void SplitPasswordChangeBlock(const std::string &block, std::string *user,
                              std::string *old_password, std::string *new_password);

}  // namespace fwc
