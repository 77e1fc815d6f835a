// The game launches: command lines built from the option files, COMMIT.DAT
// for the three links, and what happens when files are missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "launcher/kov.h"
#include "launcher/tests/commit_dat.h"
#include "launcher/tests/game_fixture.h"

namespace {

using kovtest::GameTest;
using Strings = std::vector<std::string>;

// Base of every suite here. A test fills the option files through SetOpt, calls a kov launch
// function, then compares the recorded program starts, the screen and COMMIT.DAT with what it
// expects. Go, GoWithNothingSet and SelectMode add parameters to it.
class LaunchTest : public GameTest {
 protected:
  // 4 players, co-operative, a map, monsters on, skill 3, no warp, demo or
  // respawn: the option files as the prompts write them.
  void SetTypicalOptions() {
    // File 2, the link tag, is left out on purpose: only the multiplayer launch depends on it, so
    // those tests set it themselves.
    SetOpt(0, "/q4\r\n");
    SetOpt(1, "/c2\r\n");
    SetOpt(3, "-map MYMAP.MAP\r\n");
    SetOpt(4, "\r\n");
    SetOpt(6, "/s3\r\n");
    // Set beside the option file because COMMIT.DAT takes its player count from this key, while
    // the command line takes /q4 from file 0.
    k->menu.players = "4";
  }
  std::string CommitDat() const { return pf.ReadHostFile("DUKE3D\\COMMIT.DAT"); }
  // Each argument comes after one blank, even an empty one. The four blanks before /s3 are the
  // empty file 4, the two empty arguments of file 5 and the blank of /s3 itself; the two at the
  // end are files 7 and 8.
  static constexpr char kTypical[] = " /q4 /c2 -map MYMAP.MAP    /s3  ";
};

TEST_F(LaunchTest, NoOptionsGiveOneBlankPerArgument) {
  kov::LaunchSinglePlayer(*k);
  kov::LaunchFakeMulti(*k);
  // Seven blanks against nine: the single player launch leaves out files 0 and 1, the players and
  // the game type.
  EXPECT_EQ(Started(), (Strings{"DUKE3D.EXE|       ", "DUKE3D.EXE|         "}));
  EXPECT_EQ(pf.Starts()[0].curDir, "C:\\DUKE3D");
}

TEST_F(LaunchTest, CommandLinesCarryTheOptionFilesInOrder) {
  SetTypicalOptions();
  // File 5 holds two lines and gives two arguments, so eight files make nine arguments.
  SetOpt(5, "/v2\r\n/l11\r\n");
  SetOpt(7, "/r\r\n");
  SetOpt(8, "/tx\r\n");
  kov::LaunchSinglePlayer(*k);
  kov::LaunchFakeMulti(*k);
  EXPECT_EQ(Started(), (Strings{"DUKE3D.EXE| -map MYMAP.MAP  /v2 /l11 /s3 /r /tx",
                                "DUKE3D.EXE| /q4 /c2 -map MYMAP.MAP  /v2 /l11 /s3 /r /tx"}));
}

TEST_F(LaunchTest, TheScreenIsClearedForTheGame) {
  // Without a known tag the multiplayer launch would not start COMMIT.EXE, and the third round
  // would have nothing to note.
  SetOpt(2, "ipx\r\n");
  NoteScreenAtStart("DUKE3D.EXE");
  NoteScreenAtStart("COMMIT.EXE");
  for (void (*launch)(kov::Kov&) :
       {kov::LaunchSinglePlayer, kov::LaunchFakeMulti, kov::LaunchMultiplayer}) {
    // Window, colours and text are spoiled anew in each round, so that one launch's clearing
    // cannot pass for the next one's.
    pf.Crt().Window(10, 5, 40, 12);
    pf.Crt().TextColor(14);
    pf.Crt().TextBackground(1);
    pf.Crt().Write("leftover");
    launch(*k);
  }
  EXPECT_EQ(clearAtStart, (std::vector<bool>{true, true, true}));
}

// ---- GO! -------------------------------------------------------------------------

struct LinkCase {
  const char* name;
  const char* tag;
  kovtest::CommitValues values;  // of COMMIT.DAT lines 28 to 43
  // The menu's players key after the launch: a serial or modem game sets it to 2, a network game
  // keeps the 4.
  const char* playersAfter;
};

class Go : public LaunchTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(Go, WritesCommitDatAndRunsCommit) {
  const LinkCase& c = GetParam();
  SetTypicalOptions();
  SetOpt(2, std::string(c.tag) + "\r\n");
  k->link.comPort = 2;
  k->link.speedChoice = 4;
  k->link.portSpeed = 38400;
  k->link.initString = "AT&F&C1&D2";
  k->link.hangupString = "ATH0";
  // These three differ from what serial and network games write whatever is set here (2, 1 and 0),
  // so the cases show that only a modem game takes them over. COM port and speed are written for
  // all three links.
  k->link.connectType = 1;
  k->link.useTone = 0;
  k->link.showStats = 1;
  k->link.phoneNumber = "555-0199";
  std::string datAtStart;
  std::vector<int> delaysAtStart;
  pf.SetStandIn("COMMIT.EXE", [&](platform::HeadlessPlatform& m, const platform::StartRecord&) {
    datAtStart = m.ReadHostFile("DUKE3D\\COMMIT.DAT");
    delaysAtStart = m.Delays();
  });
  kov::LaunchMultiplayer(*k);

