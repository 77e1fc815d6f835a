// The screen model as a terminal's escape sequences. Pure: it keeps a copy
// of what the terminal shows and writes only the cells that differ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"
#include "platform/term/cell_writer.h"
#include "platform/term/charset.h"

namespace platform {

class ScreenFont;

// One picture for the terminal: the cells, row by row, and the cursor.
struct TermFrame {
  int cols = 80, rows = 25;
  std::vector<Cell> cells;
  int cursorCol = 1, cursorRow = 1;  // 1-based
  bool cursorVisible = true;
  const Cell& At(int col, int row) const {
    return cells[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cols) +
                 static_cast<std::size_t>(col - 1)];
  }
};

struct PointerCell {
  int col = 1, row = 1;
};

// The frame that shows a screen; the mouse pointer, when given, shows as the
// DOS mouse driver's default text pointer does (it never enters the model).
TermFrame ComposeFrame(const Screen& screen, std::optional<PointerCell> pointer = std::nullopt);
// The attribute under the text pointer: the screen mask 0x77FF keeps the
// character and ANDs the attribute with 0x77, the cursor mask 0x7700 XORs
// it with 0x77. Visible on every attribute, 0x00 among them (0x77).
std::uint8_t PointerAttr(std::uint8_t attr);

// The terminal's colour number (ANSI order, 0-7) of a PC colour's low
// three bits, and back. PC: 1 blue, 4 red; ANSI: 1 red, 4 blue.
int AnsiFromPc(int color);
int PcFromAnsi(int ansi);

// The SGR sequence that sets a PC attribute: foreground 0-7 as 30-37, 8-15
// as 90-97, background 40-47, blink as 5 (25 off). A terminal of 8 colours
// shows the bright foregrounds as bold 30-37 (22 for the others).
std::string SgrFor(std::uint8_t attr, int colors = 16);
// The SGR sequence that turns the pen from one attribute (-1: unknown)
// into another, naming only what changes.
std::string SgrChange(int from, std::uint8_t to, int colors = 16);

// Cursor position sequence, 1-based.
std::string CursorTo(int col, int row);

// Every mode a program can leave behind, set back to what a shell expects:
// soft reset (not on the Linux console, which has none), the main screen
// (unless the alternate screen is to stay), no scroll region, absolute
// origin, replace, autowrap, ASCII in G0, numeric keypad, normal cursor
// keys, no mouse reports, no bracketed paste or focus reports, plain
// colours.
std::string ResetModesSequence(bool linuxConsole = false, bool keepAltScreen = false);

// How the program uses the terminal's alternate screen when it gives the
// terminal back: not at all (kNone), it stays there for a program it starts
// (kStay), or it leaves it, and the terminal's own screen and cursor come
// back (kLeave).
enum class AltScreen { kNone, kStay, kLeave };

// The sequences that bring the terminal into the program's state (all
// modes reset, cursor hidden, mouse reports on; the alternate screen kept
// where the program draws there) and back to the user's (all modes reset,
// cursor shown at col,row, or where the terminal's own screen had it).
std::string EnterSequence(bool mouse, bool linuxConsole = false, bool keepAltScreen = false);
std::string LeaveSequence(bool mouse, int col, int row, bool linuxConsole = false,
                          AltScreen alt = AltScreen::kNone);

// Into the alternate screen (the cursor saved, the screen cleared).
inline constexpr std::string_view kEnterAltScreen = "\x1b[?1049h";

// What lies around a screen of cols x rows centred on a terminal of
// termCols x termRows, painted black (nothing when the screen fills it);
// the pen is left black.
std::string SurroundSequence(int termCols, int termRows, int cols, int rows, int colors);

// The notice shown in place of the screen while the terminal is smaller
// than the mode: "Please enlarge the terminal to 80x25", centred.
std::string EnlargeNotice(int termCols, int termRows, TextMode need);

class TermRenderer {
 public:
  // How the terminal draws: its colours and the bytes of each glyph (none:
  // UTF-8). The table must outlive the renderer.
  void SetLook(int colors, const term::GlyphTable* glyphs) {
    colors_ = colors;
    glyphs_ = glyphs;
    valid_ = false;
  }
  // The terminal's size: a larger terminal shows the screen centred, the
  // rest painted black. A change draws everything anew.
  void Place(int termCols, int termRows) {
    if (termCols != termCols_ || termRows != termRows_) valid_ = false;
    termCols_ = termCols;
    termRows_ = termRows;
  }
  // Where the screen's cell (1,1) stands on the terminal, less one.
  int OffsetCol(int cols) const { return termCols_ > cols ? (termCols_ - cols) / 2 : 0; }
  int OffsetRow(int rows) const { return termRows_ > rows ? (termRows_ - rows) / 2 : 0; }

  // How people see the terminal: a blank shows no foreground and no
  // blink, so those cost no bytes there; where the terminal erases with
  // the background colour (bce), drawing everything anew clears to the
  // commonest blank and writes only the other cells. Off: every cell
  // gets its exact colours.
  void SetLean(bool lean, bool bce) {
    lean_ = lean;
    bce_ = bce;
    valid_ = false;
  }

  // The next Render draws everything anew (start, resize, after another
  // program had the terminal).
  void Invalidate() { valid_ = false; }
  bool Valid() const;
  // Bytes are drawn as the glyphs of this character set (code page 437
  // without one); a change of the set draws everything anew.
  void UseFont(const ScreenFont* font) { font_ = font; }

  // The bytes that change what the terminal shows into frame: only the
  // cells that differ, with the cursor hidden while drawing. Nothing when
  // nothing changed.
  std::string Render(const TermFrame& frame);
  // The screen's rows 1 to lastRow as lines of text with their colours,
  // each up to its last cell that shows something, for a terminal that
  // scrolls (what an ended program leaves on the terminal's own screen).
  std::string Lines(const Screen& screen, int lastRow) const;
  // The same for the screen itself (with the pointer, as ComposeFrame
  // shows it), looking only at the cells the screen marked as changed
  // and the pointer's old and new cell: the caller clears the screen's
  // marks after each call and changes no cell unmarked.
  std::string Render(const Screen& screen, std::optional<PointerCell> pointer = std::nullopt);

 private:
  std::string Draw(const TermFrame& frame, const std::vector<DirtySpan>* spans);
  void MoveTo(std::string& out, int col, int row, const TermFrame& frame);
  void PutCell(std::string& out, const Cell& cell, int cols);
  bool Blank(std::uint8_t ch) const;
  // The two cells look the same.
  bool Same(const Cell& a, const Cell& b) const;
  // The cell shows rightly when written with the pen.
  bool PenFits(const Cell& cell) const;
  std::uint8_t CommonBlank(const TermFrame& frame) const;
  void PaintSurround(std::string& out, const TermFrame& frame);
  std::string_view Glyph(std::uint8_t ch) const;

  int colors_ = 16;
  const term::GlyphTable* glyphs_ = nullptr;
  int termCols_ = 0, termRows_ = 0;  // 0: the frame's own size

  const ScreenFont* font_ = nullptr;
  std::uint64_t fontRevision_ = 0;  // of the set last drawn with
  bool valid_ = false;
  TermFrame shown_;
  bool lean_ = false, bce_ = false;
  TermFrame frame_;  // the screen with the pointer, as last rendered
  std::optional<PointerCell> pointer_;
  std::vector<DirtySpan> spans_;
  int pen_ = -1;       // attribute the terminal draws with, -1 unknown
  CellWriter writer_;  // where the terminal's cursor stands
};

}  // namespace platform
