// The tray icon's image and tip: image 0 is the still (idle) image, the
// images from 1 on step every 1.5 s while a transfer runs, and the last two
// images take no part in the animation. Times come from the caller's clock.
#pragma once

#include <cstdint>
#include <string>

namespace fwc {

// The tip the notification area can hold: 63 bytes, never cutting a
// character in two. Line breaks become blanks; an empty text is the idle
// tip "Ferrowyn is Idle".
std::string TrayTipText(const std::string &text);
constexpr size_t kTrayTipMax = 63;
// The tip while an entry works: its display name, " - " and its status
// text, with SDK paths in native form, as TrayTipText gives it.
std::string EntryTrayTip(const std::string &display_name, const std::string &status);

class TrayIconModel {
 public:
  static constexpr uint64_t kStepMs = 1500;
  explicit TrayIconModel(int image_count) : image_count_(image_count) {}

  // Shows image index when it exists and differs from the current one;
  // true when the image changed.
  bool SetIndex(int index);
  // One animation step at now_ms: nothing within 1.5 s of the last step;
  // true when the image changed.
  bool Animate(uint64_t now_ms);
  // Sets the tip (see TrayTipText); true when it differs from the one shown.
  bool SetTip(const std::string &text);

  int index() const { return index_; }
  const std::string &tip() const { return tip_; }

 private:
  int image_count_;
  int index_ = -1;
  uint64_t last_step_ = 0;
  std::string tip_;
};

}  // namespace fwc
