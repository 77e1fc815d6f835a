#include "platform/term/relay_view.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/cp437.h"
#include "platform/term/charset.h"
#include "platform/term/renderer.h"

namespace platform::term {

namespace {

constexpr char kEsc = '\x1b';
// The longest sequence kept while it is not finished: a picture's frame
// comes whole; anything longer is no sequence of a terminal's.
constexpr std::size_t kMaxString = std::size_t{16} << 20;
constexpr std::size_t kMaxControl = 512;

bool Final(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}

// Where the sequence that starts with the Esc at i ends (the index after
// it), or npos while it is not complete. A sequence cut off by CAN, SUB or
// another Esc ends there, unfinished. A string (a picture) that is not
// complete yet is looked at from where its last look stopped: scanned is
// that place, counted from i (0 at first), and is where this look stopped.
std::size_t SequenceEnd(std::string_view s, std::size_t i, std::size_t& scanned) {
  constexpr std::size_t npos = std::string_view::npos;
  if (i + 1 >= s.size()) return npos;
  const char kind = s[i + 1];
  if (kind == '[') {
    for (std::size_t j = i + 2; j < s.size(); ++j) {
      const auto b = static_cast<unsigned char>(s[j]);
      if (Final(b)) return j + 1;
      if (b == 0x18 || b == 0x1A) return j + 1;
      if (b == 0x1B || j - i > kMaxControl) return j;
    }
    return npos;
  }
  if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') {
    for (std::size_t j = i + std::max<std::size_t>(2, scanned); j < s.size(); ++j) {
      const auto b = static_cast<unsigned char>(s[j]);
      if (b == 0x07 && kind == ']') return j + 1;
      if (b == 0x18 || b == 0x1A) return j + 1;
      if (b == 0x1B) {
        if (j + 1 < s.size()) return s[j + 1] == '\\' ? j + 2 : j;
        scanned = j - i;  // the Esc is looked at again with what follows it
        return npos;
      }
      if (j - i > kMaxString) return j;
    }
    scanned = s.size() - i;
    return npos;
  }
  // ESC, intermediates, a final byte.
  std::size_t j = i + 1;
  while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 &&
         static_cast<unsigned char>(s[j]) <= 0x2F)
    ++j;
  return j < s.size() ? j + 1 : npos;
}

// A sequence's parameter numbers ("8;30;80"); an empty field reads as 0.
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> out;
  int v = 0;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      v = std::min(v * 10 + (c - '0'), 100000);
    } else if (c == ';') {
      out.push_back(v);
      v = 0;
    } else {
      return {};
    }
  }
  out.push_back(v);
  return out;
}

// The private modes that decide what the terminal sends: cursor keys,
// keypad, mouse reports in each form, focus reports, bracketed paste.
bool InputMode(int mode) {
  switch (mode) {
    case 1:
    case 66:
    case 1000:
    case 1002:
    case 1003:
    case 1004:
    case 1005:
    case 1006:
    case 1015:
    case 2004:
      return true;
    default:
      return false;
  }
}

std::string ColourParam(const TermColour& c, bool bg, int colors) {
  const int base = bg ? 40 : 30;
  switch (c.kind) {
    case TermColour::Kind::kDefault:
      // The DOS screen's own colours: light grey on black.
      return ";" + std::to_string(bg ? 40 : 37);
    case TermColour::Kind::kIndexed:
      if (c.index < 8) return ";" + std::to_string(base + c.index);
      if (c.index < 16) {
        if (colors >= 16) return ";" + std::to_string(base + 60 + c.index - 8);
        return (bg ? ";" : ";1;") + std::to_string(base + c.index - 8);
      }
      return std::string(bg ? ";48;5;" : ";38;5;") + std::to_string(c.index);
    case TermColour::Kind::kRgb:
      return std::string(bg ? ";48;2;" : ";38;2;") + std::to_string(c.r) + ";" +
             std::to_string(c.g) + ";" + std::to_string(c.b);
  }
  return {};
}

}  // namespace

