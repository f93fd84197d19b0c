/*
 * Manages what a queued request owns and packs a password change into one string. The destructor
 * releases through the setters, so each release rule stands in one place. The browser is taken
 * over, the profile shared by reference count and the schedule copied.
 */
#include "explorer/explore_request.h"

#include <fwsdk/Schedule.h>

#include "explorer/explore_profile.h"
#include "explorer/folder_browser_calls.h"

namespace fwc {

ExploreRequest::ExploreRequest(FolderBrowserCalls &calls, int32_t kind_, const std::string &url_,
                               const std::string &target_, const std::string &status_file_,
                               const std::string &mask_)
    : kind(kind_),
      target(target_),
      mask(mask_),
      status_file(status_file_),
      url(url_),
      calls_(calls) {}

ExploreRequest::~ExploreRequest() {
  set_browser(nullptr);
  set_profile(nullptr);
  copy_schedule(nullptr);
}

void ExploreRequest::set_browser(FluxBrowser *browser, bool borrowed_) {
  if (browser_ != nullptr) calls_.Delete(browser_);
  browser_ = browser;
  borrowed = browser != nullptr && borrowed_;
}

void ExploreRequest::set_profile(CExploreProfile *profile) {
  // Reference first, so that setting the same profile again cannot drop its count to zero.
  if (profile != nullptr) profile->AddRef();
  if (profile_ != nullptr) profile_->Release();
  profile_ = profile;
}

void ExploreRequest::copy_schedule(const Schedule *schedule) {
  if (schedule_ != nullptr) Schedule_Delete(schedule_);
  schedule_ = schedule != nullptr ? Schedule_Duplicate(schedule) : nullptr;
}

Schedule *ExploreRequest::take_schedule() {
  Schedule *schedule = schedule_;
  // Cleared so that the destructor does not delete what the caller now owns.
  schedule_ = nullptr;
  return schedule;
}

std::string PasswordChangeBlock(const std::string &user, const std::string &old_password,
                                const std::string &new_password) {
  std::string block;
  for (const std::string *text : {&user, &old_password, &new_password}) {
    block += *text;
    // Three empty texts still make a 3-byte block, distinct from the empty string that means none.
    block += '\0';
  }
  return block;
}

void SplitPasswordChangeBlock(const std::string &block, std::string *user,
                              std::string *old_password, std::string *new_password) {
  std::string *parts[] = {user, old_password, new_password};
  size_t at = 0;
  for (std::string *part : parts) {
    size_t end = block.find('\0', at);
    // A short block such as "ann" gives its rest to this part; at becomes 4, past size 3, so later
    // parts are empty.
    if (end == std::string::npos) end = block.size();
    *part = at < block.size() ? block.substr(at, end - at) : std::string();
    at = end + 1;
  }
}

}  // namespace fwc
