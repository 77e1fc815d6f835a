#include "platform/term_render.h"

#include <algorithm>
#include <string_view>

#include "platform/cp437.h"
#include "platform/font/screen_font.h"

namespace platform {

namespace {

constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Up to this many unchanged cells between two changed ones on a row are
// written again rather than jumped over: it is shorter than a cursor move.
constexpr int kMaxGap = 4;

}  // namespace

int AnsiFromPc(int color) {
  return kAnsiOfPc[color & 7];
}

int PcFromAnsi(int ansi) {
  return kAnsiOfPc[ansi & 7];  // the mapping is its own inverse
}

std::uint8_t PointerAttr(std::uint8_t attr) {
  return static_cast<std::uint8_t>((attr & 0x77) ^ 0x77);
}

TermFrame ComposeFrame(const Screen& screen, std::optional<PointerCell> pointer) {
  TermFrame f;
  f.cols = screen.Cols();
  f.rows = screen.Rows();
  f.cells.reserve(static_cast<std::size_t>(f.cols) * static_cast<std::size_t>(f.rows));
  for (int row = 1; row <= f.rows; ++row)
    for (int col = 1; col <= f.cols; ++col) f.cells.push_back(screen.At(col, row));
  f.cursorCol = std::clamp(screen.CursorCol(), 1, f.cols);
  f.cursorRow = std::clamp(screen.CursorRow(), 1, f.rows);
  if (pointer && pointer->col >= 1 && pointer->col <= f.cols && pointer->row >= 1 &&
      pointer->row <= f.rows) {
    Cell& c =
        f.cells[static_cast<std::size_t>(pointer->row - 1) * static_cast<std::size_t>(f.cols) +
                static_cast<std::size_t>(pointer->col - 1)];
    c.attr = PointerAttr(c.attr);
  }
  return f;
}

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

std::string ResetModesSequence(bool linuxConsole) {
  std::string s;
  if (!linuxConsole) s += "\x1b[!p";  // soft reset
  // The main screen; no scroll region, origin or insert mode; autowrap; G0
  // as ASCII and in use; numeric keypad, normal cursor keys.
  s += "\x1b[?1049l\x1b[?47l\x1b[r\x1b[?6l\x1b[4l\x1b[?7h\x1b(B\x0f\x1b>\x1b[?1l";
  // No mouse reports in any form, no bracketed paste, no focus reports.
  s += "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l";
  s += "\x1b[?2004l\x1b[?1004l";
  s += "\x1b[0m";
  return s;
}

std::string EnterSequence(bool mouse, bool linuxConsole) {
  std::string s = ResetModesSequence(linuxConsole) + "\x1b[?25l";
  // Button presses, any motion, in SGR form.
  if (mouse) s += "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
  return s;
}

std::string LeaveSequence(bool /*mouse*/, int col, int row, bool linuxConsole) {
  std::string s = ResetModesSequence(linuxConsole);
  s += CursorTo(col, row);
  s += "\x1b[?25h";
  return s;
}

std::string EnlargeNotice(int termCols, int termRows, TextMode need) {
  const std::string text = "Please enlarge the terminal to " + std::to_string(need.cols) + "x" +
                           std::to_string(need.rows);
  const int len = static_cast<int>(text.size());
  const int col = termCols > len ? (termCols - len) / 2 + 1 : 1;
  const int row = termRows > 1 ? (termRows + 1) / 2 : 1;
  return "\x1b[?25l\x1b[0m\x1b[2J" + CursorTo(col, row) + text;
}

bool TermRenderer::Valid() const {
  return valid_ && (font_ == nullptr || font_->Revision() == fontRevision_);
}

void TermRenderer::MoveTo(std::string& out, int col, int row, const TermFrame& frame) {
  if (posKnown_ && row == row_ && col == col_) return;
  if (posKnown_ && row == row_ && col > col_ && col - col_ <= kMaxGap) {
    // The cells in between show what they should already: write them again
    // when that is shorter than a jump.
    bool samePen = true;
    for (int c = col_; c < col; ++c) samePen = samePen && frame.At(c, row).attr == pen_;
    if (samePen) {
      for (int c = col_; c < col; ++c) out += Glyph(frame.At(c, row).ch);
      col_ = col;
      return;
    }
  }
  out += Goto(col, row);
  posKnown_ = true;
  col_ = col;
  row_ = row;
}

// A terminal of another charset than UTF-8 shows the standard glyphs (or
// their stand-ins); a UTF-8 terminal shows the loaded character set.
std::string_view TermRenderer::Glyph(std::uint8_t ch) const {
  if (glyphs_ != nullptr) return (*glyphs_)[ch];
  return font_ != nullptr ? font_->Utf8(ch) : cp437::ToUtf8(ch);
}

void TermRenderer::PaintSurround(std::string& out, const TermFrame& frame) {
  if (termCols_ <= frame.cols && termRows_ <= frame.rows) return;
  out += SgrFor(0x00, colors_);
  pen_ = 0x00;
  const std::string line(static_cast<std::size_t>(std::max(termCols_, frame.cols)), ' ');
  for (int r = 1; r <= termRows_; ++r) {
    if (r <= oy_ || r > oy_ + frame.rows) {
      out += CursorTo(1, r) + line;
      continue;
    }
    if (ox_ > 0) out += CursorTo(1, r) + line.substr(0, static_cast<std::size_t>(ox_));
    const int right = termCols_ - ox_ - frame.cols;
    if (right > 0)
      out += CursorTo(ox_ + frame.cols + 1, r) + line.substr(0, static_cast<std::size_t>(right));
  }
  posKnown_ = false;
}

void TermRenderer::PutCell(std::string& out, const Cell& cell, int cols) {
  if (cell.attr != pen_) {
    out += SgrFor(cell.attr, colors_);
    pen_ = cell.attr;
  }
  out += Glyph(cell.ch);
  // After the last column the terminal's cursor waits to wrap: where it
  // stands then differs between terminals, so the next write moves first.
  if (++col_ > cols) posKnown_ = false;
}

std::string TermRenderer::Render(const TermFrame& frame) {
  std::string out;
  const bool full = !Valid() || shown_.cols != frame.cols || shown_.rows != frame.rows;
  if (full) {
    ox_ = OffsetCol(frame.cols);
    oy_ = OffsetRow(frame.rows);
  }
  bool drawing = false;
  const auto begin = [&] {
    if (!drawing) out += "\x1b[?25l";
    drawing = true;
  };
  if (full) {
    begin();
    out += "\x1b[0m\x1b[2J";
    pen_ = -1;
    posKnown_ = false;
    PaintSurround(out, frame);
    shown_ = frame;
  }
  for (int row = 1; row <= frame.rows; ++row) {
    for (int col = 1; col <= frame.cols; ++col) {
      const std::size_t i =
          static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(frame.cols) +
          static_cast<std::size_t>(col - 1);
      if (!full && shown_.cells[i] == frame.cells[i]) continue;
      begin();
      MoveTo(out, col, row, frame);
      PutCell(out, frame.cells[i], frame.cols);
      shown_.cells[i] = frame.cells[i];
    }
  }
  const bool cursorMoved = full || frame.cursorCol != shown_.cursorCol ||
                           frame.cursorRow != shown_.cursorRow ||
                           frame.cursorVisible != shown_.cursorVisible;
  if (drawing || cursorMoved) {
    if (!posKnown_ || col_ != frame.cursorCol || row_ != frame.cursorRow) {
      out += Goto(frame.cursorCol, frame.cursorRow);
      posKnown_ = true;
      col_ = frame.cursorCol;
      row_ = frame.cursorRow;
    }
    const bool wasHidden = full || drawing || !shown_.cursorVisible;
    if (frame.cursorVisible && wasHidden) {
      out += "\x1b[?25h";
    } else if (!frame.cursorVisible && !wasHidden) {
      out += "\x1b[?25l";
    }
  }
  shown_.cursorCol = frame.cursorCol;
  shown_.cursorRow = frame.cursorRow;
  shown_.cursorVisible = frame.cursorVisible;
  valid_ = true;
  if (font_ != nullptr) fontRevision_ = font_->Revision();
  return out;
}

}  // namespace platform
