// The PC's colour text screen as a DOS CRT library keeps it: a grid of cells
// (a CP437 byte and an attribute), the current output window, the cursor and
// the current text attribute. Pure: no I/O. Back ends draw from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;  // bits 0-3 foreground, 4-6 background, 7 blink
  bool operator==(const Cell&) const = default;
};

// The columns of one row that changed since the back end last cleared the
// marks (absolute, 1-based, inclusive); first > last when none did.
struct DirtySpan {
  int first = 1;
  int last = 0;
  bool Empty() const { return first > last; }
  bool operator==(const DirtySpan&) const = default;
};

struct TextMode {
  int cols = 80;
  int rows = 25;
  bool operator==(const TextMode&) const = default;
};

class Screen {
 public:
  explicit Screen(TextMode mode = {});

  // Sets a text mode as the BIOS does: the screen is cleared to light grey on
  // black, the window is the whole screen and the cursor stands at (1,1).
  void SetMode(TextMode mode);
  TextMode Mode() const { return mode_; }
  // The mode found when the program started; RestoreStartMode sets it again.
  TextMode StartMode() const { return startMode_; }
  void RestoreStartMode() { SetMode(startMode_); }
  int Cols() const { return mode_.cols; }
  int Rows() const { return mode_.rows; }

  // Output window in absolute screen coordinates (1-based, inclusive). A
  // request that does not lie on the screen is ignored. The cursor goes to
  // the window's (1,1).
  void Window(int x1, int y1, int x2, int y2);
  int WinLeft() const { return winX1_; }
  int WinTop() const { return winY1_; }
  int WinRight() const { return winX2_; }
  int WinBottom() const { return winY2_; }

  // Cursor relative to the window; a position outside the window is ignored.
  void GotoXY(int x, int y);
  int WhereX() const { return curX_ - winX1_ + 1; }
  int WhereY() const { return curY_ - winY1_ + 1; }
  // Absolute cursor position, for back ends.
  int CursorCol() const { return curX_; }
  int CursorRow() const { return curY_; }
  // The cursor's shape as the BIOS sets it: shown, or none at all (a mode
  // set shows it again).
  void SetCursorVisible(bool visible);
  bool CursorVisible() const { return cursorVisible_; }

  // Colours: a text colour of 16 or more shows its low four bits blinking; a
  // background uses only its low three bits.
  void TextColor(int color);
  void TextBackground(int color);
  std::uint8_t TextAttr() const { return attr_; }
  void SetTextAttr(std::uint8_t attr) { attr_ = attr; }

  // Writes bytes at the cursor: 7 rings the bell, 8 moves one cell left
  // (not past the window's left edge), 10 moves down a row, 13 returns to
  // the window's first column; every other byte is drawn as its glyph.
  // Writing wraps at the window's right edge and scrolls the window up at
  // its bottom (so the window's bottom-right cell scrolls at once).
  void Write(std::string_view bytes);
  void WriteChar(std::uint8_t ch);
  void WriteLn(std::string_view bytes = {});

  void ClrScr();   // window filled with blanks in the current attribute
  void ClrEol();   // from the cursor to the window's right edge
  void InsLine();  // a blank line at the cursor row, the rest moves down
  void DelLine();  // the cursor row is removed, the rest moves up

  // Absolute, 1-based.
  const Cell& At(int col, int row) const;
  // Sets cells of one row from col on (absolute, 1-based), clipped to the
  // row; the cursor, the window and the write observer are left alone. For
  // a passing mark drawn over the screen and taken away again, which is no
  // part of the program's output.
  void PutCells(int col, int row, const std::vector<Cell>& cells);
  // For back ends that learnt what another program left on the screen: a
  // cell as it is (off the screen: ignored), and the cursor at an absolute
  // cell, kept inside the window. Window and attribute stay.
  void PutCell(int col, int row, Cell cell);
  void PlaceCursor(int col, int row);
  // One row's bytes (absolute row), or the whole screen as rows.
  std::string RowBytes(int row) const;
  std::vector<std::string> AllRows() const;

  // Counters for back ends: bells rung so far; a number that changes on
  // every change of cells, cursor or mode.
  int Bells() const { return bells_; }
  std::uint64_t Revision() const { return revision_; }

  // Changed cells, for back ends that redraw only what changed: each row
  // keeps the span of columns whose cells took a new character or attribute
  // since ClearDirty (a cell written again with what it held is no change).
  // A new mode marks every cell. Cursor moves mark nothing: Revision tells
  // of them.
  bool AnyDirty() const { return anyDirty_; }
  DirtySpan Dirty(int row) const;  // an empty span for a row off the screen
  void ClearDirty();

  // Called with each run of bytes written through Write (after control
  // handling is decided by the model). Back ends use it for plain output
  // when standard output is no terminal. May be empty.
  using WriteObserver = void (*)(void* ctx, std::string_view bytes, int col, int row);
  // Called just before text goes from the screen: the whole screen is
  // cleared (a clear of a window that covers it, a mode set), or the
  // cursor's row is deleted or a row inserted there.
  using EraseObserver = void (*)(void* ctx, bool wholeScreen);
  void SetWriteObserver(WriteObserver fn, void* ctx, EraseObserver erase = nullptr) {
    observer_ = fn;
    observerCtx_ = ctx;
    eraseObserver_ = erase;
  }

 private:
  Cell& CellAt(int col, int row);
  void ScrollUp();
  void NewLine();
  void Touch() { ++revision_; }
  // Stores a cell, marking its column when the cell changes.
  void Put(int col, int row, Cell cell);
  void MarkRow(int row, int first, int last);
  void MarkAll();

  TextMode mode_;
  TextMode startMode_;
  std::vector<Cell> cells_;
  std::vector<DirtySpan> dirty_;  // one per row
  bool anyDirty_ = false;
  int winX1_ = 1, winY1_ = 1, winX2_ = 80, winY2_ = 25;
  int curX_ = 1, curY_ = 1;  // absolute
  bool cursorVisible_ = true;
  std::uint8_t attr_ = 0x07;
  int bells_ = 0;
  std::uint64_t revision_ = 0;
  void Erasing(bool wholeScreen) {
    if (eraseObserver_ != nullptr) eraseObserver_(observerCtx_, wholeScreen);
  }

  WriteObserver observer_ = nullptr;
  EraseObserver eraseObserver_ = nullptr;
  void* observerCtx_ = nullptr;
};

}  // namespace platform