std::string RelayView::Start(int termCols, int termRows) {
  termCols_ = termCols;
  termRows_ = termRows;
  shown_.clear();
  for (int row = 1; row <= Rows(); ++row)
    for (int col = 1; col <= Cols(); ++col) shown_.push_back(mirror_.LookAt(col, row));
  mirror_.TakeChanged();
  cursorShown_ = mirror_.CursorVisible();
  cursorCol_ = mirror_.CursorCol();
  cursorRow_ = mirror_.CursorRow();
  posKnown_ = false;
  pen_.clear();
  noticeShown_ = TooSmall();
  if (noticeShown_) {
    cursorShown_ = false;
    return EnlargeNotice(termCols_, termRows_, TextMode{Cols(), Rows()});
  }
  return {};
}

std::string RelayView::Place(int termCols, int termRows) {
  termCols_ = termCols;
  termRows_ = termRows;
  pen_.clear();
  posKnown_ = false;
  cursorShown_ = false;
  if (TooSmall()) {
    noticeShown_ = true;
    mirror_.TakeChanged();
    return EnlargeNotice(termCols_, termRows_, TextMode{Cols(), Rows()});
  }
  noticeShown_ = false;
  std::string out = "\x1b[0m\x1b[?25l\x1b[2J";
  out += SurroundSequence(termCols_, termRows_, Cols(), Rows(), colors_);
  shown_.assign(static_cast<std::size_t>(Cols()) * static_cast<std::size_t>(Rows()), TermCell{});
  Draw(out, /*whole=*/true);
  return out;
}

std::string RelayView::FromProgram(std::string_view bytes, std::string& toProgram, bool& resized) {
  std::string out;
  pending_.append(bytes);
  std::size_t i = 0, text = 0;
  while (i < pending_.size()) {
    if (pending_[i] != kEsc) {
      ++i;
      continue;
    }
    // Only the unfinished sequence kept from the last write starts at 0.
    std::size_t scanned = i == 0 ? scanned_ : 0;
    const std::size_t end = SequenceEnd(pending_, i, scanned);
    scanned_ = 0;
    if (end == std::string::npos) {
      scanned_ = scanned;
      break;
    }
    if (i > text) mirror_.Feed(std::string_view(pending_).substr(text, i - text));
    Take(std::string_view(pending_).substr(i, end - i), out, toProgram, resized);
    i = text = end;
  }
  if (i > text) mirror_.Feed(std::string_view(pending_).substr(text, i - text));
  pending_.erase(0, i);
  Draw(out, /*whole=*/false);
  return out;
}

void RelayView::Take(std::string_view piece, std::string& out, std::string& toProgram,
                     bool& resized) {
  const char kind = piece[1];
  const char last = piece.back();
  const bool cut = last == '\x18' || last == '\x1A';
  if (kind == '[') {
    if (!cut && Final(static_cast<unsigned char>(last))) TakeCsi(piece, out, toProgram, resized);
    return;
  }
  if (kind == ']' || kind == 'P' || kind == '_') {
    const bool whole = last == '\a' || (piece.size() >= 4 && piece.ends_with("\x1b\\"));
    if (!whole) return;
    if (kind != ']') {
      // A picture (or a question) at the program's cursor: what was drawn
      // before it stands first.
      Draw(out, /*whole=*/false);
      out += CursorTo(mirror_.CursorCol() + OffsetCol(), mirror_.CursorRow() + OffsetRow());
      // The picture moves the terminal's cursor: the next Draw puts it back.
      posKnown_ = false;
      cursorCol_ = cursorRow_ = 0;
    }
    out += piece;
    return;
  }
  if (kind == '^' || kind == 'X') return;
  // Keypad modes reach the terminal; every other escape is the screen's.
  if (piece == "\x1b=" || piece == "\x1b>") out += piece;
  mirror_.Feed(piece);
}

