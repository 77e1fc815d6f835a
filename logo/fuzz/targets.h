// What the fuzzers feed any bytes into, shared with the tests that replay
// every input that ever failed: the PCX decoder with its palette, and the
// reader of $1.VOX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "logo/logo.h"
#include "logo/lumen/pcx.h"
#include "platform/video/video.h"

namespace logofuzz {

// A file's bytes as ShowPcx takes them: refused unless of a plausible
// size, else the palette from its last 768 bytes and the picture drawn.
inline void DecodeAnyPcx(const std::uint8_t* data, std::size_t size) {
  if (size < lumen::kPcxMinBytes || size > lumen::kPcxMaxBytes) return;
  const std::span<const std::uint8_t> bytes(data, size);
  platform::VgaPalette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = static_cast<std::uint8_t>(bytes[size - lumen::kPcxPaletteBytes + i] >> 2);
  platform::VgaFrame frame{};
  lumen::DrawPcx(frame.data(), 0, 0, bytes);
  // Also drawn away from the corner, where clipping does the work.
  lumen::DrawPcx(frame.data(), 300, 190, bytes);
  const lumen::PcxGeometry g = lumen::ReadPcxGeometry(bytes);
  if (g.rowBytes < 0 && g.width > 0) __builtin_trap();  // a row length is never negative
}

inline void ReadAnyHoldFile(const std::uint8_t* data, std::size_t size) {
  const auto hold =
      logo::ParseHoldTime(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)hold;
}

}  // namespace logofuzz
