/*
 * Keeps a text screen in memory as a grid of character and attribute cells, with a window, a
 * cursor and a current attribute that writing uses. Text goes through WriteChar, which moves the
 * cursor and scrolls inside the window. Cell changes pass through Put, which records the altered
 * columns of each row, while SetMode replaces the grid and marks everything. A reader can ask
 * Dirty which part of a row changed and call ClearDirty once it has caught up. Positions are
 * 1-based, and the cursor is stored in screen coordinates, not window ones.
 */
#include "platform/screen.h"

#include <algorithm>

namespace platform {

namespace {
const Cell kOffScreen{};  // what a readout outside the screen sees
}  // namespace

Screen::Screen(TextMode mode) : mode_(mode), startMode_(mode) {
  SetMode(mode);
}

void Screen::SetMode(TextMode mode) {
  Erasing(true);
  // A size below 1 becomes 1, so the grid has at least one cell. mode_ must be set before the
  // cells, MarkAll and the window, which take their sizes from it.
  mode_.cols = std::max(1, mode.cols);
  mode_.rows = std::max(1, mode.rows);
  cells_.assign(static_cast<std::size_t>(mode_.cols) * static_cast<std::size_t>(mode_.rows),
                Cell{});
  MarkAll();
  attr_ = 0x07;
  winX1_ = 1;
  winY1_ = 1;
  winX2_ = mode_.cols;
  winY2_ = mode_.rows;
  curX_ = 1;
  curY_ = 1;
  cursorVisible_ = true;
  Touch();
}

void Screen::SetCursorVisible(bool visible) {
  if (visible == cursorVisible_) return;
  cursorVisible_ = visible;
  Touch();
}

void Screen::Window(int x1, int y1, int x2, int y2) {
  // A window that does not fit is ignored whole, leaving the old window and cursor as they were.
  if (x1 < 1 || y1 < 1 || x2 > mode_.cols || y2 > mode_.rows || x1 > x2 || y1 > y2) return;
  winX1_ = x1;
  winY1_ = y1;
  winX2_ = x2;
  winY2_ = y2;
  curX_ = x1;
  curY_ = y1;
  Touch();
}

// Takes window coordinates: in a window from (10,5) to (30,12), GotoXY(3,2) puts the cursor at
// screen column 12, row 6. A position outside the window is ignored.
void Screen::GotoXY(int x, int y) {
  if (x < 1 || y < 1 || x > winX2_ - winX1_ + 1 || y > winY2_ - winY1_ + 1) return;
  curX_ = winX1_ + x - 1;
  curY_ = winY1_ + y - 1;
  Touch();
}

void Screen::TextColor(int color) {
  // Keeps the background bits and replaces the rest. From 0x17, color 12 gives 0x1C; color 20
  // gives 0x94, as values above 15 set the top bit.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (color & 0x0F) | (color > 15 ? 0x80 : 0));
}

void Screen::TextBackground(int color) {
  // Keeps the foreground and the top bit; only the low three bits of color count, so 9 acts as 1.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((color & 0x07) << 4));
}

// Does no range check, so callers must pass a position on the screen. With 80 columns, column 3 of
// row 2 is index 82.
Cell& Screen::CellAt(int col, int row) {
  return cells_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(mode_.cols) +
                static_cast<std::size_t>(col - 1)];
}

void Screen::Put(int col, int row, Cell cell) {
  Cell& c = CellAt(col, row);
  // Rewriting a cell with the same content marks nothing.
  if (c == cell) return;
  c = cell;
  MarkRow(row, col, col);
}

// Each row has one span, so it may cover unchanged columns: changes at 3 and then 10 give 3 to 10.
void Screen::MarkRow(int row, int first, int last) {
  DirtySpan& d = dirty_[static_cast<std::size_t>(row - 1)];
  if (d.Empty()) {
    d = {first, last};
  } else {
    d.first = std::min(d.first, first);
    d.last = std::max(d.last, last);
  }
  anyDirty_ = true;
}

void Screen::MarkAll() {
  dirty_.assign(static_cast<std::size_t>(mode_.rows), DirtySpan{1, mode_.cols});
  anyDirty_ = true;
}

DirtySpan Screen::Dirty(int row) const {
  if (row < 1 || row > mode_.rows) return {};
  return dirty_[static_cast<std::size_t>(row - 1)];
}

void Screen::ClearDirty() {
  // anyDirty_ spares the pass over all rows when nothing was marked.
  if (!anyDirty_) return;
  std::fill(dirty_.begin(), dirty_.end(), DirtySpan{});
  anyDirty_ = false;
}

const Cell& Screen::At(int col, int row) const {
  if (col < 1 || row < 1 || col > mode_.cols || row > mode_.rows) return kOffScreen;
  return cells_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(mode_.cols) +
                static_cast<std::size_t>(col - 1)];
}

void Screen::PutCell(int col, int row, Cell cell) {
  if (col < 1 || row < 1 || col > mode_.cols || row > mode_.rows) return;
  Put(col, row, cell);
  Touch();
}

