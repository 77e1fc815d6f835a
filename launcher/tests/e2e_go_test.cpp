// The real launcher in a real terminal (tmux) on the demo installation: the
// players, type-of-play and link prompts worked with mouse clicks and keys,
// a click on GO!, and what the stand-in COMMIT.EXE received; then a map
// with shell characters in its name chosen and handed to the level editor.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "launcher/tests/commit_dat.h"
#include "launcher/tests/e2e_fixture.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using kovtest::Slurp;
using platform::tmux::Session;

// Polls a file until it holds text (the started programs run on their own
// clock, so there is nothing to wait on but the file).
bool WaitForFileText(const fs::path& p, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Slurp(p).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

using GoInTerminal = kovtest::DemoDriveTest;

TEST_F(GoInTerminal, OptionsByMouseAndKeysThenGoRunsCommitWithCommitDat) {
  // A map whose name holds shell characters.
  const fs::path game = Game();
  {
    std::ofstream map(game / "A;B$X", std::ios::binary);
    map << "map\r\n";
  }
  Session s({.argv = {(bin_ / "kov").string()},
             .env = {"DOS_DRIVE_C=" + drive_.string(), "STANDIN_NOWAIT=1"},
             .cwd = game});
  ASSERT_NO_FATAL_FAILURE(StartUp(s, "Dos Version"));

  Answer(s, 5, 10, "Enter Player Amount", "4");
  Answer(s, 20, 10, "Enter Type of Play", "1");
  Answer(s, 38, 10, "Enter Link Method", "3");
  ASSERT_TRUE(s.WaitFor("Network")) << s.Capture();
  // The values row: "4" at column 9, "Coop" at 18, "Network" at 36 (the
  // frame's double lines come as UTF-8).
  EXPECT_EQ(
      s.Line(12).rfind("\xE2\x95\x91\xE2\x95\x91      4        Coop              Network ", 0), 0u)
      << s.Line(12);

  s.Click(19, 17);
  ASSERT_TRUE(WaitForFileText(game / "STANDIN.LOG", "== COMMIT.EXE (stand-in) ==")) << s.Capture();
  ASSERT_TRUE(WaitForFileText(game / "STANDIN.LOG", "SHOWSTATS = 0"));
  EXPECT_EQ(Slurp(game / "COMMIT.DAT"),
            kovtest::CommitDat({"3", "4", "0", "~", "34889", "\"\"", "\"\"", "\"\"",
                                "\"DUKE3D.EXE\"", "2", "1", "0", "~", "~", "0", "0"}));
  const std::string log = Slurp(game / "STANDIN.LOG");
  EXPECT_NE(log.find("== COMMIT.EXE (stand-in) ==\nCommand line: [/q4] [/c2]\n"), std::string::npos)
      << log;
  EXPECT_EQ(Slurp(game / "dukedat" / "$0000.dat"), "/q4\r\n");
  EXPECT_EQ(Slurp(game / "dukedat" / "$0001.dat"), "/c2\r\n");
  EXPECT_EQ(Slurp(game / "dukedat" / "$0002.dat"), "ipx\r\n");

  // Back on the main screen: the map picker, then the level editor.
  ASSERT_TRUE(s.WaitFor("Dos Version")) << s.Capture();
  s.Click(50, 10);
  ASSERT_TRUE(s.WaitFor("Select *.MAP")) << s.Capture();
  s.SendText("A;B$X");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Found *.MAP")) << s.Capture();
  s.SendText("x");
  ASSERT_TRUE(s.WaitFor("File 'A;B$X' 5 bytes")) << s.Capture();
  s.SendText("x");
  ASSERT_TRUE(s.WaitForGone("Found *.MAP")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("Dos Version")) << s.Capture();
  EXPECT_EQ(Slurp(game / "dukedat" / "$0003.dat"), "-map A;B$X\r\n");

  s.Click(12, 19);
  ASSERT_TRUE(WaitForFileText(game / "STANDIN.LOG", "== BUILD.EXE (stand-in) ==")) << s.Capture();
  EXPECT_NE(Slurp(game / "STANDIN.LOG").find("== BUILD.EXE (stand-in) ==\nCommand line: [A;B$X]\n"),
            std::string::npos)
      << Slurp(game / "STANDIN.LOG");
}

}  // namespace
