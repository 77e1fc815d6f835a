/*
 * Turns a screen of PC character cells into the escape sequences that make a terminal show it,
 * with free functions for modes, colours and notices, and TermRenderer for repeated drawing. A
 * Screen is copied into a TermFrame, the mouse pointer is mixed into its cells, and Draw writes
 * the cells that differ from shown_, the record of what the terminal displays. Rendering from a
 * Screen narrows that work to spans of changed cells; an invalid state or a new size leads to a
 * clear and a full redraw. Cursor movement goes through writer_ and colour through pen_, so bytes
 * added to the output by another route must bring both up to date.
 */
#include "platform/term/renderer.h"

#include <algorithm>
#include <string_view>

#include "platform/cp437.h"
#include "platform/font/screen_font.h"

namespace platform {

namespace {

// The two numberings swap the bits of red and blue: PC 1 (blue) is ANSI 4, PC 3 (cyan) is ANSI 6,
// while 0, 2, 5 and 7 stay the same.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

// The mask drops the intensity bit, so colours 8-15 give the same result as 0-7; callers must
// express brightness themselves.
int AnsiFromPc(int color) {
  return kAnsiOfPc[color & 7];
}

int PcFromAnsi(int ansi) {
  return kAnsiOfPc[ansi & 7];  // the mapping is its own inverse
}

// Inverts the three colour bits of foreground and background and clears intensity and blink: 0x07
// becomes 0x70, and 0x1F becomes 0x60. Because the two cleared bits are lost, applying it twice
// does not restore every attribute, so the cell has to be read from the screen again.
std::uint8_t PointerAttr(std::uint8_t attr) {
  return static_cast<std::uint8_t>((attr & 0x77) ^ 0x77);
}

// Cells are stored row by row while columns and rows count from 1, so (col,row) is at (row-1)*cols
// + col-1. A pointer outside the screen is ignored; the cursor is pulled to the nearest edge. The
// clamping needs a screen of at least one column and one row.
TermFrame ComposeFrame(const Screen& screen, std::optional<PointerCell> pointer) {
  TermFrame f;
  f.cols = screen.Cols();
  f.rows = screen.Rows();
  f.cells.reserve(static_cast<std::size_t>(f.cols) * static_cast<std::size_t>(f.rows));
  for (int row = 1; row <= f.rows; ++row)
    for (int col = 1; col <= f.cols; ++col) f.cells.push_back(screen.At(col, row));
  f.cursorCol = std::clamp(screen.CursorCol(), 1, f.cols);
  f.cursorRow = std::clamp(screen.CursorRow(), 1, f.rows);
  f.cursorVisible = screen.CursorVisible();
  if (pointer && pointer->col >= 1 && pointer->col <= f.cols && pointer->row >= 1 &&
      pointer->row <= f.rows) {
    Cell& c =
        f.cells[static_cast<std::size_t>(pointer->row - 1) * static_cast<std::size_t>(f.cols) +
                static_cast<std::size_t>(pointer->col - 1)];
    c.attr = PointerAttr(c.attr);
  }
  return f;
}

// Sets foreground, background and blink in full, whatever the pen was before. Below 16 colours,
// brightness is the bold attribute, and 22 must switch it off for dark colours. Attribute 0x1E
// gives 93;44;25 with 16 colours and 1;33;44;25 with 8.
std::string SgrFor(std::uint8_t attr, int colors) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  std::string s = "\x1b[";
  if (colors < 16) {
    s += fg < 8 ? "22;" : "1;";
    s += std::to_string(30 + AnsiFromPc(fg));
  } else {
    s += std::to_string(fg < 8 ? 30 + AnsiFromPc(fg) : 90 + AnsiFromPc(fg));
  }
  s += ';';
  s += std::to_string(40 + AnsiFromPc(bg));
  s += (attr & 0x80) ? ";5m" : ";25m";
  return s;
}

std::string CursorTo(int col, int row) {
  if (col == 1 && row == 1) return "\x1b[H";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

std::string ResetModesSequence(bool linuxConsole, bool keepAltScreen) {
  std::string s;
  if (!linuxConsole) s += "\x1b[!p";  // soft reset
  // The main screen; no scroll region, origin or insert mode; autowrap; G0
  // as ASCII and in use; numeric keypad, normal cursor keys.
  if (!keepAltScreen) s += "\x1b[?1049l\x1b[?47l";
  // Resetting the scroll region and origin mode homes the cursor, so a caller that wants it
  // elsewhere must place it after this sequence.
  s += "\x1b[r\x1b[?6l\x1b[4l\x1b[?7h\x1b(B\x0f\x1b>\x1b[?1l";
  // No mouse reports in any form, no bracketed paste, no focus reports.
  s += "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l";
  s += "\x1b[?2004l\x1b[?1004l";
  s += "\x1b[0m";
  return s;
}

std::string EnterSequence(bool mouse, bool linuxConsole, bool keepAltScreen) {
  std::string s = ResetModesSequence(linuxConsole, keepAltScreen) + "\x1b[?25l";
  // Button presses, any motion, in SGR form.
  if (mouse) s += "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
  return s;
}

// With kLeave, col and row are not used, since leaving the alternate screen brings back the cursor
// saved on entering it. Otherwise the cursor is placed after the resets, which would move it.
std::string LeaveSequence(bool /*mouse*/, int col, int row, bool linuxConsole, AltScreen alt) {
  if (alt == AltScreen::kLeave) {
    // Every mode reset on the alternate screen (a reset of the scroll region
    // homes the cursor), then the terminal's own screen with its cursor.
    return ResetModesSequence(linuxConsole, /*keepAltScreen=*/true) + "\x1b[?1049l\x1b[?25h";
  }
  std::string s = ResetModesSequence(linuxConsole, alt == AltScreen::kStay);
  s += CursorTo(col, row);
  s += "\x1b[?25h";
  return s;
}

std::string TermRenderer::Lines(const Screen& screen, int lastRow) const {
  // A blank still counts as visible when its background isn't black, so coloured bars at the end
  // of a row are kept while black blanks there are cut.
  const auto shows = [this](const Cell& c) { return !Blank(c.ch) || (c.attr & 0x70) != 0; };
  std::string out;
  int pen = -1;
  for (int row = 1; row <= std::min(lastRow, screen.Rows()); ++row) {
    int last = 0;
    for (int col = 1; col <= screen.Cols(); ++col)
      if (shows(screen.At(col, row))) last = col;
    for (int col = 1; col <= last; ++col) {
      const Cell& c = screen.At(col, row);
      if (c.attr != pen) {
        out += SgrChange(pen, c.attr, colors_);
        pen = c.attr;
      }
      out += Glyph(c.ch);
    }
    // The pen is dropped before the line break so that no background colour spills into the new
    // line; -1 makes the next row start with a complete sequence.
    if (pen >= 0) out += "\x1b[0m";
    pen = -1;
    out += "\r\n";
  }
  return out;
}

std::string EnlargeNotice(int termCols, int termRows, TextMode need) {
  const std::string text = "Please enlarge the terminal to " + std::to_string(need.cols) + "x" +
                           std::to_string(need.rows);
  // Cut between words into lines of the terminal's width where it is
  // narrower, each line centred.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t width = termCols > 0 ? static_cast<std::size_t>(termCols) : text.size();
    std::size_t end = std::min(text.size(), at + width);
    if (end < text.size()) {
      // The search includes the position just after the line, so a word that exactly fills the
      // width stays whole. At width 20 the 80x25 notice splits into "Please enlarge the" and
      // "terminal to 80x25". A word longer than the width is cut at the width, so each round
      // advances.
      const std::size_t blank = text.rfind(' ', end);
      if (blank != std::string::npos && blank > at) end = blank;
    }
    lines.push_back(text.substr(at, end - at));
    at = end < text.size() && text[end] == ' ' ? end + 1 : end;
  }
  const int count = static_cast<int>(lines.size());
  int row = termRows > count ? (termRows - count) / 2 + 1 : 1;
  if (count == 1) row = termRows > 1 ? (termRows + 1) / 2 : 1;
  std::string out = "\x1b[?25l\x1b[0m\x1b[2J";
  for (const std::string& line : lines) {
    const int len = static_cast<int>(line.size());
    out += CursorTo(termCols > len ? (termCols - len) / 2 + 1 : 1, row++) + line;
  }
  return out;
}

// A changed font revision invalidates the display too: the same character codes may now have other
// glyphs, which a comparison of cells would miss.
bool TermRenderer::Valid() const {
  return valid_ && (font_ == nullptr || font_->Revision() == fontRevision_);
}

void TermRenderer::MoveTo(std::string& out, int col, int row, const TermFrame& frame) {
  // The cells in between are written again only where they show what they
  // should already.
  writer_.MoveTo(out, col, row, [&](int from, int to, std::string& text) {
    // Returning false refuses the rewrite as soon as one cell would need another pen, so crossing
    // cells this way costs glyphs but no colour changes.
    for (int c = from; c < to; ++c) {
      if (!PenFits(frame.At(c, row))) return false;
      text += Glyph(frame.At(c, row).ch);
    }
    return true;
  });
}

// A terminal of another charset than UTF-8 shows the standard glyphs (or
// their stand-ins); a UTF-8 terminal shows the loaded character set.
std::string_view TermRenderer::Glyph(std::uint8_t ch) const {
  if (glyphs_ != nullptr) return (*glyphs_)[ch];
  return font_ != nullptr ? font_->Utf8(ch) : cp437::ToUtf8(ch);
}

// Blanks the area around a centred screen in black, leaving the screen's own cells alone. An odd
// remainder goes to the right or bottom: 101 columns around 80 leave 10 on the left and 11 on the
// right.
std::string SurroundSequence(int termCols, int termRows, int cols, int rows, int colors) {
  if (termCols <= cols && termRows <= rows) return {};
  const int ox = termCols > cols ? (termCols - cols) / 2 : 0;
  const int oy = termRows > rows ? (termRows - rows) / 2 : 0;
  std::string out = SgrFor(0x00, colors);
  const std::string line(static_cast<std::size_t>(std::max(termCols, cols)), ' ');
  for (int r = 1; r <= termRows; ++r) {
    if (r <= oy || r > oy + rows) {
      out += CursorTo(1, r) + line;
      continue;
    }
    if (ox > 0) out += CursorTo(1, r) + line.substr(0, static_cast<std::size_t>(ox));
    const int right = termCols - ox - cols;
    if (right > 0)
      out += CursorTo(ox + cols + 1, r) + line.substr(0, static_cast<std::size_t>(right));
  }
  return out;
}

void TermRenderer::PaintSurround(std::string& out, const TermFrame& frame) {
  if (termCols_ <= frame.cols && termRows_ <= frame.rows) return;
  out += SurroundSequence(termCols_, termRows_, frame.cols, frame.rows, colors_);
  // The sequence went past writer_ and PutCell, so the pen is set to the black it used and the
  // cursor's place is declared unknown.
  pen_ = 0x00;
  writer_.Forget();
}

// Judged by the glyph shown rather than by the code, so any character drawn as a space or no-break
// space counts.
bool TermRenderer::Blank(std::uint8_t ch) const {
  const std::string_view g = Glyph(ch);
  return g == " " || g == "\xc2\xa0";
}

bool TermRenderer::Same(const Cell& a, const Cell& b) const {
  if (a == b) return true;
  // In lean mode two blanks of equal background look alike, whatever their foreground or blink:
  // spaces with 0x17 and 0x1E need no rewrite.
  return lean_ && ((a.attr ^ b.attr) & 0x70) == 0 && Blank(a.ch) && Blank(b.ch);
}

bool TermRenderer::PenFits(const Cell& cell) const {
  if (cell.attr == pen_) return true;
  // The test for an unknown pen is needed because -1 has all bits set and would otherwise seem to
  // match background 7.
  return lean_ && pen_ >= 0 && ((cell.attr ^ pen_) & 0x70) == 0 && Blank(cell.ch);
}

// The attribute of the blanks with the commonest background.
std::uint8_t TermRenderer::CommonBlank(const TermFrame& frame) const {
  // The first blank of each background lends its whole attribute. Ties go to the lower background
  // number, and a frame without blanks gives 0x07.
  int count[8] = {};
  std::uint8_t attr[8] = {};
  for (const Cell& c : frame.cells) {
    if (!Blank(c.ch)) continue;
    const int bg = (c.attr >> 4) & 7;
    if (count[bg]++ == 0) attr[bg] = c.attr;
  }
  int best = 0;
  for (int bg = 1; bg < 8; ++bg)
    if (count[bg] > count[best]) best = bg;
  return count[best] > 0 ? attr[best] : 0x07;
}

// Sends just the parameters that differ: from 0x07 to 0x1F with 8 colours gives 1;37;44. Callers
// must not pass equal attributes, since a sequence without parameters resets everything.
std::string SgrChange(int from, std::uint8_t to, int colors) {
  if (from < 0) return SgrFor(to, colors);
  const int fg = to & 0x0F;
  std::string s = "\x1b[";
  const auto param = [&s](const std::string& p) {
    if (s.size() > 2) s += ';';
    s += p;
  };
  if ((from & 0x0F) != fg) {
    if (colors < 16) {
      if ((from & 0x08) != (fg & 0x08)) param(fg < 8 ? "22" : "1");
      param(std::to_string(30 + AnsiFromPc(fg)));
    } else {
      param(std::to_string(fg < 8 ? 30 + AnsiFromPc(fg) : 90 + AnsiFromPc(fg)));
    }
  }
  if (((from ^ to) & 0x70) != 0) param(std::to_string(40 + AnsiFromPc((to >> 4) & 7)));
  if (((from ^ to) & 0x80) != 0) param((to & 0x80) ? "5" : "25");
  s += 'm';
  return s;
}

void TermRenderer::PutCell(std::string& out, const Cell& cell, int cols) {
  if (!PenFits(cell)) {
    // A blank needs only the background: the rest of the pen stays.
    const std::uint8_t want = lean_ && pen_ >= 0 && Blank(cell.ch)
                                  ? static_cast<std::uint8_t>((pen_ & 0x8F) | (cell.attr & 0x70))
                                  : cell.attr;
    out += SgrChange(pen_, want, colors_);
    pen_ = want;
  }
  out += Glyph(cell.ch);
  // After the last column the terminal's cursor waits to wrap: where it
  // stands then differs between terminals, so the next write moves first.
  writer_.Wrote(1, cols);
}

std::string TermRenderer::Render(const TermFrame& frame) {
  return Draw(frame, nullptr);
}

// The incremental path rereads only the screen's dirty spans and the pointer's cells, so every
// change since the previous call must be marked dirty.
std::string TermRenderer::Render(const Screen& screen, std::optional<PointerCell> pointer) {
  const int cols = screen.Cols(), rows = screen.Rows();
  if (pointer &&
      (pointer->col < 1 || pointer->col > cols || pointer->row < 1 || pointer->row > rows))
    pointer.reset();
  if (!Valid() || shown_.cols != cols || shown_.rows != rows || frame_.cols != cols ||
      frame_.rows != rows || frame_.cells.size() != shown_.cells.size()) {
    frame_ = ComposeFrame(screen, pointer);
    pointer_ = pointer;
    return Draw(frame_, nullptr);
  }
  spans_.assign(static_cast<std::size_t>(rows), DirtySpan{});
  // Each row has a single span, widened to hold all its changes: a pointer at column 5 and changes
  // at 60-62 give 5-62. Draw skips the equal cells between.
  const auto mark = [this](int row, int first, int last) {
    DirtySpan& d = spans_[static_cast<std::size_t>(row - 1)];
    if (d.Empty()) {
      d = DirtySpan{first, last};
    } else {
      d.first = std::min(d.first, first);
      d.last = std::max(d.last, last);
    }
  };
  const auto cell = [this, cols](int col, int row) -> Cell& {
    return frame_.cells[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cols) +
                        static_cast<std::size_t>(col - 1)];
  };
  // The old pointer's cell is restored first and the new pointer applied last, on top of fresh
  // cells. Otherwise a resting pointer would be inverted twice, turning 0x07 to 0x70 and back.
  if (pointer_) {
    cell(pointer_->col, pointer_->row) = screen.At(pointer_->col, pointer_->row);
    mark(pointer_->row, pointer_->col, pointer_->col);
  }
  if (screen.AnyDirty()) {
    for (int row = 1; row <= rows; ++row) {
      const DirtySpan d = screen.Dirty(row);
      if (d.Empty()) continue;
      for (int col = d.first; col <= d.last; ++col) cell(col, row) = screen.At(col, row);
      mark(row, d.first, d.last);
    }
  }
  if (pointer) {
    Cell& c = cell(pointer->col, pointer->row);
    c.attr = PointerAttr(c.attr);
    mark(pointer->row, pointer->col, pointer->col);
  }
  pointer_ = pointer;
  frame_.cursorCol = std::clamp(screen.CursorCol(), 1, cols);
  frame_.cursorRow = std::clamp(screen.CursorRow(), 1, rows);
  frame_.cursorVisible = screen.CursorVisible();
  return Draw(frame_, &spans_);
}

