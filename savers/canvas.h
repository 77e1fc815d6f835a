// What a saver draws on: a grid of coloured dots sized by the driver, with
// a layer of text cells above it, and the driver's way of turning both into
// the cells of the 80x25 text screen. A video surface for the 320x200 mode
// takes the same canvas at its own size.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/font/screen_font.h"
#include "platform/screen.h"
#include "platform/video/video.h"
#include "savers/bgi.h"
#include "savers/chr.h"

namespace savers {

struct CanvasSize {
  int width = 80, height = 25;
};

// The dots a drawing kind gives on an 80x25 text screen.
CanvasSize SizeFor(DrawKind kind);

// The braille kinds draw each cell's 2x4 dots as one braille pattern. Those
// are no glyphs of code page 437, so the saver puts in force a character set
// of its own while it runs: byte n shows the pattern U+2800 + n, whose bits
// are the dots 1 to 8 (down the left column 1 2 3, down the right 4 5 6,
// then 7 and 8 on the bottom row).
bool IsBraille(DrawKind kind);
const platform::GlyphTable& BrailleGlyphs();
// The byte of that set for the dots of a cell, dots[row][column] lit.
std::uint8_t BrailleByte(const bool (&dots)[4][2]);
// The kinds that draw in the 320x200 mode.
bool IsVideo(DrawKind kind);

class Canvas : public PixelSink {
 public:
  explicit Canvas(CanvasSize size = {});
  int Width() const { return w_; }
  int Height() const { return h_; }
  // Dots per text cell, across and down.
  int DotsPerCol() const { return w_ / 80 > 0 ? w_ / 80 : 1; }
  int DotsPerRow() const { return h_ / 25 > 0 ? h_ / 25 : 1; }

  void Clear();
  // Colour 0 is black; 1-15 the PC's text colours (the low four bits of a
  // byte: a 256-colour surface will widen the dots). Dots off the canvas
  // are passed over.
  void Plot(int x, int y, std::uint8_t colour) override;
  std::uint8_t At(int x, int y) const;
  void FillRect(int x, int y, int w, int h, std::uint8_t colour);

  // Text above the dots, one character per cell (column and row from 1),
  // clipped to the screen. A glyph of 0 leaves the cell to the dots.
  void Label(int col, int row, std::string_view text, std::uint8_t attr);
  const platform::Cell& LabelAt(int col, int row) const;
  void ClearLabels();

 private:
  int w_, h_;
  std::vector<std::uint8_t> dots_;
  std::vector<platform::Cell> labels_;
};

// Where the text screen does not show (braille, the 320x200 mode) the
// labels are drawn as dots in stroke letters: each row's runs of text,
// trimmed of blanks, centred where they stood, as high as fits (up to two
// rows, and above the labels of the rows below), on black. The labels are
// cleared.
void LabelsToDots(Canvas& canvas, const StrokeFont& font);

// The canvas (320x200) into the frame of the 320x200 mode, a dot's colour
// as the index of the standard VGA colours.
void PaintFrame(const Canvas& canvas, platform::Video& video);

// The text screen cell that shows the dots under one cell in a kind's way,
// or the label there.
platform::Cell CellFor(const Canvas& canvas, DrawKind kind, int col, int row);

// Puts the canvas on the screen (80x25 from the top left, black beyond on
// a larger screen), writing only the rows that changed, as cells of the
// screen and no program output. Gives the number of cells that changed.
int Present(const Canvas& canvas, DrawKind kind, platform::Screen& screen);

}  // namespace savers
