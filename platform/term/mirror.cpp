#include "platform/term/mirror.h"

#include <vterm.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/term/renderer.h"
#include "platform/term/vt_tokenizer.h"

namespace platform::term {

namespace {

// A screen narrower than a wide glyph has no room for it: libvterm writes
// its right half past the row.
constexpr int kMinCols = 2;
constexpr int kMinRows = 1;
// The most scrolls kept between two looks: beyond them the screen is drawn
// as it stands.
constexpr std::size_t kMostMoves = 64;
// The most text and controls held before they go into libvterm.
constexpr std::size_t kHeldMost = 16384;

// The VGA's 16 text colours.
constexpr int kPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
// PC colour of a terminal colour index 0-7 (red 1, blue 4 there).
constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What the mirror's screen tells of itself: the cells it changed, the
// cursor shown or hidden, the bell.
int OnDamage(VTermRect rect, void* user) {
  static_cast<ScreenMirror*>(user)->NoteDamage(rect.start_row + 1, rect.end_row, rect.start_col + 1,
                                               rect.end_col);
  return 1;
}

// Cells moved by libvterm (a scroll, an insert or delete of cells): src to
// dest, of the same size.
int OnMoveRect(VTermRect dest, VTermRect src, void* user) {
  auto* m = static_cast<ScreenMirror*>(user);
  if (dest.start_col == src.start_col) {
    m->NoteMove(std::min(dest.start_row, src.start_row) + 1, std::max(dest.end_row, src.end_row),
                dest.start_col + 1, dest.end_col, src.start_row - dest.start_row);
  } else {
    m->NoteChanged(dest.start_row + 1, dest.end_row, dest.start_col + 1, dest.end_col);
  }
  return 1;
}

int OnTermProp(VTermProp prop, VTermValue* val, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<ScreenMirror*>(user)->NoteCursor(val->boolean);
  return 1;
}

int OnBell(void* user) {
  static_cast<ScreenMirror*>(user)->NoteBell();
  return 1;
}

// A character of text as the tokenizer hands it on (whole, in UTF-8): its
// length, and what it is.
std::size_t CharLength(std::string_view text, std::size_t at) {
  std::size_t n = 1;
  while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) ++n;
  return n;
}

char32_t CharAt(std::string_view text, std::size_t at) {
  const std::size_t n = CharLength(text, at);
  const auto lead = static_cast<unsigned char>(text[at]);
  char32_t cp = n == 1 ? lead : lead & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return cp;
}

const VTermScreenCallbacks kCallbacks = {OnDamage, OnMoveRect, nullptr, OnTermProp,
                                         OnBell,   nullptr,    nullptr, nullptr};

}  // namespace

