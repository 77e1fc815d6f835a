// ZSoft PCX pictures of 8 bits a pixel, run-length encoded, with the
// 256-colour palette in the last 768 bytes: the decoder that draws one into
// the 320x200 frame of mode 13h, and an encoder for making pictures.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumen {

inline constexpr std::size_t kPcxHeaderBytes = 128;
inline constexpr std::size_t kPcxPaletteBytes = 768;
// A header and a palette: anything shorter is no picture.
inline constexpr std::size_t kPcxMinBytes = 896;
// A 320x200 picture takes at most about 130,000 bytes even when every pixel
// needs a run byte; a file beyond this is refused.
inline constexpr std::size_t kPcxMaxBytes = 4 * 1024 * 1024;

struct PcxGeometry {
  int width = 0;     // Xmax - Xmin + 1
  int rows = 0;      // Ymax - Ymin + 1
  int rowBytes = 0;  // bytes decoded for each row
};

// The picture's size from its header (the data must hold 128 bytes). The
// row length is the header's bytes-per-line when that is at least the width
// and no more than 8 beyond it (pictures that pad their rows, or that do
// not, as the common encoders write odd widths); otherwise the width, made
// even.
PcxGeometry ReadPcxGeometry(std::span<const std::uint8_t> data);

// Decodes one row of count bytes from data[src] onto the frame's row at
// column col, and gives the source position after it. A run is not cut at
// the row's end: for a row that lies on the screen its extra bytes go on in
// the next cells of the frame, past the right edge onto the next screen
// row, up to the frame's end; of a row wider than the screen, what lies
// right of column 319 is not drawn. Nothing below row 199 is drawn.
// Decoding stops at the end of the data.
std::size_t DecodePcxRow(int count, std::span<const std::uint8_t> data, std::size_t src,
                         std::uint8_t* frame, int row, int col);

// Draws the picture (header at data[0], encoded rows from data[128]) with
// its top-left corner at column, row of a 320x200 frame.
void DrawPcx(std::uint8_t* frame, int column, int row, std::span<const std::uint8_t> data);

// ---- Encoding ------------------------------------------------------------

enum class PcxRows {
  kZSoft,     // rows padded to an even length, as ZSoft's own programs write
  kUnpadded,  // the width as it is, as netpbm and ImageMagick write odd widths
};

// A picture of width x height palette indices (row by row) and a palette of
// 256 x (r, g, b) in 0-255.
std::string EncodePcx(int width, int height, std::span<const std::uint8_t> pixels,
                      std::span<const std::uint8_t, 768> palette, PcxRows rows = PcxRows::kZSoft);

}  // namespace lumen
