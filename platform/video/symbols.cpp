/*
 * Draws a palette frame as coloured block symbols in text cells. When the indices change, Choose
 * has libchafa pick a symbol for each cell, counts the palette indices on the two sides of its
 * shape and stores each distinct set of counts once as a side. Append then works out one colour
 * for each side from the current palette and writes the cells, sending colour codes only where the
 * pen must change. A palette change alone therefore reuses symbols and counts, and only the
 * colours are worked out again.
 */
#include "platform/video/symbols.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/cp437.h"
#include "platform/video/chafa_library.h"
#include "platform/video/decimal.h"

namespace platform {

namespace {

// The rows y0 <= y < y1 and columns x0 <= x < x1 of the 8x8 grid.
constexpr std::uint64_t Rect(int x0, int y0, int x1, int y1) {
  // Bit 0 is the top left and each row takes eight bits, so Rect(0, 0, 4, 4) is 0x0F0F0F0F.
  std::uint64_t m = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) m |= std::uint64_t{1} << (y * 8 + x);
  return m;
}

constexpr std::uint64_t kUpperLeft = Rect(0, 0, 4, 4), kUpperRight = Rect(4, 0, 8, 4),
                        kLowerLeft = Rect(0, 4, 4, 8), kLowerRight = Rect(4, 4, 8, 8);

// The largest cell whose pixels are all counted; a larger one is counted
// on a grid of this size (the same shares of each side).
constexpr int kMaxSampleW = 32, kMaxSampleH = 64;

// The 240 colours of a 256-colour terminal that are the same everywhere:
// the cube of six levels a component from 16, the grey ramp from 232.
constexpr int kCubeLevel[6] = {0, 95, 135, 175, 215, 255};

int NearestCubeLevel(int v) {
  // The limits lie halfway between neighbouring levels. From 115 on the levels are 40 apart: 154
  // gives 39 / 40 + 2 = 2, level 135, and 155 gives 3, level 175.
  if (v < 48) return 0;
  if (v < 115) return 1;
  return std::min(5, (v - 115) / 40 + 2);
}

int Square(int v) {
  return v * v;
}

std::uint32_t Nearest256(int r, int g, int b) {
  const int cr = NearestCubeLevel(r), cg = NearestCubeLevel(g), cb = NearestCubeLevel(b);
  const int cube =
      Square(kCubeLevel[cr] - r) + Square(kCubeLevel[cg] - g) + Square(kCubeLevel[cb] - b);
  // The grey candidate comes from the mean of the components. For 128, 128, 128 k is 12 and the
  // level 128, an exact match, while the nearest cube colour is 135 in each component; the result
  // is 232 + 12 = 244. On a tie the cube wins.
  const int k = std::clamp(((r + g + b) / 3 - 3) / 10, 0, 23);
  const int level = 8 + 10 * k;
  const int grey = Square(level - r) + Square(level - g) + Square(level - b);
  return static_cast<std::uint32_t>(grey < cube ? 232 + k : 16 + 36 * cr + 6 * cg + cb);
}

// Lies outside both 24-bit colours and the 256 indices, so it can't equal a real colour.
constexpr std::uint32_t kNoColour = 0xFFFFFFFFu;

}  // namespace

std::optional<std::uint64_t> BlockShape(char32_t symbol) {
  if (symbol == U' ') return 0;
  if (symbol == U'\u2580') return Rect(0, 0, 8, 4);  // upper half
  // The distance from U+2580 is the height in eighths: U+2584 gives 4, so rows 4 to 7 are set.
  if (symbol > U'\u2580' && symbol <= U'\u2588')     // lower eighths to the full block
    return Rect(0, 8 - static_cast<int>(symbol - U'\u2580'), 8, 8);
  // Here the width shrinks as the code grows: U+2589 covers seven columns, U+258F one.
  if (symbol > U'\u2588' && symbol < U'\u2590')  // left seven eighths to one
    return Rect(0, 0, 8 - static_cast<int>(symbol - U'\u2588'), 8);
  switch (symbol) {
    case U'\u2590':
      return Rect(4, 0, 8, 8);  // right half
    case U'\u2594':
      return Rect(0, 0, 8, 1);  // upper eighth
    case U'\u2595':
      return Rect(7, 0, 8, 8);  // right eighth
    case U'\u2596':
      return kLowerLeft;
    case U'\u2597':
      return kLowerRight;
    case U'\u2598':
      return kUpperLeft;
    case U'\u2599':
      return kUpperLeft | kLowerLeft | kLowerRight;
    case U'\u259A':
      return kUpperLeft | kLowerRight;
    case U'\u259B':
      return kUpperLeft | kUpperRight | kLowerLeft;
    case U'\u259C':
      return kUpperLeft | kUpperRight | kLowerRight;
    case U'\u259D':
      return kUpperRight;
    case U'\u259E':
      return kUpperRight | kLowerLeft;
    case U'\u259F':
      return kUpperRight | kLowerLeft | kLowerRight;
    default:
      return std::nullopt;
  }
}

