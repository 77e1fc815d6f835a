#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen.h"

namespace platform {
namespace {

// Cells put over the screen are drawn, clipped to their row, but are no
// output: the write observer (a plain transcript) never sees them, and the
// cursor stays where the program left it.
TEST(ScreenCells, PutCellsDrawsWithoutWritingOrMovingTheCursor) {
  Screen s;
  std::string seen;
  s.SetWriteObserver([](void* ctx, std::string_view bytes, int,
                        int) { static_cast<std::string*>(ctx)->append(bytes); },
                     &seen);
  s.Write("- ");
  const std::uint64_t before = s.Revision();
  std::vector<Cell> cells;
  for (char c : std::string("count 42")) cells.push_back(Cell{static_cast<std::uint8_t>(c), 0x1E});
  s.PutCells(76, 3, cells);
  EXPECT_EQ(s.RowBytes(3).substr(75), "count");
  EXPECT_EQ(s.At(76, 3).attr, 0x1E);
  EXPECT_EQ(s.RowBytes(4), std::string(80, ' '));
  EXPECT_NE(s.Revision(), before);
  EXPECT_EQ(s.CursorCol(), 3);
  EXPECT_EQ(s.CursorRow(), 1);
  EXPECT_EQ(seen, "- ");
  s.PutCells(1, 26, cells);  // off the screen: nothing
  s.PutCells(0, 1, cells);
  EXPECT_EQ(s.RowBytes(1).substr(0, 2), "- ");
}

}  // namespace
}  // namespace platform
