/*
 * Packs stroke fonts into .CHR bytes, reads them back, and draws their letters as straight lines
 * on a PixelSink. ParseChr accepts only bytes whose header, glyph table and strokes agree with
 * each other, so the fonts it returns can be drawn without further checks on their tables.
 * TextWidth and DrawText share Scale, Px and Find, so a text measured at some height ends where
 * the drawing of it at that height ends. DrawText turns grid points into pixels and hands each
 * stroke to DrawLine, which sets the pixels one by one.
 */
#include "savers/chr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace savers {

namespace {

constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kNameSize = 8;
constexpr int kMaxCoord = 127;

void Put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Goes through unsigned char so that a byte above 127 does not turn negative. The index is not
// checked: ParseChr has to prove the size first.
unsigned Byte(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]);
}

unsigned Get16(std::string_view b, std::size_t at) {
  return Byte(b, at) | (Byte(b, at + 1) << 8);
}

bool Fail(std::string* why, const char* text) {
  if (why != nullptr) *why = text;
  return false;
}

// The grid-to-pixel scale for a height, in pixels per grid unit.
double Scale(const StrokeFont& font, int height) {
  // Both values are raised to at least 1, which rules out a zero scale and a division by zero.
  // Height 16 on a grid of 32 gives 0.5.
  return static_cast<double>(std::max(1, height)) / std::max(1, font.gridHeight);
}

int Px(double v) {
  return static_cast<int>(std::lround(v));
}

}  // namespace

const Glyph* StrokeFont::Find(unsigned char c) const {
  // Turns a character code into an index: in a font that starts at 32, 'A' (65) is glyph 33.
  auto at = [&](unsigned char ch) -> const Glyph* {
    const int i = ch - first;
    if (i < 0 || i >= static_cast<int>(glyphs.size())) return nullptr;
    return &glyphs[static_cast<std::size_t>(i)];
  };
  if (const Glyph* g = at(c)) return g;
  // Reached only for codes outside the table. A small letter that is in the table but has no
  // points counts as found and stays blank.
  if (c >= 'a' && c <= 'z') return at(static_cast<unsigned char>(c - 'a' + 'A'));
  return nullptr;
}

std::string EncodeChr(const StrokeFont& font) {
  std::string out = "KCHR";
  out.push_back(1);
  // Nothing is checked while writing: the caller's values must fit their fields, one byte for each
  // of these and for a glyph's point count and advance, two bytes for the point total.
  out.push_back(static_cast<char>(font.gridHeight));
  out.push_back(static_cast<char>(font.baseline));
  out.push_back(static_cast<char>(font.pen));
  out.push_back(static_cast<char>(font.first));
  out.push_back(static_cast<char>(font.glyphs.size()));
  std::size_t points = 0;
  for (const Glyph& g : font.glyphs) points += g.points.size();
  Put16(out, static_cast<unsigned>(points));
  std::string name = font.name.substr(0, kNameSize);
  name.resize(kNameSize, '\0');
  out += name;
  std::size_t index = 0;
  for (const Glyph& g : font.glyphs) {
    // Start indices are a running sum, so glyphs of 3, 0 and 5 points start at 0, 3 and 3.
    Put16(out, static_cast<unsigned>(index));
    out.push_back(static_cast<char>(g.points.size()));
    out.push_back(static_cast<char>(g.advance));
    index += g.points.size();
  }
  for (const Glyph& g : font.glyphs) {
    for (const StrokePoint& p : g.points) {
      // The pen state shares a byte with x: pen down at x = 5 is written as 0x85.
      out.push_back(static_cast<char>((p.down ? 0x80 : 0) | (p.x & 0x7F)));
      out.push_back(static_cast<char>(p.y & 0x7F));
    }
  }
  return out;
}

