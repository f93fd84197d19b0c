// Where the Manager window and the progress window open: saved positions
// read back and kept reachable on the present screen.
#pragma once

#include <optional>
#include <string>

namespace fwc {

struct FrameRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const FrameRect &) const = default;
};

// Show states kept with the Manager window's position.
enum FrameShowState : int { kFrameNormal = 0, kFrameMaximized = 1, kFrameMinimized = 2 };

struct FramePlacement {
  FrameRect rect;
  int show_state = kFrameNormal;
};

// " %d , %d , %d , %d , %d ": left, top, right, bottom, show state; nothing
// for a text that does not hold five numbers.
std::optional<FramePlacement> ParseFramePlacement(const std::string &text);
// "%d,%d,%d,%d,%d".
std::string FormatFramePlacement(const FramePlacement &placement);

// The rectangle normalised and moved (never resized) so that the window can
// be reached: its right edge at least 10, its top at least -10, its left
// edge at most 10 pixels left of the screen's right edge, its top at most
// 10 pixels above the bottom.
FrameRect KeepFrameReachable(FrameRect rect, int screen_width, int screen_height);

// A window of the given size centred over another window's rectangle (the
// area's middle when there is none), then moved so that it lies wholly in
// the area (the screen less its panels); made smaller than the area only
// when it is larger.
FrameRect CentreWithin(int width, int height, const std::optional<FrameRect> &over,
                       const FrameRect &area);

// The progress window's top-left corner for a window of the given size:
// its left edge at most 100 pixels left of the right screen edge, its top
// at most 50 above the bottom, at least 100 pixels of it right of the left
// edge, its top not above the screen.
struct PalettePoint {
  int x = -1000, y = -1000;
  bool operator==(const PalettePoint &) const = default;
};
constexpr PalettePoint kNoPalettePosition{-1000, -1000};
PalettePoint KeepPaletteOnScreen(PalettePoint point, int width, int screen_width,
                                 int screen_height);
// " %d , %d ".
std::optional<PalettePoint> ParsePalettePosition(const std::string &text);
std::string FormatPalettePosition(const PalettePoint &point);

}  // namespace fwc
