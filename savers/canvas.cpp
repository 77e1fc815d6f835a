#include "savers/canvas.h"

#include <algorithm>
#include <string>

namespace savers {

namespace {

constexpr int kCols = 80, kRows = 25;

std::uint8_t Attr(int fg, int bg) {
  return static_cast<std::uint8_t>((fg & 0x0F) | ((bg & 0x07) << 4));
}

// The character that stands for a dot's colour where only characters show:
// dim colours small, bright ones big.
std::uint8_t TextGlyph(std::uint8_t colour) {
  if (colour == 0) return ' ';
  if (colour == 8) return '.';
  if (colour < 8) return '+';
  if (colour == 15) return '#';
  return '*';
}

// The nearest of the CGA's four colours: black, cyan, magenta, white.
std::uint8_t CgaColour(std::uint8_t colour) {
  static constexpr std::uint8_t kMap[16] = {0, 3, 3, 3, 5, 5, 5, 15, 3, 3, 3, 3, 5, 5, 15, 15};
  return kMap[colour & 0x0F];
}

// Two dots, one above the other, in one cell of half blocks. Backgrounds
// have only the eight dark colours, so a bright dot is drawn as the glyph.
platform::Cell HalfCell(std::uint8_t top, std::uint8_t bottom) {
  constexpr std::uint8_t kUpper = 0xDF, kLower = 0xDC, kFull = 0xDB;
  if (top == bottom)
    return top == 0 ? platform::Cell{' ', 0x00} : platform::Cell{kFull, Attr(top, 0)};
  // A lit dot beside a black one is the glyph, on black.
  if (top == 0) return platform::Cell{kLower, Attr(bottom, 0)};
  if (bottom < 8) return platform::Cell{kUpper, Attr(top, bottom)};
  if (top < 8) return platform::Cell{kLower, Attr(bottom, top)};
  return platform::Cell{kUpper, Attr(top, bottom & 0x07)};
}

// The bit of a braille pattern for the dot at [row][column] of its cell.
constexpr int kBrailleBit[4][2] = {{0, 3}, {1, 4}, {2, 5}, {6, 7}};

// One cell of braille: the lit dots, in one colour (kBraille: light grey;
// kBraille16: the colour most of its dots have, the brighter on a tie).
platform::Cell BrailleCell(const Canvas& canvas, bool colours, int x, int y) {
  bool dots[4][2] = {};
  int count[16] = {};
  bool any = false;
  for (int dy = 0; dy < 4; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      const std::uint8_t c = canvas.At(x + dx, y + dy);
      dots[dy][dx] = c != 0;
      any = any || c != 0;
      ++count[c & 0x0F];
    }
  }
  // Byte 0 is the blank pattern.
  if (!any) return {0, 0x00};
  int colour = 7;
  if (colours) {
    colour = 15;
    for (int c = 15; c >= 1; --c) {
      if (count[c] > count[colour]) colour = c;
    }
  }
  return {BrailleByte(dots), Attr(colour, 0)};
}

}  // namespace

bool IsBraille(DrawKind kind) {
  return kind == DrawKind::kBraille || kind == DrawKind::kBraille16;
}

bool IsVideo(DrawKind kind) {
  return kind == DrawKind::kVga256 || kind == DrawKind::kTrueColour;
}

const platform::GlyphTable& BrailleGlyphs() {
  static const platform::GlyphTable kSet = [] {
    platform::GlyphTable t{};
    for (std::size_t b = 0; b < t.size(); ++b) t[b] = static_cast<char32_t>(0x2800 + b);
    return t;
  }();
  return kSet;
}

std::uint8_t BrailleByte(const bool (&dots)[4][2]) {
  int bits = 0;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 2; ++col) {
      if (dots[row][col]) bits |= 1 << kBrailleBit[row][col];
    }
  }
  return static_cast<std::uint8_t>(bits);
}

void LabelsToDots(Canvas& canvas, const StrokeFont& font) {
  const int sx = canvas.DotsPerCol(), sy = canvas.DotsPerRow();
  // Rows from the bottom up: a label keeps above those below it.
  int limit = canvas.Height();
  for (int row = kRows; row >= 1; --row) {
    int top = limit;
    for (int col = 1; col <= kCols;) {
      const platform::Cell start = canvas.LabelAt(col, row);
      if (start.ch == 0) {
        ++col;
        continue;
      }
      int end = col;
      std::string text;
      while (end <= kCols && canvas.LabelAt(end, row).ch != 0 &&
             canvas.LabelAt(end, row).attr == start.attr)
        text.push_back(static_cast<char>(canvas.LabelAt(end++, row).ch));
      const int centre = ((col - 1) + (end - 1)) * sx / 2;
      col = end;
      const std::size_t first = text.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      text = text.substr(first, text.find_last_not_of(' ') - first + 1);
      // Letters in the text's colour, or in its background's where the
      // text is black (a caption in reverse).
      const std::uint8_t fg = start.attr & 0x0F, bg = (start.attr >> 4) & 0x07;
      const std::uint8_t colour = fg != 0 ? fg : bg;
      int h = 2 * sy - 1;
      while (h > 3 && TextWidth(font, text, h) > canvas.Width() - 2) --h;
      const int w = TextWidth(font, text, h);
      const int x = std::clamp(centre - w / 2, 1, std::max(1, canvas.Width() - w - 1));
      const int y = std::max(0, std::min((row - 1) * sy + sy / 2 - h / 2, limit - h - 1));
      canvas.FillRect(x - 1, y - 1, w + 2, h + 2, 0);
      DrawText(canvas, font, text, x, y, h, colour);
      top = std::min(top, y - 1);
    }
    limit = top;
  }
  canvas.ClearLabels();
}

