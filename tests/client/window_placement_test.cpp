/*
 * Checks with fixed numbers how saved frame and palette positions are pulled back onto a screen of
 * 1024 by 768, how a frame is centred over another, and how both kinds of position are read from
 * text and written to it. The tests call the fwc functions directly and share no state, so they
 * can run in any order.
 */
#include "core/window_placement.h"

#include <gtest/gtest.h>

namespace {

using fwc::FrameRect;

// A frame is moved and keeps its size. At least 10 pixels stay inside the right edge, so a left of
// 3000 becomes 1024 - 10 = 1014 and the right follows to 1014 + 600 = 1614.
TEST(FramePlacement, SavedRectanglesKeptReachable) {
  struct Case {
    const char *what;
    FrameRect saved;
    FrameRect expected;
  } cases[] = {
      {"on screen", {100, 80, 700, 500}, {100, 80, 700, 500}},
      {"far to the right", {3000, 100, 3600, 500}, {1014, 100, 1614, 500}},
      {"above and left", {-500, -500, -400, -400}, {-90, -10, 10, 90}},
      {"below the bottom", {10, 2000, 410, 2300}, {10, 758, 410, 1058}},
      {"top at -9 stays", {50, -9, 300, 200}, {50, -9, 300, 200}},
      {"reversed corners", {700, 500, 100, 80}, {100, 80, 700, 500}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(fwc::KeepFrameReachable(c.saved, 1024, 768), c.expected) << c.what;
}

// Half pixels round down: (770 - 339) / 2 = 215.5 gives a top of 215. A frame larger than the area
// is cut to the area's size.
TEST(FramePlacement, CentredOverAWindowAndKeptWhollyInTheArea) {
  const FrameRect area{0, 0, 1280, 770};  // a screen of 800 less a panel
  struct Case {
    const char *what;
    std::optional<FrameRect> over;
    int width, height;
    FrameRect expected;
  } cases[] = {
      {"no window: the area's middle", std::nullopt, 520, 339, {380, 215, 900, 554}},
      {"over a window", FrameRect{100, 100, 700, 500}, 520, 339, {140, 130, 660, 469}},
      {"over a window low on the screen",
       FrameRect{0, 400, 1280, 800},
       520,
       339,
       {380, 430, 900, 769}},
      {"over a window off the left", FrameRect{-900, 0, -100, 300}, 520, 339, {0, 0, 520, 339}},
      {"larger than the area", std::nullopt, 2000, 1000, {0, 0, 1280, 770}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(fwc::CentreWithin(c.width, c.height, c.over, area), c.expected) << c.what;
}

TEST(FramePlacement, ProfileTextBothWays) {
  auto p = fwc::ParseFramePlacement(" 10 , -20 , 610 , 420 , 1 ");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->rect, (FrameRect{10, -20, 610, 420}));
  EXPECT_EQ(p->show_state, fwc::kFrameMaximized);
  EXPECT_EQ(fwc::FormatFramePlacement(*p), "10,-20,610,420,1");
  EXPECT_EQ(fwc::ParseFramePlacement(fwc::FormatFramePlacement(*p))->rect, p->rect);
  EXPECT_FALSE(fwc::ParseFramePlacement(""));
  EXPECT_FALSE(fwc::ParseFramePlacement("10,20,30,40"));
  EXPECT_FALSE(fwc::ParseFramePlacement("a,b,c,d,e"));
}

// 100 pixels stay across and 50 down: 1024 - 100 = 924 and 768 - 50 = 718. The top is kept at 0 or
// below the screen's upper edge.
TEST(PalettePlacement, PulledBackOnScreen) {
  struct Case {
    fwc::PalettePoint saved, expected;
  } cases[] = {
      {{200, 100}, {200, 100}},
      {{5000, 5000}, {924, 718}},
      {{-1000, -40}, {-200, 0}},  // 100 pixels of a 300-pixel window stay
  };
  for (const Case &c : cases)
    EXPECT_EQ(fwc::KeepPaletteOnScreen(c.saved, 300, 1024, 768), c.expected)
        << c.saved.x << "," << c.saved.y;
  EXPECT_EQ(*fwc::ParsePalettePosition(" -5 , 40 "), (fwc::PalettePoint{-5, 40}));
  EXPECT_EQ(fwc::FormatPalettePosition({-5, 40}), "-5,40");
  EXPECT_FALSE(fwc::ParsePalettePosition("x"));
}

}  // namespace
