// The frame of mode 13h in Unicode block symbols, one symbol and two
// colours a cell. libchafa chooses the symbols once for a picture, and they
// are kept while its palette indices stay the same; each frame then only
// colours the cells: a cell's two colours are those of the frame's pixels
// on either side of its symbol's shape (on each side, the middle value of
// each component over the side's pixels), which the palette gives at once.
// A fade, which changes only the colours, costs a recolouring a frame.
//
// The symbols follow the picture's own colours where its palette tells its
// indices apart. A picture that comes in a palette that does not (the
// first frame of a fade in from black, where nearly every colour is still
// black) has them chosen from its indices as grey levels: pixels of one
// index always share their colour, and the colours of a palette change
// gradually from one index to the next more often than not.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/video/video.h"

namespace platform {

struct ChafaLibrary;

// The shape of a block symbol (space, the full, half, quarter and eighth
// blocks) on a grid of 8x8: bit y * 8 + x is set where the symbol covers
// the cell with its foreground. None for any other character.
std::optional<std::uint64_t> BlockShape(char32_t symbol);
// Whether a cell of w x h pixels shows its foreground at pixel (x, y)
// under that shape (the eighth of the cell that the pixel's centre lies
// in).
bool ShapeCovers(std::uint64_t shape, int x, int y, int w, int h);

class SymbolPicture {
 public:
  // cols x rows cells of cellW x cellH pixels; colours256: the 240 colours
  // of the 256-colour cube and grey ramp, else true colour.
  SymbolPicture(std::shared_ptr<const ChafaLibrary> lib, int cols, int rows, int cellW, int cellH,
                bool colours256);
  ~SymbolPicture();
  SymbolPicture(const SymbolPicture&) = delete;
  SymbolPicture& operator=(const SymbolPicture&) = delete;

  // Appends the picture's rows in the frame's colours, row r at (col,
  // row + r) of the terminal (placed, never a line feed).
  void Append(const VgaFrame& frame, const VgaPalette& palette, int col, int row, std::string& out);
  // Whether the last Append found the indices as before and kept the
  // symbols.
  bool KeptSymbols() const { return kept_; }

 private:
  struct Chafa;
  struct Entry {
    std::uint8_t index;
    std::uint16_t weight;  // the side's pixels of that palette index
  };
  struct Side {
    std::uint32_t begin = 0, end = 0;  // its entries
    std::uint32_t weight = 0;          // its pixels
    int major = -1;                    // the index of more than half of them, if any
  };
  // Consecutive pixels of a cell's row or column that show the same pixel
  // of the frame in the same eighth of the cell.
  struct Run {
    int src;  // the frame's column, or its row's offset
    std::uint8_t grid;
    std::uint8_t weight;
  };
  struct Cell {
    char32_t symbol = U' ';
    int fg = -1, bg = -1;  // the sides, none where the symbol leaves no pixel to one
  };
  void Choose(const VgaFrame& frame, const VgaPalette& palette);
  // The side of the entries from begin to the end, kept once.
  int KeepSide(std::uint32_t begin, std::uint32_t weight, int major);
  // The side's colour: 0xRRGGBB, or an index of the 256 colours.
  std::uint32_t ColourOf(const Side& side, const std::uint8_t (*rgb)[3]);

  int cols_, rows_;
  bool colours256_;
  std::unique_ptr<Chafa> chafa_;
  std::vector<Cell> cells_;
  std::vector<Side> sides_;  // each distinct side once (cells of one colour or gradient are alike)
  std::vector<std::uint32_t> colours_;  // of each side, this frame
  std::unordered_map<std::uint64_t, int> sideByHash_;
  std::vector<Entry> entries_;
  // For each side, its entries in the order of each component's values.
  std::vector<std::uint8_t> order_;
  std::vector<std::vector<Run>> colRuns_, rowRuns_;  // of each column and row of cells
  std::string rgba_;
  VgaFrame indices_{};
  bool chosen_ = false;
  bool kept_ = false;
};

}  // namespace platform
