// The lines of a 3-D edge as the platform's edge drawing lays them out: an
// edge type made of an outer and an inner border (raised or sunken), drawn
// on the sides named by border flags. The divider paints these lines.
#pragma once

#include <vector>

namespace fwc {

// Border bits of an edge type.
constexpr int kEdgeRaisedOuter = 0x1;
constexpr int kEdgeSunkenOuter = 0x2;
constexpr int kEdgeRaisedInner = 0x4;
constexpr int kEdgeSunkenInner = 0x8;
constexpr int kEdgeRaised = kEdgeRaisedOuter | kEdgeRaisedInner;  // 5
constexpr int kEdgeEtched = kEdgeSunkenOuter | kEdgeRaisedInner;  // 6
constexpr int kEdgeBump = kEdgeRaisedOuter | kEdgeSunkenInner;    // 9
constexpr int kEdgeSunken = kEdgeSunkenOuter | kEdgeSunkenInner;  // 10

// Sides.
constexpr int kBorderLeft = 0x1;
constexpr int kBorderTop = 0x2;
constexpr int kBorderRight = 0x4;
constexpr int kBorderBottom = 0x8;

enum class EdgeShade { kLight, kHighlight, kShadow, kDarkShadow };

struct EdgeLine {
  int side;   // one of kBorderLeft ... kBorderBottom
  int depth;  // 0 the outermost pixel line, 1 the one inside it
  EdgeShade shade;
};

// The lines to draw, outer border first.
std::vector<EdgeLine> EdgeLines(int edge_type, int border_flags);

}  // namespace fwc