  EXPECT_EQ(CommitDat(), kovtest::CommitDat(c.values));
  EXPECT_EQ(datAtStart, CommitDat());
  EXPECT_EQ(Started(), (Strings{std::string("COMMIT.EXE|") + kTypical, Font()}));
  EXPECT_EQ(k->menu.players, c.playersAfter);
  // Only the key in memory and COMMIT.DAT drop to two players; the option file, and so the command
  // line, still says /q4.
  EXPECT_EQ(Opt(0), "/q4\r\n");
  // The wait box, then the pause before the launch.
  EXPECT_TRUE(WaitBoxShown(" GO! ", "Launching..."));
  EXPECT_EQ(delaysAtStart, std::vector<int>{500});
  EXPECT_EQ(pf.Delays(), std::vector<int>{500});
}

// The link settings of the test: COM 2 at 38400, modem entry "AT&F&C1&D2" /
// "ATH0", answer, pulse, statistics shown, phone number 555-0199.
INSTANTIATE_TEST_SUITE_P(
    Launch, Go,
    ::testing::Values(LinkCase{"serial",
                               "tcp/ip",
                               {"1", "2", "0", "~", "34889", "\"\"", "\"\"", "\"\"",
                                "\"DUKE3D.EXE\"", "2", "1", "2", "~", "~", "38400", "0"},
                               "2"},
                      LinkCase{
                          "modem",
                          "modem",
                          {"2", "2", "0", "~", "34889", "\"AT&F&C1&D2\"", "\"ATH0\"",
                           "\"555-0199\"", "\"DUKE3D.EXE\"", "1", "0", "2", "~", "~", "38400", "1"},
                          "2"},
                      LinkCase{"network",
                               "ipx",
                               {"3", "4", "0", "~", "34889", "\"\"", "\"\"", "\"\"",
                                "\"DUKE3D.EXE\"", "2", "1", "2", "~", "~", "38400", "0"},
                               "4"}),
    [](const auto& tp) { return std::string(tp.param.name); });

struct UnsetCase {
  const char* name;
  const char* tag;
  kovtest::CommitValues values;
};

class GoWithNothingSet : public LaunchTest, public ::testing::WithParamInterface<UnsetCase> {};

// No prompt has run but the link file holds a tag: the players key as held
// (empty) for a network game, two for the others, and the link settings as
// the run began (port 0, speed 0, dial, pulse, no statistics, no phone).
TEST_P(GoWithNothingSet, WritesTheValuesAsTheRunBegan) {
  SetOpt(2, std::string(GetParam().tag) + "\r\n");
  kov::LaunchMultiplayer(*k);
  EXPECT_EQ(CommitDat(), kovtest::CommitDat(GetParam().values));
  EXPECT_EQ(Started(), (Strings{"COMMIT.EXE|         ", Font()}));
}

// With nothing set, a modem game writes the held zeros for connection type and tone, while the
// other two still write their fixed 2 and 1.
INSTANTIATE_TEST_SUITE_P(
    Launch, GoWithNothingSet,
    ::testing::Values(UnsetCase{"network",
                                "ipx",
                                {"3", "", "0", "~", "34889", "\"\"", "\"\"", "\"\"",
                                 "\"DUKE3D.EXE\"", "2", "1", "0", "~", "~", "0", "0"}},
                      UnsetCase{"modem",
                                "modem",
                                {"2", "2", "0", "~", "34889", "\"\"", "\"\"", "\"\"",
                                 "\"DUKE3D.EXE\"", "0", "0", "0", "~", "~", "0", "0"}},
                      UnsetCase{"serial",
                                "tcp/ip",
                                {"1", "2", "0", "~", "34889", "\"\"", "\"\"", "\"\"",
                                 "\"DUKE3D.EXE\"", "2", "1", "0", "~", "~", "0", "0"}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(LaunchTest, GoStartsNothingForAnEmptyOrUnknownTag) {
  // An empty file, an empty line, a word that is no tag (a serial game's is "tcp/ip") and a tag in
  // the wrong case: the comparison is exact. Each round still starts the font program.
  for (const char* content : {"", "\r\n", "serial\r\n", "IPX\r\n"}) {
    SetOpt(2, content);
    kov::LaunchMultiplayer(*k);
  }
  EXPECT_EQ(Started(), (Strings{Font(), Font(), Font(), Font()}));
  EXPECT_FALSE(pf.HostFileExists("DUKE3D\\COMMIT.DAT"));
}

TEST_F(LaunchTest, GoWithoutTheLinkFileSaysSo) {
  std::filesystem::remove(pf.HostPath(kovtest::OptionPath(2)));
  kov::LaunchMultiplayer(*k);
  // Written on the cleared screen in light grey on black.
  EXPECT_TRUE(WroteAt("Cannot find 'C:\\DUKE3D\\DUKEDAT\\$0002.dat'", 1, 1, 0x07));
  // The literal is split because a \x escape takes in every hex digit after it, and the b of
  // "borting" is one.
  EXPECT_TRUE(WroteAt(std::string(" \xAF \x92") + "borting...", 1, 2, 0x07));
  EXPECT_EQ(pf.Text(1, 12, 12), std::string(12, ' '));
  EXPECT_EQ(Started(), Strings{Font()});
}

TEST_F(LaunchTest, ALinkAfterARefusedSerialPortRunsASerialGameOnPortZero) {
  // Link 1, COM port 9 refused: the tag stands whole in the file.
  pf.TypeKeys("19\rx");
  // A port set beforehand shows that the refusal resets it to 0, while the speed of 19200 stays.
  k->link.comPort = 3;
  k->link.portSpeed = 19200;
  kov::LinkPrompt(*k);
  kov::LaunchMultiplayer(*k);
  EXPECT_EQ(CommitDat(),
            kovtest::CommitDat({"1", "2", "0", "~", "34889", "\"\"", "\"\"", "\"\"",
                                "\"DUKE3D.EXE\"", "2", "1", "0", "~", "~", "19200", "0"}));
  EXPECT_EQ(Started(), (Strings{"COMMIT.EXE|         ", Font()}));
}

TEST_F(LaunchTest, AnOptionFileRemovedMeanwhileEndsTheProgram) {
  std::filesystem::remove(pf.HostPath(kovtest::OptionPath(6)));
  // A missing option file ends the program with code 2, file not found, before anything starts,
  // whereas a missing link file only gives a message and goes on to the font program.
  EXPECT_EQ(EndCode([&] { kov::LaunchSinglePlayer(*k); }), 2);
  EXPECT_TRUE(OnScreen("Runtime error 2")) << pf.Dump();
  EXPECT_TRUE(pf.Starts().empty());
}

TEST_F(LaunchTest, ACommitDatThatCannotBeWrittenEndsTheProgram) {
  SetOpt(2, "ipx\r\n");
  // The file has to exist before it can be made read-only; the launch then fails on writing it,
  // with code 5, access denied, and COMMIT.EXE is never reached.
  pf.WriteHostFile("DUKE3D\\COMMIT.DAT", "old");
  ::chmod(pf.HostPath("DUKE3D\\COMMIT.DAT").c_str(), 0444);
  EXPECT_EQ(EndCode([&] { kov::LaunchMultiplayer(*k); }), 5);
  EXPECT_TRUE(pf.Starts().empty());
}

// ---- Select Mode -------------------------------------------------------------------

struct ModeCase {
  char key;
  const char* title;  // of the wait box, nullptr for none
  // The expected starts in order, the font program last; for key 3 it is the only one.
  Strings started;
};

class SelectMode : public LaunchTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SelectMode, StartsTheChosenModeAndTheFontProgram) {
  const ModeCase& c = GetParam();
  SetTypicalOptions();
  // Queued before the call, since SelectMode reads its key while it runs.
  pf.TypeKey(c.key);
  kov::SelectMode(*k);
  EXPECT_TRUE(BoxShown(50, 16, " Select Mode ", " ( 1/2 ) "));
  EXPECT_TRUE(WroteAt("1 = Single Player", 21, 12, kovtest::kBlackOnRed));
  EXPECT_TRUE(WroteAt("2 = Fake Multi Player", 21, 13, kovtest::kBlackOnRed));
  EXPECT_TRUE(WroteAt("- ", 21, 14, kovtest::kBlackOnRed));
  if (c.title != nullptr) {
    EXPECT_TRUE(WaitBoxShown(c.title, "Launching..."));
  }
  EXPECT_EQ(Started(), c.started);
  // Unlike GO!, which waits 500 ms, these launches do not pause.
  EXPECT_TRUE(pf.Delays().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Launch, SelectMode,
    ::testing::Values(ModeCase{'1',
                               " Single Player ",
                               {"DUKE3D.EXE| -map MYMAP.MAP    /s3  ", kovtest::FontStart()}},
                      ModeCase{'2',
                               " Fake MultiPlayer ",
                               {std::string("DUKE3D.EXE|") + " /q4 /c2 -map MYMAP.MAP    /s3  ",
                                kovtest::FontStart()}},
                      ModeCase{'3', nullptr, {kovtest::FontStart()}}));

}  // namespace
