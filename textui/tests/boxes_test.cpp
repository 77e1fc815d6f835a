// Framed boxes, error and message boxes on the headless machine.
#include "textui/boxes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "textui/suite.h"
#include "textui/tests/helpers.h"

namespace {

using platform::HeadlessPlatform;
using textuitest::FillPattern;
using textuitest::Untouched;

// Double-line frame characters of code page 437. They are one-character strings, not chars, so
// that kTL + kTR joins text instead of adding two numbers.
const std::string kH(1, '\xCD');
const std::string kV(1, '\xBA');
const std::string kTL(1, '\xC9');
const std::string kBL(1, '\xC8');
const std::string kTR(1, '\xBB');
const std::string kBR(1, '\xBC');

// A count of zero or less gives an empty string.
std::string Edge(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kH;
  return s;
}

// Every cell outside the rectangle still shows the pattern.
void ExpectOutsideUntouched(const HeadlessPlatform& pf, int x1, int y1, int x2, int y2) {
  // ASSERT_TRUE leaves this helper at the first wrong cell, so a broken box gives one screen dump
  // instead of up to 2000. The calling test still goes on.
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      if (col >= x1 && col <= x2 && row >= y1 && row <= y2) continue;
      if (col == 80 && row == 25) continue;  // the pattern leaves it out
      ASSERT_TRUE(Untouched(pf, col, row)) << "cell " << col << "," << row << "\n" << pf.Dump();
    }
}

class FrameBoxTest : public ::testing::Test {
 protected:
  // FillPattern also leaves the whole screen as the window, so boxes are placed in screen
  // coordinates.
  void SetUp() override { FillPattern(pf); }
  HeadlessPlatform pf;
};

// Title columns in the box: corner 1, edge 2 to 12, title 13 to 19, edge 20 to 32, corner 33. The
// footer starts at the fixed column 3, whatever its length.
TEST_F(FrameBoxTest, DrawsFrameTitleFooterAndFill) {
  textui::FrameBox(pf, 19, 10, 51, 16, 0, 4, 0, " Error ", " Press a Key ");

  // 33 wide: the title starts at the box's column (33 - 7) div 2 = 13.
  EXPECT_EQ(pf.Text(19, 10, 33), kTL + Edge(11) + " Error " + Edge(13) + kTR);
  for (int row = 11; row <= 15; ++row)
    EXPECT_EQ(pf.Text(19, row, 33), kV + std::string(31, ' ') + kV) << row;
  EXPECT_EQ(pf.Text(19, 16, 33), kBL + kH + " Press a Key " + Edge(17) + kBR);

  for (int col = 19; col <= 51; ++col) {
    // Black (0) on red (4 in the high nibble) gives 0x40.
    EXPECT_EQ(pf.AttrAt(col, 10), 0x40) << col;
    EXPECT_EQ(pf.AttrAt(col, 16), 0x40) << col;
  }
  for (int row = 11; row <= 15; ++row) {
    EXPECT_EQ(pf.AttrAt(19, row), 0x40);
    EXPECT_EQ(pf.AttrAt(51, row), 0x40);
    // The fill value is only the interior's background; its foreground is light grey (7).
    for (int col = 20; col <= 50; ++col) ASSERT_EQ(pf.AttrAt(col, row), 0x07) << col << "," << row;
  }
  ExpectOutsideUntouched(pf, 19, 10, 51, 16);

  // The window takes in the row below, the colours are the frame's and
  // the cursor stands after the footer.
  const auto& crt = pf.Crt();
  EXPECT_EQ(crt.WinLeft(), 19);
  EXPECT_EQ(crt.WinTop(), 10);
  EXPECT_EQ(crt.WinRight(), 51);
  // The extra row keeps the last corner out of the window's last cell, where writing it would
  // scroll the box.
  EXPECT_EQ(crt.WinBottom(), 17);
  EXPECT_EQ(crt.TextAttr(), 0x40);
  // The footer begins at column 3 and is 13 long, so the cursor ends at column 16 of the box's
  // seventh row.
  EXPECT_EQ(crt.WhereX(), 3 + 13);
  EXPECT_EQ(crt.WhereY(), 7);
}

