/*
 * Converts between item numbers and pixels for a grid of equal cells, and finds where a keyboard
 * move lands in it. An item's row is its index divided by the column count, and its column is the
 * remainder. The count that Columns gives for a width has to be passed to the other functions as
 * well, or drawing, hit testing and the keyboard would disagree.
 */
#include "explorer/icon_rows_layout.h"

#include <algorithm>

namespace fwc {

int IconRowsLayout::Columns(int width) const {
  if (cell_width_ <= 0) return 1;
  // Width 330 with margin 5 and cells of 100 gives 320 / 100 = 3.
  return std::max(1, (width - 2 * margin_) / cell_width_);
}

IconCell IconRowsLayout::CellOf(long index, int columns) const {
  columns = std::max(1, columns);
  IconCell cell;
  cell.x = margin_ + static_cast<int>(index % columns) * cell_width_;
  cell.y = margin_ + static_cast<int>(index / columns) * cell_height_;
  cell.width = cell_width_;
  cell.height = cell_height_;
  return cell;
}

long IconRowsLayout::IndexAt(int x, int y, long count, int columns) const {
  columns = std::max(1, columns);
  // Margin points are refused before dividing, since -3 / 100 truncates to 0 and would hit the
  // first column.
  if (x < margin_ || y < margin_ || cell_width_ <= 0 || cell_height_ <= 0) return -1;
  const long column = (x - margin_) / cell_width_;
  // Without this, a point right of a three-column row 0 would give index 3, the first item of row
  // 1.
  if (column >= columns) return -1;
  const long index = static_cast<long>((y - margin_) / cell_height_) * columns + column;
  return index < count ? index : -1;
}

int IconRowsLayout::TotalHeight(long count, int columns) const {
  columns = std::max(1, columns);
  // Rounds up: 7 items in 3 columns make (7 + 2) / 3 = 3 rows.
  const long rows = (count + columns - 1) / columns;
  return 2 * margin_ + static_cast<int>(rows) * cell_height_;
}

void IconRowsLayout::RowsIn(int top, int bottom, long *first_row, long *last_row) const {
  // The rows are not limited to the item count; the caller has to do that.
  const int height = std::max(1, cell_height_);
  *first_row = std::max(0, top - margin_) / height;
  *last_row = std::max(0, bottom - margin_) / height;
}

long IconMoveTarget(IconMove move, long current, long count, int columns, int rows_per_page) {
  if (count <= 0) return -1;
  if (current < 0 || current >= count) return 0;
  columns = std::max(1, columns);
  const long page = static_cast<long>(columns) * std::max(1, rows_per_page);
  const long last = count - 1;
  switch (move) {
    case IconMove::kLeft:
      return std::max(0L, current - 1);
    case IconMove::kRight:
      return std::min(last, current + 1);
    case IconMove::kUp:
      return current >= columns ? current - columns : current;
    case IconMove::kDown:
      if (current + columns <= last) return current + columns;
      // A shorter last row below: its last item.
      return current / columns < last / columns ? last : current;
    case IconMove::kHome:
      return 0;
    case IconMove::kEnd:
      return last;
    case IconMove::kPageUp: {
      const long target = current - page;
      return target >= 0 ? target : current % columns;
    }
    case IconMove::kPageDown: {
      const long target = current + page;
      if (target <= last) return target;
      // The last row, in the same column where it has one.
      const long in_last_row = (last / columns) * columns + current % columns;
      // With 8 items in 3 columns, a page down from 5 aims at 6 + 2 = 8, which does not exist, and
      // takes 7.
      return std::max(current, std::min(last, in_last_row));
    }
  }
  return current;
}

}  // namespace fwc