// Unlike GotoXY, takes screen coordinates and pulls a position outside the window to its nearest
// edge.
void Screen::PlaceCursor(int col, int row) {
  curX_ = std::clamp(col, winX1_, winX2_);
  curY_ = std::clamp(row, winY1_, winY2_);
  Touch();
}

void Screen::ScrollUp() {
  // Goes from the top down so that each row is read before it is overwritten. The freed bottom row
  // takes the current attribute.
  for (int row = winY1_; row < winY2_; ++row)
    for (int col = winX1_; col <= winX2_; ++col) Put(col, row, CellAt(col, row + 1));
  for (int col = winX1_; col <= winX2_; ++col) Put(col, winY2_, Cell{' ', attr_});
}

// Leaves the column alone; returning to the left edge is the job of code 13.
void Screen::NewLine() {
  if (curY_ < winY2_)
    ++curY_;
  else
    ScrollUp();
}

void Screen::WriteChar(std::uint8_t ch) {
  // Called before the character takes effect, so the observer gets the position where it starts.
  if (observer_ != nullptr) {
    const char byte = static_cast<char>(ch);
    observer_(observerCtx_, std::string_view(&byte, 1), curX_, curY_);
  }
  switch (ch) {
    case 7:
      ++bells_;
      break;
    case 8:
      // Moves back without erasing, and stops at the window's left edge.
      if (curX_ > winX1_) --curX_;
      break;
    case 10:
      NewLine();
      break;
    case 13:
      curX_ = winX1_;
      break;
    default:
      // Codes without a case of their own, other control codes included, are stored as characters.
      Put(curX_, curY_, Cell{ch, attr_});
      if (curX_ < winX2_) {
        ++curX_;
      } else {
        // The wrap happens at once, so filling the window's bottom right cell already scrolls it.
        curX_ = winX1_;
        NewLine();
      }
      break;
  }
  Touch();
}

void Screen::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  // The observer hears the whole run once, not each byte of it.
  const WriteObserver observer = observer_;
  if (observer != nullptr) observer(observerCtx_, bytes, curX_, curY_);
  // Silences WriteChar during the loop; the observer is put back afterwards.
  observer_ = nullptr;
  for (char c : bytes) WriteChar(static_cast<std::uint8_t>(c));
  observer_ = observer;
}

void Screen::WriteLn(std::string_view bytes) {
  Write(bytes);
  Write("\r\n");
}

void Screen::ClrScr() {
  // Only a window covering the full screen counts as a complete erase. The call comes before the
  // cells are blanked.
  if (winX1_ == 1 && winY1_ == 1 && winX2_ == mode_.cols && winY2_ == mode_.rows) Erasing(true);
  for (int row = winY1_; row <= winY2_; ++row)
    for (int col = winX1_; col <= winX2_; ++col) Put(col, row, Cell{' ', attr_});
  curX_ = winX1_;
  curY_ = winY1_;
  Touch();
}

// Clears from the cursor's column, itself included, to the window's right edge; the cursor stays.
void Screen::ClrEol() {
  for (int col = curX_; col <= winX2_; ++col) Put(col, curY_, Cell{' ', attr_});
  Touch();
}

void Screen::InsLine() {
  Erasing(false);
  // Goes from the bottom up, the reverse of DelLine, because rows move down: the other way, the
  // cursor's row would be copied into every row below.
  for (int row = winY2_; row > curY_; --row)
    for (int col = winX1_; col <= winX2_; ++col) Put(col, row, CellAt(col, row - 1));
  for (int col = winX1_; col <= winX2_; ++col) Put(col, curY_, Cell{' ', attr_});
  Touch();
}

void Screen::DelLine() {
  Erasing(false);
  for (int row = curY_; row < winY2_; ++row)
    for (int col = winX1_; col <= winX2_; ++col) Put(col, row, CellAt(col, row + 1));
  for (int col = winX1_; col <= winX2_; ++col) Put(col, winY2_, Cell{' ', attr_});
  Touch();
}

std::string Screen::RowBytes(int row) const {
  std::string out;
  out.reserve(static_cast<std::size_t>(mode_.cols));
  for (int col = 1; col <= mode_.cols; ++col) out.push_back(static_cast<char>(At(col, row).ch));
  return out;
}

std::vector<std::string> Screen::AllRows() const {
  std::vector<std::string> rows;
  rows.reserve(static_cast<std::size_t>(mode_.rows));
  for (int row = 1; row <= mode_.rows; ++row) rows.push_back(RowBytes(row));
  return rows;
}

// Ignores the window and leaves the cursor alone. A run starting left of column 1 is dropped
// whole, but one too long is cut: five cells at column 78 of 80 store three.
void Screen::PutCells(int col, int row, const std::vector<Cell>& cells) {
  if (row < 1 || row > mode_.rows || col < 1) return;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (c > mode_.cols) break;
    Put(c, row, cells[i]);
  }
  Touch();
}

}  // namespace platform
