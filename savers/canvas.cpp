#include "savers/canvas.h"

#include <algorithm>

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

}  // namespace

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
    default:
      return {TextGlyph(dot), Attr(dot == 0 ? 7 : dot, 0)};
  }
}

int Present(const Canvas& canvas, DrawKind kind, platform::Screen& screen) {
  int changed = 0;
  // A screen of more rows or columns than the saver draws is black beyond.
  const int cols = screen.Cols(), rows = screen.Rows();
  std::vector<platform::Cell> line(static_cast<std::size_t>(cols));
  for (int row = 1; row <= rows; ++row) {
    int rowChanged = 0;
    for (int col = 1; col <= cols; ++col) {
      platform::Cell& cell = line[static_cast<std::size_t>(col - 1)];
      cell = row <= kRows && col <= kCols ? CellFor(canvas, kind, col, row)
                                          : platform::Cell{' ', 0x00};
      if (!(cell == screen.At(col, row))) ++rowChanged;
    }
    if (rowChanged > 0) screen.PutCells(1, row, line);
    changed += rowChanged;
  }
  return changed;
}

}  // namespace savers
