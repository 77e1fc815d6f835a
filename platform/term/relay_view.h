// A started program's screen on a terminal larger than the DOS screen: the
// program writes to a pseudo-terminal of the DOS screen's size, whose screen
// the mirror keeps, and the view draws that screen where the DOS screen
// stands on the terminal (centred), with the black around it. What is meant
// for the terminal itself goes on to it: pictures (sixels, kitty images) at
// the program's cursor, titles and colour questions, the questions about
// what it can do, the modes that decide what its keys and mouse send. The
// questions whose answer depends on where the screen stands (the cursor's
// place, the size) are answered from the mirror, and the terminal's mouse
// reports come to the program in the screen's cells.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/term/cell_writer.h"
#include "platform/term/mirror.h"
#include "platform/term/vt_tokenizer.h"

namespace platform::term {

class RelayView {
 public:
  // colors: the terminal's colours (8, 16, 256 or more); utf8: its charset
  // is UTF-8, else single bytes; bce: it erases with the background colour;
  // scrolls: it has a scrolling region and scrolls it by a count (up and
  // down); margins: it has left and right margins too.
  RelayView(ScreenMirror& mirror, int colors, bool utf8, bool bce = false, bool scrolls = false,
            bool margins = false)
      : mirror_(mirror),
        colors_(colors),
        utf8_(utf8),
        bce_(bce),
        scrolls_(scrolls),
        margins_(margins),
        tokens_(utf8) {}

  // The terminal of termCols x termRows already shows the mirror's screen
  // as it is now (drawn by the program that started this one); nothing is
  // drawn unless it is too small (the notice).
  std::string Start(int termCols, int termRows);
  // The terminal's new size: everything drawn anew, or the notice while it
  // is too small for the screen.
  std::string Place(int termCols, int termRows);

  // What the program wrote: the bytes for the terminal. Answers for the
  // program go to toProgram. A program that asks for another screen size
  // gets it (resized is set; the pseudo-terminal follows Cols and Rows).
  std::string FromProgram(std::string_view bytes, std::string& toProgram, bool& resized);
  // The same, with the screen's changes held back for Flush: what goes to
  // the terminal as it is (modes, titles, pictures with what was drawn
  // before them).
  std::string Feed(std::string_view bytes, std::string& toProgram, bool& resized);
  // The changes held back, drawn.
  std::string Flush();
  // What the terminal sent: the bytes for the program.
  std::string FromTerminal(std::string_view bytes);
  // The bytes that undo what the program set on the terminal itself and
  // that would outlive it: its title (the terminal's own comes back from
  // its stack of titles), the modes of the keyboard (xterm's modified keys,
  // kitty's flags), the palette and the dynamic colours, the cursor's
  // style. Asked once, when the program has ended.
  std::string GiveBack();
  // The same bytes while the program runs, for a signal that ends us
  // meanwhile.
  std::string Undo() const;

  int Cols() const { return mirror_.Cols(); }
  int Rows() const { return mirror_.Rows(); }
  // Where the screen's cell (1,1) stands on the terminal, less one.
  int OffsetCol() const { return termCols_ > Cols() ? (termCols_ - Cols()) / 2 : 0; }
  int OffsetRow() const { return termRows_ > Rows() ? (termRows_ - Rows()) / 2 : 0; }

 private:
  bool TooSmall() const {
    return termCols_ > 0 && termRows_ > 0 && (termCols_ < Cols() || termRows_ < Rows());
  }
  // One piece of what the program wrote.
  void Take(const VtToken& t, std::string& out, std::string& toProgram, bool& resized);
  void TakeCsi(const VtToken& t, std::string& out, std::string& toProgram, bool& resized);
  void TakeOsc(const VtToken& t, std::string& out);
  // The cells the mirror changed, drawn; the cursor where the program has it.
  void Draw(std::string& out, bool whole);
  // The changed cells of it into body; whether any was drawn.
  bool DrawChanged(std::string& body, const std::vector<DirtySpan>& changed, bool whole);
  // Whether the terminal can do the mirror's scrolls where the screen
  // stands on it.
  bool CanScroll() const;
  // A scroll of the mirror's screen as the terminal's own.
  void Scroll(std::string& out, const ScreenMove& move);
  void PutCell(std::string& out, const TermCell& cell, int col, int row);
  // The cells from the given one to the end of the row (or of the screen)
  // erased with their look by the terminal's erase, where it is shorter.
  bool EraseFrom(std::string& out, int col, int row, bool toEnd);
  void MoveTo(std::string& out, int col, int row);

  // What the terminal draws a cell with.
  struct Pen {
    bool bold = false, italic = false, blink = false, reverse = false, strike = false;
    int underline = 0;
    TermColour fg, bg;
    bool operator==(const Pen&) const = default;
  };
  static Pen PenOf(const TermCell& cell);
  void SetPen(std::string& out, const Pen& pen);
  // A cell shows only its background: a blank, drawn alike by an erase.
  static bool Plain(const TermCell& cell);
  void Glyph(std::string& out, const TermCell& cell) const;
  std::string MouseInFrame(std::string_view report);

  ScreenMirror& mirror_;
  int colors_;
  bool utf8_;
  bool bce_, scrolls_, margins_;
  int termCols_ = 0, termRows_ = 0;
  bool noticeShown_ = false;
  std::vector<TermCell> shown_;  // what the terminal shows of the screen
  std::vector<TermCell> next_;   // what it is to show
  std::vector<int> plainFrom_;   // of each row of next_: where its plain end begins
  std::optional<Pen> pen_;       // the pen in use (none: unknown)
  CellWriter writer_;            // the terminal's cursor, in the screen's cells
  CursorPlace cursor_;           // where the cursor was last put (col 0: unknown)
  VtTokenizer tokens_;           // what the program writes, cut into pieces
  std::string input_;            // an unfinished mouse report of the terminal's
  unsigned outsideButtons_ = 0;  // the buttons pressed outside the screen, held

  // What the program set on the terminal, to be undone.
  static constexpr unsigned kPaletteBit = 1u << 10, kSpecialBit = 1u << 11;
  struct Given {
    int titlePushes = 0;        // titles it saved on the stack itself
    unsigned modifiedKeys = 0;  // xterm's resources of modified keys, a bit each
    int kittyPushes = 0, kittyPops = 0;
    bool kittySet = false;
    unsigned colours = 0;  // dynamic colours 10-19 (bits 0-9), the palette, the special ones
    bool cursorStyle = false;
  };
  Given given_;
  bool titleSaved_ = false;  // the terminal's own title is on its stack
};

}  // namespace platform::term