void PaintFrame(const Canvas& canvas, platform::Video& video) {
  std::uint8_t* frame = video.Frame();
  for (int y = 0; y < platform::kVgaHeight; ++y) {
    for (int x = 0; x < platform::kVgaWidth; ++x) *frame++ = canvas.At(x, y);
  }
}

CanvasSize SizeFor(DrawKind kind) {
  switch (kind) {
    case DrawKind::kMonoHalf:
    case DrawKind::kHalfBlocks:
      return {80, 50};
    case DrawKind::kBraille:
    case DrawKind::kBraille16:
      return {160, 100};
    case DrawKind::kVga256:
    case DrawKind::kTrueColour:
      return {320, 200};
    default:
      return {80, 25};
  }
}

Canvas::Canvas(CanvasSize size)
    : w_(std::max(1, size.width)),
      h_(std::max(1, size.height)),
      dots_(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_), 0),
      labels_(kCols * kRows, platform::Cell{0, 0}) {}

void Canvas::Clear() {
  std::fill(dots_.begin(), dots_.end(), 0);
  std::fill(labels_.begin(), labels_.end(), platform::Cell{0, 0});
}

void Canvas::Plot(int x, int y, std::uint8_t colour) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  dots_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)] =
      colour & 0x0F;
}

std::uint8_t Canvas::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
  return dots_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) +
               static_cast<std::size_t>(x)];
}

void Canvas::FillRect(int x, int y, int w, int h, std::uint8_t colour) {
  for (int yy = y; yy < y + h; ++yy) {
    for (int xx = x; xx < x + w; ++xx) Plot(xx, yy, colour);
  }
}

void Canvas::ClearLabels() {
  std::fill(labels_.begin(), labels_.end(), platform::Cell{0, 0});
}

void Canvas::Label(int col, int row, std::string_view text, std::uint8_t attr) {
  if (row < 1 || row > kRows) return;
  for (char c : text) {
    if (col >= 1 && col <= kCols)
      labels_[static_cast<std::size_t>((row - 1) * kCols + (col - 1))] =
          platform::Cell{static_cast<std::uint8_t>(c), attr};
    ++col;
  }
}

const platform::Cell& Canvas::LabelAt(int col, int row) const {
  return labels_[static_cast<std::size_t>((row - 1) * kCols + (col - 1))];
}

platform::Cell CellFor(const Canvas& canvas, DrawKind kind, int col, int row) {
  const platform::Cell& label = canvas.LabelAt(col, row);
  if (label.ch != 0) return label;
  const int sx = canvas.DotsPerCol(), sy = canvas.DotsPerRow();
  const int x = (col - 1) * sx, y = (row - 1) * sy;
  const std::uint8_t dot = canvas.At(x, y);
  switch (kind) {
    case DrawKind::kMonoBlocks:
      if (dot == 0) return {' ', 0x07};
      return {static_cast<std::uint8_t>(dot >= 8 ? 0xDB : 0xB1), 0x07};
    case DrawKind::kMonoHalf: {
      const bool top = dot != 0, bottom = canvas.At(x, y + 1) != 0;
      if (top && bottom) return {0xDB, 0x07};
      if (top) return {0xDF, 0x07};
      if (bottom) return {0xDC, 0x07};
      return {' ', 0x07};
    }
    case DrawKind::kCgaBlocks: {
      const std::uint8_t c = CgaColour(dot);
      return c == 0 ? platform::Cell{' ', 0x00} : platform::Cell{0xDB, Attr(c, 0)};
    }
    case DrawKind::kHalfBlocks:
      return HalfCell(dot, canvas.At(x, y + 1));
    case DrawKind::kBraille:
    case DrawKind::kBraille16:
      return BrailleCell(canvas, kind == DrawKind::kBraille16, x, y);
    default:
      return {TextGlyph(dot), Attr(dot == 0 ? 7 : dot, 0)};
  }
}

int Present(const Canvas& canvas, DrawKind kind, platform::Screen& screen) {
  int changed = 0;
  // A screen of more rows or columns than the saver draws is black beyond.
  const int cols = screen.Cols(), rows = screen.Rows();
  std::vector<platform::Cell> line(static_cast<std::size_t>(cols));
  const platform::Cell blank{static_cast<std::uint8_t>(IsBraille(kind) ? 0 : ' '), 0x00};
  for (int row = 1; row <= rows; ++row) {
    int rowChanged = 0;
    for (int col = 1; col <= cols; ++col) {
      platform::Cell& cell = line[static_cast<std::size_t>(col - 1)];
      cell = row <= kRows && col <= kCols ? CellFor(canvas, kind, col, row) : blank;
      if (!(cell == screen.At(col, row))) ++rowChanged;
    }
    if (rowChanged > 0) screen.PutCells(1, row, line);
    changed += rowChanged;
  }
  return changed;
}

}  // namespace savers
