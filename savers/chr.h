// Stroked fonts (.CHR): letters as pen strokes on a small grid, drawn at any
// size. The savers draw their big letters with them.
//
// File format, all numbers unsigned, multi-byte numbers little-endian:
//
//   offset size  field
//   0      4     "KCHR"
//   4      1     version, 1
//   5      1     grid height: the design height of a line of letters, top
//                (y = 0) to the lowest point a glyph may reach; a glyph is
//                drawn scaled so that this height fills the height asked for
//   6      1     baseline: y of the line the capitals stand on
//   7      1     pen: 1 one pixel, 2 two pixels wide, 3 two wide and two high
//   8      1     first character code
//   9      1     glyph count N (first + N <= 256)
//   10     2     point count P of the stroke data
//   12     8     font name, ASCII, padded with NUL bytes
//   20     4*N   glyph table, one entry per character from the first on:
//                  2  index of the glyph's first point in the stroke data
//                  1  number of points of the glyph
//                  1  advance: grid columns from this letter to the next
//   20+4N  2*P   stroke data, two bytes a point:
//                  bit 7 of the first byte: 1 = pen down (a line from the
//                  previous point), 0 = pen up (move only); bits 0-6: x;
//                  second byte: y (0-127)
//
// A glyph with no points is a blank of its advance (the space). A pen-down
// point that has no point before it in its glyph is taken as a move.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace savers {

struct StrokePoint {
  bool down = false;  // a line from the previous point
  int x = 0, y = 0;
  bool operator==(const StrokePoint&) const = default;
};

struct Glyph {
  int advance = 0;
  std::vector<StrokePoint> points;
};

struct StrokeFont {
  std::string name;
  int gridHeight = 1;
  int baseline = 1;
  int pen = 1;
  int first = 32;
  std::vector<Glyph> glyphs;  // for first, first + 1, ...

  // The glyph of a character: small letters fall back to capitals when the
  // font has none; nullptr when the font has neither.
  const Glyph* Find(unsigned char c) const;
};

// The bytes of a .CHR file.
std::string EncodeChr(const StrokeFont& font);
// A .CHR file read back; nullopt with the reason in *why when the bytes are
// no sound font (any damage: short, wrong magic or version, a table or a
// stroke that points outside the file, coordinates out of range).
std::optional<StrokeFont> ParseChr(std::string_view bytes, std::string* why = nullptr);

// A place to draw on: pixels that a rasteriser sets.
class PixelSink {
 public:
  virtual ~PixelSink() = default;
  virtual void Plot(int x, int y, std::uint8_t colour) = 0;
};

// Width in pixels of a text drawn at a given pixel height.
int TextWidth(const StrokeFont& font, std::string_view text, int height);
// Draws a text with its top-left corner at (x, y), the font's grid height
// scaled to height pixels; pixels outside the sink are the sink's concern.
void DrawText(PixelSink& sink, const StrokeFont& font, std::string_view text, int x, int y,
              int height, std::uint8_t colour);
// A straight line, both ends included.
void DrawLine(PixelSink& sink, int x0, int y0, int x1, int y1, std::uint8_t colour, int pen = 1);

}  // namespace savers
