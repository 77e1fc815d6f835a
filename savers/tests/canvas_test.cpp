// The drawings: how dots become text cells in each kind, labels above the
// dots, and only changed rows put on the screen.
#include <gtest/gtest.h>

#include "savers/canvas.h"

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

}  // namespace
}  // namespace savers
