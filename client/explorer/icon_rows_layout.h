// The arrangement of the item list's icon views: equal cells in rows, left
// to right and then down, as many to a row as the width holds; and where
// the keyboard's moves lead in it.
#pragma once

namespace fwc {

struct IconCell {
  int x = 0, y = 0, width = 0, height = 0;
};

class IconRowsLayout {
 public:
  // Cells of the size, margin pixels from the edges of the area.
  IconRowsLayout(int cell_width, int cell_height, int margin)
      : cell_width_(cell_width), cell_height_(cell_height), margin_(margin) {}

  int cell_width() const { return cell_width_; }
  int cell_height() const { return cell_height_; }
  // Cells to a row in an area of the width; at least one.
  int Columns(int width) const;
  // The cell of an item, in the coordinates of the whole (scrolled) area.
  IconCell CellOf(long index, int columns) const;
  // The item whose cell holds the point; -1 beside the cells and past the
  // last item.
  long IndexAt(int x, int y, long count, int columns) const;
  // The height of the whole area holding count items.
  int TotalHeight(long count, int columns) const;
  // The rows of the cells from first to last (inclusive) that a band of
  // the area from top to bottom touches.
  void RowsIn(int top, int bottom, long *first_row, long *last_row) const;

 private:
  int cell_width_, cell_height_, margin_;
};

// The keyboard's moves of the focus mark.
enum class IconMove { kLeft, kRight, kUp, kDown, kHome, kEnd, kPageUp, kPageDown };

// The item a move takes the focus mark to from current (-1: no item has it
// yet, which takes it to the first), among count items in rows of columns
// with rows_per_page rows on the screen; -1 without items. Up and Down keep
// the column; Down from a row above a shorter last row goes to the last
// item.
long IconMoveTarget(IconMove move, long current, long count, int columns, int rows_per_page);

}  // namespace fwc