std::optional<StrokeFont> ParseChr(std::string_view bytes, std::string* why) {
  auto fail = [&](const char* text) -> std::optional<StrokeFont> {
    Fail(why, text);
    return std::nullopt;
  };
  // Has to come first, as the header reads below rely on these 20 bytes.
  if (bytes.size() < kHeaderSize) return fail("shorter than its header");
  if (bytes.substr(0, 4) != "KCHR") return fail("not a stroked font");
  if (Byte(bytes, 4) != 1) return fail("unknown version");
  StrokeFont font;
  font.gridHeight = static_cast<int>(Byte(bytes, 5));
  font.baseline = static_cast<int>(Byte(bytes, 6));
  font.pen = static_cast<int>(Byte(bytes, 7));
  font.first = static_cast<int>(Byte(bytes, 8));
  const std::size_t count = Byte(bytes, 9);
  const std::size_t points = Get16(bytes, 10);
  if (font.gridHeight < 1 || font.gridHeight > kMaxCoord) return fail("bad grid height");
  if (font.baseline > font.gridHeight) return fail("baseline below the grid");
  if (font.pen < 1 || font.pen > 3) return fail("bad pen");
  if (font.first + count > 256) return fail("glyphs beyond code 255");
  const std::size_t tableAt = kHeaderSize;
  const std::size_t dataAt = tableAt + 4 * count;
  // An exact match, not a minimum: 2 glyphs and 10 points need 20 + 8 + 20 = 48 bytes. It also
  // keeps the table and point reads below within the bytes.
  if (bytes.size() != dataAt + 2 * points) return fail("size does not match its tables");
  const std::string_view name = bytes.substr(12, kNameSize);
  // A name that fills its eight bytes has no NUL; find then gives npos and substr takes all eight.
  font.name = std::string(name.substr(0, name.find('\0')));
  for (char c : font.name) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
      return fail("bad name");
  }
  font.glyphs.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t e = tableAt + 4 * i;
    const std::size_t start = Get16(bytes, e);
    const std::size_t n = Byte(bytes, e + 2);
    Glyph& g = font.glyphs[i];
    g.advance = static_cast<int>(Byte(bytes, e + 3));
    // Only the range is checked, so glyphs may share points or lie in any order.
    if (start + n > points) return fail("a glyph's strokes lie outside the file");
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t p = dataAt + 2 * (start + k);
      const unsigned b0 = Byte(bytes, p), b1 = Byte(bytes, p + 1);
      // Only y needs the test, since the mask below already holds x to 0-127.
      if (b1 > kMaxCoord) return fail("a point out of range");
      // The first point of a glyph loses its pen-down bit here, as there is no earlier point to
      // draw from.
      StrokePoint pt{(b0 & 0x80) != 0 && k > 0, static_cast<int>(b0 & 0x7F), static_cast<int>(b1)};
      g.points.push_back(pt);
    }
  }
  return font;
}

int TextWidth(const StrokeFont& font, std::string_view text, int height) {
  const double s = Scale(font, height);
  int advance = 0;
  for (char c : text) {
    if (const Glyph* g = font.Find(static_cast<unsigned char>(c))) advance += g->advance;
  }
  // Advances are summed in grid units and rounded once, so rounding errors do not pile up over a
  // long text.
  return Px(advance * s);
}

void DrawLine(PixelSink& sink, int x0, int y0, int x1, int y1, std::uint8_t colour, int pen) {
  // A thicker pen grows to the right and downwards, so it can reach one pixel beyond the ends of
  // the line.
  auto plot = [&](int x, int y) {
    sink.Plot(x, y, colour);
    if (pen >= 2) sink.Plot(x + 1, y, colour);
    if (pen >= 3) {
      sink.Plot(x, y + 1, colour);
      sink.Plot(x + 1, y + 1, colour);
    }
  };
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // Bresenham's method: err weighs the two directions against each other, with dy held negative.
  // From (0,0) to (3,1) err starts at 2, and the pixels are (0,0), (1,0), (2,1), (3,1).
  int err = dx + dy;
  for (;;) {
    plot(x0, y0);
    if (x0 == x1 && y0 == y1) return;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void DrawText(PixelSink& sink, const StrokeFont& font, std::string_view text, int x, int y,
              int height, std::uint8_t colour) {
  const double s = Scale(font, height);
  // The pen only thickens letters that are big enough to carry it.
  const int pen = height >= 6 ? font.pen : 1;
  int advance = 0;
  for (char c : text) {
    const Glyph* g = font.Find(static_cast<unsigned char>(c));
    // A character without a glyph is skipped and takes no room, just as in TextWidth.
    if (g == nullptr) continue;
    int px = 0, py = 0;
    const std::size_t n = g->points.size();
    for (std::size_t i = 0; i < n; ++i) {
      const StrokePoint& p = g->points[i];
      // Each point is rounded from its own place in the whole text, not from the previous pixel,
      // which keeps strokes that share a grid point joined.
      const int nx = x + Px((advance + p.x) * s), ny = y + Px(p.y * s);
      if (p.down && i > 0) DrawLine(sink, px, py, nx, ny, colour, pen);
      // A move that no line follows is a dot.
      if ((!p.down || i == 0) && (i + 1 == n || !g->points[i + 1].down))
        DrawLine(sink, nx, ny, nx, ny, colour, pen);
      px = nx;
      py = ny;
    }
    advance += g->advance;
  }
}

}  // namespace savers
