// The logo viewer on the headless machine: pictures made with the kit's own
// PCX writer, $1.VOX, and the frames the display showed.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "logo/logo.h"
#include "logo/lumen/pcx.h"
#include "platform/headless/headless.h"

namespace logotest {

// A picture: pixels and a palette of 8-bit colours.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::array<std::uint8_t, 768> palette{};

  std::uint8_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  std::string Pcx(lumen::PcxRows rows = lumen::PcxRows::kZSoft) const {
    return lumen::EncodePcx(width, height, pixels, palette, rows);
  }
};

// A picture whose pixel values follow x and y, with a palette in which
// every colour is distinct and bright enough to see a fade.
inline Picture Pattern(int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.pixels[static_cast<std::size_t>(y * width + x)] =
          static_cast<std::uint8_t>(1 + (x * 7 + y * 13) % 255);
  for (int i = 0; i < 256; ++i) {
    p.palette[static_cast<std::size_t>(i) * 3] = static_cast<std::uint8_t>(i);
    p.palette[static_cast<std::size_t>(i) * 3 + 1] = static_cast<std::uint8_t>(255 - i);
    p.palette[static_cast<std::size_t>(i) * 3 + 2] = static_cast<std::uint8_t>(128 + i / 2);
  }
  return p;
}

inline std::string SourceFile(const std::string& rel) {
  std::ifstream in(std::string(KOV_CONFIGURED_SOURCE_DIR) + "/" + rel, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class LogoTest : public ::testing::Test {
 protected:
  // The viewer in C:\, with $1.VOX holding hold (none when empty).
  int RunLogo(const std::vector<std::string>& args, const std::string& hold = "2000\r\n") {
    if (!hold.empty()) pf.WriteHostFile("$1.VOX", hold);
    return logo::Run(pf, args);
  }
  std::vector<const platform::VideoRecord*> Palettes() const { return pf.VideoLog().PaletteSets(); }
  // The frame as it was last shown in the graphics mode.
  const platform::VideoRecord& LastGraphics() const {
    const auto& all = pf.VideoLog().Records();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->mode == platform::bios::kVga320x200) return *it;
    ADD_FAILURE() << "no frame in the graphics mode";
    return all.front();
  }
  // The rows below the banner that are not empty.
  std::vector<std::string> Lines(int from = 1) const { return pf.Lines(from); }

  platform::HeadlessPlatform pf;
};

}  // namespace logotest
