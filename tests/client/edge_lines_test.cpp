// The lines of the divider's edge.
#include "controls/edge_lines.h"

#include <gtest/gtest.h>

// One side comes as two lines, the outer at depth 0 first and the inner at depth 1. The size is
// asserted because the lines are indexed next.
TEST(EdgeLines, EtchedLeftIsAShadowThenAHighlight) {
  std::vector<fwc::EdgeLine> lines = fwc::EdgeLines(fwc::kEdgeEtched, fwc::kBorderLeft);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].side, fwc::kBorderLeft);
  EXPECT_EQ(lines[0].depth, 0);
  EXPECT_EQ(lines[0].shade, fwc::EdgeShade::kShadow);
  EXPECT_EQ(lines[1].depth, 1);
  EXPECT_EQ(lines[1].shade, fwc::EdgeShade::kHighlight);
}

// The order of shades depends on the side: etched is shadow then highlight on the left, but
// highlight then shadow at the bottom.
TEST(EdgeLines, FarSidesTakeTheOtherShade) {
  struct Case {
    int edge, side;
    fwc::EdgeShade outer, inner;
  } cases[] = {
      {fwc::kEdgeEtched, fwc::kBorderBottom, fwc::EdgeShade::kHighlight, fwc::EdgeShade::kShadow},
      {fwc::kEdgeRaised, fwc::kBorderTop, fwc::EdgeShade::kLight, fwc::EdgeShade::kHighlight},
      {fwc::kEdgeRaised, fwc::kBorderRight, fwc::EdgeShade::kDarkShadow, fwc::EdgeShade::kShadow},
      {fwc::kEdgeSunken, fwc::kBorderLeft, fwc::EdgeShade::kShadow, fwc::EdgeShade::kDarkShadow},
      {fwc::kEdgeBump, fwc::kBorderRight, fwc::EdgeShade::kDarkShadow, fwc::EdgeShade::kLight},
  };
  for (const Case &c : cases) {
    std::vector<fwc::EdgeLine> lines = fwc::EdgeLines(c.edge, c.side);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].shade, c.outer) << c.edge << " " << c.side;
    EXPECT_EQ(lines[1].shade, c.inner) << c.edge << " " << c.side;
  }
  // 0xF has four bits set, one for each side, and two lines a side make 4 x 2 = 8.
  EXPECT_EQ(fwc::EdgeLines(fwc::kEdgeEtched, 0xF).size(), 8u);
}