TEST_F(FrameBoxTest, FillAndFrameColoursAreTheirOwn) {
  // Frame white on blue, interior on cyan; a frame colour of 16 and more blinks.
  textui::FrameBox(pf, 5, 3, 14, 6, 31, 1, 3, "", "");
  // 31 is 15 + 16: white with the blink bit 0x80. With blue behind it that makes 0x80 + 0x10 +
  // 0x0F = 0x9F.
  EXPECT_EQ(pf.AttrAt(5, 3), 0x9F);
  EXPECT_EQ(pf.AttrAt(14, 6), 0x9F);
  // Fill 3 goes into the high nibble over the light grey 7.
  EXPECT_EQ(pf.AttrAt(6, 4), 0x37);
  EXPECT_EQ(pf.Text(5, 4, 10), kV + std::string(8, ' ') + kV);
}

TEST_F(FrameBoxTest, LongTitleAndFooterAreCutToThirty) {
  const std::string longText = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";  // 31
  ASSERT_EQ(longText.size(), 31u);
  textui::FrameBox(pf, 11, 2, 50, 8, 15, 1, 1, longText, longText);
  // 40 wide: (40 - 30) div 2 = 5.
  const std::string cut = longText.substr(0, 30);
  EXPECT_EQ(pf.Text(11, 2, 40), kTL + Edge(3) + cut + Edge(5) + kTR);
  EXPECT_EQ(pf.Text(11, 8, 40), kBL + kH + cut + Edge(7) + kBR);
  // The cursor follows the cut footer, not the full one: 3 + 30 = 33.
  EXPECT_EQ(pf.Crt().WhereX(), 33);
}

// Corners in screen coordinates, both inclusive, and the text expected in the box's rows from the
// top down.
struct SmallBox {
  const char* name;
  int x1, y1, x2, y2;
  std::vector<std::string> rows;
};

