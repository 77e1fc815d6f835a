// The cells of a tmux pane captured with its colours (capture-pane -p -e):
// each cell's character and its foreground and background as r, g, b
// (-1 for the terminal's default colour), for checking what a picture drawn
// in symbols shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::testing {

using Rgb = std::array<int, 3>;
inline constexpr Rgb kDefaultColour = {-1, -1, -1};

struct ShownCell {
  char32_t ch = U' ';
  Rgb fg = kDefaultColour, bg = kDefaultColour;
};

// The xterm colour of a 256-colour index.
inline Rgb Xterm256(int i) {
  static constexpr Rgb kBase[16] = {{0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                    {0, 0, 238},     {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                                    {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                    {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  if (i < 16) return kBase[i < 0 ? 0 : i];
  if (i < 232) {
    const int v = i - 16;
    auto level = [](int n) { return n == 0 ? 0 : 55 + 40 * n; };
    return {level(v / 36), level(v / 6 % 6), level(v % 6)};
  }
  const int g = 8 + 10 * (i - 232);
  return {g, g, g};
}

class ShownScreen {
 public:
  explicit ShownScreen(std::string_view capture) {
    std::vector<ShownCell> row;
    Rgb fg = kDefaultColour, bg = kDefaultColour;
    for (std::size_t i = 0; i < capture.size();) {
      const auto b = static_cast<unsigned char>(capture[i]);
      if (b == '\n') {
        rows_.push_back(row);
        row.clear();
        ++i;
        continue;
      }
      if (b == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < capture.size() && (capture[j] < 0x40 || capture[j] > 0x7e)) ++j;
        if (j < capture.size() && capture[j] == 'm') Sgr(capture.substr(i + 2, j - i - 2), fg, bg);
        i = j + 1;
        continue;
      }
      // One UTF-8 character, one cell.
      char32_t ch = b;
      std::size_t n = 1;
      if (b >= 0xF0) {
        ch = b & 0x07, n = 4;
      } else if (b >= 0xE0) {
        ch = b & 0x0F, n = 3;
      } else if (b >= 0xC0) {
        ch = b & 0x1F, n = 2;
      }
      for (std::size_t k = 1; k < n && i + k < capture.size(); ++k)
        ch = (ch << 6) | (static_cast<unsigned char>(capture[i + k]) & 0x3F);
      row.push_back(ShownCell{ch, fg, bg});
      i += n;
    }
    if (!row.empty()) rows_.push_back(row);
  }

  // 1-based; a blank in default colours past a row's end.
  ShownCell At(int col, int row) const {
    if (row < 1 || row > static_cast<int>(rows_.size())) return {};
    const auto& r = rows_[static_cast<std::size_t>(row - 1)];
    return col >= 1 && col <= static_cast<int>(r.size()) ? r[static_cast<std::size_t>(col - 1)]
                                                         : ShownCell{};
  }

  // The colour that covers most of a cell: the background of a blank, the
  // foreground of a full block, else the background.
  Rgb Colour(int col, int row) const {
    const ShownCell c = At(col, row);
    return c.ch == U'\u2588' ? c.fg : c.bg;
  }

 private:
  static void Sgr(std::string_view params, Rgb& fg, Rgb& bg) {
    std::vector<int> p;
    int v = 0;
    for (char c : params) {
      if (c >= '0' && c <= '9') {
        v = v * 10 + (c - '0');
      } else if (c == ';' || c == ':') {
        p.push_back(v);
        v = 0;
      }
    }
    p.push_back(v);
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int n = p[k];
      if (n == 0) {
        fg = bg = kDefaultColour;
      } else if ((n == 38 || n == 48) && k + 2 < p.size() && p[k + 1] == 5) {
        (n == 38 ? fg : bg) = Xterm256(p[k + 2]);
        k += 2;
      } else if ((n == 38 || n == 48) && k + 4 < p.size() && p[k + 1] == 2) {
        (n == 38 ? fg : bg) = Rgb{p[k + 2], p[k + 3], p[k + 4]};
        k += 4;
      } else if (n >= 30 && n <= 37) {
        fg = Xterm256(n - 30);
      } else if (n >= 40 && n <= 47) {
        bg = Xterm256(n - 40);
      } else if (n >= 90 && n <= 97) {
        fg = Xterm256(n - 90 + 8);
      } else if (n >= 100 && n <= 107) {
        bg = Xterm256(n - 100 + 8);
      } else if (n == 39) {
        fg = kDefaultColour;
      } else if (n == 49) {
        bg = kDefaultColour;
      }
    }
  }

  std::vector<std::vector<ShownCell>> rows_;
};

}  // namespace platform::testing
