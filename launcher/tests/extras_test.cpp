// The worms corner and the cheat entry behind the top-right corner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "launcher/kov.h"
#include "launcher/tests/game_fixture.h"
#include "platform/testing/file_size_limit.h"
#include "textui/mouse.h"

namespace {

using kovtest::Crlf;
using kovtest::GameTest;
using Strings = std::vector<std::string>;

using WormsCornerTest = GameTest;

// The eight calls share one launcher state, so the letters gathered in shown spell out the cycle:
// six titles, the busy line on the seventh call, a title again on the eighth. The count starts
// over at the busy line, which is why wormsCounter ends at 1 and not at 8.
TEST_F(WormsCornerTest, SixTitlesThenTheWormsAreBusyThenTitlesAgain) {
  std::string shown;
  textui::MouseStart(pf);
  textui::MouseHide(pf);  // as the menu hides it for every action
  for (int click = 1; click <= 8; ++click) {
    // Both records are emptied per round: the delays are compared as a whole list, so a second
    // round would otherwise hold 2000 twice.
    log.clear();
    pf.ClearDelays();
    kov::WormsCorner(*k);
    EXPECT_TRUE(FramedAt(9, 10, 71, 14, kovtest::kYellowOnBlue));
    EXPECT_TRUE(WroteAt(" Worms ", 36, 10, kovtest::kYellowOnBlue));
    EXPECT_TRUE(WroteAt(" Please Wait ", 11, 14, kovtest::kYellowOnBlue));
    EXPECT_EQ(pf.Delays(), std::vector<int>{2000});
    if (WroteAt("The Worms Are Busy!!!", 11, 12, kovtest::kYellowOnBlue)) {
      shown += 'B';
      continue;
    }
    // Which title comes up is left open; one from the list is enough. A text that is neither a
    // title nor the busy line gives '?', so the final comparison shows at which click it went
    // wrong.
    const auto& titles = kov::WormsTitles();
    const bool title = std::any_of(titles.begin(), titles.end(), [this](const char* t) {
      return WroteAt(t, 11, 12, 0x2C);  // light red on green
    });
    shown += title ? 'T' : '?';
    // The title box turns green when the title goes, its extra row too,
    // and the pointer shows again.
    EXPECT_EQ(pf.AttrAt(40, 15), 0x2C);
    // Columns 9 to 71 are 63 cells, the full width of the box, so its top frame and heading must
    // be gone.
    EXPECT_EQ(pf.Text(9, 10, 63), std::string(63, ' '));
    EXPECT_TRUE(pf.MousePointerVisible());
    textui::MouseHide(pf);
  }
  EXPECT_EQ(shown, "TTTTTTBT");
  EXPECT_EQ(k->wormsCounter, 1);
}

// ---- The cheat entry ------------------------------------------------------------

struct CheatKeys {
  const char* name;
  // A std::string, since a case may hold a zero byte.
  std::string keys;
  bool dirsVlx;
  bool form;
  std::size_t keysLeft;  // of those typed (the form takes more)
};

class CheatEntry : public GameTest, public ::testing::WithParamInterface<CheatKeys> {};

// A wrong key ends the entry at once and leaves the rest unread, so keysLeft tells how far the
// reading got.
TEST_P(CheatEntry, OnlyBackspaceSpaceTildeAndADirectoryListOpenTheForm) {
  const CheatKeys& c = GetParam();
  if (c.dirsVlx) pf.WriteHostFile("DUKE3D\\DIRS.VLX", "C:\\DUKE3D\r\n");
  pf.TypeKeys(c.keys);
  // CheatCorner takes the closing key after the form; the tests that call CheatForm directly type
  // none.
  if (c.form) pf.TypeKeys("\rk");  // the name as it is, then the closing key
  kov::CheatCorner(*k);
  EXPECT_EQ(Wrote(" KOV v2.0 Cheat Entry "), c.form);
  EXPECT_EQ(pf.KeysLeft(), c.keysLeft);
  EXPECT_EQ(pf.HostFileExists("KOV.VOX"), c.form);
  EXPECT_EQ(log.empty(), !c.form);  // nothing at all shown otherwise
}

// For "x ~" one key is read and two stay. The extended key is given up at its zero byte, leaving
// three of four. Without DIRS.VLX all three keys are still read, yet no form opens.
INSTANTIATE_TEST_SUITE_P(Keys, CheatEntry,
                         ::testing::Values(CheatKeys{"right", "\b ~", true, true, 0},
                                           CheatKeys{"wrong_first", "x ~", true, false, 2},
                                           CheatKeys{"wrong_second", "\bx~", true, false, 1},
                                           CheatKeys{"wrong_third", "\b `", true, false, 0},
                                           CheatKeys{"extended_key", std::string("\0\x48 ~", 4),
                                                     true, false, 3},
                                           CheatKeys{"no_dirs_vlx", "\b ~", false, false, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

// The name appears in the first two lines. Files are compared byte for byte, so the blanks after
// the colons and the four empty lines count.
Strings Proof(const std::string& name) {
  return {"This is proof, that " + name + " has found the cheat in KOV v2.0",
          "Name    : " + name,
          "Age     : ",
          "Sex     : ",
          "Adress  : ",
          "",
          "",
          "",
          "",
          "Tel     : ",
          "KOV $RTUH"};
}

using CheatFormTest = GameTest;

// Typing adds to the name already there and is turned into capitals: "DU" and "ke" give "DUKE".
TEST_F(CheatFormTest, WritesTheElevenLinesWithTheEditedName) {
  k->menu.playerName = "DU";
  pf.TypeKeys("ke\r");
  kov::CheatForm(*k);
  EXPECT_EQ(k->menu.playerName, "DUKE");
  EXPECT_EQ(pf.ReadHostFile("KOV.VOX"), Crlf(Proof("DUKE")));
  EXPECT_EQ(Opt(9), "");  // the option file stays as it was
  EXPECT_TRUE(FramedAt(1, 1, 80, 24, kovtest::kYellowOnBlue));
  EXPECT_TRUE(WroteAt(" Fill Out ", 3, 24, kovtest::kYellowOnBlue));
  for (const auto& [text, row] :
       std::vector<std::pair<std::string, int>>{{"Well, Yer have found the cheat in KOV v2.0", 3},
                                                {"Please Enter Yer Name?", 4},
                                                {"Please Wait...", 6},
                                                {"Have a look at \\KOV.VOX", 10}})
    EXPECT_TRUE(WroteAt(text, 3, row, kovtest::kBlackOnRed)) << text;
  EXPECT_EQ(pf.Text(5, 5, 4), "DUKE");
  // Wrote has to match a whole piece of output here, as the heading on row 3 contains the same
  // words.
  EXPECT_FALSE(Wrote("KOV v2.0"));  // no greeting for another name
}

// Esc does not cancel the form: the proof is still written, with nothing after "Name    : ".
TEST_F(CheatFormTest, EscEmptiesTheNameForTheRestOfTheRun) {
  k->menu.playerName = "NUKEM";
  pf.TypeKey(27);
  kov::CheatForm(*k);
  EXPECT_EQ(k->menu.playerName, "");
  EXPECT_EQ(pf.ReadHostFile("KOV.VOX"), Crlf(Proof("")));
}

TEST_F(CheatFormTest, TheAuthorIsGreeted) {
  pf.TypeKeys(std::string("oskam\x92rle\r"));
  kov::CheatForm(*k);
  EXPECT_EQ(k->menu.playerName, kov::kAuthorName);
  EXPECT_TRUE(WroteAt("No wonder yer found this, OSKA", 3, 8, kovtest::kBlackOnRed));
  EXPECT_TRUE(WroteAt("KOV v2.0", 3, 9, kovtest::kBlackOnRed));
}

// The error takes row 7, and the pointer to the file on row 10 must then be missing.
TEST_F(CheatFormTest, ADriveThatRefusesIsNamedAndTheOlderProofStays) {
  pf.WriteHostFile("KOV.VOX", "the older proof\r\n");
  ASSERT_EQ(::chmod(pf.HostPath("KOV.VOX").c_str(), 0444), 0);
  pf.TypeKeys("duke\r");
  kov::CheatForm(*k);
  EXPECT_TRUE(WroteAt("Cannot write '\\KOV.VOX' : Error 5, File access denied", 3, 7,
                      kovtest::kBlackOnRed));
  EXPECT_FALSE(Wrote("Have a look at \\KOV.VOX"));
  EXPECT_EQ(pf.ReadHostFile("KOV.VOX"), "the older proof\r\n");
}

TEST_F(CheatFormTest, AFullDiskIsNamedAndTheOlderProofStays) {
  pf.WriteHostFile("KOV.VOX", "the older proof\r\n");
  pf.TypeKeys("duke\r");
  {
    // The first line takes 58 bytes with its line end and the second 16, so the limit of 64
    // strikes inside the second. The older proof must survive a write that breaks off midway, so
    // it cannot be overwritten in place.
    const platform::testing::FileSizeLimit full(64);  // the proof is longer
    kov::CheatForm(*k);
  }
  EXPECT_TRUE(WroteAt("Cannot write '\\KOV.VOX' : Error 101, Disk write error", 3, 7,
                      kovtest::kBlackOnRed));
  EXPECT_FALSE(Wrote("Have a look at \\KOV.VOX"));
  EXPECT_EQ(pf.ReadHostFile("KOV.VOX"), "the older proof\r\n");
}

// Enter alone accepts the name as it stands. The current directory is moved two levels down first,
// so a path taken relative to it would put the file in DUKEDAT.
TEST_F(CheatFormTest, TheProofGoesToTheRootOfTheCurrentDrive) {
  ASSERT_EQ(pf.Fs().ChDir("C:\\DUKE3D\\DUKEDAT"), 0);
  pf.TypeKeys("\r");
  kov::CheatForm(*k);
  EXPECT_TRUE(pf.HostFileExists("KOV.VOX"));
  EXPECT_FALSE(pf.HostFileExists("DUKE3D\\DUKEDAT\\KOV.VOX"));
}

}  // namespace
