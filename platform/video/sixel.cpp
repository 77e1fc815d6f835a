/*
 * Encodes a palette frame as one sixel sequence. The constructor works out once how frame rows and
 * columns spread over the picture's pixels; Append then sends the size, all the colour registers
 * and the pixel data. The data names registers only by number, so it is encoded again only when
 * the indices change, while the registers go out with every frame.
 */
#include "platform/video/sixel.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/video/decimal.h"

namespace platform {

namespace {

// n sixels of one pattern: "!n" and the pattern where that is shorter.
void AppendRun(std::string& out, char sixel, unsigned n) {
  // At four the short form wins: "!4~" is three characters against four. At three both are the
  // same length.
  if (n >= 4) {
    out.push_back('!');
    AppendDecimal(out, n);
    out.push_back(sixel);
  } else {
    out.append(n, sixel);
  }
}

constexpr int kColours = 256;

}  // namespace

int SixelPercent(int vga6) {
  // Adding 31, half of 63 rounded down, rounds to the nearest percent: 32 gives 3231 / 63 = 51.
  return (std::clamp(vga6, 0, 63) * 100 + 31) / 63;
}

int VgaFromSixelPercent(int percent) {
  // The way back rounds too: 51 gives 3263 / 100 = 32. A percent is finer than a 6-bit step, so
  // the rounding error never reaches the next value.
  return (std::clamp(percent, 0, 100) * 63 + 50) / 100;
}

SixelPicture::SixelPicture(int width, int height)
    : w_(std::max(width, 1)),
      h_(std::max(height, 1)),
      srcY_(static_cast<std::size_t>(h_)),
      weight_(kVgaWidth, 0),
      bits_(static_cast<std::size_t>(kColours) * kVgaWidth, 0) {
  for (int y = 0; y < h_; ++y) srcY_[static_cast<std::size_t>(y)] = y * kVgaHeight / h_;
  // The weights add up to w_. A width of 640 gives each frame column 2; a width of 160 leaves
  // every odd column at 0, and such columns are skipped below.
  for (int x = 0; x < w_; ++x) ++weight_[static_cast<std::size_t>(x * kVgaWidth / w_)];
}

void SixelPicture::Append(const VgaFrame& frame, const VgaPalette& palette, std::string& out) {
  // haveData_ is needed because indices_ starts as zeros: a first frame of index 0 throughout
  // would otherwise match and send empty data.
  kept_ = haveData_ && std::memcmp(indices_.data(), frame.data(), frame.size()) == 0;
  if (!kept_) {
    EncodePixels(frame);
    indices_ = frame;
    haveData_ = true;
  }
  // Pixels of 1:1, the size given; positions of pattern 0 are left as they
  // are (every pixel is set by one colour).
  out += "\x1bP0;1;0q\"1;1;";
  AppendDecimal(out, static_cast<unsigned>(w_));
  out.push_back(';');
  AppendDecimal(out, static_cast<unsigned>(h_));
  for (int i = 0; i < kColours; ++i) {
    out.push_back('#');
    AppendDecimal(out, static_cast<unsigned>(i));
    out += ";2;";
    for (int k = 0; k < 3; ++k) {
      if (k > 0) out.push_back(';');
      AppendDecimal(
          out, static_cast<unsigned>(SixelPercent(palette[static_cast<std::size_t>(i * 3 + k)])));
    }
  }
  out += data_;
  out += "\x1b\\";
}

void SixelPicture::EncodePixels(const VgaFrame& frame) {
  data_.clear();
  // At the start of each band seen is all false and bits_ all zero; the output loop below restores
  // both for the colours it writes.
  std::array<bool, kColours> seen{};
  std::array<int, kColours> lo{}, hi{};
  std::vector<std::uint8_t> used;
  used.reserve(kColours);
  // The first pixel column of each frame column.
  std::array<unsigned, kVgaWidth> start{};
  for (int sx = 1; sx < kVgaWidth; ++sx)
    start[static_cast<std::size_t>(sx)] =
        start[static_cast<std::size_t>(sx - 1)] + weight_[static_cast<std::size_t>(sx - 1)];

  // Rounded up, so a height of 400 makes 67 bands, the last with 4 rows.
  const int bands = (h_ + 5) / 6;
  for (int b = 0; b < bands; ++b) {
    const int y0 = b * 6, rows = std::min(6, h_ - y0);
    const std::uint8_t* src[6] = {};
    for (int r = 0; r < rows; ++r)
      src[r] = frame.data() +
               static_cast<std::size_t>(srcY_[static_cast<std::size_t>(y0 + r)]) * kVgaWidth;
    // Each colour's six-pixel patterns across the band, at the frame's
    // resolution: the terminal's columns of one frame column are alike.
    used.clear();
    for (int sx = 0; sx < kVgaWidth; ++sx) {
      // The output loop passes over these columns too, so bits set here would stay behind for the
      // next band.
      if (weight_[static_cast<std::size_t>(sx)] == 0) continue;
      for (int r = 0; r < rows; ++r) {
        const std::uint8_t c = src[r][sx];
        if (!seen[c]) {
          seen[c] = true;
          used.push_back(c);
          lo[c] = sx;
        }
        bits_[static_cast<std::size_t>(c) * kVgaWidth + static_cast<std::size_t>(sx)] |=
            static_cast<std::uint8_t>(1u << r);
        hi[c] = sx;
      }
    }
    // Each colour is a pass of its own over the band, with blanks where other colours stand.
    for (std::size_t u = 0; u < used.size(); ++u) {
      const std::uint8_t c = used[u];
      data_.push_back('#');
      AppendDecimal(data_, c);
      std::uint8_t* row = bits_.data() + static_cast<std::size_t>(c) * kVgaWidth;
      char run = '?';
      // The blanks count picture columns, not frame columns: with weights of 2, a colour first
      // seen in column 10 starts with 20 of them. At column 0 the count is 0 and nothing is
      // written for it.
      unsigned n = start[static_cast<std::size_t>(lo[c])];  // empty up to the first
      for (int sx = lo[c]; sx <= hi[c]; ++sx) {
        const unsigned wgt = weight_[static_cast<std::size_t>(sx)];
        if (wgt == 0) continue;
        // The six bits, top row lowest, are added to '?': rows 0 and 1 set make 3, which is 'B'.
        const char sixel = static_cast<char>('?' + row[sx]);
        row[sx] = 0;
        if (sixel == run) {
          n += wgt;
        } else {
          if (n > 0) AppendRun(data_, run, n);
          run = sixel;
          n = wgt;
        }
      }
      // The last run is still pending here. It holds at least the column hi[c], and the blanks
      // after that are left out.
      AppendRun(data_, run, n);
      seen[c] = false;
      if (u + 1 < used.size()) data_.push_back('$');  // back to the band's start
    }
    if (b + 1 < bands) data_.push_back('-');  // the next band
  }
}

}  // namespace platform
