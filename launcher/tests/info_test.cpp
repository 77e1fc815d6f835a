// The information screens: the About and credits boxes of the switches, the
// F1 box and the environment box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/tests/fixture.h"

namespace {

using kovtest::LayOut;
using kovtest::RunKov;
using kovtest::Trimmed;
using platform::HeadlessPlatform;
using Strings = std::vector<std::string>;

// A box's rows from (x1,y1) to (x2,y2), the frame's characters as ASCII.
Strings BoxRows(const HeadlessPlatform& pf, int x1, int y1, int x2, int y2) {
  // Gives one string a row, x2 - x1 + 1 characters long: 39 for a box from column 19 to 57. The
  // double-line frame becomes '=', '|' and '+', so that the expected boxes can be typed and read
  // as plain text.
  Strings rows;
  for (int row = y1; row <= y2; ++row) {
    std::string s;
    // The unsigned type matters: as a signed char the frame's bytes would be negative and match
    // none of the cases.
    for (unsigned char c : pf.Text(x1, row, x2 - x1 + 1)) {
      switch (c) {
        case 0xCD:
          s += '=';
          break;
        case 0xBA:
          s += '|';
          break;
        case 0xC9:
        case 0xBB:
        case 0xC8:
        case 0xBC:
          s += '+';
          break;
        default:
          s += static_cast<char>(c);
      }
    }
    rows.push_back(s);
  }
  return rows;
}

// The frame and the texts in attr, everything on black.
void ExpectBoxIn(const HeadlessPlatform& pf, int x1, int y1, int x2, int y2, std::uint8_t attr) {
  for (int row = y1; row <= y2; ++row) {
    for (int col = x1; col <= x2; ++col) {
      const bool edge = row == y1 || row == y2 || col == x1 || col == x2;
      // A blank inside the box shows no text colour, so only the frame and the visible characters
      // must have the full attribute.
      if (edge || pf.Text(col, row, 1) != " ") {
        ASSERT_EQ(pf.AttrAt(col, row), attr) << col << "," << row;
      }
      // The mask 0x70 keeps the background bits of the attribute; 0 is black. This holds for the
      // blanks as well.
      ASSERT_EQ(pf.AttrAt(col, row) & 0x70, 0);
    }
  }
}

// No key is typed, and the exit code 0 shows that the run did not stop to wait for one, although
// the footer says "Press a Key".
TEST(InfoBoxes, AboutClearsTheScreenDrawsItsBoxAndEndsWithoutAKey) {
  HeadlessPlatform pf;
  LayOut(pf);
  ASSERT_EQ(RunKov(pf, {"/ABOUT"}), 0);
  EXPECT_EQ(
      BoxRows(pf, 19, 7, 57, 21),
      (Strings{"+============== About ================+", "|                                     |",
               "| KOV v2.0                            |", "| -- -- -- -- -- -- -- -- -- -- -- -- |",
               "| (c) 1997 OskaMarle Productions      |", "| A Newer Version for you Today       |",
               "| The Logo:                           |", "| (c) 1997 OskaMarle Productions      |",
               "|                                     |", "|                                     |",
               "| Any news on further products,       |", "| phone 555-0142                      |",
               "|             THANX                   |", "|                                     |",
               "+= Press a Key =======================+"}));
  ExpectBoxIn(pf, 19, 7, 57, 21, 0x04);
  EXPECT_EQ(pf.AttrAt(1, 1), 0x04);     // the screen cleared in red on black
  // "THANX" follows the left edge and 13 blanks, so it fills columns 33 to 37 and leaves the
  // cursor on 38. It is the 13th row of a box starting on row 7, hence row 19.
  EXPECT_EQ(pf.Crt().CursorCol(), 38);  // behind "THANX"
  EXPECT_EQ(pf.Crt().CursorRow(), 19);
  EXPECT_EQ(pf.KeysLeft(), 0u);
}

TEST(InfoBoxes, CreditsStandOnTheClearedStartUpScreen) {
  // Both spellings must give the same box: the switch is taken in either case.
  for (const char* sw : {"/CREDITS", "/credits"}) {
    HeadlessPlatform pf;
    LayOut(pf);
    ASSERT_EQ(RunKov(pf, {sw}), 0);
    EXPECT_EQ(
        BoxRows(pf, 19, 7, 57, 22),
        (Strings{
            "+============== About ================+", "|                                     |",
            "| KOV v2.0                            |", "| -- -- -- -- -- -- -- -- -- -- -- -- |",
            "| (c) 1997 OskaMarle Productions      |", "| Programming by the KOV Crew         |",
            "| Credits to:                         |", "| The Worm Wranglers                  |",
            "| The Night Shift Testers             |", "| Thanx to:                           |",
            "| Everyone on the Duke BBS            |", "| All who sent in a map               |",
            "|                                     |", "|            THANX TO GOD!            |",
            "|                                     |", "+= Press a Key =======================+"}));
    ExpectBoxIn(pf, 19, 7, 57, 22, 0x04);
    // Light grey on black, where "/ABOUT" leaves red on black: this box does not recolour the
    // screen around it.
    EXPECT_EQ(pf.AttrAt(1, 1), 0x07);
    // "THANX TO GOD!" is 13 characters from column 32, so it ends on 44 with the cursor behind it;
    // as the box's 14th row it is on screen row 20.
    EXPECT_EQ(pf.Crt().CursorCol(), 45);
    EXPECT_EQ(pf.Crt().CursorRow(), 20);
  }
}

TEST(InfoBoxes, TheF1BoxWaitsForAKey) {
  HeadlessPlatform pf;
  LayOut(pf);
  auto k = kovtest::ReadyState(pf);
  // Two keys, of which the box may take just one; the 'x' left over shows that it does not swallow
  // further input.
  pf.TypeKeys("kx");
  kov::FreewareAboutBox(*k);
  EXPECT_EQ(pf.KeysLeft(), 1u);
  EXPECT_EQ(BoxRows(pf, 19, 7, 63, 23), (Strings{"+================= About ===================+",
                                                 "|                                           |",
                                                 "| KOV v2.0                                  |",
                                                 "| -- -- -- -- -- -- -- -- -- -- -- -- -- -- |",
                                                 "| (c) 1997 OskaMarle Productions            |",
                                                 "|                                           |",
                                                 "| The Logo:                                 |",
                                                 "| (c) 1997 OskaMarle Productions            |",
                                                 "|                                           |",
                                                 "| Any news on further products,             |",
                                                 "| see 'README.TXT',                         |",
                                                 "| or phone 555-0142                         |",
                                                 "| In case yer haven't noticed, KOV is       |",
                                                 "| used for Duke Nukem 3D...                 |",
                                                 "|                                           |",
                                                 "|                  THANX                    |",
                                                 "+= Press a Key =============================+"}));
  // Attributes are text colour + 16 * background: 0x40 is 0 on 4, and 0x04 below is 4 on 0.
  // Position (21,9) is the "K" of "KOV v2.0", two columns and two rows in from the corner.
  EXPECT_EQ(pf.AttrAt(19, 7), 0x40);  // black frame on red
  EXPECT_EQ(pf.AttrAt(21, 9), 0x04);  // red text on black
}

// ---- The environment box --------------------------------------------------------

Strings Env(int n) {
  // The numbers start at 1, so string i can be told from its neighbours on the screen; n = 0 gives
  // an empty environment.
  Strings env;
  for (int i = 1; i <= n; ++i) env.push_back("VAR" + std::to_string(i) + "=value");
  return env;
}

struct EnvCase {
  int count;
  // Strings start on row 3, so string 23 lands on row 25 and its line break scrolls the screen by
  // one. From there each further string scrolls once more: with 30 strings that is 8 rows, and 3 -
  // 8 = -5.
  int firstRow;  // where string 1's row is at the end (rows above the screen are < 1)
  bool topEdge;  // the box's top edge still on row 1
  bool footer;   // the footer still on row 24
};

// The counts sit at the turning points: 21 strings end on row 23, just above the footer; the 22nd
// overwrites the footer on row 24; the 23rd is the first to scroll, which takes the top edge away.
class EnvironmentBox : public ::testing::TestWithParam<EnvCase> {};

TEST_P(EnvironmentBox, OneStringARowAndTheScreenScrollsPastTheBox) {
  const EnvCase& c = GetParam();
  HeadlessPlatform pf;
  LayOut(pf);
  auto k = kovtest::ReadyState(pf);
  pf.SetEnvironment(Env(c.count));
  // EnvironmentScreen waits for this key. EnvironmentBox, used in the last test, draws and returns
  // without one.
  pf.TypeKey('k');
  kov::EnvironmentScreen(*k);
  EXPECT_EQ(pf.KeysLeft(), 0u);
  for (int i = 1; i <= c.count; ++i) {
    const int row = c.firstRow + i - 1;
    // Strings that have scrolled off cannot be checked: with 30 of them, strings 1 to 6 are above
    // the screen and string 7 is on row 1.
    if (row < 1 || row > 25) continue;
    const int col = i <= 23 ? 3 : 1;  // past row 25 a string follows the line break
    const std::string want = "VAR" + std::to_string(i) + "=value";
    EXPECT_EQ(pf.Text(col, row, static_cast<int>(want.size())), want) << i << "\n" << pf.Dump();
    EXPECT_EQ(pf.AttrAt(col, row), 0x40);
  }
  // Compared with a flag, so the test also fails when an edge that should have been scrolled away
  // or overwritten is still there. The title is 22 characters wide.
  EXPECT_EQ(pf.Text(29, 1, 22) == " Environment Settings ", c.topEdge) << pf.Dump();
  EXPECT_EQ(pf.Text(3, 24, 13) == " Press a Key ", c.footer);
}

INSTANTIATE_TEST_SUITE_P(Counts, EnvironmentBox,
                         ::testing::Values(EnvCase{0, 3, true, true}, EnvCase{21, 3, true, true},
                                           EnvCase{22, 3, true, false},
                                           EnvCase{23, 2, false, false},
                                           EnvCase{30, -5, false, false}));

TEST(EnvironmentBoxText, AStringPastTheRightEdgeGoesOnFromTheFirstColumn) {
  HeadlessPlatform pf;
  LayOut(pf);
  auto k = kovtest::ReadyState(pf);
  // 5 + 95 = 100 characters: 78 fit from column 3 to column 80, and the other 22 go on in the next
  // row.
  const std::string longOne = "PATH=" + std::string(95, 'x');
  pf.SetEnvironment({longOne, "B=2"});
  kov::EnvironmentBox(*k);
  EXPECT_EQ(pf.Text(3, 3, 78), longOne.substr(0, 78));
  // The rest from the first column of the next row, where the next string,
  // a row lower than the first, is written over it.
  EXPECT_EQ(pf.Text(1, 4, 23), "xxB=2" + std::string(17, 'x') + " ");
}

}  // namespace
