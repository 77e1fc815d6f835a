// The frame of mode 13h as sixels, straight from its palette indices: the
// 320x200 pixels scaled to the picture's size on the terminal by nearest
// neighbour (every pixel of the terminal shows one whole pixel of the
// frame), colour register n holding palette entry n, so each pixel shows
// its exact VGA colour and nothing is quantised. The encoded pixels are
// kept while the indices stay the same: a frame of a fade, which changes
// only the colours, is the 256 register definitions and the kept data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/video/video.h"

namespace platform {

class SixelPicture {
 public:
  // width x height: the picture's pixels on the terminal.
  SixelPicture(int width, int height);

  int Width() const { return w_; }
  int Height() const { return h_; }
  // Appends the sixel sequence (DCS to ST) that shows the frame.
  void Append(const VgaFrame& frame, const VgaPalette& palette, std::string& out);
  // Whether the last Append found the indices as before and sent the kept
  // data.
  bool KeptData() const { return kept_; }

 private:
  void EncodePixels(const VgaFrame& frame);

  int w_, h_;
  std::vector<int> srcY_;              // the frame's row for each pixel row
  std::vector<std::uint16_t> weight_;  // pixel columns that each frame column fills
  std::vector<std::uint8_t> bits_;     // one band's sixels, per colour and frame column
  VgaFrame indices_{};
  bool haveData_ = false;
  bool kept_ = false;
  std::string data_;
};

// A sixel register's colour from a 6-bit VGA value (percent, 0-100), and
// back: the pair is exact for every value.
int SixelPercent(int vga6);
int VgaFromSixelPercent(int percent);

}  // namespace platform