bool ShapeCovers(std::uint64_t shape, int x, int y, int w, int h) {
  // Keeps the divisions below from dividing by zero.
  w = std::max(w, 1);
  h = std::max(h, 1);
  // The centre of pixel x is (2x + 1) / 2w of the way across, times 8 for the grid. In a cell 10
  // wide, pixel 5 gives 44 / 10 = 4, the first column of the right half. The constructor maps its
  // counted pixels by the same formula, and the two must stay alike.
  const int gx = std::clamp((2 * x + 1) * 4 / w, 0, 7), gy = std::clamp((2 * y + 1) * 4 / h, 0, 7);
  return ((shape >> (gy * 8 + gx)) & 1) != 0;
}

struct SymbolPicture::Chafa {
  std::shared_ptr<const ChafaLibrary> lib;
  ChafaCanvasConfig* config = nullptr;
  ChafaSymbolMap* symbols = nullptr;
  ChafaCanvas* canvas = nullptr;
  // The body runs before the members are destroyed, so lib still holds the library while the
  // handles are given back.
  ~Chafa() {
    if (canvas) lib->canvasUnref(canvas);
    if (symbols) lib->symbolMapUnref(symbols);
    if (config) lib->canvasConfigUnref(config);
  }
};

SymbolPicture::SymbolPicture(std::shared_ptr<const ChafaLibrary> lib, int cols, int rows, int cellW,
                             int cellH, bool colours256)
    : cols_(std::max(cols, 1)),
      rows_(std::max(rows, 1)),
      colours256_(colours256),
      chafa_(std::make_unique<Chafa>()),
      cells_(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_)) {
  Chafa& c = *chafa_;
  c.lib = std::move(lib);
  // The parameter was moved from just above, so the calls from here on go through the stored
  // pointer.
  const ChafaLibrary& l = *c.lib;
  c.config = l.canvasConfigNew();
  l.setGeometry(c.config, cols_, rows_);
  l.setCellGeometry(c.config, std::max(cellW, 1), std::max(cellH, 1));
  l.setPixelMode(c.config, CHAFA_PIXEL_MODE_SYMBOLS);
  // The symbols only: the colours are worked out afterwards.
  l.setCanvasMode(c.config, CHAFA_CANVAS_MODE_TRUECOLOR);
  c.symbols = l.BlockSymbols();
  l.setSymbolMap(c.config, c.symbols);
  // A picture whose pixels change each frame has its symbols chosen each
  // time: speed before the finest choice.
  l.setWorkFactor(c.config, 0.2f);
  l.setDitherMode(c.config, CHAFA_DITHER_MODE_NONE);
  // Made last, since the canvas takes its settings from the finished config.
  c.canvas = l.canvasNew(c.config);
  rgba_.resize(kVgaFrameBytes * 4);

  // Each counted pixel of the picture shows the frame's pixel under it.
  const auto runs = [](int cells, int sample, int frameSize, int step) {
    std::vector<std::vector<Run>> out(static_cast<std::size_t>(cells));
    const int all = cells * sample;
    for (int n = 0; n < cells; ++n) {
      for (int p = 0; p < sample; ++p) {
        // The division comes before the step, so a row gives the offset of a whole frame line, not
        // a point inside one.
        const int src = (n * sample + p) * frameSize / all * step;
        const auto grid = static_cast<std::uint8_t>(std::clamp((2 * p + 1) * 4 / sample, 0, 7));
        // A run grows only while both the source and the eighth stay the same. With 80 columns of
        // 16 pixels, pixels 0 and 1 both show frame column 0 in eighth 0 and make a run of weight
        // 2; pixel 2 shows the same column in eighth 1 and starts another.
        std::vector<Run>& r = out[static_cast<std::size_t>(n)];
        if (!r.empty() && r.back().src == src && r.back().grid == grid)
          ++r.back().weight;
        else
          r.push_back(Run{src, grid, 1});
      }
    }
    return out;
  };
  // The caps bound a cell to 32 x 64 = 2048 counted pixels, so its counts fit 16 bits and a run's
  // weight fits 8. Raising them means checking both types.
  colRuns_ = runs(cols_, std::clamp(cellW, 1, kMaxSampleW), kVgaWidth, 1);
  rowRuns_ = runs(rows_, std::clamp(cellH, 1, kMaxSampleH), kVgaHeight, kVgaWidth);
}

