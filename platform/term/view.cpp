#include "platform/term/view.h"

#include <algorithm>

namespace platform::term {

namespace {

// The view's first cell less one along an axis of `extent` cells seen
// `size` at a time, moved as little as it takes to show first to last
// with `margin` cells beside them (as far as the screen goes); a range
// longer than the view shows its start.
int Bring(int origin, int size, int extent, int first, int last, int margin) {
  if (size >= extent) return 0;
  const int lo = std::max(1, first - margin);
  const int hi = std::min(extent, last + margin);
  if (hi - lo + 1 > size || lo <= origin) {
    origin = lo - 1;
  } else if (hi > origin + size) {
    origin = hi - size;
  }
  return std::clamp(origin, 0, extent - size);
}

}  // namespace

bool View::CanShow(int termCols, int termRows, int cols, int rows) {
  const bool colsFit = termCols <= 0 || termCols >= std::min(cols, kMinCols);
  const bool rowsFit = termRows <= 0 || termRows >= std::min(rows, kMinRows);
  return colsFit && rowsFit;
}

bool View::Follow(int cols, int rows, int termCols, int termRows, const ViewFocus& focus) {
  const int viewCols = termCols > 0 ? std::min(termCols, cols) : cols;
  const int viewRows = termRows > 0 ? std::min(termRows, rows) : rows;
  int left = left_, top = top_;
  if (cols != screenCols_ || rows != screenRows_ || viewCols != cols_ || viewRows != rows_) {
    // Another size: from the top left, and the box and the cursor there
    // brought in.
    left = top = 0;
    last_.box.reset();
    last_.cursor.reset();
    screenCols_ = cols;
    screenRows_ = rows;
    cols_ = viewCols;
    rows_ = viewRows;
  }
  const auto bring = [&](int l, int t, int r, int b, int margin) {
    left = Bring(left, viewCols, cols, l, r, margin);
    top = Bring(top, viewRows, rows, t, b, margin);
  };
  // Taken in this order, the last one brought in wins: the cursor, where
  // the user types, over the pointer, and both over the box around them.
  // Compared with where each last showed, so that one hidden a moment
  // (the pointer while a program draws) is not brought back in; the
  // pointer counts once it moves (where it first shows, the user has not
  // put it).
  const bool newBox = focus.box && focus.box != last_.box;
  if (newBox) bring(focus.box->left, focus.box->top, focus.box->right, focus.box->bottom, 0);
  if (focus.pointer && last_.pointer && focus.pointer != last_.pointer)
    bring(focus.pointer->col, focus.pointer->row, focus.pointer->col, focus.pointer->row, 1);
  if (focus.cursor && (newBox || focus.cursor != last_.cursor))
    bring(focus.cursor->col, focus.cursor->row, focus.cursor->col, focus.cursor->row, 0);
  last_.box = focus.box;
  if (focus.pointer) last_.pointer = focus.pointer;
  if (focus.cursor) last_.cursor = focus.cursor;
  const bool moved = left != left_ || top != top_;
  left_ = left;
  top_ = top;
  return moved;
}

}  // namespace platform::term
