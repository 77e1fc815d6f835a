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

// The SGR parameters of a colour (without the bold that shows a bright
// foreground on a terminal of 8 colours: brightAsBold says so).
std::string ColourCode(const TermColour& c, bool bg, int colors, bool& brightAsBold) {
  const int base = bg ? 40 : 30;
  switch (c.kind) {
    case TermColour::Kind::kDefault:
      // The DOS screen's own colours: light grey on black.
      return std::to_string(bg ? 40 : 37);
    case TermColour::Kind::kIndexed:
      if (c.index < 8) return std::to_string(base + c.index);
      if (c.index < 16) {
        if (colors >= 16) return std::to_string(base + 60 + c.index - 8);
        if (!bg) brightAsBold = true;
        return std::to_string(base + c.index - 8);
      }
      return std::string(bg ? "48;5;" : "38;5;") + std::to_string(c.index);
    case TermColour::Kind::kRgb:
      return std::string(bg ? "48;2;" : "38;2;") + std::to_string(c.r) + ";" + std::to_string(c.g) +
             ";" + std::to_string(c.b);
  }
  return {};
}

// A cell the terminal is not known to show: never one of the mirror's.
TermCell Unknown() {
  TermCell c;
  c.chars[0] = 0xFFFFFFFE;
  return c;
}

// Up to this many cells are written rather than erased.
constexpr int kEraseFrom = 4;

}  // namespace

std::string RelayView::Start(int termCols, int termRows) {
  termCols_ = termCols;
  termRows_ = termRows;
  shown_.clear();
  for (int row = 1; row <= Rows(); ++row)
    for (int col = 1; col <= Cols(); ++col) shown_.push_back(mirror_.LookAt(col, row));
  mirror_.TakeChanged();
  mirror_.KeepMoves(CanScroll());
  cursor_ = {mirror_.CursorCol(), mirror_.CursorRow(), mirror_.CursorVisible()};
  writer_.Offset(OffsetCol(), OffsetRow());
  writer_.Forget();
  pen_.reset();
  noticeShown_ = TooSmall();
  if (noticeShown_) {
    cursor_.visible = false;
    return EnlargeNotice(termCols_, termRows_, TextMode{Cols(), Rows()});
  }
  return {};
}

std::string RelayView::Place(int termCols, int termRows) {
  termCols_ = termCols;
  termRows_ = termRows;
  pen_.reset();
  writer_.Offset(OffsetCol(), OffsetRow());
  writer_.Forget();
  cursor_.visible = false;
  mirror_.KeepMoves(CanScroll());
  if (TooSmall()) {
    noticeShown_ = true;
    mirror_.TakeChanged();
    return EnlargeNotice(termCols_, termRows_, TextMode{Cols(), Rows()});
  }
  noticeShown_ = false;
  std::string out = "\x1b[0m\x1b[?25l";
  // Where the terminal erases with the pen's colours, the screen's blanks
  // need no drawing after a clear.
  if (bce_) SetPen(out, PenOf(TermCell{}));
  out += "\x1b[2J";
  const std::size_t cells = static_cast<std::size_t>(Cols()) * static_cast<std::size_t>(Rows());
  shown_.assign(cells, bce_ ? TermCell{} : Unknown());
  if (!bce_ || OffsetCol() > 0 || OffsetRow() > 0) {
    out += SurroundSequence(termCols_, termRows_, Cols(), Rows(), colors_);
    pen_.reset();
    writer_.Forget();
  }
  Draw(out, /*whole=*/true);
  return out;
}

std::string RelayView::FromProgram(std::string_view bytes, std::string& toProgram, bool& resized) {
  std::string out = Feed(bytes, toProgram, resized);
  Draw(out, /*whole=*/false);
  return out;
}

std::string RelayView::Feed(std::string_view bytes, std::string& toProgram, bool& resized) {
  std::string out;
  tokens_.Feed(bytes, [&](const VtToken& t) { Take(t, out, toProgram, resized); });
  return out;
}

