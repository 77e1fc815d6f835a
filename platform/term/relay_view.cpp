#include "platform/term/relay_view.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/cp437.h"
#include "platform/term/charset.h"
#include "platform/term/renderer.h"
#include "platform/term/vt_tokenizer.h"

namespace platform::term {

namespace {

constexpr char kEsc = '\x1b';
// The most titles a program may save on the terminal's stack of titles
// (xterm's holds 10).
constexpr int kMostTitles = 10;
// kitty's stack of keyboard flags holds no more than this.
constexpr int kMostKittyFlags = 256;
// The longest mouse report: three numbers within a screen's size.
constexpr std::size_t kLongestReport = 32;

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
  tokens_.Feed(bytes, [&](const VtToken& t) { Take(t, out, toProgram, resized); });
  Draw(out, /*whole=*/false);
  return out;
}

void RelayView::Take(const VtToken& t, std::string& out, std::string& toProgram, bool& resized) {
  switch (t.kind) {
    case VtToken::Kind::kText:
    case VtToken::Kind::kControl:
      mirror_.Put(t);
      return;
    case VtToken::Kind::kEscape:
      // Keypad modes reach the terminal; every other escape is the screen's.
      if (t.inter.empty() && (t.final == '=' || t.final == '>')) out += t.bytes;
      mirror_.Put(t);
      return;
    case VtToken::Kind::kCsi:
      TakeCsi(t, out, toProgram, resized);
      return;
    case VtToken::Kind::kString:
      break;
  }
  if (t.final == ']') {
    TakeOsc(t, out);
    return;
  }
  if (t.final != 'P' && t.final != '_') return;  // PM and SOS are no one's
  // A picture (or a question) at the program's cursor: what was drawn
  // before it stands first.
  Draw(out, /*whole=*/false);
  out += CursorTo(mirror_.CursorCol() + OffsetCol(), mirror_.CursorRow() + OffsetRow());
  // The picture moves the terminal's cursor: the next Draw puts it back.
  posKnown_ = false;
  cursorCol_ = cursorRow_ = 0;
  out += t.bytes;
}

void RelayView::TakeOsc(const VtToken& t, std::string& out) {
  // The number that says what the string does, and its fields after it.
  std::string_view body = t.body;
  const std::size_t semi = body.find(';');
  const std::optional<std::vector<int>> what = CsiNumbers(body.substr(0, semi));
  const int code = what && what->size() == 1 && semi != 0 ? (*what)[0] : -1;
  const std::string_view rest = semi == std::string_view::npos ? "" : body.substr(semi + 1);
  std::vector<std::string_view> fields;
  for (std::size_t at = 0; semi != std::string_view::npos;) {
    const std::size_t next = rest.find(';', at);
    fields.push_back(rest.substr(at, next == std::string_view::npos ? next : next - at));
    if (next == std::string_view::npos) break;
    at = next + 1;
  }
  if (code >= 0 && code <= 2 && !titleSaved_) {
    // The terminal's own title goes on its stack, to come back at the end.
    out += "\x1b[22;0t";
    titleSaved_ = true;
  }
  if (code == 4 || code == 5) {
    // Colour numbers and their colours in turn; "?" asks.
    for (std::size_t i = 1; i < fields.size(); i += 2)
      if (fields[i] != "?") given_.colours |= code == 4 ? kPaletteBit : kSpecialBit;
  }
  if (code >= 10 && code <= 19) {
    // The dynamic colours from code on, one a field.
    for (std::size_t i = 0; i < fields.size() && code + static_cast<int>(i) <= 19; ++i)
      if (fields[i] != "?") given_.colours |= 1u << (code + static_cast<int>(i) - 10);
  }
  out += t.bytes;
}

void RelayView::TakeCsi(const VtToken& t, std::string& out, std::string& toProgram, bool& resized) {
  const char fin = t.final;
  const char leader = t.leader;
  const bool plain = t.inter.empty();
  const int first = t.Param(0, 0);

  if (fin == 'n' && plain && first == 6 && (leader == 0 || leader == '?')) {
    // Where the cursor is, on the program's own screen.
    toProgram += std::string("\x1b[") + (leader == '?' ? "?" : "") +
                 std::to_string(mirror_.CursorRow()) + ";" + std::to_string(mirror_.CursorCol()) +
                 "R";
    return;
  }
  if (fin == 't' && plain && leader == 0) {
    if (first == 18 || first == 19) {
      toProgram += "\x1b[" + std::to_string(first - 10) + ";" + std::to_string(Rows()) + ";" +
                   std::to_string(Cols()) + "t";
      return;
    }
    if (first == 8 && t.count == 3) {
      // The program wants a screen of another size: its screen gets it,
      // and the terminal is asked to grow where it is too small for it.
      const int rows = t.Param(1, 0) > 0 ? t.Param(1, 0) : Rows();
      const int cols = t.Param(2, 0) > 0 ? t.Param(2, 0) : Cols();
      if (rows > 500 || cols > 500 || cols < 2) return;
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
    if (first == 22) {
      // The program's own title saved, to take back itself (as many as a
      // terminal's stack holds).
      if (given_.titlePushes == kMostTitles) return;
      ++given_.titlePushes;
    } else if (first == 23) {
      // A title the program did not save is not its to take back.
      if (given_.titlePushes == 0) return;
      --given_.titlePushes;
    }
    out += t.bytes;  // the window's other operations and questions
    return;
  }
  if ((fin == 'h' || fin == 'l') && leader == '?' && plain) {
    std::string modes;
    for (int i = 0; i < t.count; ++i) {
      if ((t.sub >> i) & 1u) continue;
      const int mode = t.Param(i, 0);
      if (!InputMode(mode)) continue;
      modes += (modes.empty() ? "" : ";") + std::to_string(mode);
    }
    if (!modes.empty()) out += "\x1b[?" + modes + fin;
    mirror_.Put(t);
    return;
  }
  // The modes of the keyboard (xterm's modified keys, kitty's flags) and
  // of the cursor, noted to be undone at the end.
  if (fin == 'm' && leader == '>' && plain && t.count > 0 && first >= 0 && first < 8)
    given_.modifiedKeys |= 1u << first;
  if (fin == 'u' && plain) {
    if (leader == '>' && given_.kittyPushes < kMostKittyFlags) ++given_.kittyPushes;
    if (leader == '<')
      given_.kittyPops =
          std::min(given_.kittyPops + std::clamp(t.Param(0, 1), 1, kMostKittyFlags), 1 << 20);
    if (leader == '=') given_.kittySet = true;
  }
  const bool cursorStyle = fin == 'q' && t.inter == " ";
  if (cursorStyle) given_.cursorStyle = true;
  // Questions about the terminal itself, and the modes of its keyboard and
  // cursor: the terminal's to answer and keep.
  const bool question = (fin == 'c') || (fin == 'n' && leader == 0) ||
                        (fin == 'q' && leader == '>') || (fin == 'S' && leader == '?') ||
                        (fin == 'p' && t.inter == "$") || (fin == 'u' && leader != 0) ||
                        (fin == 'm' && leader == '>') || cursorStyle;
  if (question) {
    out += t.bytes;
    if (!cursorStyle) return;
  }
  mirror_.Put(t);
}

std::string RelayView::GiveBack() {
  std::string out = Undo();
  given_ = Given{};
  titleSaved_ = false;
  return out;
}

std::string RelayView::Undo() const {
  std::string out;
  // Titles the program saved itself and did not take back, then the one
  // it found.
  for (int i = 0; i < given_.titlePushes; ++i) out += "\x1b[23;0t";
  if (titleSaved_) out += "\x1b[23;0t";
  // kitty's keyboard flags: what the program pushed is popped, and flags
  // it set on an entry not its own are cleared.
  if (given_.kittyPushes > given_.kittyPops)
    out += "\x1b[<" + std::to_string(given_.kittyPushes - given_.kittyPops) + "u";
  if (given_.kittySet || given_.kittyPops > given_.kittyPushes) out += "\x1b[=0;1u";
  for (int r = 0; r < 8; ++r)
    if ((given_.modifiedKeys >> r) & 1u) out += "\x1b[>" + std::to_string(r) + "m";
  if (given_.colours & kPaletteBit) out += "\x1b]104\x07";
  if (given_.colours & kSpecialBit) out += "\x1b]105\x07";
  for (int c = 10; c <= 19; ++c)
    if ((given_.colours >> (c - 10)) & 1u) out += "\x1b]" + std::to_string(100 + c) + "\x07";
  if (given_.cursorStyle) out += "\x1b[0 q";
  return out;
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
      } else if (const auto n = CsiNumbers(rest.substr(2, j - 2));
                 rest[j] == 'M' && n && n->size() == 3) {
        len = j + 1;
      }
    }
    // A report is short: a longer run of its bytes is none, and goes on as
    // it is.
    if (incomplete && rest.size() <= kLongestReport) break;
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
    const std::optional<std::vector<int>> n = CsiNumbers(report.substr(3, report.size() - 4));
    if (!n || n->size() != 3) return {};
    form = 'S';
    code = (*n)[0];
    x = (*n)[1];
    y = (*n)[2];
    fin = report.back();
  } else if (report.starts_with("\x1b[M")) {
    form = 'X';
    code = static_cast<unsigned char>(report[3]) - 32;
    x = static_cast<unsigned char>(report[4]) - 32;
    y = static_cast<unsigned char>(report[5]) - 32;
  } else {
    const std::optional<std::vector<int>> n = CsiNumbers(report.substr(2, report.size() - 3));
    if (!n || n->size() != 3) return {};
    form = 'U';
    code = (*n)[0] - 32;
    x = (*n)[1];
    y = (*n)[2];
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