int NearestPcColor(int r, int g, int b, bool background) {
  int best = 0;
  long bestDist = LONG_MAX;
  for (int i = 0; i < (background ? 8 : 16); ++i) {
    const long dr = r - kPalette[i][0], dg = g - kPalette[i][1], db = b - kPalette[i][2];
    const long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

ScreenMirror::ScreenMirror(int cols, int rows, bool utf8, const HighBytes* high)
    : vt_(vterm_new(std::max(kMinRows, rows), std::max(kMinCols, cols)), vterm_free),
      cols_(std::max(kMinCols, cols)),
      rows_(std::max(kMinRows, rows)),
      utf8_(utf8),
      high_(high),
      tokens_(utf8) {
  vterm_set_utf8(vt_.get(), utf8 ? 1 : 0);
  screen_ = vterm_obtain_screen(vt_.get());
  vterm_screen_enable_altscreen(screen_, 1);
  changed_.assign(static_cast<std::size_t>(rows_), DirtySpan{});
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  // Damage told a row at a time, not a cell.
  vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_ROW);
  vterm_screen_reset(screen_, 1);
  // What the terminal answers to queries goes to the program from the
  // real terminal, never from here.
  vterm_output_set_callback(
      vt_.get(), [](const char*, size_t, void*) {}, nullptr);
}

ScreenMirror::~ScreenMirror() = default;

void ScreenMirror::Feed(std::string_view bytes) {
  tokens_.Feed(bytes, [this](const VtToken& t) { Put(t); });
  Sync();
}

void ScreenMirror::Hold(std::string_view bytes, bool text) {
  // libvterm takes a run of text between controls onto its stack: no
  // longer than a piece of it.
  if (text && heldText_ + bytes.size() > VtTokenizer::kTextPiece) Sync();
  held_.append(bytes);
  heldText_ = text ? heldText_ + bytes.size() : 0;
  if (held_.size() >= kHeldMost) Sync();
}

void ScreenMirror::Sync() const {
  if (held_.empty()) return;
  Write(held_);
  held_.clear();
  heldText_ = 0;
  vterm_screen_flush_damage(screen_);
}

void ScreenMirror::Put(const VtToken& piece) {
  if (piece.kind == VtToken::Kind::kString) return;
  if (doubled_ && piece.kind == VtToken::Kind::kControl) {
    WriteWatched(piece.bytes, false);
    return;
  }
  if (doubled_ && piece.kind == VtToken::Kind::kText && piece.apartBase == 0) {
    // Glyph by glyph, each with its marks.
    const std::string_view text = piece.bytes;
    for (std::size_t i = 0; i < text.size();) {
      std::size_t end = i + CharLength(text, i);
      while (utf8_ && end < text.size() && CombiningWidth(CharAt(text, end)) >= 0)
        end += CharLength(text, end);
      WriteGlyph(text.substr(i, end - i));
      i = end;
    }
    vterm_screen_flush_damage(screen_);
    return;
  }
  if (piece.kind == VtToken::Kind::kControl ||
      (piece.kind == VtToken::Kind::kText && piece.apartBase == 0)) {
    Hold(piece.bytes, piece.kind == VtToken::Kind::kText);
    return;
  }
  Sync();
  switch (piece.kind) {
    case VtToken::Kind::kText:
      WriteApart(piece.bytes, piece.apartBase);
      break;
    case VtToken::Kind::kControl:
      break;
    case VtToken::Kind::kEscape:
      if (piece.inter.empty() && (piece.final == 'D' || piece.final == 'E' || piece.final == 'M')) {
        WriteWatched(piece.bytes, false);  // IND, NEL, RI
      } else {
        Write(piece.bytes);
      }
      KeepCursorIn();
      // A row made double-width loses its right half without a word of
      // damage from libvterm: the whole row counts as changed.
      if (piece.inter == "#") {
        NoteChanged(CursorRow(), CursorRow(), 1, cols_);
        doubled_ = true;
      }
      break;
    case VtToken::Kind::kCsi:
      if (piece.final == 'b' && piece.leader == 0 && piece.inter.empty()) {
        Repeat(piece);
      } else if (piece.leader == 0 && piece.inter.empty() &&
                 (piece.final == 'L' || piece.final == 'M' || piece.final == 'S' ||
                  piece.final == 'T')) {
        WriteWatched(piece.bytes, false);  // rows inserted, deleted, scrolled
        KeepCursorIn();
      } else {
        Write(piece.bytes);
        KeepCursorIn();
      }
      break;
    case VtToken::Kind::kString:
      return;
  }
  vterm_screen_flush_damage(screen_);
}

void ScreenMirror::Write(std::string_view bytes) const {
  if (!bytes.empty()) vterm_input_write(vt_.get(), bytes.data(), bytes.size());
}

void ScreenMirror::WriteApart(std::string_view glyph, std::size_t base) {
  // The marks go on the glyph where libvterm puts them there: not where it
  // filled the row's last column, after which it would put them in a cell
  // of their own.
  const int col = CursorCol(), row = CursorRow();
  WriteGlyph(glyph.substr(0, base));
  if (CursorCol() != col || CursorRow() != row) Write(glyph.substr(base));
}

void ScreenMirror::WriteGlyph(std::string_view glyph) {
  if (doubled_) {
    WriteWatched(glyph, true);
  } else {
    Write(glyph);
  }
}

// libvterm leaves the row a scroll brings in as wide as the row that stood
// there (at the bottom of the region, or at its top), where a terminal
// brings in a row of single width: on a double-width one, text would wrap
// at half the row. While a row may be double-width, what can scroll goes
// into libvterm by itself; a row it brought in at the cursor is made
// single-width again there (a glyph that wrapped onto it is written again,
// as on a row of single width).
void ScreenMirror::WriteWatched(std::string_view bytes, bool glyph) {
  wholeRows_.assign(static_cast<std::size_t>(rows_), false);
  watching_ = true;
  Write(bytes);
  vterm_screen_flush_damage(screen_);
  watching_ = false;
  const VTermState* state = vterm_obtain_state(vt_.get());
  const int row = CursorRow();
  doubled_ = false;
  for (int r = 1; r <= rows_; ++r) {
    if (vterm_state_get_lineinfo(state, r - 1)->doublewidth == 0) continue;
    if (r != row || !wholeRows_[static_cast<std::size_t>(r - 1)]) {
      doubled_ = true;
      continue;
    }
    Write("\x1b#5");
    if (vterm_state_get_lineinfo(state, r - 1)->doublewidth != 0) {
      doubled_ = true;  // not with left and right margins
      continue;
    }
    // The glyph again at the row's start, where the wrap put it: the
    // cursor off it first, so that no wrap waits.
    if (glyph) {
      Write("\x1b[C\r\x1b[K");
      Write(bytes);
    }
  }
  vterm_screen_flush_damage(screen_);
}

void ScreenMirror::Repeat(const VtToken& rep) {
  if (rep.glyph.empty()) return;
  VTermState* state = vterm_obtain_state(vt_.get());
  VTermPos before{}, after{};
  vterm_state_get_cursorpos(state, &before);
  // An ASCII glyph is read apart from its marks (no single shift waits:
  // a REP comes just after its glyph).
  const bool apart = rep.glyph.size() > 1 && static_cast<unsigned char>(rep.glyph[0]) < 0x80;
  if (apart) {
    WriteApart(rep.glyph, 1);
  } else {
    WriteGlyph(rep.glyph);
  }
  vterm_state_get_cursorpos(state, &after);
  // Again as often as the rest of the row holds it: the width it took
  // once, at its end the row's last column (or a wrap) and no more.
  if (after.row != before.row || after.col <= before.col) return;
  const int width = after.col - before.col;
  const VTermLineInfo* line = vterm_state_get_lineinfo(state, after.row);
  const int rowWidth = line != nullptr && line->doublewidth ? cols_ / 2 : cols_;
  const int times = std::min(std::max(rep.Param(0, 1), 1) - 1, (rowWidth - after.col) / width);
  // In pieces no longer than text comes in (libvterm holds a piece's
  // characters on its stack).
  const int each = std::max<int>(1, static_cast<int>(VtTokenizer::kTextPiece / rep.glyph.size()));
  if (apart) {
    for (int i = 0; i < times; ++i) WriteApart(rep.glyph, 1);
    return;
  }
  std::string run;
  for (int done = 0; done < times;) {
    const int n = std::min(each, times - done);
    run.clear();
    for (int i = 0; i < n; ++i) run += rep.glyph;
    Write(run);
    done += n;
  }
}

void ScreenMirror::KeepCursorIn() {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
  // libvterm keeps the cursor on the screen after every control sequence
  // it carries out: one that changes nothing (a report of status 0) puts
  // it there.
  if (pos.row < 0 || pos.col < 0 || pos.row >= rows_ || pos.col >= cols_) Write("\x1b[0n");
}

void ScreenMirror::Resize(int cols, int rows) {
  Sync();
  cols_ = std::max(kMinCols, cols);
  rows_ = std::max(kMinRows, rows);
  changed_.assign(static_cast<std::size_t>(rows_), DirtySpan{});
  vterm_set_size(vt_.get(), rows_, cols_);
  // Fewer rows scroll what stands below the cursor up, and the cursor with
  // it: past the top, where libvterm leaves it.
  KeepCursorIn();
  // Margins are reset, as terminals do on a resize: libvterm keeps a top or
  // left margin beyond the new size, and scrolls a region of negative
  // height then. The cursor stays where it is.
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
  Write("\x1b[r\x1b[s" + CursorTo(pos.col + 1, pos.row + 1));
  changed_.assign(static_cast<std::size_t>(rows_), DirtySpan{1, cols_});
  moves_.clear();
}

void ScreenMirror::KeepMoves(bool keep) {
  Sync();
  keepMoves_ = keep;
  moves_.clear();
}

std::vector<ScreenMove> ScreenMirror::TakeMoves() {
  Sync();
  std::vector<ScreenMove> taken;
  taken.swap(moves_);
  return taken;
}

void ScreenMirror::NoteMove(int firstRow, int lastRow, int firstCol, int lastCol, int by) {
  firstRow = std::max(1, firstRow);
  lastRow = std::min(rows_, lastRow);
  const int height = lastRow - firstRow + 1;
  if (height <= 0 || by == 0) return;
  if (!keepMoves_ || firstCol > 1 || lastCol < cols_ || std::abs(by) >= height) {
    // What lands on the rows moved to is changed (the rows left behind
    // are erased, which libvterm tells as damage).
    if (by > 0) {
      NoteChanged(firstRow, lastRow - by, firstCol, lastCol);
    } else {
      NoteChanged(firstRow - by, lastRow, firstCol, lastCol);
    }
    return;
  }
  // The changed columns go with the rows: a terminal that scrolls alike
  // differs from the mirror where it did before.
  const auto at = [this](int row) -> DirtySpan& {
    return changed_[static_cast<std::size_t>(row - 1)];
  };
  if (by > 0) {
    for (int row = firstRow; row + by <= lastRow; ++row) at(row) = at(row + by);
  } else {
    for (int row = lastRow; row + by >= firstRow; --row) at(row) = at(row + by);
  }
  if (!moves_.empty()) {
    ScreenMove& last = moves_.back();
    if (last.top == firstRow && last.bottom == lastRow && (last.by > 0) == (by > 0)) {
      last.by = std::clamp(last.by + by, -height, height);
      return;
    }
  }
  if (moves_.size() >= kMostMoves) {
    // Too many to be worth it: everything is drawn as it stands.
    moves_.clear();
    changed_.assign(static_cast<std::size_t>(rows_), DirtySpan{1, cols_});
    return;
  }
  moves_.push_back({firstRow, lastRow, by});
}

void ScreenMirror::NoteDamage(int firstRow, int lastRow, int firstCol, int lastCol) {
  if (watching_ && firstCol <= 1 && lastCol >= cols_) {
    for (int row = std::max(1, firstRow); row <= std::min(rows_, lastRow); ++row)
      wholeRows_[static_cast<std::size_t>(row - 1)] = true;
  }
  NoteChanged(firstRow, lastRow, firstCol, lastCol);
}

void ScreenMirror::NoteChanged(int firstRow, int lastRow, int firstCol, int lastCol) {
  // A cell beside a changed one looks changed too where it is half a wide
  // glyph (see LookAt): libvterm tells only of the half written over.
  for (int row = std::max(1, firstRow); row <= std::min(rows_, lastRow); ++row) {
    DirtySpan& d = changed_[static_cast<std::size_t>(row - 1)];
    const int first = std::max(1, firstCol - 1), last = std::min(cols_, lastCol + 1);
    if (d.Empty()) {
      d = {first, last};
    } else {
      d.first = std::min(d.first, first);
      d.last = std::max(d.last, last);
    }
  }
}

std::vector<DirtySpan> ScreenMirror::TakeChanged() {
  Sync();
  std::vector<DirtySpan> taken(static_cast<std::size_t>(rows_), DirtySpan{});
  taken.swap(changed_);
  return taken;
}

namespace {

// The PC attribute nearest to a cell's colours: the terminal's default
// colours are light grey on black, bold makes a dark colour bright.
std::uint8_t AttrOf(const VTermScreen* screen_, const VTermScreenCell& c) {
  const auto pc = [&](VTermColor col, bool bg, bool bold) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&col) && !bg) return 7;
    if (VTERM_COLOR_IS_DEFAULT_BG(&col) && bg) return 0;
    if (VTERM_COLOR_IS_INDEXED(&col) && col.indexed.idx < 16) {
      const int idx = col.indexed.idx;
      int v = idx < 8 ? kPcOfAnsi[idx] : 8 + kPcOfAnsi[idx - 8];
      if (!bg && bold && v < 8) v += 8;
      return bg ? (v & 7) : v;
    }
    vterm_screen_convert_color_to_rgb(screen_, &col);
    return NearestPcColor(col.rgb.red, col.rgb.green, col.rgb.blue, bg);
  };
  int fg = pc(c.fg, false, c.attrs.bold != 0);
  int bg = pc(c.bg, true, false);
  if (c.attrs.reverse) {
    const int f = fg;
    fg = bg;
    bg = f & 7;
  }
  return static_cast<std::uint8_t>(fg | (bg << 4) | (c.attrs.blink ? 0x80 : 0));
}

}  // namespace