void RelayView::TakeCsi(std::string_view piece, std::string& out, std::string& toProgram,
                        bool& resized) {
  std::string_view body = piece.substr(2, piece.size() - 3);
  const char fin = piece.back();
  char leader = 0;
  if (!body.empty() && body.front() >= '<' && body.front() <= '?') {
    leader = body.front();
    body.remove_prefix(1);
  }
  std::size_t split = body.size();
  while (split > 0 && static_cast<unsigned char>(body[split - 1]) >= 0x20 &&
         static_cast<unsigned char>(body[split - 1]) <= 0x2F)
    --split;
  const std::string_view params = body.substr(0, split);
  const std::string_view inter = body.substr(split);
  const std::vector<int> n = Numbers(params);
  const int first = n.empty() ? -1 : n[0];

  if (fin == 'n' && inter.empty() && first == 6 && (leader == 0 || leader == '?')) {
    // Where the cursor is, on the program's own screen.
    toProgram += std::string("\x1b[") + (leader == '?' ? "?" : "") +
                 std::to_string(mirror_.CursorRow()) + ";" + std::to_string(mirror_.CursorCol()) +
                 "R";
    return;
  }
  if (fin == 't' && inter.empty() && leader == 0) {
    if (first == 18 || first == 19) {
      toProgram += "\x1b[" + std::to_string(first - 10) + ";" + std::to_string(Rows()) + ";" +
                   std::to_string(Cols()) + "t";
      return;
    }
    if (first == 8 && n.size() == 3) {
      // The program wants a screen of another size: its screen gets it,
      // and the terminal is asked to grow where it is too small for it.
      const int rows = n[1] > 0 ? n[1] : Rows();
      const int cols = n[2] > 0 ? n[2] : Cols();
      if (rows <= 0 || cols <= 0 || rows > 500 || cols > 500) return;
      // Only growth is asked for, in whole numbers: a terminal larger than
      // the screen keeps its size.
      if (termCols_ < cols || termRows_ < rows)
        out += "\x1b[8;" + std::to_string(std::max(rows, termRows_)) + ";" +
               std::to_string(std::max(cols, termCols_)) + "t";
      if (rows != Rows() || cols != Cols()) {
        mirror_.Resize(cols, rows);
        resized = true;
        out += Place(termCols_, termRows_);
      }
      return;
    }
    out += piece;  // the window's other operations and questions
    return;
  }
  if ((fin == 'h' || fin == 'l') && leader == '?' && inter.empty()) {
    std::string modes;
    for (int mode : n) {
      if (!InputMode(mode)) continue;
      modes += (modes.empty() ? "" : ";") + std::to_string(mode);
    }
    if (!modes.empty()) out += "\x1b[?" + modes + fin;
    mirror_.Feed(piece);
    return;
  }
  // Questions about the terminal itself, and the modes of its keyboard and
  // cursor: the terminal's to answer and keep.
  const bool question = (fin == 'c') || (fin == 'n' && leader == 0) ||
                        (fin == 'q' && leader == '>') || (fin == 'S' && leader == '?') ||
                        (fin == 'p' && inter == "$") || (fin == 'u' && leader != 0) ||
                        (fin == 'm' && leader == '>') || (fin == 'q' && inter == " ");
  if (question) {
    out += piece;
    if (fin != 'q') return;
  }
  mirror_.Feed(piece);
}