std::string RelayView::Flush() {
  std::string out;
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
  writer_.Forget();
  cursor_.col = 0;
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

bool RelayView::CanScroll() const {
  // A scrolling region spans the terminal's width: the black beside the
  // screen scrolls with it, and the rows left behind are erased black
  // (with the pen's colour, where the terminal erases so), unless the
  // terminal's own margins hold the region to the screen.
  return scrolls_ && !TooSmall() && (termCols_ <= Cols() || margins_ || bce_);
}

void RelayView::Scroll(std::string& out, const ScreenMove& move) {
  const int cols = Cols(), rows = Rows();
  const int ox = OffsetCol(), oy = OffsetRow();
  const int top = std::max(1, move.top), bottom = std::min(rows, move.bottom);
  const int height = bottom - top + 1;
  const int by = std::clamp(move.by, -height, height);
  if (height <= 0 || by == 0) return;
  const bool lr = margins_ && termCols_ > cols;
  const bool region = top + oy != 1 || bottom + oy != termRows_;
  // The rows left behind come out as the screen's own blanks.
  if (bce_) SetPen(out, PenOf(TermCell{}));
  if (lr) out += "\x1b[?69h\x1b[" + std::to_string(ox + 1) + ";" + std::to_string(ox + cols) + "s";
  if (region) out += "\x1b[" + std::to_string(top + oy) + ";" + std::to_string(bottom + oy) + "r";
  const int n = std::abs(by);
  out += "\x1b[" + (n > 1 ? std::to_string(n) : std::string()) + (by > 0 ? 'S' : 'T');
  if (region) out += "\x1b[r";
  if (lr) out += "\x1b[s\x1b[?69l";
  if (region || lr) {
    // Setting a region homes the cursor.
    writer_.Forget();
    writer_.NoteJump();
  }
  const auto at = [&](int col, int row) -> TermCell& {
    return shown_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cols) +
                  static_cast<std::size_t>(col - 1)];
  };
  const TermCell blank = bce_ ? TermCell{} : Unknown();
  if (by > 0) {
    for (int row = top; row <= bottom; ++row)
      for (int col = 1; col <= cols; ++col)
        at(col, row) = row + by <= bottom ? at(col, row + by) : blank;
  } else {
    for (int row = bottom; row >= top; --row)
      for (int col = 1; col <= cols; ++col)
        at(col, row) = row + by >= top ? at(col, row + by) : blank;
  }
}

void RelayView::Draw(std::string& out, bool whole) {
  const std::vector<DirtySpan> changed = mirror_.TakeChanged();
  const std::vector<ScreenMove> moves = mirror_.TakeMoves();
  if (mirror_.TakeBell()) out += '\a';
  if (noticeShown_ || termCols_ <= 0) return;
  const int cols = Cols(), rows = Rows();
  const std::size_t cells = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
  if (shown_.size() != cells) {
    shown_.assign(cells, Unknown());
    whole = true;
  }
  std::string body;
  writer_.Begin();
  bool drawing = false;
  if (!whole) {
    for (const ScreenMove& m : moves) Scroll(body, m);
    drawing = !body.empty();
  }
  const bool changes =
      whole || std::any_of(changed.begin(), changed.end(), [](DirtySpan d) { return !d.Empty(); });
  if (changes) drawing = DrawChanged(body, changed, whole) || drawing;
  const CursorPlace want{mirror_.CursorCol(), mirror_.CursorRow(), mirror_.CursorVisible()};
  out += writer_.Finish(std::move(body), false, drawing, want, cursor_);
}

