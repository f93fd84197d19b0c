/*
 * Turns edge and border flags into a flat list of shaded lines, those at depth 0 before those at
 * depth 1.
 */
#include "controls/edge_lines.h"

namespace fwc {

namespace {

// Top and left take the first shade, bottom and right the second.
void add_border(std::vector<EdgeLine> &lines, int border_flags, int depth, EdgeShade top_left,
                EdgeShade bottom_right) {
  for (int side : {kBorderLeft, kBorderTop, kBorderRight, kBorderBottom}) {
    if ((border_flags & side) == 0) continue;
    bool leading = side == kBorderLeft || side == kBorderTop;
    lines.push_back({side, depth, leading ? top_left : bottom_right});
  }
}

}  // namespace

std::vector<EdgeLine> EdgeLines(int edge_type, int border_flags) {
  std::vector<EdgeLine> lines;
  // Raised wins if both outer bits are set; with neither, the inner lines still keep depth 1.
  if (edge_type & kEdgeRaisedOuter)
    add_border(lines, border_flags, 0, EdgeShade::kLight, EdgeShade::kDarkShadow);
  else if (edge_type & kEdgeSunkenOuter)
    add_border(lines, border_flags, 0, EdgeShade::kShadow, EdgeShade::kHighlight);
  if (edge_type & kEdgeRaisedInner)
    add_border(lines, border_flags, 1, EdgeShade::kHighlight, EdgeShade::kShadow);
  else if (edge_type & kEdgeSunkenInner)
    add_border(lines, border_flags, 1, EdgeShade::kDarkShadow, EdgeShade::kLight);
  // Raised outer with sunken inner on kBorderTop alone gives two lines: depth 0 in kLight, then
  // depth 1 in kDarkShadow.
  return lines;
}

}  // namespace fwc
