// Stroked fonts: the file format read back, glyphs drawn to known dots,
// the shipped fonts, and damaged files refused without harm.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "savers/canvas.h"
#include "savers/chr.h"
#include "savers/strokes.h"
#include "savers/tests/saver_fixture.h"

namespace savers {
namespace {

using Dots = std::set<std::pair<int, int>>;

struct DotSink : PixelSink {
  Dots dots;
  void Plot(int x, int y, std::uint8_t) override { dots.insert({x, y}); }
};

// One glyph 'L' (down 4, right 2), a dot '.', a blank space of 3.
StrokeFont Tiny(int pen = 1) {
  StrokeFont f;
  f.name = "TINY";
  f.gridHeight = 4;
  f.baseline = 4;
  f.pen = pen;
  f.first = ' ';
  f.glyphs.resize('L' - ' ' + 1);
  f.glyphs[0].advance = 3;
  f.glyphs['.' - ' '] = Glyph{2, {{false, 0, 4}}};
  f.glyphs['L' - ' '] = Glyph{3, {{false, 0, 0}, {true, 0, 4}, {true, 2, 4}}};
  return f;
}

TEST(StrokeFont, AGlyphIsDrawnToKnownDots) {
  const StrokeFont f = Tiny();
  {
    DotSink s;
    DrawText(s, f, "L", 10, 20, 4, 15);
    EXPECT_EQ(s.dots, (Dots{{10, 20}, {10, 21}, {10, 22}, {10, 23}, {10, 24}, {11, 24}, {12, 24}}));
  }
  {
    // Twice the height: every grid unit two dots; the next letter moves on
    // by the scaled advance; the space only moves.
    DotSink s;
    DrawText(s, f, "L .", 0, 0, 8, 15);
    EXPECT_TRUE(s.dots.count({0, 8}) && s.dots.count({4, 8}) && s.dots.count({0, 0}));
    EXPECT_FALSE(s.dots.count({5, 8}));
    EXPECT_TRUE(s.dots.count({12, 8})) << "the dot after L (6) and the space (6)";
    EXPECT_EQ(TextWidth(f, "L .", 8), 16);
  }
  {
    // Small letters fall back to capitals; a code the font lacks is passed over.
    DotSink a, b;
    DrawText(a, f, "l", 0, 0, 4, 1);
    DrawText(b, f, "L~", 0, 0, 4, 1);
    EXPECT_EQ(a.dots, b.dots);
  }
  {
    // A wider pen thickens lines to the right (and down for 3).
    DotSink two, three;
    DrawText(two, Tiny(2), "L", 0, 0, 8, 1);
    DrawText(three, Tiny(3), "L", 0, 0, 8, 1);
    EXPECT_TRUE(two.dots.count({1, 0}));
    EXPECT_FALSE(two.dots.count({0, 9}));
    EXPECT_TRUE(three.dots.count({0, 9}));
  }
}

TEST(StrokeFont, RasterisedIntoTextCells) {
  // The letter on a canvas of half blocks: the two dots of a cell become one
  // cell's glyph and colours.
  Canvas c(SizeFor(DrawKind::kHalfBlocks));
  DrawText(c, Tiny(), "L", 0, 0, 4, 14);
  EXPECT_EQ(CellFor(c, DrawKind::kHalfBlocks, 1, 1), (platform::Cell{0xDB, 0x0E}));
  EXPECT_EQ(CellFor(c, DrawKind::kHalfBlocks, 1, 3), (platform::Cell{0xDF, 0x0E}));
  EXPECT_EQ(CellFor(c, DrawKind::kHalfBlocks, 2, 3), (platform::Cell{0xDF, 0x0E}));
  EXPECT_EQ(CellFor(c, DrawKind::kHalfBlocks, 4, 3), (platform::Cell{' ', 0x00}));
  // A bright dot under a dark one: the glyph takes the bright colour.
  c.Plot(10, 1, 12);
  c.Plot(10, 0, 1);
  EXPECT_EQ(CellFor(c, DrawKind::kHalfBlocks, 11, 1), (platform::Cell{0xDC, 0x1C}));
  // In plain characters the same letter is characters in its colour.
  Canvas t(SizeFor(DrawKind::kText));
  DrawText(t, Tiny(), "L", 0, 0, 4, 14);
  EXPECT_EQ(CellFor(t, DrawKind::kText, 1, 1), (platform::Cell{'*', 0x0E}));
  EXPECT_EQ(CellFor(t, DrawKind::kText, 3, 5), (platform::Cell{'*', 0x0E}));
  EXPECT_EQ(CellFor(t, DrawKind::kText, 4, 5), (platform::Cell{' ', 0x07}));
}

TEST(StrokeFont, FileRoundTripAndTheShippedFiles) {
  const auto same = [](const StrokeFont& a, const StrokeFont& b) {
    ASSERT_EQ(a.glyphs.size(), b.glyphs.size());
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.gridHeight, b.gridHeight);
    EXPECT_EQ(a.pen, b.pen);
    for (std::size_t i = 0; i < a.glyphs.size(); ++i) {
      EXPECT_EQ(a.glyphs[i].advance, b.glyphs[i].advance);
      EXPECT_EQ(a.glyphs[i].points, b.glyphs[i].points) << "glyph " << i;
    }
  };
  same(*ParseChr(EncodeChr(Tiny(3))), Tiny(3));
  ASSERT_EQ(FontNames().size(), 10u);
  std::set<Dots> looks;
  for (const std::string& name : FontNames()) {
    SCOPED_TRACE(name);
    std::ifstream in(testing::DataDir() / (name + ".CHR"), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string why;
    const auto font = ParseChr(bytes.str(), &why);
    ASSERT_TRUE(font) << why;
    same(*font, MakeFont(name));
    for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
      ASSERT_NE(font->Find(static_cast<unsigned char>(c)), nullptr);
      EXPECT_FALSE(font->Find(static_cast<unsigned char>(c))->points.empty()) << c;
    }
    // Each font has a look of its own.
    DotSink s;
    DrawText(s, *font, "KOV 2027", 0, 0, 24, 1);
    looks.insert(s.dots);
  }
  EXPECT_EQ(looks.size(), 10u);
}

TEST(StrokeFont, DamagedFilesAreRefused) {
  const std::string good = EncodeChr(Tiny());
  const auto with = [&](std::size_t at, char byte) {
    std::string b = good;
    b[at] = byte;
    return b;
  };
  const std::size_t lGlyph = 20 + 4 * ('L' - ' ');
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"header only", good.substr(0, 20)},
      {"one byte short", good.substr(0, good.size() - 1)},
      {"one byte more", good + "x"},
      {"wrong magic", with(0, 'X')},
      {"version 2", with(4, 2)},
      {"grid height 0", with(5, 0)},
      {"baseline below the grid", with(6, 9)},
      {"pen 0", with(7, 0)},
      {"glyphs past code 255", with(8, static_cast<char>(250))},
      {"a glyph's points past the data", with(lGlyph, 3)},
      {"a glyph with too many points", with(lGlyph + 2, 9)},
      {"a point out of range", with(good.size() - 1, static_cast<char>(200))},
      {"a name with a control byte", with(12, 7)},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(ParseChr(c.bytes, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  // Any byte changed anywhere gives a font or a refusal, never a read
  // outside the bytes (the sanitizers watch) nor a glyph out of range.
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (int v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      if (const auto f = ParseChr(with(at, static_cast<char>(v)))) {
        DotSink s;
        DrawText(s, *f, "L. L", 0, 0, 40, 1);
      }
    }
  }
}

}  // namespace
}  // namespace savers
