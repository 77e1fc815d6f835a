// The game's tools: setup, help, the level editor and the art editor with
// its offer to extract the art files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/kov.h"
#include "launcher/tests/game_fixture.h"

namespace {

using kovtest::GameTest;
using Strings = std::vector<std::string>;

using ToolsTest = GameTest;

TEST_F(ToolsTest, LaunchSetupRunsTheSetupProgram) {
  // Asks for the screen to be examined when this program starts; the result is added to
  // clearAtStart. LaunchSetup has to clear the wait box before the start.
  NoteScreenAtStart("SETUP.EXE");
  kov::LaunchSetup(*k);
  EXPECT_TRUE(WaitBoxShown(" Setup ", "Launching Setup..."));
  // A start is written as program, "|" and command line. The font program comes last, since each
  // tool reloads the font after the game's program returns.
  EXPECT_EQ(Started(), (Strings{"SETUP.EXE|", Font()}));
  EXPECT_EQ(clearAtStart, std::vector<bool>{true});
  EXPECT_EQ(pf.Delays(), std::vector<int>{500});
}

TEST_F(ToolsTest, GameHelpWaitsForAKeyAfterTheGamesText) {
  bool keyReadBeforeFont = false;
  pf.SetStandIn("duke3d.exe", [](platform::HeadlessPlatform& m, const platform::StartRecord&) {
    m.Crt().WriteLn("game help text");
  });
  pf.SetStandIn("KOVFONT.COM", [&](platform::HeadlessPlatform& m, const platform::StartRecord&) {
    keyReadBeforeFont = m.KeysLeft() == 0;
  });
  pf.TypeKey('k');
  kov::GameHelp(*k);
  EXPECT_TRUE(WaitBoxShown(" Duke Nukem 3D Help ", "Launching..."));
  EXPECT_EQ(Started(), (Strings{"duke3d.exe| /?", Font()}));
  EXPECT_EQ(pf.Delays(), std::vector<int>{500});
  EXPECT_EQ(pf.Text(1, 1, 14), "game help text");
  // GameHelp writes an empty line before its prompt, so the game's text is on row 1 and the prompt
  // on row 3.
  EXPECT_EQ(pf.Text(1, 2, 10), std::string(10, ' '));
  EXPECT_EQ(pf.Text(1, 3, 14), "Press a Key...");
  EXPECT_TRUE(keyReadBeforeFont);
}

TEST_F(ToolsTest, LaunchBuildPassesTheMapNameAsTyped) {
  NoteScreenAtStart("BUILD.EXE");
  // An empty name still gives a command line of one blank. The last name is full of characters a
  // host shell would act on; they must reach the program unchanged.
  for (const char* map : {"", "E1L1.MAP", "A;B$X `q` \"z\" |w"}) {
    k->menu.map = map;
    kov::LaunchBuild(*k);
    EXPECT_TRUE(WaitBoxShown(" Build ", std::string("Using '") + map + "'"));
  }
  EXPECT_EQ(Started(), (Strings{"BUILD.EXE| ", Font(), "BUILD.EXE| E1L1.MAP", Font(),
                                "BUILD.EXE| A;B$X `q` \"z\" |w", Font()}));
  // Only BUILD.EXE was noted, so there are three entries for six starts.
  EXPECT_EQ(clearAtStart, std::vector<bool>(3, true));
  EXPECT_EQ(pf.Delays(), std::vector<int>(3, 500));
}

struct ArtCase {
  const char* name;
  bool haveArt;
  bool haveKextract;
  long long diskFree;
  // The script must fit the path exactly: "yk" says yes and closes the error box, and "" means
  // that no key is read.
  const char* keys;   // the answer to "Extract?" and the error box's key
  const char* error;  // nullptr for none
  bool extracted;
};

class EditArt : public ToolsTest, public ::testing::WithParamInterface<ArtCase> {};

TEST_P(EditArt, OffersExtractionThenStartsTheArtEditor) {
  const ArtCase& c = GetParam();
  // The launcher opens "tiles000.art" in small letters, so file names must match regardless of
  // case.
  if (c.haveArt) pf.WriteHostFile("DUKE3D\\TILES000.ART", "art");
  if (c.haveKextract) pf.WriteHostFile("DUKE3D\\KEXTRACT.EXE", "x");
  pf.SetDiskFree(c.diskFree);
  NoteScreenAtStart("KEXTRACT.EXE");
  NoteScreenAtStart("EDITART.EXE");
  pf.TypeKeys(c.keys);
  kov::LaunchEditArt(*k);

  EXPECT_EQ(pf.KeysLeft(), 0u);
  EXPECT_TRUE(WaitBoxShown(" EditArt ", "Checking..."));
  EXPECT_TRUE(WaitBoxShown(" EditArt ", "Launching...", " No *.ART Files "));
  // The offer.
  EXPECT_EQ(WroteAt("Cannot find any Art files...", 21, 12), !c.haveArt);
  if (!c.haveArt) {
    EXPECT_TRUE(BoxShown(65, 19, " Error ", " ( Y/N ) ", kovtest::kBlackOnRed));
    int row = 12;
    for (const char* line : {"Cannot find any Art files...", "KOV can extract them.",
                             "Note:", "'KEXTRACT.EXE' must be present",
                             "Yer need about 15Mb of free HardDrive space", "Extract?"})
      EXPECT_TRUE(WroteAt(line, 21, row++, kovtest::kRedOnBlack)) << line;
  }
  // With an empty script keys[0] is the closing zero, so the case counts as not checked.
  const bool checked = c.keys[0] == 'y' || c.keys[0] == 'Y';
  EXPECT_EQ(WaitBoxShown(" EditArt ", "Checking...", " *.ART Files "), checked);
  if (c.error != nullptr)
    EXPECT_TRUE(ErrorShown(c.error, 50)) << pf.Dump();
  else
    EXPECT_FALSE(Wrote(" Press a Key "));
  Strings expected;
  if (c.extracted) expected.push_back("KEXTRACT.EXE| duke3d.grp *.ART");
  expected.push_back("EDITART.EXE|");
  expected.push_back(Font());
  EXPECT_EQ(Started(), expected);
  // The font program was not noted, hence one entry fewer than the starts.
  EXPECT_EQ(clearAtStart, std::vector<bool>(expected.size() - 1, true));
  // Checking and launching pause 500 ms each. Agreeing to extract adds one pause, and actually
  // starting the extractor another.
  EXPECT_EQ(pf.Delays(), std::vector<int>(c.extracted ? 4 : (checked ? 3 : 2), 500));
}

// The space limit is tested on both sides: 14,999,999 bytes are refused and 15,000,000 are enough.
// With the art present the disk is given as full, which must not matter.
INSTANTIATE_TEST_SUITE_P(
    Tools, EditArt,
    ::testing::Values(
        ArtCase{"art_present", true, true, 0, "", nullptr, false},
        ArtCase{"declined", false, true, 20000000, "n", nullptr, false},
        ArtCase{"no_kextract", false, false, 20000000, "yk", "Cannot find KEXTRACT.EXE", false},
        ArtCase{"one_byte_short", false, true, 14999999, "Yk", "Need more HardDrive Space", false},
        ArtCase{"just_enough", false, true, 15000000, "y", nullptr, true}),
    [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