SymbolPicture::~SymbolPicture() = default;

void SymbolPicture::Choose(const VgaFrame& frame, const VgaPalette& palette) {
  // Whether the palette tells the picture's indices apart: three in four
  // of them have colours of their own.
  std::array<bool, 256> used{};
  for (std::uint8_t v : frame) used[v] = true;
  std::vector<std::uint32_t> colours;
  for (std::size_t i = 0; i < 256; ++i)
    if (used[i])
      colours.push_back(static_cast<std::uint32_t>((palette[i * 3] & 0x3F) << 12 |
                                                   (palette[i * 3 + 1] & 0x3F) << 6 |
                                                   (palette[i * 3 + 2] & 0x3F)));
  const std::size_t usedCount = colours.size();
  // std::unique drops only neighbouring duplicates, so the colours must be sorted first.
  std::sort(colours.begin(), colours.end());
  const std::size_t distinct =
      static_cast<std::size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
  // The share in whole numbers: of 8 indices in use, 6 distinct colours pass (24 >= 24) and 5 do
  // not (20 < 24).
  const bool byColour = distinct * 4 >= usedCount * 3;

  // What chafa gets to see for each index: its palette colour widened to 8 bits, or the index
  // itself as a grey level.
  std::array<std::array<unsigned char, 4>, 256> look;
  for (std::size_t i = 0; i < 256; ++i) {
    for (std::size_t k = 0; k < 3; ++k)
      look[i][k] = static_cast<unsigned char>(byColour ? (palette[i * 3 + k] & 0x3F) * 255 / 63
                                                       : static_cast<unsigned>(i));
    look[i][3] = 0xFF;
  }
  auto* out = reinterpret_cast<unsigned char*>(rgba_.data());
  for (std::size_t p = 0; p < kVgaFrameBytes; ++p)
    std::memcpy(out + p * 4, look[frame[p]].data(), 4);
  const ChafaLibrary& lib = *chafa_->lib;
  // The whole picture must be drawn before the loop below reads its symbols back cell by cell.
  lib.drawAllPixels(chafa_->canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, out, kVgaWidth, kVgaHeight,
                    kVgaWidth * 4);

  // Each cell's pixels, counted by palette index on either side of its
  // symbol.
  std::array<std::uint16_t, 256> count[2]{};
  // Lists the indices whose count is not zero, so that only those are visited and cleared after a
  // cell instead of all 512 counters.
  std::array<std::uint8_t, 256> seen[2];
  int seenCount[2] = {0, 0};
  // These four go together: the map holds positions in sides_, and the sides hold positions in
  // entries_ and order_.
  entries_.clear();
  order_.clear();
  sides_.clear();
  sideByHash_.clear();
  for (int cy = 0; cy < rows_; ++cy) {
    for (int cx = 0; cx < cols_; ++cx) {
      Cell& cell = cells_[static_cast<std::size_t>(cy * cols_ + cx)];
      char32_t symbol = lib.canvasGetCharAt(chafa_->canvas, cx, cy);
      std::optional<std::uint64_t> shape = BlockShape(symbol);
      if (!shape) {
        // None of ours: the cell shows its pixels' colour whole.
        symbol = U' ';
        // An empty shape puts all the pixels on the background side, which leaves the cell without
        // a foreground.
        shape = 0;
      }
      cell.symbol = symbol;
      for (const Run& ry : rowRuns_[static_cast<std::size_t>(cy)]) {
        const std::uint8_t* line = frame.data() + ry.src;
        // Moves the shape's row for this run into the low eight bits, where the column picks its
        // bit.
        const std::uint64_t bits = *shape >> (ry.grid * 8);
        for (const Run& rx : colRuns_[static_cast<std::size_t>(cx)]) {
          // Side 0 is the foreground, side 1 the background.
          const int side = ((bits >> rx.grid) & 1) != 0 ? 0 : 1;
          const std::uint8_t index = line[rx.src];
          if (count[side][index] == 0)
            seen[side][static_cast<std::size_t>(seenCount[side]++)] = index;
          count[side][index] =
              static_cast<std::uint16_t>(count[side][index] + ry.weight * rx.weight);
        }
      }
      for (int side = 0; side < 2; ++side) {
        const auto begin = static_cast<std::uint32_t>(entries_.size());
        std::uint32_t weight = 0;
        std::uint16_t most = 0;
        // Follows the most frequent index and is dropped below unless that has more than half: of
        // 64 pixels, 33 keep it and 32 do not. Between equal counts the first stays, which is
        // harmless, as neither can then be a majority.
        int major = -1;
        for (int e = 0; e < seenCount[side]; ++e) {
          const std::uint8_t index = seen[side][static_cast<std::size_t>(e)];
          entries_.push_back(Entry{index, count[side][index]});
          weight += count[side][index];
          if (count[side][index] > most) {
            most = count[side][index];
            major = index;
          }
          // Back to zero for the next cell, whose first-sight test relies on it.
          count[side][index] = 0;
        }
        seenCount[side] = 0;
        // More than half of one index: the middle of each component is
        // that index's.
        if (2u * most <= weight) major = -1;
        (side == 0 ? cell.fg : cell.bg) = weight > 0 ? KeepSide(begin, weight, major) : -1;
      }
    }
  }
  // Only the size is set here; Append fills in the colours for each frame.
  colours_.resize(sides_.size());
}