bool RelayView::DrawChanged(std::string& body, const std::vector<DirtySpan>& changed, bool whole) {
  const int cols = Cols(), rows = Rows();
  const std::size_t cells = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
  bool drawing = false;
  // What the terminal is to show: what it shows, but where the mirror
  // changed.
  next_ = shown_;
  std::vector<DirtySpan> spans(static_cast<std::size_t>(rows), DirtySpan{});
  for (int row = 1; row <= rows; ++row) {
    const DirtySpan span = whole ? DirtySpan{1, cols} : changed[static_cast<std::size_t>(row - 1)];
    if (span.Empty()) continue;
    DirtySpan& differs = spans[static_cast<std::size_t>(row - 1)];
    const std::size_t base = static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cols);
    for (int col = std::max(1, span.first); col <= std::min(cols, span.last); ++col) {
      const std::size_t at = base + static_cast<std::size_t>(col - 1);
      next_[at] = mirror_.LookAt(col, row);
      if (next_[at] == shown_[at]) continue;
      if (differs.Empty()) differs.first = col;
      differs.last = col;
    }
  }
  if (std::all_of(spans.begin(), spans.end(), [](DirtySpan d) { return d.Empty(); })) return false;
  // Where each row's plain end begins: blanks of one look up to its last
  // column.
  plainFrom_.assign(static_cast<std::size_t>(rows), cols + 1);
  for (int row = 1; row <= rows; ++row) {
    const std::size_t base = static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cols);
    const TermCell& last = next_[base + static_cast<std::size_t>(cols - 1)];
    if (!Plain(last)) continue;
    const Pen pen = PenOf(last);
    int from = cols;
    while (from > 1 && Plain(next_[base + static_cast<std::size_t>(from - 2)]) &&
           PenOf(next_[base + static_cast<std::size_t>(from - 2)]) == pen)
      --from;
    plainFrom_[static_cast<std::size_t>(row - 1)] = from;
  }
  // The screen's plain end as one erase, where that saves drawing.
  int tailRow = rows + 1;
  if (bce_) {
    const std::size_t end = cells - 1;
    for (int row = rows; row >= 1; --row) {
      const int from = plainFrom_[static_cast<std::size_t>(row - 1)];
      if (from > cols ||
          !(PenOf(next_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) - 1]) ==
            PenOf(next_[end]))) {
        break;
      }
      tailRow = row;
      if (from > 1) break;
    }
    if (tailRow <= rows &&
        EraseFrom(body, plainFrom_[static_cast<std::size_t>(tailRow - 1)], tailRow, true))
      drawing = true;
  }
  for (int row = 1; row <= rows; ++row) {
    const DirtySpan differs = spans[static_cast<std::size_t>(row - 1)];
    if (differs.Empty()) continue;
    const std::size_t base = static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cols);
    const int plain = plainFrom_[static_cast<std::size_t>(row - 1)];
    for (int col = differs.first; col <= differs.last; ++col) {
      const std::size_t at = base + static_cast<std::size_t>(col - 1);
      if (next_[at] == shown_[at]) continue;
      drawing = true;
      if (col >= plain && EraseFrom(body, col, row, false)) break;
      shown_[at] = next_[at];
      if (next_[at].chars[0] == TermCell::kWideRest) continue;  // drawn with its left half
      PutCell(body, next_[at], col, row);
    }
  }
  return drawing;
}

bool RelayView::EraseFrom(std::string& out, int col, int row, bool toEnd) {
  if (!bce_) return false;
  const int cols = Cols(), rows = Rows();
  const std::size_t first = static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cols) +
                            static_cast<std::size_t>(col - 1);
  const std::size_t last =
      toEnd ? shown_.size() : static_cast<std::size_t>(row) * static_cast<std::size_t>(cols);
  int differs = 0;
  for (std::size_t i = first; i < last; ++i)
    if (!(shown_[i] == next_[i])) ++differs;
  if (differs <= kEraseFrom) return false;
  const Pen pen = PenOf(next_[first]);
  // The erase reaches past the screen, to the end of the terminal's row
  // (and its last row): there all is black.
  bool brightAsBold = false;
  const bool black = ColourCode(pen.bg, true, colors_, brightAsBold) == "40" && !pen.reverse;
  const bool right = OffsetCol() + cols >= termCols_;
  const bool below = OffsetRow() + rows >= termRows_ && OffsetCol() == 0 && right;
  if (!black && !(toEnd ? below : right)) return false;
  MoveTo(out, col, row);
  SetPen(out, pen);
  out += toEnd ? "\x1b[J" : "\x1b[K";
  for (std::size_t i = first; i < last; ++i) shown_[i] = next_[i];
  return true;
}

