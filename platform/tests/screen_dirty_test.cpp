/*
 * Checks which cells a Screen reports as changed, so that a back end can redraw only those. Each
 * row carries one span of columns, and Marks turns the spans into a short string that expected
 * values are compared with. Most tests start from Dotted, whose marks are already cleared, then
 * make changes and look at the spans. A table gives exact spans for single operations, and a
 * random run compares cells before and after to show that no change escapes its span.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace platform {
namespace {

// The dirty span of every row, "row:first-last" for rows with one.
std::string Marks(const Screen& s) {
  std::string out;
  for (int row = 1; row <= s.Rows(); ++row) {
    const DirtySpan d = s.Dirty(row);
    if (d.Empty()) continue;
    if (!out.empty()) out += ' ';
    out += std::to_string(row) + ':' + std::to_string(d.first) + '-' + std::to_string(d.last);
  }
  return out;
}

// A screen whose every cell holds '.', with no marks left.
Screen Dotted() {
  Screen s;
  // Stops after 1,999 of the 2,000 cells, because a character written in the bottom-right cell
  // scrolls at once and would disturb the filled rows.
  for (int i = 0; i < 80 * 25 - 1; ++i) s.WriteChar('.');
  s.GotoXY(1, 1);
  s.ClearDirty();
  return s;
}

TEST(ScreenDirty, AFreshOrResetScreenIsDirtyEverywhereUntilCleared) {
  Screen s(TextMode{40, 3});
  EXPECT_TRUE(s.AnyDirty());
  EXPECT_EQ(Marks(s), "1:1-40 2:1-40 3:1-40");
  s.ClearDirty();
  EXPECT_FALSE(s.AnyDirty());
  EXPECT_EQ(Marks(s), "");
  s.SetMode(TextMode{80, 2});
  EXPECT_EQ(Marks(s), "1:1-80 2:1-80");
  // Rows count from 1, so on this two-row screen 0 and 3 lie just outside and must give an empty
  // span.
  EXPECT_TRUE(s.Dirty(0).Empty());
  EXPECT_TRUE(s.Dirty(3).Empty());
}

struct Case {
  const char* name;
  std::function<void(Screen&)> change;
  // Expected result in the form Marks returns; an empty string also means AnyDirty must be false.
  std::string marks;
};

// Each change, made on the dotted screen, marks exactly the cells it altered.
TEST(ScreenDirty, EachChangeMarksTheSpanItAltered) {
  const std::vector<Case> cases = {
      {"write",
       [](Screen& s) {
         s.GotoXY(5, 3);
         s.Write("abc");
       },
       "3:5-7"},
      {"two writes on a row widen its span",
       [](Screen& s) {
         s.GotoXY(70, 2);
         s.Write("x");
         s.GotoXY(9, 2);
         s.Write("y");
       },
       "2:9-70"},
      {"same byte in a new colour",
       [](Screen& s) {
         s.TextColor(14);
         s.GotoXY(3, 4);
         s.Write("..");
       },
       "4:3-4"},
      {"the same cells written again",
       [](Screen& s) {
         s.GotoXY(1, 6);
         s.Write("....");
       },
       ""},
      {"controls move only the cursor",
       [](Screen& s) {
         s.GotoXY(5, 5);
         s.Write("\a\b\r\n");
       },
       ""},
      {"wrap at the window's edge",
       [](Screen& s) {
         s.Window(10, 5, 14, 7);
         // The window is five columns wide, so ABCDE fills row 5 and FG wraps to columns 10-11 of
         // row 6.
         s.Write("ABCDEFG");
       },
       "5:10-14 6:10-11"},
      {"window scroll",
       [](Screen& s) {
         s.Window(10, 5, 14, 7);
         // Coordinates are relative to the window: this is screen column 14, row 7. After the
         // scroll Z sits in row 6, the only cell there to differ, while row 7 is blanked across
         // the window.
         s.GotoXY(5, 3);
         s.Write("Z");  // the bottom-right cell scrolls at once
       },
       "6:14-14 7:10-14"},
      {"cells put as they are, clipped to the row",
       [](Screen& s) {
         // Columns 78 to 80 take the first three cells, and the fourth falls off the row.
         s.PutCells(78, 9, {Cell{'a', 0x1E}, Cell{'.', 0x07}, Cell{'c', 0x70}, Cell{'d', 0x70}});
         s.PutCell(12, 2, Cell{'e', 0x07});
         s.PutCell(81, 2, Cell{'f', 0x07});
       },
       "2:12-12 9:78-80"},
      {"clear the window",
       [](Screen& s) {
         s.Window(20, 10, 29, 11);
         s.ClrScr();
       },
       "10:20-29 11:20-29"},
      {"clear to the end of a line",
       [](Screen& s) {
         s.GotoXY(75, 8);
         s.ClrEol();
       },
       "8:75-80"},
      {"insert a line in a window",
       [](Screen& s) {
         s.Window(1, 20, 80, 22);
         s.GotoXY(1, 2);
         // Row 21 turns blank and its dots move down onto row 22, which already held dots and so
         // gets no mark.
         s.InsLine();
       },
       "21:1-80"},
      {"delete a line of a written window",
       [](Screen& s) {
         s.Window(1, 20, 80, 22);
         s.Write("Q");
         // Drops the mark left by Q, so the result shows the deletion alone: row 20 loses its Q at
         // column 1 and row 22 turns blank.
         s.ClearDirty();
         s.DelLine();
       },
       "20:1-1 22:1-80"},
      {"cursor and window moves",
       [](Screen& s) {
         s.Window(3, 3, 9, 9);
         s.GotoXY(2, 2);
       },
       ""},
  };
  for (const Case& c : cases) {
    // A new screen for each case keeps windows, colours and cursor positions from carrying over.
    Screen s = Dotted();
    c.change(s);
    EXPECT_EQ(Marks(s), c.marks) << c.name;
    EXPECT_EQ(s.AnyDirty(), !c.marks.empty()) << c.name;
  }
}

TEST(ScreenDirty, CursorMovesStillCountAsARevision) {
  Screen s = Dotted();
  const auto before = s.Revision();
  s.GotoXY(40, 12);
  EXPECT_NE(s.Revision(), before);
  EXPECT_FALSE(s.AnyDirty());
}

// Whatever a run of changes does, every cell that differs from before lies
// inside its row's span, so a back end that redraws only the spans misses
// nothing.
TEST(ScreenDirty, NoChangedCellIsLeftOutsideTheMarks) {
  std::mt19937 rng(1234);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Screen s = Dotted();
  for (int round = 0; round < 300; ++round) {
    std::vector<Cell> before;
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) before.push_back(s.At(col, row));
    for (int step = pick(1, 6); step > 0; --step) {
      switch (pick(0, 7)) {
        case 0: {
          const int x1 = pick(1, 80), y1 = pick(1, 25);
          // The second corner is drawn from the first one onwards, so the window is never
          // inverted.
          s.Window(x1, y1, pick(x1, 80), pick(y1, 25));
          break;
        }
        case 1:
          s.GotoXY(pick(1, 80), pick(1, 25));
          break;
        case 2:
          s.TextColor(pick(0, 31));
          s.TextBackground(pick(0, 7));
          break;
        case 3:
          s.Write(std::string(static_cast<std::size_t>(pick(1, 120)),
                              static_cast<char>(pick('A', 'E'))));
          break;
        case 4:
          s.Write("\r\n");
          break;
        case 5:
          s.ClrEol();
          break;
        case 6:
          pick(0, 1) ? s.InsLine() : s.DelLine();
          break;
        default:
          if (pick(0, 4) == 0) s.ClrScr();
          break;
      }
    }
    for (int row = 1; row <= 25; ++row) {
      const DirtySpan d = s.Dirty(row);
      for (int col = 1; col <= 80; ++col) {
        // Only one direction is checked: a span may cover unchanged cells. The snapshot is stored
        // row by row, so column 3 of row 2 is at index 82.
        if (s.At(col, row) == before[static_cast<std::size_t>((row - 1) * 80 + col - 1)]) continue;
        ASSERT_FALSE(d.Empty()) << "round " << round << " row " << row << " col " << col;
        ASSERT_TRUE(col >= d.first && col <= d.last)
            << "round " << round << " row " << row << " col " << col;
      }
    }
    // Each round is judged on its own marks, while the contents, window and colours carry on into
    // the next.
    s.ClearDirty();
  }
}

}  // namespace
}  // namespace platform