int SymbolPicture::KeepSide(std::uint32_t begin, std::uint32_t weight, int major) {
  // The caller has just put the candidate's entries at the end of entries_, from begin on. They
  // either become a new side or are cut off again in favour of an equal one. Equal means the same
  // entries in the same order, so the same counts met in another order make a side of their own.
  const auto end = static_cast<std::uint32_t>(entries_.size());
  std::uint64_t hash = 14695981039346656037ull;
  for (std::uint32_t e = begin; e < end; ++e) {
    hash = (hash ^ entries_[e].index) * 1099511628211ull;
    hash = (hash ^ entries_[e].weight) * 1099511628211ull;
  }
  const auto same = [&](const Side& s) {
    if (s.end - s.begin != end - begin) return false;
    for (std::uint32_t i = 0; i < end - begin; ++i)
      if (entries_[s.begin + i].index != entries_[begin + i].index ||
          entries_[s.begin + i].weight != entries_[begin + i].weight)
        return false;
    return true;
  };
  const auto found = sideByHash_.find(hash);
  // A matching hash alone proves nothing, so the entries are compared as well.
  if (found != sideByHash_.end() && same(sides_[static_cast<std::size_t>(found->second)])) {
    entries_.resize(begin);
    return found->second;
  }
  // A new side adds three order bytes for each entry and a rejected one takes its entries away, so
  // the orders of a side always start at begin * 3. ColourOf relies on that. A side has at most
  // 256 entries, so a position fits a byte.
  sides_.push_back(Side{begin, end, weight, major});
  // Each component's values in the order of the entries, at first.
  for (int k = 0; k < 3; ++k)
    for (std::uint32_t i = 0; i < end - begin; ++i) order_.push_back(static_cast<std::uint8_t>(i));
  const int id = static_cast<int>(sides_.size() - 1);
  // On a hash collision the first side keeps its place in the map; the later one is still stored
  // and used, only not found again.
  if (found == sideByHash_.end()) sideByHash_.emplace(hash, id);
  return id;
}

std::uint32_t SymbolPicture::ColourOf(const Side& side, const std::uint8_t (*rgb)[3]) {
  int c[3];
  if (side.major >= 0) {
    for (int k = 0; k < 3; ++k) c[k] = rgb[side.major][k];
  } else {
    // Each component's values in their order of the last frame, which a
    // fade keeps: sorted again in a pass.
    const Entry* e = entries_.data() + side.begin;
    const int n = static_cast<int>(side.end - side.begin);
    for (int k = 0; k < 3; ++k) {
      std::uint8_t* order = order_.data() + (side.begin * 3 + static_cast<std::uint32_t>(k * n));
      int v[256];
      for (int i = 0; i < n; ++i) v[i] = rgb[e[order[i]].index][k];
      // An insertion sort, close to a single pass when the values are nearly in order. Swapping
      // order along with v is what saves the result for the next frame.
      for (int i = 1; i < n; ++i) {
        for (int j = i; j > 0 && v[j] < v[j - 1]; --j) {
          std::swap(v[j], v[j - 1]);
          std::swap(order[j], order[j - 1]);
        }
      }
      // The value at the middle of the side's pixels; halfway between two
      // where they split evenly.
      std::uint32_t below = 0;
      int middle = 0;
      for (int i = 0; i < n; ++i) {
        below += e[order[i]].weight;
        if (2 * below >= side.weight) {
          middle = 2 * below > side.weight || i + 1 == n ? v[i] : (v[i] + v[i + 1] + 1) / 2;
          break;
        }
      }
      c[k] = middle;
    }
  }
  // The components were chosen separately, so the colour may be one that no pixel of the side has.
  if (colours256_) return Nearest256(c[0], c[1], c[2]);
  return static_cast<std::uint32_t>(c[0] << 16 | c[1] << 8 | c[2]);
}

