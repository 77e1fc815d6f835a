/*
 * Drives the text screen model with writes, window requests and cursor moves, then reads the cells
 * back. GotoXY, WhereX and WhereY count from the window's corner, while Window, At, RowBytes,
 * CursorCol and CursorRow count from the screen's. Tests that must show nothing outside a window
 * changed start from a screen of dots. Steps within a test share one Screen, so later expectations
 * rest on the state earlier steps left.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <tuple>
#include <vector>

namespace platform {
namespace {

// The text of an absolute row from col, len cells long.
std::string Cells(const Screen& s, int col, int row, int len) {
  // Columns count from 1 and string offsets from 0; substr cuts the result short at the row's end.
  return s.RowBytes(row).substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(len));
}

// Rows from firstRow on, each from col on as long as its expected text.
void ExpectRows(const Screen& s, int col, int firstRow, const std::vector<std::string>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = firstRow + static_cast<int>(i);
    EXPECT_EQ(Cells(s, col, row, static_cast<int>(rows[i].size())), rows[i]) << "row " << row;
  }
}

// A screen whose every cell holds '.', so that changes outside a window show.
Screen Dotted(TextMode mode = {}) {
  Screen s(mode);
  // The last cell stays blank: writing it would scroll.
  for (int i = 0; i < mode.cols * mode.rows - 1; ++i) s.WriteChar('.');
  s.GotoXY(1, 1);
  return s;
}

TEST(Screen, WritingWrapsAndScrollsInsideTheWindowOnly) {
  Screen s = Dotted();
  s.Window(10, 5, 14, 7);
  s.TextColor(14);
  // The window is 5 x 3, so ABCDE, FGHIJ and KLMNO fill it. The scroll drops ABCDE, and Q leaves
  // the cursor in column 3 of the bottom row.
  s.Write("ABCDEFGHIJKLMNOPQ");
  // Writing O into the bottom-right cell scrolled at once; P Q went on the
  // fresh bottom row.
  ExpectRows(s, 9, 4, {".......", ".FGHIJ.", ".KLMNO.", ".PQ   .", "......."});
  EXPECT_EQ(s.WhereX(), 3);
  EXPECT_EQ(s.WhereY(), 3);
  EXPECT_EQ(s.At(10, 7).attr, 0x0E);
  EXPECT_EQ(s.At(14, 7).attr, 0x0E);  // the scrolled-in row takes the current colours
}

TEST(Screen, BottomRightCellOfTheScreenScrollsAtOnce) {
  Screen s;
  s.Write("top");
  s.GotoXY(80, 25);
  s.Write("Z");
  EXPECT_EQ(s.At(80, 24).ch, 'Z');
  EXPECT_EQ(s.RowBytes(25), std::string(80, ' '));
  EXPECT_EQ(s.RowBytes(1), std::string(80, ' '));  // "top" scrolled off
  EXPECT_EQ(s.CursorCol(), 1);
  EXPECT_EQ(s.CursorRow(), 25);
}

TEST(Screen, WindowRequestsOffTheScreenAreIgnored) {
  Screen s;
  s.Window(5, 3, 30, 10);
  s.GotoXY(4, 4);
  // Each rectangle breaks one rule: an edge below 1, an edge past 80 or 25, or edges crossed (31 >
  // 30, 11 > 10). The cursor is checked too, because an accepted window moves it to its own top
  // left corner.
  const std::vector<std::tuple<int, int, int, int>> bad = {
      {0, 3, 30, 10},  {5, 0, 30, 10},  {5, 3, 81, 10}, {5, 3, 30, 26},
      {31, 3, 30, 10}, {5, 11, 30, 10}, {1, 24, 80, 26}};
  for (auto [x1, y1, x2, y2] : bad) {
    s.Window(x1, y1, x2, y2);
    EXPECT_EQ(s.WinLeft(), 5) << x1 << "," << y1 << "," << x2 << "," << y2;
    EXPECT_EQ(s.WinTop(), 3);
    EXPECT_EQ(s.WinRight(), 30);
    EXPECT_EQ(s.WinBottom(), 10);
    EXPECT_EQ(s.WhereX(), 4);
    EXPECT_EQ(s.WhereY(), 4);
  }
  s.Window(1, 1, 80, 25);
  EXPECT_EQ(s.WinRight(), 80);
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 1);
  s.Window(80, 25, 80, 25);  // a single cell is a window
  EXPECT_EQ(s.CursorCol(), 80);
  EXPECT_EQ(s.CursorRow(), 25);
}

TEST(Screen, CursorPositionsOutsideTheWindowAreIgnored) {
  Screen s;
  s.Window(10, 5, 20, 10);  // 11 x 6
  s.GotoXY(3, 2);
  // (12, 1) and (1, 7) lie one past the window's edges. With INT_MAX, adding the window's offset
  // before the range check would overflow an int.
  const std::vector<std::pair<int, int>> outside = {
      {0, 1}, {1, 0}, {12, 1}, {1, 7}, {-3, 2}, {INT_MAX, 1}, {1, INT_MAX}, {INT_MIN, INT_MIN}};
  for (auto [x, y] : outside) {
    s.GotoXY(x, y);
    EXPECT_EQ(s.WhereX(), 3) << x << "," << y;
    EXPECT_EQ(s.WhereY(), 2) << x << "," << y;
  }
  s.GotoXY(11, 6);
  EXPECT_EQ(s.CursorCol(), 20);
  EXPECT_EQ(s.CursorRow(), 10);
}

TEST(Screen, ColoursKeepBlinkAndBackgroundBits) {
  struct Step {
    bool background;
    int value;
    std::uint8_t attr;
  };
  // The steps build on one another from 0x07. Bits 0-3 hold the foreground, 4-6 the background and
  // 7 the blink: 142 is 128 + 14, so its low four bits give 14 and the blink is set, 0x9E;
  // background 12 keeps only 12 & 7 = 4, giving 0xCE.
  const std::vector<Step> steps = {
      {true, 1, 0x17},     // blue background
      {false, 142, 0x9E},  // 142: yellow, blinking
      {true, 12, 0xCE},    // background 12 shows as red, blink kept
      {false, 7, 0x47},    // a colour below 16 clears the blink
      {false, 31, 0xCF},   // 31: white, blinking
      {true, 0, 0x8F},
  };
  Screen s;
  for (const Step& st : steps) {
    if (st.background)
      s.TextBackground(st.value);
    else
      s.TextColor(st.value);
    EXPECT_EQ(s.TextAttr(), st.attr) << st.value;
  }
  s.Write("x");
  EXPECT_EQ(s.At(1, 1), (Cell{'x', 0x8F}));
}

TEST(Screen, ControlBytesInsideAWindow) {
  Screen s = Dotted();
  s.Window(5, 2, 10, 3);
  s.ClrScr();
  // Backspace moves without erasing: X replaces A, B stays, and the last backspace finds the
  // cursor already in column 1.
  s.Write("AB\b\bX\b\b");  // backspace stops at the window's left column
  EXPECT_EQ(Cells(s, 4, 2, 4), ".XB ");
  EXPECT_EQ(s.WhereX(), 1);
  s.Write("\a\a");
  EXPECT_EQ(s.Bells(), 2);
  EXPECT_EQ(s.At(5, 2).ch, 'X');
  s.Write("CD\rE");
  EXPECT_EQ(Cells(s, 5, 2, 3), "ED ");
  s.Write("\n");  // line feed keeps the column
  EXPECT_EQ(s.WhereX(), 2);
  EXPECT_EQ(s.WhereY(), 2);
  // The length is given because the literal holds a NUL. NUL, escape and tab are stored as cells
  // like letters, so the four bytes fill columns 2 to 5.
  s.Write(std::string("F\0\x1b\t", 4));
  EXPECT_EQ(Cells(s, 5, 3, 6), std::string(" F\0\x1b\t ", 6));
  s.Write("\n");  // at the bottom: the window scrolls
  EXPECT_EQ(s.WhereY(), 2);
  ExpectRows(s, 4, 2, {std::string(". F\0\x1b\t .", 8), ".      .", "........"});
}

TEST(Screen, LineOperationsStayInsideTheWindow) {
  Screen s = Dotted();
  s.Window(3, 2, 8, 5);  // 6 x 4
  for (int r = 1; r <= 4; ++r) {
    s.GotoXY(1, r);
    // Five of the six columns, since a sixth byte on row 4 would scroll the window.
    s.Write(std::string(5, static_cast<char>('0' + r)));
  }
  s.SetTextAttr(0x1F);
  s.GotoXY(4, 2);
  // Rows 2 and 3 move down and the 4s fall off the window's bottom; the cursor stays where it was.
  s.InsLine();
  ExpectRows(s, 2, 1, {"........", ".11111..", ".      .", ".22222..", ".33333..", "........"});
  EXPECT_EQ(s.At(3, 3).attr, 0x1F);
  EXPECT_EQ(s.At(3, 4).attr, 0x07);
  EXPECT_EQ(s.WhereX(), 4);
  EXPECT_EQ(s.WhereY(), 2);

  s.GotoXY(1, 1);
  s.DelLine();
  ExpectRows(s, 2, 2, {".      .", ".22222..", ".33333..", ".      .", "........"});
  EXPECT_EQ(s.At(8, 5).attr, 0x1F);

  s.GotoXY(3, 2);
  // Clears from the cursor's own cell to the window's right edge, so columns 1 and 2 keep their
  // 2s.
  s.ClrEol();
  EXPECT_EQ(Cells(s, 2, 3, 8), ".22    .");
  EXPECT_EQ(s.At(5, 3).attr, 0x1F);
  EXPECT_EQ(s.WhereX(), 3);

  s.ClrScr();
  ExpectRows(s, 2, 1, {"........", ".      .", ".      .", ".      .", ".      .", "........"});
  EXPECT_EQ(s.At(3, 2).attr, 0x1F);
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 1);
}

TEST(Screen, ThirtyRowModeAndTheStartMode) {
  Screen s(TextMode{80, 30});
  EXPECT_EQ(s.Rows(), 30);
  s.Window(1, 26, 80, 30);
  EXPECT_EQ(s.WinBottom(), 30);
  s.GotoXY(5, 5);
  s.TextColor(12);
  s.Write("bottom");
  EXPECT_EQ(Cells(s, 5, 30, 6), "bottom");

  s.SetMode(TextMode{80, 25});
  EXPECT_EQ(s.Rows(), 25);
  EXPECT_EQ(s.StartMode(), (TextMode{80, 30}));
  s.Window(1, 1, 80, 30);  // off the 25-row screen now
  EXPECT_EQ(s.WinBottom(), 25);

  // Going back to the mode the screen was built with also resets its text, colours, window and
  // cursor.
  s.RestoreStartMode();
  EXPECT_EQ(s.Mode(), (TextMode{80, 30}));
  EXPECT_EQ(s.RowBytes(30), std::string(80, ' '));
  EXPECT_EQ(s.At(5, 30).attr, 0x07);
  EXPECT_EQ(s.TextAttr(), 0x07);
  EXPECT_EQ(s.WinBottom(), 30);
  EXPECT_EQ(s.CursorCol(), 1);
  EXPECT_EQ(s.CursorRow(), 1);
}

TEST(Screen, ObserverHearsEachWriteWithItsStartingCell) {
  struct Heard {
    std::string bytes;
    int col, row;
  };
  std::vector<Heard> heard;
  Screen s;
  s.SetWriteObserver(
      [](void* ctx, std::string_view bytes, int col, int row) {
        static_cast<std::vector<Heard>*>(ctx)->push_back({std::string(bytes), col, row});
      },
      &heard);
  s.Window(11, 3, 30, 8);
  s.GotoXY(2, 2);
  s.Write("hello");
  s.WriteLn(" world");
  s.WriteChar('!');
  // WriteLn is heard twice, its text and then the line end, so three calls give four entries.
  // Columns are absolute: 11 + 2 - 1 = 12 for hello, then 12 + 5 = 17.
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[0].bytes, "hello");
  EXPECT_EQ(heard[0].col, 12);
  EXPECT_EQ(heard[0].row, 4);
  EXPECT_EQ(heard[1].bytes, " world");
  EXPECT_EQ(heard[1].col, 17);
  EXPECT_EQ(heard[2].bytes, "\r\n");
  EXPECT_EQ(heard[3].bytes, "!");
  EXPECT_EQ(heard[3].col, 11);
  EXPECT_EQ(heard[3].row, 5);
}

TEST(Screen, CellsPutAsTheyAreAndTheCursorKeptInTheWindow) {
  // What a back end learnt another program left: the bottom-right cell
  // without a scroll, the window and colours untouched.
  Screen s = Dotted();
  s.Window(10, 5, 40, 15);
  s.TextColor(14);
  const std::uint64_t before = s.Revision();
  s.PutCell(80, 25, Cell{'Z', 0x4F});
  s.PutCell(1, 1, Cell{'A', 0x12});
  // Clamping these two instead of ignoring them would overwrite the cells just put at (1, 1) and
  // (80, 25).
  s.PutCell(0, 1, Cell{'X', 0x12});
  s.PutCell(81, 25, Cell{'X', 0x12});
  EXPECT_NE(s.Revision(), before);
  EXPECT_EQ(s.At(80, 25), (Cell{'Z', 0x4F}));
  EXPECT_EQ(s.At(1, 1), (Cell{'A', 0x12}));
  EXPECT_EQ(Cells(s, 1, 24, 3), "...");
  EXPECT_EQ(s.TextAttr(), 0x0E);
  EXPECT_EQ(s.WinLeft(), 10);
  s.PlaceCursor(20, 7);
  EXPECT_EQ(s.CursorCol(), 20);
  EXPECT_EQ(s.CursorRow(), 7);
  EXPECT_EQ(s.WhereX(), 11);
  // Unlike GotoXY, a position outside the window is pulled to the nearest cell inside it: column 1
  // becomes 10 and row 25 becomes 15.
  s.PlaceCursor(1, 25);
  EXPECT_EQ(s.CursorCol(), 10);
  EXPECT_EQ(s.CursorRow(), 15);
  s.Write("x");
  EXPECT_EQ(s.At(10, 15).ch, 'x');
}

}  // namespace
}  // namespace platform
