#include "logo/lumen/pcx.h"

#include <algorithm>
#include <cstring>

#include "platform/video/video.h"

namespace lumen {

namespace {

int Word(std::span<const std::uint8_t> d, std::size_t at) {
  // Signed 16-bit little-endian.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8)));
}

int UnsignedWord(std::span<const std::uint8_t> d, std::size_t at) {
  return d[at] | (d[at + 1] << 8);
}

void PutWord(std::string& s, std::size_t at, int v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

PcxGeometry ReadPcxGeometry(std::span<const std::uint8_t> data) {
  PcxGeometry g;
  if (data.size() < kPcxHeaderBytes) return g;
  g.width = Word(data, 8) - Word(data, 4) + 1;
  g.rows = Word(data, 10) - Word(data, 6) + 1;
  const int bytesPerLine = UnsignedWord(data, 66);
  if (g.width >= 1 && bytesPerLine >= g.width && bytesPerLine <= g.width + 8)
    g.rowBytes = bytesPerLine;
  else
    g.rowBytes = g.width % 2 != 0 ? g.width + 1 : g.width;
  return g;
}

std::size_t DecodePcxRow(int count, std::span<const std::uint8_t> data, std::size_t src,
                         std::uint8_t* frame, int row, int col) {
  using platform::kVgaHeight;
  using platform::kVgaWidth;
  const bool rowShown = row >= 0 && row < kVgaHeight;
  std::uint8_t* line = rowShown ? frame + static_cast<std::ptrdiff_t>(row) * kVgaWidth : nullptr;
  // The part of a run's columns that lies on the frame.
  auto put = [&](long x, long n, std::uint8_t v) {
    if (!line) return;
    const long from = std::max(x, 0L), to = std::min(x + n, static_cast<long>(kVgaWidth));
    if (from < to) std::fill(line + from, line + to, v);
  };
  long x = col;
  const long end = static_cast<long>(col) + count;
  const std::uint8_t* const d = data.data();
  const std::size_t size = data.size();
  if (line && col >= 0 && end <= kVgaWidth) {
    // A row that lies on the screen is decoded as into video memory, one
    // row after the other: a run that reaches past the row's end goes on
    // in the cells after it (past the right edge, onto the next screen
    // row), up to the end of the frame.
    constexpr long kFrameEnd = static_cast<long>(kVgaWidth) * kVgaHeight;
    long at = static_cast<long>(row) * kVgaWidth + col;
    const long stop = at + count;
    while (at < stop && src < size) {
      const std::uint8_t b = d[src++];
      if (b < 192) {
        if (at < kFrameEnd) frame[at] = b;
        ++at;
        continue;
      }
      if (src >= size) break;  // a run without its value
      const std::uint8_t v = d[src++];
      const long n = b - 192;
      if (at < kFrameEnd)
        std::memset(frame + at, v, static_cast<std::size_t>(std::min(n, kFrameEnd - at)));
      at += n;
    }
    return src;
  }
  if (line && col >= 0) {
    // A row wider than the screen from where it starts: what lies right of
    // the edge is not drawn.
    while (x < end && src < size) {
      const std::uint8_t b = d[src++];
      if (b < 192) {
        if (x < kVgaWidth) line[x] = b;
        ++x;
        continue;
      }
      if (src >= size) break;  // a run without its value
      const std::uint8_t v = d[src++];
      const long n = b - 192;
      if (x + n <= kVgaWidth)
        std::memset(line + x, v, static_cast<std::size_t>(n));
      else
        put(x, n, v);
      x += n;
    }
    return src;
  }
  while (x < end && src < size) {
    const std::uint8_t b = d[src++];
    if (b >= 192) {
      if (src >= size) break;  // a run without its value
      const std::uint8_t v = d[src++];
      const long n = b - 192;
      put(x, n, v);
      x += n;
    } else {
      put(x, 1, b);
      ++x;
    }
  }
  return src;
}

void DrawPcx(std::uint8_t* frame, int column, int row, std::span<const std::uint8_t> data) {
  if (data.size() < kPcxHeaderBytes) return;
  const PcxGeometry g = ReadPcxGeometry(data);
  std::size_t src = kPcxHeaderBytes;
  // Rows below the frame are never seen: decoding stops at its bottom.
  const long lastRow = std::min<long>(static_cast<long>(row) + g.rows, platform::kVgaHeight);
  for (long y = row; y < lastRow && src < data.size(); ++y)
    src = DecodePcxRow(g.rowBytes, data, src, frame, static_cast<int>(y), column);
}

std::string EncodePcx(int width, int height, std::span<const std::uint8_t> pixels,
                      std::span<const std::uint8_t, 768> palette, PcxRows rows) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  const int bytesPerLine = rows == PcxRows::kZSoft ? (width + 1) / 2 * 2 : width;
  std::string out(kPcxHeaderBytes, '\0');
  out[0] = 10;  // ZSoft
  out[1] = 5;   // version 3.0 and later: with a 256-colour palette
  out[2] = 1;   // run-length encoded
  out[3] = 8;   // bits a pixel
  PutWord(out, 8, width - 1);
  PutWord(out, 10, height - 1);
  PutWord(out, 12, 72);
  PutWord(out, 14, 72);
  out[65] = 1;  // planes
  PutWord(out, 66, bytesPerLine);
  PutWord(out, 68, 1);  // colour palette
  std::vector<std::uint8_t> line(static_cast<std::size_t>(bytesPerLine));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < bytesPerLine; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x);
      line[static_cast<std::size_t>(x)] = x < width && i < pixels.size() ? pixels[i] : 0;
    }
    // Runs of up to 63, never across the end of a row.
    for (std::size_t x = 0; x < line.size();) {
      std::size_t n = 1;
      while (x + n < line.size() && n < 63 && line[x + n] == line[x]) ++n;
      if (n > 1 || line[x] >= 192) out.push_back(static_cast<char>(192 + n));
      out.push_back(static_cast<char>(line[x]));
      x += n;
    }
  }
  out.push_back(12);  // the palette's marker
  out.append(reinterpret_cast<const char*>(palette.data()), palette.size());
  return out;
}

}  // namespace lumen
