#include "savers/strokes.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace savers {

namespace {

// The alphabet on a grid of 4 columns by 6 rows (y = 0 at the top, 6 on the
// baseline). Each entry is one or more polylines parted by '|'; a point is
// two digits, x then y; a polyline of one point is a dot.
struct BaseGlyph {
  char c;
  const char* strokes;
};

constexpr BaseGlyph kAlphabet[] = {
    {' ', ""},
    {'!', "20 24|26"},
    {'\'', "20 21"},
    {',', "25 16"},
    {'-', "13 33"},
    {'.', "26"},
    {'/', "06 40"},
    {'0', "10 30 41 45 36 16 05 01 10|05 41"},
    {'1', "11 20 26|16 36"},
    {'2', "01 10 30 41 42 06 46"},
    {'3', "01 10 30 41 42 33 13|33 44 45 36 16 05"},
    {'4', "36 30 04 44"},
    {'5', "40 00 02 32 43 45 36 06"},
    {'6', "41 30 10 01 05 16 36 45 44 33 03"},
    {'7', "00 40 26"},
    {'8', "10 30 41 42 33 13 02 01 10|13 04 05 16 36 45 44 33"},
    {'9', "43 13 02 01 10 30 41 45 36 16 05"},
    {':', "22|24"},
    {'?', "01 10 30 41 42 23 24|26"},
    {'A', "06 02 20 42 46|04 44"},
    {'B', "06 00 30 41 42 33 03|33 44 45 36 06"},
    {'C', "41 30 10 01 05 16 36 45"},
    {'D', "06 00 20 42 44 26 06"},
    {'E', "40 00 06 46|03 33"},
    {'F', "40 00 06|03 33"},
    {'G', "41 30 10 01 05 16 36 45 43 23"},
    {'H', "00 06|40 46|03 43"},
    {'I', "10 30|20 26|16 36"},
    {'J', "40 45 36 16 05"},
    {'K', "00 06|40 03 46"},
    {'L', "00 06 46"},
    {'M', "06 00 23 40 46"},
    {'N', "06 00 46 40"},
    {'O', "10 30 41 45 36 16 05 01 10"},
    {'P', "06 00 30 41 42 33 03"},
    {'Q', "10 30 41 45 36 16 05 01 10|24 46"},
    {'R', "06 00 30 41 42 33 03|23 46"},
    {'S', "41 30 10 01 02 13 33 44 45 36 16 05"},
    {'T', "00 40|20 26"},
    {'U', "00 05 16 36 45 40"},
    {'V', "00 26 40"},
    {'W', "00 16 23 36 40"},
    {'X', "00 46|40 06"},
    {'Y', "00 23 40|23 26"},
    {'Z', "00 40 06 46"},
};

constexpr int kFine = 4;            // grid units of a .CHR per unit of the table
constexpr int kHeight = 6 * kFine;  // every font's grid height and baseline
constexpr int kBaseAdvance = 5;     // four columns and a gap
constexpr int kSpaceAdvance = 3;

// What a font makes of the alphabet.
struct Look {
  const char* name;
  double width;   // horizontal stretch
  int slant;      // grid units the top leans to the right
  int pen;        // pen of the rasteriser
  bool serifs;    // short bars at the ends of strokes on the top and base lines
  int copies;     // lines drawn side by side, a grid unit apart
  double height;  // letter height as a part of the grid height
};

constexpr Look kLooks[] = {
    {"BOLD", 1.25, 0, 3, false, 1, 1.0}, {"EURO", 1.75, 0, 1, false, 1, 0.8},
    {"GOTH", 0.9, 0, 2, true, 1, 1.0},   {"LCOM", 1.0, 0, 1, false, 2, 1.0},
    {"LITT", 1.0, 0, 1, false, 1, 0.6},  {"SANS", 1.25, 0, 2, false, 1, 1.0},
    {"SCRI", 1.0, 6, 1, false, 1, 1.0},  {"SIMP", 1.0, 0, 1, false, 1, 1.0},
    {"TRIP", 1.25, 0, 1, true, 3, 1.0},  {"TSCR", 1.25, 6, 1, false, 3, 1.0},
};

using Polyline = std::vector<StrokePoint>;

std::vector<Polyline> ParseStrokes(std::string_view text) {
  std::vector<Polyline> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '|') {
      lines.emplace_back();
    } else if (std::isdigit(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
      lines.back().push_back(StrokePoint{!lines.back().empty(), c - '0', text[i + 1] - '0'});
      ++i;
    }
  }
  std::erase_if(lines, [](const Polyline& l) { return l.empty(); });
  return lines;
}

StrokePoint Place(const Look& look, int x, int y) {
  const double fy = y * kFine * look.height + kHeight * (1.0 - look.height);
  const double lean = look.slant * (kHeight - fy) / kHeight;
  return StrokePoint{false, static_cast<int>(std::lround(x * kFine * look.width + lean)),
                     static_cast<int>(std::lround(fy))};
}

Glyph MakeGlyph(const Look& look, const BaseGlyph& base) {
  Glyph g;
  g.advance = static_cast<int>(
      std::lround((base.c == ' ' ? kSpaceAdvance : kBaseAdvance) * kFine * look.width));
  std::vector<Polyline> lines;
  for (const Polyline& line : ParseStrokes(base.strokes)) {
    Polyline placed;
    for (const StrokePoint& p : line) {
      StrokePoint q = Place(look, p.x, p.y);
      q.down = p.down;
      placed.push_back(q);
    }
    lines.push_back(placed);
    if (look.serifs && line.size() > 1) {
      for (const StrokePoint* end : {&line.front(), &line.back()}) {
        if (end->y != 0 && end->y != 6) continue;
        const StrokePoint at = Place(look, end->x, end->y);
        lines.push_back({{false, std::max(0, at.x - 2), at.y}, {true, at.x + 2, at.y}});
      }
    }
  }
  for (int copy = 0; copy < look.copies; ++copy) {
    for (const Polyline& line : lines) {
      for (StrokePoint p : line) {
        p.x += copy;
        g.points.push_back(p);
      }
    }
  }
  return g;
}

}  // namespace

const std::vector<std::string>& FontNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const Look& l : kLooks) n.emplace_back(l.name);
    return n;
  }();
  return names;
}

StrokeFont MakeFont(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Look* look = &kLooks[7];  // SIMP
  for (const Look& l : kLooks) {
    if (upper == l.name) look = &l;
  }
  StrokeFont font;
  font.name = look->name;
  font.gridHeight = kHeight;
  font.baseline = kHeight;
  font.pen = look->pen;
  font.first = ' ';
  font.glyphs.resize('Z' - ' ' + 1);
  for (const BaseGlyph& b : kAlphabet) {
    font.glyphs[static_cast<std::size_t>(b.c - ' ')] = MakeGlyph(*look, b);
  }
  return font;
}

}  // namespace savers
