// What a terminal shows, kept by libvterm: fed the same bytes as the real
// terminal while another program has it, so that afterwards the screen
// model can take the cells, colours and cursor that program left. Whatever
// the bytes, libvterm is handed only what it is known to handle (see
// VtTokenizer); the rest of its faults are kept from it here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/screen.h"
#include "platform/term/charset.h"
#include "platform/term/vt_tokenizer.h"

struct VTerm;
struct VTermScreen;

namespace platform::term {

// The nearest of the PC's 16 colours to a colour given as red, green and
// blue (0-255 each); background: the nearest of the first 8.
int NearestPcColor(int r, int g, int b, bool background = false);

// A colour as the terminal keeps it: its own default, one of its palette
// (0-255) or red, green and blue.
struct TermColour {
  enum class Kind : std::uint8_t { kDefault, kIndexed, kRgb };
  Kind kind = Kind::kDefault;
  std::uint8_t index = 0, r = 0, g = 0, b = 0;
  bool operator==(const TermColour&) const = default;
};

// A cell as the terminal shows it, whatever the PC could show.
struct TermCell {
  // The right half of a wide character.
  static constexpr char32_t kWideRest = 0xFFFFFFFF;
  std::array<char32_t, 6> chars{};  // ended by 0; none: a blank
  int width = 1;
  bool bold = false, italic = false, blink = false, reverse = false, strike = false;
  int underline = 0;
  TermColour fg, bg;
  bool operator==(const TermCell&) const = default;
};

// Rows top to bottom (1-based) of the whole screen's width moved up by
// by rows (down where negative), the rows left behind blank: a scroll.
struct ScreenMove {
  int top = 1, bottom = 1, by = 0;
  bool operator==(const ScreenMove&) const = default;
};

class ScreenMirror {
 public:
  // utf8: the bytes are UTF-8; otherwise single bytes, their high half
  // read through high (see HighBytesOf).
  ScreenMirror(int cols, int rows, bool utf8 = true, const HighBytes* high = nullptr);
  ~ScreenMirror();
  ScreenMirror(const ScreenMirror&) = delete;
  ScreenMirror& operator=(const ScreenMirror&) = delete;

  // Bytes as a program writes them.
  void Feed(std::string_view bytes);
  // One piece of them, cut by a tokenizer of the mirror's charset (strings
  // change nothing on the screen).
  void Put(const VtToken& piece);
  // At least 2 columns and 1 row.
  void Resize(int cols, int rows);
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }

  // The cell at a terminal cell (1-based) as the PC would show it: the
  // character in code page 437 ("?" for one it has not got), the colours
  // as close as its 16 allow, blink.
  Cell CellAt(int col, int row) const;
  // The same cell as the terminal shows it.
  TermCell LookAt(int col, int row) const;
  // The terminal's cursor, 1-based, and whether it is shown.
  int CursorCol() const;
  int CursorRow() const;
  bool CursorVisible() const {
    Sync();
    return cursorVisible_;
  }

  // The columns of each row (1-based, as DirtySpan) whose cells changed
  // since the last call; one span a row.
  std::vector<DirtySpan> TakeChanged();
  // Scrolls of the whole width are kept, in order, for TakeMoves (a
  // scroll in the same region and direction as the one before adds to
  // it), and the changed columns move with what they changed; else (and
  // for every other move) the cells a move changed count as changed.
  void KeepMoves(bool keep);
  // The scrolls since the last call: what stands on a terminal that did
  // them, in order, differs from the mirror only in the columns
  // TakeChanged gives.
  std::vector<ScreenMove> TakeMoves();
  // Whether the bell rang since the last call.
  bool TakeBell() {
    Sync();
    const bool rang = bell_;
    bell_ = false;
    return rang;
  }

  // For the terminal's callbacks.
  void NoteChanged(int firstRow, int lastRow, int firstCol, int lastCol);
  // What libvterm itself tells as changed.
  void NoteDamage(int firstRow, int lastRow, int firstCol, int lastCol);
  void NoteCursor(bool visible) { cursorVisible_ = visible; }
  void NoteBell() { bell_ = true; }
  // Rows firstRow..lastRow (1-based) moved by rows up (down where
  // negative) across columns firstCol..lastCol.
  void NoteMove(int firstRow, int lastRow, int firstCol, int lastCol, int by);

  // Copies the terminal's cells from (ox+1, oy+1) on into the whole screen
  // model and puts the model's cursor where the terminal's stands.
  void CopyInto(Screen& screen, int ox, int oy) const;

 private:
  // Bytes that are whole characters and sequences, into libvterm.
  void Write(std::string_view bytes) const;
  // Text and controls are held and go into libvterm together, before
  // anything else does and before anything is asked of the screen.
  void Hold(std::string_view bytes, bool text);
  void Sync() const;
  // REP: the glyph before it again, as often as asked and the rest of the
  // row holds, as text (libvterm's own REP loops for ever after a glyph of
  // no width and writes past the row after a wide one).
  void Repeat(const VtToken& rep);
  // A glyph of base bytes and its marks, read apart (see
  // VtToken::apartBase).
  void WriteApart(std::string_view glyph, std::size_t base);
  // One glyph with its marks, into libvterm.
  void WriteGlyph(std::string_view glyph);
  // Text or a control that may scroll, while a row is double-width: see
  // mirror.cpp.
  void WriteWatched(std::string_view bytes, bool glyph);
  // A cursor restored from where it was saved on a larger screen is put
  // on the screen.
  void KeepCursorIn();

  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_ = nullptr;
  int cols_, rows_;
  bool utf8_;
  const HighBytes* high_;
  std::vector<DirtySpan> changed_;
  bool keepMoves_ = false;
  std::vector<ScreenMove> moves_;
  bool cursorVisible_ = true;
  bool bell_ = false;
  VtTokenizer tokens_;
  mutable std::string held_;
  mutable std::size_t heldText_ = 0;  // bytes of text held since the last control
  bool doubled_ = false;              // a row may be double-width
  bool watching_ = false;             // WriteWatched looks at the damage
  std::vector<bool> wholeRows_;       // rows it told as changed across the screen
};

}  // namespace platform::term
