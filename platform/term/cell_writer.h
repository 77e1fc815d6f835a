// Where the terminal's cursor stands while cells are drawn on it, and the
// bytes that move it there and end a frame: the one way both the screen's
// renderer and the relay of a started program turn changed cells into
// bytes. Pure.
#pragma once

#include <string>

namespace platform {

// The terminal's cursor as a frame leaves it, in the drawn screen's cells
// (1-based).
struct CursorPlace {
  int col = 1, row = 1;
  bool visible = true;
};

class CellWriter {
 public:
  // Where the drawn screen's cell (1,1) stands on the terminal, less one.
  void Offset(int ox, int oy) {
    ox_ = ox;
    oy_ = oy;
  }
  int OffsetCol() const { return ox_; }
  int OffsetRow() const { return oy_; }
  // The cursor position sequence of a cell of the drawn screen.
  std::string Goto(int col, int row) const;

  // A frame begins: nothing was drawn by address yet.
  void Begin() { jumps_ = 0; }
  // Where the terminal's cursor stands is not known (after a clear, a
  // picture, a scrolling region set).
  void Forget() { posKnown_ = false; }
  // The cursor went across the screen by other means than a move here.
  void NoteJump() { jumps_ += 2; }
  bool Jumped() const { return jumps_ > 0; }
  bool Known() const { return posKnown_; }
  int Col() const { return col_; }
  int Row() const { return row_; }

  // To (col,row) by the shortest way: nothing where the cursor stands
  // there, forward on its row by a relative move, or by writing the cells
  // in between again where again(from, to, text) gives their bytes (for
  // cells from to to-1 of the row; false when they would not show rightly
  // with the pen) and they are no longer; else by address.
  template <class Again>
  void MoveTo(std::string& out, int col, int row, Again&& again) {
    if (posKnown_ && row == row_ && col == col_) return;
    std::string jump = Goto(col, row);
    if (posKnown_ && row == row_ && col > col_) {
      const int n = col - col_;
      std::string forward = n == 1 ? std::string("\x1b[C") : "\x1b[" + std::to_string(n) + "C";
      if (forward.size() < jump.size()) jump = std::move(forward);
      if (n <= kMaxGap) {
        std::string text;
        if (again(col_, col, text) && text.size() <= jump.size()) {
          out += text;
          col_ = col;
          return;
        }
      }
    }
    out += jump;
    ++jumps_;
    posKnown_ = true;
    col_ = col;
    row_ = row;
  }
  void MoveTo(std::string& out, int col, int row) {
    MoveTo(out, col, row, [](int, int, std::string&) { return false; });
  }
  // A glyph of width columns was written at the cursor. Past lastCol the
  // terminal's cursor waits to wrap: where it stands then differs between
  // terminals, so the next write moves first.
  void Wrote(int width, int lastCol) {
    col_ += width;
    if (col_ > lastCol) posKnown_ = false;
  }

  // The bytes of a frame whose cells are body (drawing: some were
  // written; full: drawn anew after a clear): the cursor hidden before
  // them only where it would be seen jumping about (drawing that only
  // writes on from where it stands, an echo, or that goes once to where
  // the cursor is to stand and writes on there, needs nothing), then put
  // where want has it and shown or hidden. shown is what the terminal's
  // cursor was, and becomes want.
  std::string Finish(std::string body, bool full, bool drawing, const CursorPlace& want,
                     CursorPlace& shown);

  // Up to this many unchanged cells between two changed ones on a row are
  // written again rather than jumped over: it is shorter than a move.
  static constexpr int kMaxGap = 4;

 private:
  int ox_ = 0, oy_ = 0;
  int jumps_ = 0;  // moves by address while drawing (one across the screen: 2)
  bool posKnown_ = false;
  int col_ = 1, row_ = 1;  // where the terminal's cursor stands
};

}  // namespace platform