// Without spans all rows are examined. Spans only limit where to look; the comparison with shown_
// decides what is written.
std::string TermRenderer::Draw(const TermFrame& frame, const std::vector<DirtySpan>* spans) {
  std::string body;
  const bool full = !Valid() || shown_.cols != frame.cols || shown_.rows != frame.rows;
  // Compared with what the terminal shows: after a plain clear that is
  // not known (the terminal's own default colours), so all is written.
  bool compare = !full;
  writer_.Begin();
  if (full) {
    writer_.Offset(OffsetCol(frame.cols), OffsetRow(frame.rows));
    body += "\x1b[0m";
    pen_ = -1;
    writer_.Forget();
    std::uint8_t clear = 0x07;
    if (lean_ && bce_) {
      // Where erasing fills with the current background, clearing in the commonest one already
      // draws most blanks of that colour. shown_ is then filled with such blanks, so only the
      // remaining cells are written.
      clear = CommonBlank(frame);
      body += SgrFor(clear, colors_);
      pen_ = clear;
    }
    body += "\x1b[2J";
    writer_.NoteJump();
    // A clear to black has already blackened the surroundings; any other clear needs them painted
    // separately.
    const bool blackAround = lean_ && bce_ && (clear & 0x70) == 0;
    if (!blackAround) PaintSurround(body, frame);
    shown_ = frame;
    if (lean_ && bce_) {
      std::fill(shown_.cells.begin(), shown_.cells.end(), Cell{' ', clear});
      compare = true;
    }
    // After a clear, unchanged rows have to be drawn as well.
    spans = nullptr;
  }
  bool drawing = false;
  for (int row = 1; row <= frame.rows; ++row) {
    int first = 1, last = frame.cols;
    if (spans != nullptr) {
      const DirtySpan d = (*spans)[static_cast<std::size_t>(row - 1)];
      if (d.Empty()) continue;
      first = std::max(1, d.first);
      last = std::min(frame.cols, d.last);
    }
    const std::size_t base =
        static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(frame.cols);
    for (int col = first; col <= last; ++col) {
      const std::size_t i = base + static_cast<std::size_t>(col - 1);
      if (compare && Same(shown_.cells[i], frame.cells[i])) continue;
      drawing = true;
      // Moving comes before the pen change, because cells rewritten on the way are checked against
      // the pen still in use.
      MoveTo(body, col, row, frame);
      PutCell(body, frame.cells[i], frame.cols);
      shown_.cells[i] = frame.cells[i];
    }
  }
  // The cursor record is passed to Finish and read back, so that the next Draw starts from where
  // this one left the cursor.
  CursorPlace shown{shown_.cursorCol, shown_.cursorRow, shown_.cursorVisible};
  std::string out = writer_.Finish(std::move(body), full, drawing,
                                   {frame.cursorCol, frame.cursorRow, frame.cursorVisible}, shown);
  shown_.cursorCol = shown.col;
  shown_.cursorRow = shown.row;
  shown_.cursorVisible = shown.visible;
  valid_ = true;
  if (font_ != nullptr) fontRevision_ = font_->Revision();
  return out;
}

}  // namespace platform
