// The line editor driven by scripted keys on the headless machine.
#include "textui/lineedit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "textui/tests/helpers.h"

namespace {

using platform::HeadlessPlatform;
using textuitest::Ext;
using textuitest::FillPattern;
using textuitest::Untouched;
namespace key = platform::key;

// Extended keys are two bytes beginning with zero. They are std::string so that joining them into
// a script keeps the zero, which would end a C string.
const std::string kHome = Ext(key::kHome);
const std::string kEnd = Ext(key::kEnd);
const std::string kLeft = Ext(key::kLeft);
const std::string kRight = Ext(key::kRight);
const std::string kDel = Ext(key::kDel);
const std::string kBs = "\b";
const std::string kEsc = "\x1B";
const std::string kEnter = "\r";

// The field stands at (5,3) of the window (11,6)-(70,20): its first cell is
// the screen's (15,8).
constexpr int kX = 5, kY = 3;
// Window origin plus field position less one: 11 + 5 - 1 = 15 and 6 + 3 - 1 = 8.
constexpr int kCol = 15, kRow = 8;
// A case with this pos expects EditLine to return after Enter or Esc. A positive pos is the
// cursor's distance from kX when the keys run out; zero is free for the mark because the field
// begins with a blank and the first character stands at distance 1.
constexpr int kStillEditing = 0;

// The field is a blank, the value, then blanks up to max + 2 cells: "ABC" with max 12 takes 1 + 3
// + 10 = 14. A value longer than max takes its own length plus the leading blank.
struct EditCase {
  const char* name;
  std::string initial;
  int max;
  std::string keys;
  std::string value;  // the caller's value when the keys are used up
  std::string field;  // the cells from the field's first one on
  int pos;            // kStillEditing: the script ends without Enter or Esc
};

std::string B(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

class EditLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillPattern(pf);
    // Must come after FillPattern, which sets the window back to the whole screen.
    pf.Crt().Window(11, 6, 70, 20);
    pf.Crt().TextColor(15);
    pf.Crt().TextBackground(1);
  }
  HeadlessPlatform pf;
};

