// Which part of the DOS screen a terminal smaller than it shows: a view of
// the terminal's size that follows what the user works with. An open box
// is brought into it when it opens, the pointer when it moves (a cell short
// of the view's edge, so that moving on to the edge pans further), a
// cursor (a prompt's, or where text is written) when it moves. Below kMinCols x kMinRows no view
// makes sense: the terminal shows the notice instead.
#pragma once

#include <optional>

namespace platform::term {

// A screen cell, 1-based.
struct ViewCell {
  int col = 1, row = 1;
  bool operator==(const ViewCell&) const = default;
};

// Screen cells from (left, top) to (right, bottom), 1-based, inclusive.
struct ViewBox {
  int left = 1, top = 1, right = 1, bottom = 1;
  bool operator==(const ViewBox&) const = default;
};

// What the user works with now, in screen cells; none where it is not
// shown.
struct ViewFocus {
  std::optional<ViewBox> box;       // an open box (a window smaller than the screen)
  std::optional<ViewCell> cursor;   // the text cursor, where the program writes
  std::optional<ViewCell> pointer;  // the mouse pointer, where it shows
};

class View {
 public:
  static constexpr int kMinCols = 40;
  static constexpr int kMinRows = 12;

  // Whether a terminal of termCols x termRows can show a screen of cols x
  // rows through a view (a terminal of unknown size, 0, always can).
  static bool CanShow(int termCols, int termRows, int cols, int rows);

  // Moves the view after what changed since the last call, for a screen of
  // cols x rows on a terminal of termCols x termRows; another size starts
  // again at the top left, then brings in the box and the cursor there.
  // True when the view moved.
  bool Follow(int cols, int rows, int termCols, int termRows, const ViewFocus& focus);

  // The screen's columns left of the view and rows above it (0 where the
  // terminal is as large as the screen or larger).
  int Left() const { return left_; }
  int Top() const { return top_; }
  // The view's size: the terminal's, at most the screen's.
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }

 private:
  int left_ = 0, top_ = 0;
  int cols_ = 0, rows_ = 0;
  int screenCols_ = 0, screenRows_ = 0;
  ViewFocus last_;
};

}  // namespace platform::term