void SymbolPicture::Append(const VgaFrame& frame, const VgaPalette& palette, int col, int row,
                           std::string& out) {
  // The first call must always choose, whatever indices_ holds at the start. After that a new
  // palette alone never changes the symbols, even if it would now tell the indices apart better.
  kept_ = chosen_ && std::memcmp(indices_.data(), frame.data(), frame.size()) == 0;
  if (!kept_) {
    Choose(frame, palette);
    indices_ = frame;
    chosen_ = true;
  }
  std::uint8_t rgb[256][3];
  for (std::size_t i = 0; i < 256; ++i)
    for (std::size_t k = 0; k < 3; ++k)
      rgb[i][k] = static_cast<std::uint8_t>((palette[i * 3 + k] & 0x3F) * 255 / 63);
  // Once for each side rather than each cell; the cells share the results by number.
  for (std::size_t i = 0; i < sides_.size(); ++i) colours_[i] = ColourOf(sides_[i], rgb);

  const auto appendColour = [&](std::uint32_t c) {
    if (colours256_) {
      out += "5;";
      AppendDecimal(out, c);
      return;
    }
    out += "2;";
    AppendDecimal(out, c >> 16);
    out.push_back(';');
    AppendDecimal(out, (c >> 8) & 0xFF);
    out.push_back(';');
    AppendDecimal(out, c & 0xFF);
  };
  // The pen carries over from row to row but not between calls: it starts unknown, so the first
  // cell sends its colour.
  std::uint32_t penFg = kNoColour, penBg = kNoColour;
  const auto setPen = [&](std::uint32_t fg, std::uint32_t bg) {
    // kNoColour leaves that half of the pen alone. When both halves change they share one
    // sequence, joined by a semicolon.
    const bool newFg = fg != kNoColour && fg != penFg, newBg = bg != kNoColour && bg != penBg;
    if (!newFg && !newBg) return;
    out += "\x1b[";
    if (newFg) {
      out += "38;";
      appendColour(fg);
      penFg = fg;
    }
    if (newBg) {
      if (newFg) out.push_back(';');
      out += "48;";
      appendColour(bg);
      penBg = bg;
    }
    out.push_back('m');
  };
  for (int r = 0; r < rows_; ++r) {
    out += "\x1b[";
    AppendDecimal(out, static_cast<unsigned>(row + r));
    out.push_back(';');
    AppendDecimal(out, static_cast<unsigned>(col));
    out.push_back('H');
    for (int c = 0; c < cols_; ++c) {
      const Cell& cell = cells_[static_cast<std::size_t>(r * cols_ + c)];
      const std::uint32_t fg =
          cell.fg >= 0 ? colours_[static_cast<std::size_t>(cell.fg)] : kNoColour;
      const std::uint32_t bg =
          cell.bg >= 0 ? colours_[static_cast<std::size_t>(cell.bg)] : kNoColour;
      // A cell has at least one counted pixel, so at most one side is missing and there is a real
      // colour to show.
      if (fg == kNoColour || bg == kNoColour || fg == bg) {
        // One colour: a blank on it, or the full block where the pen has
        // it as its foreground already.
        const std::uint32_t only = fg == kNoColour ? bg : fg;
        // If the background has the colour too, the blank is preferred: it needs no colour code
        // and is one byte, where the full block takes three.
        if (only == penFg && only != penBg) {
          cp437::AppendUtf8(out, U'\u2588');
        } else {
          setPen(kNoColour, only);
          out.push_back(' ');
        }
        continue;
      }
      // Both sides are present and differ here, so the symbol's shape shows.
      setPen(fg, bg);
      cp437::AppendUtf8(out, cell.symbol);
    }
  }
}

}  // namespace platform