TEST_F(EditLineTest, KeySequences) {
  // "full field still edits", traced: Home and Del drop A, End and backspace drop L, Left goes
  // before K, and z is put in as Z. That leaves BCDEFGHIJZK with the cursor on K, the 11th
  // character, so pos is 11.
  const std::vector<EditCase> cases = {
      {"letters become capitals", "", 12, "abc", "ABC", " ABC" + B(10), 4},
      {"enter keeps", "", 12, "abc" + kEnter, "ABC", " ABC" + B(10), kStillEditing},
      {"full field refuses characters", "ABCDEFGHIJKL", 12, "xZ!", "ABCDEFGHIJKL", " ABCDEFGHIJKL ",
       13},
      {"full field still edits", "ABCDEFGHIJKL", 12, kHome + kDel + kEnd + kBs + kLeft + "z",
       "BCDEFGHIJZK", " BCDEFGHIJZK" + B(2), 11},
      {"enter on a full field", "ABCDEFGHIJKL", 12, kEnter, "ABCDEFGHIJKL", " ABCDEFGHIJKL ",
       kStillEditing},
      {"esc clears", "HELLO", 8, kEsc, "", B(10), kStillEditing},
      {"esc on an empty value", "", 8, kEsc, "", B(10), kStillEditing},
      {"home delete redraws with a blank", "HELLO", 8, kHome + kDel, "ELLO", " ELLO" + B(5), 1},
      {"right at the end", "AB", 8, kRight, "AB", " AB" + B(7), 3},
      {"left at the start", "AB", 8, kHome + kLeft, "AB", " AB" + B(7), 1},
      {"right then left", "AB", 8, kHome + kRight + kRight + kLeft, "AB", " AB" + B(7), 2},
      {"insert before the cursor", "AC", 8, kLeft + "b", "ABC", " ABC" + B(6), 3},
      {"backspace at the start", "AB", 8, kHome + kBs, "AB", " AB" + B(7), 1},
      {"backspace at the end", "ABC", 8, kBs, "AB", " AB" + B(7), 3},
      {"backspace in the middle", "ABCD", 8, kLeft + kBs, "ABD", " ABD" + B(6), 3},
      {"delete at the end", "ABC", 8, kDel, "ABC", " ABC" + B(6), 4},
      {"delete in the middle", "ABCD", 8, kHome + kRight + kDel, "ACD", " ACD" + B(6), 2},
      {"end", "ABC", 8, kHome + kEnd, "ABC", " ABC" + B(6), 4},
      {"other extended keys", "ABC", 8,
       kLeft + Ext(key::kUp) + Ext(key::kF1) + Ext(key::kPgDn) + Ext(key::kIns) + Ext(key::kF12),
       "ABC", " ABC" + B(6), 3},
      {"control keys other than the editing ones", "AB", 8, "\x01\t\n\x1A", "AB", " AB" + B(7), 3},
      {"accepted and refused bytes", "", 20,
       std::string("{|}\x7F~\x92\xE1\xE4\x80\xFF[`z 09") + kEnter,
       std::string("~\x92\xE1\xE4[`Z 09"), std::string(" ~\x92\xE1\xE4[`Z 09") + B(11),
       kStillEditing},
      {"too long a value is shown whole", "ABCDEFGH", 5, "", "ABCDEFGH", " ABCDEFGH", 9},
      {"too long a value shortens but does not grow", "ABCDEFGH", 5, "Z" + kBs + "Z" + kEnter,
       "ABCDEFG", " ABCDEFG ", kStillEditing},
      {"esc on a value longer than max", "ABCDEFGH", 5, kEsc, "", B(9), kStillEditing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts on a fresh pattern, as a longer field of the case before would spoil the
    // Untouched checks. The window and colours follow because FillPattern changes both.
    FillPattern(pf);
    pf.Crt().Window(11, 6, 70, 20);
    pf.Crt().SetTextAttr(0x1F);
    pf.TypeKeys(c.keys);
    std::string value = c.initial;
    if (c.pos == kStillEditing) {
      textui::EditLine(pf, kX, kY, value, c.max);
      // A line break follows the field.
      EXPECT_EQ(pf.Crt().WhereX(), 1);
      EXPECT_EQ(pf.Crt().WhereY(), kY + 1);
    } else {
      // The exception cuts the edit off in the middle. The value compared below therefore shows
      // that the caller's string changes with each key and not just at Enter.
      EXPECT_THROW(textui::EditLine(pf, kX, kY, value, c.max), platform::ScriptExhausted);
      EXPECT_EQ(pf.Crt().WhereX(), kX + c.pos);
      EXPECT_EQ(pf.Crt().WhereY(), kY);
    }
    EXPECT_EQ(value, c.value);
    const int len = static_cast<int>(c.field.size());
    EXPECT_EQ(pf.Text(kCol, kRow, len), c.field);
    // The blanks of the field carry the caller's colours too, white on blue.
    for (int col = kCol; col < kCol + len; ++col) EXPECT_EQ(pf.AttrAt(col, kRow), 0x1F) << col;
    // The cells left of, right after and below the field must be untouched, which pins its width
    // exactly.
    EXPECT_TRUE(Untouched(pf, kCol - 1, kRow));
    EXPECT_TRUE(Untouched(pf, kCol + len, kRow)) << pf.Dump();
    EXPECT_TRUE(Untouched(pf, kCol, kRow + 1));
    // Catches an edit that returns before it has taken the whole script.
    EXPECT_EQ(pf.KeysLeft(), 0u);
  }
}

// The installer colours replace the window's 0x1F: yellow 14 on red 4 is 0x4E, over all 6 + 2
// cells of the field.
TEST_F(EditLineTest, InstallerColoursAreYellowOnRed) {
  std::string value = "kov";
  pf.TypeKeys("2" + kEnter);
  textui::EditLine(pf, kX, kY, value, 6, textui::EditColours::kInstaller);
  EXPECT_EQ(value, "kov2");
  EXPECT_EQ(pf.Text(kCol, kRow, 8), " kov2   ");
  for (int col = kCol; col < kCol + 8; ++col) EXPECT_EQ(pf.AttrAt(col, kRow), 0x4E) << col;
  // The colours stay set after the return, so later output of the caller is yellow on red as well.
  EXPECT_EQ(pf.Crt().TextAttr(), 0x4E);
  EXPECT_TRUE(Untouched(pf, kCol + 8, kRow));
}

TEST_F(EditLineTest, CallerColoursAreKept) {
  // 142 is 14 + 128. With green behind it the attribute is 0x80 + 0x20 + 0x0E = 0xAE.
  pf.Crt().TextColor(142);  // blinking yellow
  pf.Crt().TextBackground(2);
  std::string value;
  pf.TypeKeys("a" + kEnter);
  textui::EditLine(pf, kX, kY, value, 3);
  EXPECT_EQ(pf.Text(kCol, kRow, 5), " A   ");
  EXPECT_EQ(pf.AttrAt(kCol + 1, kRow), 0xAE);
  EXPECT_EQ(pf.Crt().TextAttr(), 0xAE);
}

TEST_F(EditLineTest, FieldOnTheWindowsLastRowScrollsAtTheEnd) {
  // Three rows, so the field at row 3 stands on the last one. The line break after Enter scrolls
  // it from screen row 8 to row 7.
  pf.Crt().Window(11, 6, 70, 8);
  std::string value;
  pf.TypeKeys("ab" + kEnter);
  textui::EditLine(pf, kX, kY, value, 4);
  EXPECT_EQ(pf.Text(kCol, 7, 6), " AB   ");
  // The row scrolled in is blank over the window's full width, columns 11 to 70.
  EXPECT_EQ(pf.Text(11, 8, 60), B(60));
  EXPECT_EQ(pf.Crt().WhereX(), 1);
  EXPECT_EQ(pf.Crt().WhereY(), 3);
}

}  // namespace
