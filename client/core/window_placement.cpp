/*
 * Converts window positions to and from their saved text and shifts rectangles and points to fit
 * the screen. A parsed position says nothing about the present screen; the caller passes it
 * through the Keep functions for that. All functions work on copies and hold no state.
 */
#include "core/window_placement.h"

#include <algorithm>
#include <cstdio>

#include "res/string_table.h"

namespace fwc {

namespace {

void move_by(FrameRect &r, int dx, int dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
}

}  // namespace

std::optional<FramePlacement> ParseFramePlacement(const std::string &text) {
  FramePlacement p;
  int consumed = 0;
  // The %n is not counted in sscanf's result, so 5 means that all five numbers were read.
  if (std::sscanf(text.c_str(), " %d , %d , %d , %d , %d %n", &p.rect.left, &p.rect.top,
                  &p.rect.right, &p.rect.bottom, &p.show_state, &consumed) != 5)
    return std::nullopt;
  return p;
}

std::string FormatFramePlacement(const FramePlacement &p) {
  return FormatString("%d,%d,%d,%d,%d", p.rect.left, p.rect.top, p.rect.right, p.rect.bottom,
                      p.show_state);
}

FrameRect KeepFrameReachable(FrameRect r, int screen_width, int screen_height) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  // The moves run in this order, and a later one wins where a small screen cannot satisfy them
  // all. A right edge of -50 is moved by 60 to stand at 10.
  if (r.right <= 10) move_by(r, 10 - r.right, 0);
  if (r.top < -9) move_by(r, 0, -10 - r.top);
  if (r.left > screen_width - 10) move_by(r, screen_width - 10 - r.left, 0);
  if (r.top > screen_height - 10) move_by(r, 0, screen_height - 10 - r.top);
  return r;
}

FrameRect CentreWithin(int width, int height, const std::optional<FrameRect> &over,
                       const FrameRect &area) {
  const FrameRect &middle = over ? *over : area;
  // The size is cut first, since std::clamp needs a lower bound no greater than its upper one.
  // With an area from 0 to 1000, a width of 400 over a window from 900 to 1000 gives left 750,
  // clamped to 600.
  width = std::min(width, area.right - area.left);
  height = std::min(height, area.bottom - area.top);
  int left = (middle.left + middle.right - width) / 2;
  int top = (middle.top + middle.bottom - height) / 2;
  left = std::clamp(left, area.left, area.right - width);
  top = std::clamp(top, area.top, area.bottom - height);
  return {left, top, left + width, top + height};
}

PalettePoint KeepPaletteOnScreen(PalettePoint p, int width, int screen_width, int screen_height) {
  p.x = std::min(p.x, screen_width - 100);
  p.y = std::min(p.y, screen_height - 50);
  // A width of 300 at x -1000 moves to -200, which leaves 100 pixels showing.
  if (p.x + width < 100) p.x = 100 - width;
  p.y = std::max(p.y, 0);
  return p;
}

std::optional<PalettePoint> ParsePalettePosition(const std::string &text) {
  PalettePoint p;
  if (std::sscanf(text.c_str(), " %d , %d ", &p.x, &p.y) != 2) return std::nullopt;
  return p;
}

std::string FormatPalettePosition(const PalettePoint &p) { return FormatString("%d,%d", p.x, p.y); }

}  // namespace fwc
