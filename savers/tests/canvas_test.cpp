// The drawings: how dots become text cells in each kind, labels above the
// dots, and only changed rows put on the screen.
#include <gtest/gtest.h>

#include "savers/canvas.h"
#include "savers/strokes.h"

namespace savers {
namespace {

using platform::Cell;

TEST(Canvas, EachDrawingTurnsDotsIntoItsCells) {
  struct Case {
    DrawKind kind;
    std::uint8_t top, bottom;  // the cell's dots (the bottom one only in half blocks)
    Cell cell;
  };
  const Case cases[] = {
      {DrawKind::kText, 0, 0, {' ', 0x07}},
      {DrawKind::kText, 8, 0, {'.', 0x08}},
      {DrawKind::kText, 4, 0, {'+', 0x04}},
      {DrawKind::kText, 12, 0, {'*', 0x0C}},
      {DrawKind::kText, 15, 0, {'#', 0x0F}},
      {DrawKind::kMonoBlocks, 4, 0, {0xB1, 0x07}},
      {DrawKind::kMonoBlocks, 12, 0, {0xDB, 0x07}},
      {DrawKind::kMonoBlocks, 0, 0, {' ', 0x07}},
      {DrawKind::kCgaBlocks, 1, 0, {0xDB, 0x03}},
      {DrawKind::kCgaBlocks, 12, 0, {0xDB, 0x05}},
      {DrawKind::kCgaBlocks, 14, 0, {0xDB, 0x0F}},
      {DrawKind::kCgaBlocks, 0, 0, {' ', 0x00}},
      {DrawKind::kMonoHalf, 9, 0, {0xDF, 0x07}},
      {DrawKind::kMonoHalf, 0, 2, {0xDC, 0x07}},
      {DrawKind::kMonoHalf, 3, 2, {0xDB, 0x07}},
      {DrawKind::kHalfBlocks, 14, 14, {0xDB, 0x0E}},
      {DrawKind::kHalfBlocks, 14, 1, {0xDF, 0x1E}},  // bright over dark: upper half
      {DrawKind::kHalfBlocks, 2, 12, {0xDC, 0x2C}},  // dark over bright: lower half
      {DrawKind::kHalfBlocks, 0, 4, {0xDC, 0x04}},
      {DrawKind::kHalfBlocks, 10, 12, {0xDF, 0x4A}},  // both bright: the lower one dimmed
      {DrawKind::kHalfBlocks, 0, 0, {' ', 0x00}},
  };
  for (const Case& c : cases) {
    Canvas canvas(SizeFor(c.kind));
    canvas.Plot(7 * canvas.DotsPerCol(), 3 * canvas.DotsPerRow(), c.top);
    if (canvas.DotsPerRow() == 2) canvas.Plot(7, 7, c.bottom);
    EXPECT_EQ(CellFor(canvas, c.kind, 8, 4), c.cell)
        << KindName(c.kind) << " " << int(c.top) << "/" << int(c.bottom);
  }
}

TEST(Canvas, LabelsStandAboveTheDotsAndOnlyChangedRowsArePut) {
  Canvas canvas(SizeFor(DrawKind::kHalfBlocks));
  canvas.FillRect(0, 0, 80, 50, 1);
  canvas.Label(79, 2, "abc", 0x4E);  // clipped at the right edge
  EXPECT_EQ(CellFor(canvas, DrawKind::kHalfBlocks, 79, 2), (Cell{'a', 0x4E}));
  EXPECT_EQ(CellFor(canvas, DrawKind::kHalfBlocks, 80, 2), (Cell{'b', 0x4E}));
  EXPECT_EQ(CellFor(canvas, DrawKind::kHalfBlocks, 78, 2), (Cell{0xDB, 0x01}));

  platform::Screen screen;
  std::string written;
  screen.SetWriteObserver([](void* ctx, std::string_view bytes, int,
                             int) { static_cast<std::string*>(ctx)->append(bytes); },
                          &written);
  EXPECT_EQ(Present(canvas, DrawKind::kHalfBlocks, screen), 80 * 25);
  const std::uint64_t revision = screen.Revision();
  EXPECT_EQ(Present(canvas, DrawKind::kHalfBlocks, screen), 0);
  EXPECT_EQ(screen.Revision(), revision) << "an unchanged frame touched the screen";
  canvas.Plot(10, 20, 0);
  EXPECT_EQ(Present(canvas, DrawKind::kHalfBlocks, screen), 1);
  EXPECT_EQ(screen.At(11, 11), (Cell{0xDC, 0x01}));
  // The animation is no program output (nothing for a plain transcript).
  EXPECT_EQ(written, "");

  // On a screen of 50 rows the rows below the canvas turn black.
  platform::Screen tall(platform::TextMode{80, 50});
  tall.TextBackground(1);
  tall.ClrScr();
  Present(canvas, DrawKind::kHalfBlocks, tall);
  EXPECT_EQ(tall.At(1, 25), (Cell{0xDB, 0x01}));
  EXPECT_EQ(tall.At(1, 26), (Cell{' ', 0x00}));
  EXPECT_EQ(tall.At(80, 50), (Cell{' ', 0x00}));
}

TEST(Canvas, BrailleCellsShowEachDotInItsPlaceOfThePattern) {
  // One dot at a time: the dots 1 2 3 7 down the left, 4 5 6 8 down the right.
  struct Dot {
    int x, y;
    std::uint8_t byte;
  };
  const Dot dots[] = {{0, 0, 0x01}, {0, 1, 0x02}, {0, 2, 0x04}, {1, 0, 0x08},
                      {1, 1, 0x10}, {1, 2, 0x20}, {0, 3, 0x40}, {1, 3, 0x80}};
  for (const Dot& d : dots) {
    Canvas canvas(SizeFor(DrawKind::kBraille));
    canvas.Plot(14 + d.x, 12 + d.y, 12);
    EXPECT_EQ(CellFor(canvas, DrawKind::kBraille, 8, 4), (Cell{d.byte, 0x07})) << d.x << "," << d.y;
    EXPECT_EQ(CellFor(canvas, DrawKind::kBraille16, 8, 4), (Cell{d.byte, 0x0C}));
  }
  // The byte shows its pattern in the braille set.
  EXPECT_EQ(BrailleGlyphs()[0x00], U'\u2800');
  EXPECT_EQ(BrailleGlyphs()[0x47], U'\u2847');
  EXPECT_EQ(BrailleGlyphs()[0xFF], U'\u28FF');
  EXPECT_TRUE(platform::DrawableTable(BrailleGlyphs()));

  // One colour per cell: the one most dots have, the brighter on a tie.
  Canvas canvas(SizeFor(DrawKind::kBraille16));
  canvas.FillRect(0, 0, 2, 4, 2);
  canvas.FillRect(0, 0, 1, 3, 9);
  EXPECT_EQ(CellFor(canvas, DrawKind::kBraille16, 1, 1), (Cell{0xFF, 0x02}));  // 5 of 2, 3 of 9
  canvas.FillRect(0, 0, 2, 2, 4);
  canvas.FillRect(0, 2, 2, 2, 11);
  EXPECT_EQ(CellFor(canvas, DrawKind::kBraille16, 1, 1), (Cell{0xFF, 0x0B}));
  // An empty cell is the blank pattern, also beyond the canvas.
  EXPECT_EQ(CellFor(canvas, DrawKind::kBraille16, 2, 1), (Cell{0x00, 0x00}));
  platform::Screen tall(platform::TextMode{80, 50});
  Present(canvas, DrawKind::kBraille, tall);
  EXPECT_EQ(tall.At(1, 30), (Cell{0x00, 0x00}));
}

TEST(Canvas, WhereNoTextShowsLabelsBecomeLettersOfDots) {
  const StrokeFont font = MakeFont("SIMP");
  for (const DrawKind kind : {DrawKind::kBraille16, DrawKind::kVga256}) {
    SCOPED_TRACE(std::string(KindName(kind)));
    Canvas canvas(SizeFor(kind));
    const int sx = canvas.DotsPerCol(), sy = canvas.DotsPerRow();
    canvas.FillRect(0, 0, canvas.Width(), canvas.Height(), 1);
    canvas.Label(30, 10, " HELLO ", 0x0E);
    canvas.Label(20, 25, " A CAPTION IN REVERSE ", 0x70);
    canvas.Label(20, 24, "NOTE", 0x0C);
    LabelsToDots(canvas, font);
    EXPECT_EQ(canvas.LabelAt(31, 10), (Cell{0, 0})) << "the label stays as text";
    // Each in its colour (a black one in its background's), on black, near
    // its row; the lower rows' labels do not overlap.
    struct Where {
      std::uint8_t colour;
      int rowTop, rowBottom;  // dot rows the letters may use
    };
    const Where where[] = {{14, 8 * sy, 11 * sy},
                           {7, 22 * sy, 25 * sy},
                           {12, 20 * sy, 24 * sy}};  // pushed up by the caption
    int lowestNote = -1, highestCaption = canvas.Height();
    for (const Where& w : where) {
      int lit = 0;
      for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
          if (canvas.At(x, y) != w.colour) continue;
          ++lit;
          EXPECT_GE(y, w.rowTop);
          EXPECT_LT(y, w.rowBottom);
          if (w.colour == 12) lowestNote = std::max(lowestNote, y);
          if (w.colour == 7) highestCaption = std::min(highestCaption, y);
        }
      }
      EXPECT_GT(lit, 10) << int(w.colour);
    }
    EXPECT_LT(lowestNote, highestCaption);
    // Black around the letters, the dots elsewhere untouched.
    EXPECT_EQ(canvas.At(34 * sx, 9 * sy - 1), 0);
    EXPECT_EQ(canvas.At(2, 2), 1);
    EXPECT_EQ(canvas.At(canvas.Width() - 2, 14 * sy), 1);
  }
}

}  // namespace
}  // namespace savers
