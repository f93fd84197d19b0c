// A drag with real pointer input through the X server (xdotool), run on a
// thread of its own while the drag's loop runs in the test's thread.
#pragma once

#include <wx/gdicmn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gui/gui_session.h"

namespace fwwidget {

inline std::string display_name() {
  const char *display = std::getenv("DISPLAY");
  return display ? display : "";
}

// The window under the pointer (an id as xdotool prints it); "" when none.
inline std::string window_under_pointer(const std::string &display) {
  const std::string shell = ::xdotool(display, {"getmouse", "--shell"});
  const size_t at = shell.find("WINDOW=");
  if (at == std::string::npos) return "";
  return shell.substr(at + 7, shell.find('\n', at) - at - 7);
}

// Presses the button over one point, moves in steps to another and lets go
// there, on its own thread: the drag's loop runs in this one meanwhile.
// Each step goes on once this program has handled the input so far (its
// windows share one connection to the X server, so the source window
// answers for all of them) and, over the target, what it sent itself in
// answer (the drag's position and status messages): the pauses only pace
// the steps. A target that is not a window of this program is waited for
// by target_handled (called on the drag's thread): it returns once the
// target has handled what it was sent so far, so that its answer to each
// position has reached this program before the button goes up.
class PointerDrag {
 public:
  PointerDrag(wxPoint from, wxPoint to, const std::string &screenshot = "", bool shift = false,
              std::function<void()> target_handled = {}) {
    thread_ = std::thread([this, from, to, screenshot, shift, target_handled] {
      const std::string display = display_name();
      auto at = [](int x, int y) {
        return std::vector<std::string>{"mousemove", std::to_string(x), std::to_string(y)};
      };
      ::xdotool(display, at(from.x, from.y));
      const std::string source = window_under_pointer(display);
      auto handled = [&](int rounds) {
        for (int round = 0; round < rounds && !source.empty(); ++round)
          ::events_handled(display, source, kPatienceMs);
      };
      handled(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ::xdotool(display, {"mousedown", "1"});
      if (shift) ::xdotool(display, {"keydown", "shift"});
      handled(1);
      for (int step = 1; step <= 10; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        ::xdotool(display,
                  at(from.x + (to.x - from.x) * step / 10, from.y + (to.y - from.y) * step / 10));
        handled(1);
      }
      // A little more over the target, so that it answers the position.
      for (int wiggle : {3, -3, 0}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ::xdotool(display, at(to.x + wiggle, to.y));
        handled(1);
        if (target_handled) target_handled();
        handled(3);
      }
      if (!screenshot.empty()) ::screenshot(display, screenshot);
      ::xdotool(display, {"mouseup", "1"});
      if (shift) ::xdotool(display, {"keyup", "shift"});
      // The release taken, and what the drop sent in turn.
      handled(1);
      if (target_handled) target_handled();
      handled(1);
      finished_ = true;
    });
  }
  ~PointerDrag() {
    if (thread_.joinable()) thread_.join();
  }
  bool finished() const { return finished_; }

 private:
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace fwwidget