// Two columns leave no interior width and two rows no interior height, so edges and fill must come
// out empty and not spill past the frame.
TEST_F(FrameBoxTest, NarrowAndFlatBoxesHaveOnlyTheirCorners) {
  const std::vector<SmallBox> cases = {
      {"two wide", 10, 5, 11, 8, {kTL + kTR, kV + kV, kV + kV, kBL + kBR}},
      {"two high", 10, 5, 20, 6, {kTL + Edge(9) + kTR, kBL + Edge(9) + kBR}},
      {"two by two", 10, 5, 11, 6, {kTL + kTR, kBL + kBR}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's box, which would otherwise fail the check of the cells outside.
    FillPattern(pf);
    textui::FrameBox(pf, c.x1, c.y1, c.x2, c.y2, 15, 1, 0, "", "");
    for (std::size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(pf.Text(c.x1, c.y1 + static_cast<int>(i), c.x2 - c.x1 + 1), c.rows[i]) << i;
    ExpectOutsideUntouched(pf, c.x1, c.y1, c.x2, c.y2);
  }
}

TEST_F(FrameBoxTest, BoxOnTheLastRowScrollsUpByOne) {
  // The window cannot take in row 26, so the bottom-right corner scrolls the
  // box; title and footer then land on the scrolled rows.
  textui::FrameBox(pf, 10, 20, 30, 25, 15, 1, 3, " T ", " F ");
  const int w = 21;
  // The top edge has scrolled away and the first interior row stands here. The title goes to
  // column (21 - 3) div 2 = 9, after the side and seven blanks.
  EXPECT_EQ(pf.Text(10, 20, w), kV + std::string(7, ' ') + " T " + std::string(9, ' ') + kV);
  for (int row = 21; row <= 23; ++row)
    EXPECT_EQ(pf.Text(10, row, w), kV + std::string(19, ' ') + kV) << row;
  EXPECT_EQ(pf.Text(10, 24, w), kBL + Edge(19) + kBR);
  // Two blanks of the new row, then the footer at column 3.
  EXPECT_EQ(pf.Text(10, 25, w), "   F " + std::string(16, ' '));
  EXPECT_EQ(pf.AttrAt(20, 25), 0x1F);  // the new row is in the frame colours
  EXPECT_EQ(pf.AttrAt(11, 21), 0x37);
  ExpectOutsideUntouched(pf, 10, 20, 30, 25);

  const auto& crt = pf.Crt();
  EXPECT_EQ(crt.WinTop(), 20);
  EXPECT_EQ(crt.WinBottom(), 25);
  // Footer column 3 plus its three characters.
  EXPECT_EQ(crt.WhereX(), 6);
  EXPECT_EQ(crt.WhereY(), 6);
}

TEST_F(FrameBoxTest, TitleWiderThanTheBoxIsWrittenAtTheCursor) {
  // The column (6 - 10) div 2 lies outside the window: the title follows
  // the last corner, at the window's first column of the row below the box.
  textui::FrameBox(pf, 10, 5, 15, 7, 15, 1, 0, "0123456789", "");
  // Its sixth character fills the window's last cell and scrolls the box.
  EXPECT_EQ(pf.Text(10, 7, 6), "012345");
  EXPECT_EQ(pf.Text(10, 8, 6), "6789  ");
  // The bottom edge was drawn on row 7 and moved up with the scroll. The window is rows 5 to 8,
  // one more than the box.
  EXPECT_EQ(pf.Text(10, 6, 6), kBL + Edge(4) + kBR);
}

TEST_F(FrameBoxTest, PutTextAndFillWindowWorkInTheCurrentWindow) {
  auto& crt = pf.Crt();
  // 20 columns by 4 rows. PutText counts from this corner, so its (2,3) is the screen's (22,8).
  crt.Window(21, 6, 40, 9);
  textui::PutText(pf, 2, 3, 14, 4, "Hi");
  EXPECT_EQ(pf.Text(22, 8, 2), "Hi");
  EXPECT_EQ(pf.AttrAt(22, 8), 0x4E);
  textui::PutText(pf, 30, 1, 2, 0, "X");  // outside: written at the cursor
  // "Hi" left the cursor at window column 4, which is screen column 24. The colours of the refused
  // position still apply.
  EXPECT_EQ(pf.Text(24, 8, 1), "X");
  EXPECT_EQ(pf.AttrAt(24, 8), 0x02);

  textui::FillWindow(pf, 12);  // only the low three bits: red
  for (int row = 6; row <= 9; ++row)
    for (int col = 21; col <= 40; ++col) ASSERT_EQ(pf.AttrAt(col, row), 0x47);
  EXPECT_EQ(pf.Text(22, 8, 2), "  ");
  ExpectOutsideUntouched(pf, 21, 6, 40, 9);
  // Filling sends the cursor back to the window's first cell.
  EXPECT_EQ(crt.WhereX(), 1);
  EXPECT_EQ(crt.WhereY(), 1);
}

// ---- Error and message boxes ---------------------------------------------

using BoxFn = void (*)(platform::Platform&, int, int, int, int, std::string);

// One box function with what sets it apart, so that the same tests run on both. tooLong is held
// without the full stop that the function writes after it.
struct DialogCase {
  const char* name;
  BoxFn fn;
  std::string title;
  std::string tooLong;
  bool abortLine;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside DialogCase.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const DialogCase& c, std::ostream* os) {
  *os << c.name;
}

class DialogTest : public ::testing::TestWithParam<DialogCase> {
 protected:
  void SetUp() override { FillPattern(pf); }
  HeadlessPlatform pf;
};

// 25 is the longest message that gets a box; the test with 26 covers the other side of the limit.
TEST_P(DialogTest, TwentyFiveCharactersAreBoxedAndWaitForAKey) {
  const auto& c = GetParam();
  const std::string message = "1234567890123456789012345";
  // The key must be queued before the call, because the box waits for it inside the call.
  pf.TypeKeys("x");
  c.fn(pf, 19, 10, 51, 16, message);
  EXPECT_EQ(pf.KeysLeft(), 0u);

  // Box column to screen column: " Error " gives 19 + 13 - 1 = 31, " Message " gives 19 + 12 - 1 =
  // 30.
  const int titleCol = 19 + (33 - static_cast<int>(c.title.size())) / 2 - 1;
  EXPECT_EQ(pf.Text(titleCol, 10, static_cast<int>(c.title.size())), c.title);
  EXPECT_EQ(pf.Text(21, 16, 13), " Press a Key ");
  EXPECT_EQ(pf.AttrAt(19, 10), 0x00 | 0x40);
  EXPECT_EQ(pf.AttrAt(40, 13), 0x07);  // a black interior

  EXPECT_EQ(pf.Text(21, 12, 25), message);
  // The message is red on the black interior, from the box's third column and third row.
  EXPECT_EQ(pf.AttrAt(21, 12), 0x04);
  EXPECT_EQ(pf.AttrAt(45, 12), 0x04);
  const std::string abort = textui::AbortLineBox();
  if (c.abortLine) {
    EXPECT_EQ(pf.Text(22, 13, static_cast<int>(abort.size())), abort);
    // The bytes are spelled out here because the check above takes its text from AbortLineBox and
    // would follow a change made there.
    EXPECT_EQ(pf.Text(22, 13, 4), "\xAF \x92\xE1");
    EXPECT_EQ(pf.AttrAt(22, 13), 0x04);
  } else {
    // The whole interior row between the sides stays blank.
    EXPECT_EQ(pf.Text(20, 13, 31), std::string(31, ' '));
  }
  ExpectOutsideUntouched(pf, 19, 10, 51, 16);
}

TEST_P(DialogTest, WithoutAKeyTheBoxKeepsWaiting) {
  const auto& c = GetParam();
  // The headless machine throws when a key is wanted and the script is used up, which proves the
  // wait without hanging the test.
  EXPECT_THROW(c.fn(pf, 19, 10, 51, 16, "Must Select Y or N"), platform::ScriptExhausted);
}

// An extended key is two bytes, zero and then the scan code. The box takes one byte, so the
// caller's next read gets the scan code.
TEST_P(DialogTest, ExtendedKeyLeavesItsScanCode) {
  const auto& c = GetParam();
  pf.TypeExtended(platform::key::kF1);
  c.fn(pf, 19, 10, 51, 16, "Value is more than 8");
  // Asserted, since reading from an empty script would throw.
  ASSERT_EQ(pf.KeysLeft(), 1u);
  EXPECT_EQ(pf.ReadKey(), platform::key::kF1);
}

TEST_P(DialogTest, TwentySixCharactersGiveOneLineAndNoWait) {
  const auto& c = GetParam();
  auto& crt = pf.Crt();
  crt.Window(5, 5, 40, 10);
  crt.GotoXY(3, 2);
  crt.TextColor(10);
  crt.TextBackground(2);
  c.fn(pf, 19, 10, 51, 16, "12345678901234567890123456");  // no key typed: no wait
  // Window (5,5) with the cursor at (3,2) is screen cell (7,6). The text goes there in the
  // caller's colours, 10 on 2 = 0x2A.
  EXPECT_EQ(pf.Text(7, 6, static_cast<int>(c.tooLong.size()) + 1), c.tooLong + ".");
  EXPECT_EQ(pf.AttrAt(7, 6), 0x2A);
  EXPECT_EQ(crt.WhereX(), 1);
  // A line break follows the text, and the caller's window stays as it was.
  EXPECT_EQ(crt.WhereY(), 3);
  EXPECT_EQ(crt.WinTop(), 5);
  EXPECT_EQ(crt.WinBottom(), 10);
  EXPECT_TRUE(Untouched(pf, 19, 10));
  EXPECT_TRUE(Untouched(pf, 51, 16));
}

// The last argument names the tests after the case. GoogleTest needs these names to be unique and
// without blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(Boxes, DialogTest,
                         ::testing::Values(DialogCase{"Error", textui::ErrorBox, " Error ",
                                                      "ERRMSG too long", true},
                                           DialogCase{"Message", textui::MessageBox, " Message ",
                                                      "MES too long", false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