void RelayView::Draw(std::string& out, bool whole) {
  const std::vector<DirtySpan> changed = mirror_.TakeChanged();
  if (mirror_.TakeBell()) out += '\a';
  if (noticeShown_ || termCols_ <= 0) return;
  const int cols = Cols(), rows = Rows();
  if (shown_.size() != static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows)) {
    shown_.assign(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), TermCell{});
    whole = true;
  }
  std::string body;
  for (int row = 1; row <= rows; ++row) {
    DirtySpan span = whole ? DirtySpan{1, cols} : changed[static_cast<std::size_t>(row - 1)];
    if (span.Empty()) continue;
    for (int col = std::max(1, span.first); col <= std::min(cols, span.last); ++col) {
      const std::size_t at = static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cols) +
                             static_cast<std::size_t>(col - 1);
      const TermCell cell = mirror_.LookAt(col, row);
      if (!whole && cell == shown_[at]) continue;
      shown_[at] = cell;
      if (cell.chars[0] == TermCell::kWideRest) continue;  // drawn with its left half
      PutCell(body, cell, col, row);
    }
  }
  const bool visible = mirror_.CursorVisible();
  const int cc = mirror_.CursorCol(), cr = mirror_.CursorRow();
  if (body.empty() && visible == cursorShown_ && cc == cursorCol_ && cr == cursorRow_) return;
  bool hidden = !cursorShown_;
  if (!body.empty() && !hidden) {
    out += "\x1b[?25l";
    hidden = true;
  }
  out += body;
  if (visible) {
    MoveTo(out, cc, cr);
    if (hidden) out += "\x1b[?25h";
  } else if (!hidden) {
    out += "\x1b[?25l";
  }
  cursorShown_ = visible;
  cursorCol_ = cc;
  cursorRow_ = cr;
}

void RelayView::MoveTo(std::string& out, int col, int row) {
  if (posKnown_ && col == col_ && row == row_) return;
  out += CursorTo(col + OffsetCol(), row + OffsetRow());
  posKnown_ = true;
  col_ = col;
  row_ = row;
}

void RelayView::PutCell(std::string& out, const TermCell& cell, int col, int row) {
  MoveTo(out, col, row);
  std::string pen = PenFor(cell);
  if (pen != pen_) {
    out += pen;
    pen_ = std::move(pen);
  }
  Glyph(out, cell);
  col_ += std::max(1, cell.width);
  // At the terminal's last column the cursor waits to wrap: where it
  // stands then differs between terminals.
  if (col_ - 1 + OffsetCol() >= termCols_) posKnown_ = false;
}

std::string RelayView::PenFor(const TermCell& cell) const {
  std::string s = "\x1b[0";
  if (cell.bold) s += ";1";
  if (cell.italic) s += ";3";
  if (cell.underline != 0) s += ";4";
  if (cell.blink) s += ";5";
  if (cell.reverse) s += ";7";
  if (cell.strike) s += ";9";
  s += ColourParam(cell.fg, false, colors_);
  s += ColourParam(cell.bg, true, colors_);
  s += 'm';
  return s;
}

void RelayView::Glyph(std::string& out, const TermCell& cell) const {
  if (cell.chars[0] == 0) {
    out += ' ';
    return;
  }
  for (char32_t cp : cell.chars) {
    if (cp == 0) break;
    if (cp == TermCell::kWideRest || cp < 0x20) continue;
    if (utf8_) {
      if (cp <= 0x10FFFF) cp437::AppendUtf8(out, cp);
    } else {
      out += cp < 0x100 ? static_cast<char>(cp) : StandIn(cp);
    }
  }
}

