// Reading back the pictures that the terminal forms send, for tests: a
// sixel sequence decoded to its colour registers and the register of every
// pixel, and a kitty image's payload put together, base64 decoded and
// inflated to its pixels.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::testing {

struct SixelImage {
  int width = 0, height = 0;  // from the raster attributes
  // Colour registers as defined (percent r, g, b), -1 where undefined.
  std::array<std::array<int, 3>, 256> registers;
  std::vector<int> pixels;  // the register of each pixel, -1 where none was set
  int At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// The numbers at s[i...] separated by ';', i left after them.
inline std::vector<int> SixelNumbers(std::string_view s, std::size_t& i) {
  std::vector<int> out;
  int v = 0;
  bool any = false;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
    if (s[i] == ';') {
      out.push_back(v);
      v = 0;
      any = false;
    } else {
      v = v * 10 + (s[i] - '0');
      any = true;
    }
    ++i;
  }
  if (any || !out.empty()) out.push_back(v);
  return out;
}

// The first sixel sequence (ESC P ... q ... ESC \) in bytes; nullopt when
// there is none or it is malformed.
inline std::optional<SixelImage> DecodeSixel(std::string_view bytes) {
  const std::size_t begin = bytes.find("\x1bP");
  if (begin == std::string_view::npos) return std::nullopt;
  const std::size_t q = bytes.find('q', begin);
  const std::size_t end = bytes.find("\x1b\\", begin);
  if (q == std::string_view::npos || end == std::string_view::npos || q > end) return std::nullopt;
  const std::string_view s = bytes.substr(q + 1, end - q - 1);
  SixelImage img;
  for (auto& r : img.registers) r = {-1, -1, -1};
  std::size_t i = 0;
  if (i < s.size() && s[i] == '"') {
    ++i;
    const std::vector<int> ra = SixelNumbers(s, i);
    if (ra.size() != 4) return std::nullopt;
    img.width = ra[2];
    img.height = ra[3];
  }
  if (img.width <= 0 || img.height <= 0) return std::nullopt;
  img.pixels.assign(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height), -1);
  int x = 0, band = 0, colour = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '#') {
      ++i;
      const std::vector<int> n = SixelNumbers(s, i);
      if (n.empty() || n[0] < 0 || n[0] > 255) return std::nullopt;
      colour = n[0];
      if (n.size() == 5) {
        if (n[1] != 2) return std::nullopt;  // RGB only
        img.registers[static_cast<std::size_t>(colour)] = {n[2], n[3], n[4]};
      } else if (n.size() != 1) {
        return std::nullopt;
      }
      continue;
    }
    int repeat = 1;
    if (c == '!') {
      ++i;
      const std::vector<int> n = SixelNumbers(s, i);
      if (n.size() != 1 || i >= s.size()) return std::nullopt;
      repeat = n[0];
    } else if (c == '$') {
      x = 0;
      ++i;
      continue;
    } else if (c == '-') {
      x = 0;
      ++band;
      ++i;
      continue;
    }
    const int bits = s[i] - '?';
    if (bits < 0 || bits > 63) return std::nullopt;
    ++i;
    for (int k = 0; k < repeat; ++k, ++x) {
      for (int r = 0; r < 6; ++r) {
        if ((bits & (1 << r)) == 0) continue;
        const int y = band * 6 + r;
        if (x >= img.width || y >= img.height) return std::nullopt;  // beyond the picture
        img.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                   static_cast<std::size_t>(x)] = colour;
      }
    }
  }
  return img;
}

struct KittyImage {
  std::string keys;    // the first command's keys ("a=T,f=24,...")
  std::string pixels;  // as sent, inflated where o=z
};

// The last image (a=T) that the bytes transmit, its chunks put together.
inline std::optional<KittyImage> DecodeLastKittyImage(std::string_view bytes) {
  std::optional<KittyImage> last;
  std::string payload, keys;
  bool inImage = false;
  for (std::size_t at = bytes.find("\x1b_G"); at != std::string_view::npos;
       at = bytes.find("\x1b_G", at + 3)) {
    const std::size_t end = bytes.find("\x1b\\", at);
    if (end == std::string_view::npos) break;
    const std::string_view cmd = bytes.substr(at + 3, end - at - 3);
    const std::size_t semi = cmd.find(';');
    const std::string_view k = cmd.substr(0, semi);
    const std::string_view data = semi == std::string_view::npos ? "" : cmd.substr(semi + 1);
    if (k.find("a=T") != std::string_view::npos) {
      inImage = true;
      keys = std::string(k);
      payload.clear();
    }
    if (!inImage) continue;
    payload.append(data);
    if (k.find("m=1") == std::string_view::npos) {
      inImage = false;
      // Base64.
      std::string raw;
      int bitsHeld = 0;
      std::uint32_t acc = 0;
      for (char c : payload) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        if (c >= '0' && c <= '9') v = c - '0' + 52;
        if (c == '+') v = 62;
        if (c == '/') v = 63;
        if (v < 0) continue;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bitsHeld += 6;
        if (bitsHeld >= 8) {
          bitsHeld -= 8;
          raw.push_back(static_cast<char>((acc >> bitsHeld) & 0xFF));
        }
      }
      KittyImage img;
      img.keys = keys;
      if (keys.find("o=z") != std::string::npos) {
        std::string out(1 << 20, '\0');
        uLongf n = out.size();
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n,
                       reinterpret_cast<const Bytef*>(raw.data()), raw.size()) != Z_OK)
          return std::nullopt;
        out.resize(n);
        img.pixels = std::move(out);
      } else {
        img.pixels = std::move(raw);
      }
      last = std::move(img);
    }
  }
  return last;
}

}  // namespace platform::testing