void RelayView::MoveTo(std::string& out, int col, int row) {
  const int cols = Cols();
  writer_.MoveTo(out, col, row, [&](int from, int to, std::string& text) {
    // The cells in between again, where they show rightly with the pen.
    for (int c = from; c < to; ++c) {
      const TermCell& cell =
          shown_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cols) +
                 static_cast<std::size_t>(c - 1)];
      if (!pen_ || cell.width != 1 || cell.chars[0] == TermCell::kWideRest ||
          cell.chars[0] == 0xFFFFFFFE || !(PenOf(cell) == *pen_))
        return false;
      Glyph(text, cell);
    }
    return true;
  });
}

void RelayView::PutCell(std::string& out, const TermCell& cell, int col, int row) {
  MoveTo(out, col, row);
  SetPen(out, PenOf(cell));
  Glyph(out, cell);
  // At the terminal's last column the cursor waits to wrap: where it
  // stands then differs between terminals.
  writer_.Wrote(std::max(1, cell.width), termCols_ - OffsetCol());
}

RelayView::Pen RelayView::PenOf(const TermCell& cell) {
  Pen p;
  p.bold = cell.bold;
  p.italic = cell.italic;
  p.blink = cell.blink;
  p.reverse = cell.reverse;
  p.strike = cell.strike;
  p.underline = cell.underline != 0 ? 1 : 0;
  p.fg = cell.fg;
  p.bg = cell.bg;
  return p;
}

bool RelayView::Plain(const TermCell& cell) {
  return (cell.chars[0] == 0 || (cell.chars[0] == U' ' && cell.chars[1] == 0)) && cell.width == 1 &&
         !cell.reverse && cell.underline == 0 && !cell.strike;
}

void RelayView::SetPen(std::string& out, const Pen& pen) {
  if (pen_ && *pen_ == pen) return;
  bool bright = false;
  const std::string fg = ColourCode(pen.fg, false, colors_, bright);
  const std::string bg = ColourCode(pen.bg, true, colors_, bright);
  const bool bold = pen.bold || bright;
  // The whole pen, from a reset.
  std::string whole = "\x1b[0";
  if (bold) whole += ";1";
  if (pen.italic) whole += ";3";
  if (pen.underline != 0) whole += ";4";
  if (pen.blink) whole += ";5";
  if (pen.reverse) whole += ";7";
  if (pen.strike) whole += ";9";
  whole += ";" + fg + ";" + bg + "m";
  if (pen_) {
    // Or only what changes, where that is shorter.
    const Pen& was = *pen_;
    bool wasBright = false;
    const std::string wasFg = ColourCode(was.fg, false, colors_, wasBright);
    const std::string wasBg = ColourCode(was.bg, true, colors_, wasBright);
    std::string change;
    const auto param = [&change](std::string_view on, std::string_view off, bool now, bool then) {
      if (now == then) return;
      change += change.empty() ? "" : ";";
      change += now ? on : off;
    };
    param("1", "22", bold, was.bold || wasBright);
    param("3", "23", pen.italic, was.italic);
    param("4", "24", pen.underline != 0, was.underline != 0);
    param("5", "25", pen.blink, was.blink);
    param("7", "27", pen.reverse, was.reverse);
    param("9", "29", pen.strike, was.strike);
    if (fg != wasFg) change += (change.empty() ? "" : ";") + fg;
    if (bg != wasBg) change += (change.empty() ? "" : ";") + bg;
    // Pens that differ only where the terminal is told alike (a default
    // colour and its own number) are one to it: nothing to say, where an
    // empty change would reset the pen.
    if (change.empty()) {
      pen_ = pen;
      return;
    }
    change = "\x1b[" + change + "m";
    if (change.size() < whole.size()) whole = std::move(change);
  }
  out += whole;
  pen_ = pen;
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