std::string RelayView::FromTerminal(std::string_view bytes) {
  input_.append(bytes);
  std::string out;
  std::size_t i = 0;
  while (i < input_.size()) {
    const std::size_t esc = input_.find(kEsc, i);
    if (esc == std::string::npos) {
      out.append(input_, i, std::string::npos);
      i = input_.size();
      break;
    }
    out.append(input_, i, esc - i);
    i = esc;
    const std::string_view rest = std::string_view(input_).substr(i);
    // A mouse report: SGR's "ESC [ < b ; x ; y M|m", X10's "ESC [ M" and
    // three bytes, urxvt's "ESC [ b ; x ; y M".
    std::size_t len = 0;
    bool incomplete = false;
    if (rest.starts_with("\x1b[<")) {
      std::size_t j = 3;
      while (j < rest.size() && ((rest[j] >= '0' && rest[j] <= '9') || rest[j] == ';')) ++j;
      if (j >= rest.size()) {
        incomplete = true;
      } else if (rest[j] == 'M' || rest[j] == 'm') {
        len = j + 1;
      }
    } else if (rest.starts_with("\x1b[M")) {
      if (rest.size() < 6) {
        incomplete = true;
      } else {
        len = 6;
      }
    } else if (rest.size() == 2 && rest[1] == '[') {
      incomplete = true;  // the rest of a report (or of a key) is on its way
    } else if (rest.size() > 2 && rest[1] == '[' && rest[2] >= '0' && rest[2] <= '9') {
      std::size_t j = 2;
      while (j < rest.size() && ((rest[j] >= '0' && rest[j] <= '9') || rest[j] == ';')) ++j;
      if (j >= rest.size()) {
        incomplete = true;
      } else if (rest[j] == 'M' && Numbers(rest.substr(2, j - 2)).size() == 3) {
        len = j + 1;
      }
    }
    if (incomplete) break;
    if (len == 0) {
      out += kEsc;
      ++i;
      continue;
    }
    out += MouseInFrame(rest.substr(0, len));
    i += len;
  }
  input_.erase(0, i);
  return out;
}

std::string RelayView::MouseInFrame(std::string_view report) {
  int code = 0, x = 0, y = 0;
  char form = 0;  // 'S' SGR, 'X' X10, 'U' urxvt
  char fin = 'M';
  if (report.starts_with("\x1b[<")) {
    const std::vector<int> n = Numbers(report.substr(3, report.size() - 4));
    if (n.size() != 3) return {};
    form = 'S';
    code = n[0];
    x = n[1];
    y = n[2];
    fin = report.back();
  } else if (report.starts_with("\x1b[M")) {
    form = 'X';
    code = static_cast<unsigned char>(report[3]) - 32;
    x = static_cast<unsigned char>(report[4]) - 32;
    y = static_cast<unsigned char>(report[5]) - 32;
  } else {
    const std::vector<int> n = Numbers(report.substr(2, report.size() - 3));
    if (n.size() != 3) return {};
    form = 'U';
    code = n[0] - 32;
    x = n[1];
    y = n[2];
  }
  x -= OffsetCol();
  y -= OffsetRow();
  const bool inside = x >= 1 && y >= 1 && x <= Cols() && y <= Rows();
  const bool release = form == 'S' ? fin == 'm' : (code & 3) == 3;
  const bool motion = (code & 32) != 0;
  const bool press = !release && !motion;
  // SGR names the button let go; the other forms only say all are up.
  if (release) outsideButtons_ = form == 'S' ? outsideButtons_ & ~(1u << (code & 3)) : 0;
  // A press outside the screen is none of the program's, nor is the drag
  // it begins (a move with no button held); a release or a move is kept
  // at the nearest edge.
  if (!inside && press) {
    if ((code & 64) == 0) outsideButtons_ |= 1u << (code & 3);  // a wheel is no drag
    return {};
  }
  if (motion && outsideButtons_ != 0) code = (code & ~3) | 3;
  x = std::clamp(x, 1, Cols());
  y = std::clamp(y, 1, Rows());
  switch (form) {
    case 'S':
      return "\x1b[<" + std::to_string(code) + ";" + std::to_string(x) + ";" + std::to_string(y) +
             fin;
    case 'X':
      return std::string("\x1b[M") + static_cast<char>(code + 32) + static_cast<char>(x + 32) +
             static_cast<char>(y + 32);
    default:
      return "\x1b[" + std::to_string(code + 32) + ";" + std::to_string(x) + ";" +
             std::to_string(y) + "M";
  }
}

}  // namespace platform::term