Cell ScreenMirror::CellAt(int col, int row) const {
  Sync();
  Cell out{' ', 0x07};
  if (col < 1 || row < 1 || col > cols_ || row > rows_) return out;
  VTermScreenCell c{};
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c)) return out;
  out.attr = AttrOf(screen_, c);
  char32_t cp = c.chars[0];
  if (!utf8_ && high_ != nullptr && cp >= 0x80 && cp < 0x100) cp = (*high_)[cp - 0x80];
  if (cp == 0 || cp == 0xFFFFFFFF) {
    out.ch = ' ';
  } else if (const auto b = cp437::FromUnicode(cp)) {
    out.ch = *b;
  } else {
    out.ch = '?';
  }
  return out;
}

namespace {

bool FirstChar(const VTermScreen* screen, int col, int row, std::uint32_t& ch) {
  VTermScreenCell c{};
  if (!vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &c)) return false;
  ch = c.chars[0];
  return true;
}

}  // namespace

TermCell ScreenMirror::LookAt(int col, int row) const {
  Sync();
  TermCell out;
  if (col < 1 || row < 1 || col > cols_ || row > rows_) return out;
  VTermScreenCell c{};
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c)) return out;
  // Half a wide glyph whose other half was written over stays in libvterm
  // (and makes the narrow glyph beside it look wide): on a terminal it is
  // gone, so it is a blank here.
  std::uint32_t next = 0, before = 0;
  const bool wide =
      c.chars[0] != 0 && c.chars[0] != TermCell::kWideRest && GlyphWidth(c.chars[0]) == 2;
  if (wide && !(FirstChar(screen_, col + 1, row, next) && next == TermCell::kWideRest)) return out;
  if (c.chars[0] == TermCell::kWideRest &&
      !(FirstChar(screen_, col - 1, row, before) && before != 0 && before != TermCell::kWideRest &&
        GlyphWidth(before) == 2))
    return out;
  if (!wide && c.chars[0] != TermCell::kWideRest) c.width = 1;
  for (std::size_t i = 0; i < out.chars.size() && i < VTERM_MAX_CHARS_PER_CELL; ++i) {
    out.chars[i] = c.chars[i];
    if (c.chars[i] == 0) break;
  }
  out.width = c.width;
  out.bold = c.attrs.bold != 0;
  out.italic = c.attrs.italic != 0;
  out.blink = c.attrs.blink != 0;
  out.reverse = c.attrs.reverse != 0;
  out.strike = c.attrs.strike != 0;
  out.underline = static_cast<int>(c.attrs.underline);
  const auto colour = [](const VTermColor& v, bool bg) {
    TermColour t;
    if (bg ? VTERM_COLOR_IS_DEFAULT_BG(&v) : VTERM_COLOR_IS_DEFAULT_FG(&v)) return t;
    if (VTERM_COLOR_IS_INDEXED(&v)) {
      t.kind = TermColour::Kind::kIndexed;
      t.index = v.indexed.idx;
    } else {
      t.kind = TermColour::Kind::kRgb;
      t.r = v.rgb.red;
      t.g = v.rgb.green;
      t.b = v.rgb.blue;
    }
    return t;
  };
  out.fg = colour(c.fg, false);
  out.bg = colour(c.bg, true);
  return out;
}

int ScreenMirror::CursorCol() const {
  Sync();
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
  return pos.col + 1;
}

int ScreenMirror::CursorRow() const {
  Sync();
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
  return pos.row + 1;
}

void ScreenMirror::CopyInto(Screen& screen, int ox, int oy) const {
  Sync();
  for (int row = 1; row <= screen.Rows(); ++row)
    for (int col = 1; col <= screen.Cols(); ++col)
      screen.PutCell(col, row, CellAt(col + ox, row + oy));
  screen.PlaceCursor(CursorCol() - ox, CursorRow() - oy);
}

}  // namespace platform::term
