// The real launcher in a real terminal (tmux) on a demo installation: the
// start-up with the first password, the closing note, the main screen, a
// click on "Esc", the answer "y", the exit lines, and the terminal's modes
// as they were before.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "launcher/tests/e2e_fixture.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using kovtest::Slurp;
using platform::tmux::Session;

using KovInTerminal = kovtest::DemoDriveTest;

TEST_F(KovInTerminal, StartsUpShowsTheMainScreenAndQuitsThroughEsc) {
  // The pane's shell notes the terminal's modes before and after the run,
  // then waits for a line (so that the launcher's last screen can be read
  // before tmux marks the pane dead) and passes the launcher's exit status
  // on.
  const std::string script =
      "stty -g > \"$1/stty.before\"; \"$2\"; rc=$?; stty -g > \"$1/stty.after\"; "
      "echo ended > \"$1/ended\"; read line; exit $rc";
  Session s({.argv = {"sh", "-c", script, "sh", drive_.string(), (bin_ / "kov").string()},
             .env = {"DOS_DRIVE_C=" + drive_.string()},
             .cwd = drive_ / "DUKE3D"});
  ASSERT_TRUE(s.Started());

  // First start: an empty new password, then the same at the gate.
  ASSERT_TRUE(s.WaitFor("Enter New Password")) << s.Capture();
  EXPECT_NE(s.Line(1).find("KOV v2.0 StartUp"), std::string::npos);
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Enter Password")) << s.Capture();
  s.SendKeys({"Enter"});

  ASSERT_TRUE(s.WaitFor("Just press [Ctrl + Q] to quit.")) << s.Capture();
  const std::string note = s.Capture();
  EXPECT_NE(note.find("Modem Configurations Found : 24"), std::string::npos) << note;
  EXPECT_NE(note.find("Checking Modems : Done"), std::string::npos) << note;
  EXPECT_NE(note.find("Clearing Data Files : O \u00bb\u00bb\u00bb\u00bb\u00bb\u00bb\u00bb\u00bb"
                      "\u00bb\u00bb C"),
            std::string::npos)
      << note;
  EXPECT_TRUE(fs::exists(drive_ / "DUKE3D" / "gen3dl.dll"));
  s.SendText("x");

  ASSERT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("KOV v2.0")) << s.Capture();
  EXPECT_NE(s.Line(2).find("KOV v2.0"), std::string::npos) << s.Capture();
  EXPECT_NE(s.Line(16).find("DUKE"), std::string::npos) << s.Capture();  // the player name
  EXPECT_NE(s.Line(22).find("\"Esc\" = Exit"), std::string::npos);

  // A click on "U" runs the setup program once: the click's release is the
  // launcher's, not the started program's key, and after it the button
  // counts as up again.
  s.Click(46, 17);
  ASSERT_TRUE(s.WaitFor("Press a key to go back...")) << s.Capture();
  EXPECT_NE(s.Capture().find("== SETUP.EXE (stand-in) =="), std::string::npos) << s.Capture();
  s.SendText("k");
  ASSERT_TRUE(s.WaitForGone("Press a key to go back...")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string log = Slurp(drive_ / "DUKE3D" / "STANDIN.LOG");
  EXPECT_EQ(log, "== SETUP.EXE (stand-in) ==\nCommand line: (none)\n");

  s.Click(33, 22);
  ASSERT_TRUE(s.WaitFor("(Y)es")) << s.Capture();
  EXPECT_TRUE(s.WaitFor("(N)o"));
  s.SendText("y");

  for (int i = 0; i < 500 && !fs::exists(drive_ / "ended"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(drive_ / "ended")) << s.Capture();
  EXPECT_EQ(s.Line(1), "KOV v2.0") << s.Capture();
  EXPECT_EQ(s.Line(2), "Exited...");
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(s.Line(row), "") << row;
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForExit()) << s.Capture();
  EXPECT_EQ(s.ExitStatus(), 0);

  const std::string before = Slurp(drive_ / "stty.before");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(Slurp(drive_ / "stty.after"), before);
}

TEST_F(KovInTerminal, WithNoMouseDriverTheLaunchStopsAtTheMouseCheck) {
  // vt100 has no mouse reports, and DOS_MOUSE=none takes the keyboard's
  // away: the mouse driver answers "no mouse".
  Session s({.argv = {"env", "TERM=vt100", "DOS_MOUSE=none", (bin_ / "kov").string()},
             .env = {"DOS_DRIVE_C=" + drive_.string()},
             .cwd = Game()});
  ASSERT_TRUE(s.Started());
  ASSERT_NO_FATAL_FAILURE(EmptyPasswords(s));
  ASSERT_TRUE(s.WaitFor("Please Check Your Mouse Driver")) << s.Capture();
  EXPECT_NE(s.Capture().find("Initializing Mouse : Error"), std::string::npos) << s.Capture();
  ASSERT_TRUE(s.WaitForExit()) << s.Capture();
  EXPECT_EQ(s.ExitStatus(), 1);
}

// A terminal that cannot place its cursor (TERM=dumb) cannot show the
// launcher's screens: one line says so, the status is 1, and the drive is
// left as it was (no password asked for, no file written).
TEST_F(KovInTerminal, ATerminalThatCannotMoveItsCursorGetsOneLineAndStatusOne) {
  const auto listing = [this] {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(drive_))
      names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = listing();
  // The shell waits for a line after, so that the pane stays to be read.
  const std::string script = "TERM=dumb \"$1\"; echo \"status $?\"; read line";
  Session s(
      {.argv = {"sh", "-c", script, "sh", (bin_ / "kov").string()},
       .env = {"DOS_DRIVE_C=" + drive_.string(), "XDG_CONFIG_HOME=" + (drive_ / "config").string()},
       .cwd = Game()});
  ASSERT_TRUE(s.WaitFor("status 1")) << s.Capture();
  EXPECT_EQ(s.Line(1), "kov needs a terminal that can move its cursor; TERM=dumb cannot")
      << s.Capture();
  EXPECT_EQ(s.Line(2), "status 1") << s.Capture();
  EXPECT_EQ(listing(), before);
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForExit()) << s.Capture();
}

// A terminal whose description has no mouse reports (vt100): the keys work
// the pointer, and the whole main screen is worked with them alone.
TEST_F(KovInTerminal, WithoutMouseReportsTheKeysWorkTheWholeMainScreen) {
  Session s({.argv = {"env", "TERM=vt100", (bin_ / "kov").string(), "/MOUSE"},
             .env = {"DOS_DRIVE_C=" + drive_.string()},
             .cwd = Game()});
  ASSERT_NO_FATAL_FAILURE(EmptyPasswords(s));
  ASSERT_TRUE(s.WaitFor("Just press [Ctrl + Q] to quit.")) << s.Capture();
  EXPECT_NE(s.Capture().find("Initializing Mouse : Done"), std::string::npos) << s.Capture();
  s.SendText("x");
  EXPECT_EQ(s.Format("#{mouse_any_flag}"), "0");
  const auto menu = [&s](const std::string& value) {
    ASSERT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();
    ASSERT_TRUE(s.WaitFor(value)) << s.Capture();
  };
  // The pointer starts at (1,1). To (3,10), "(P)layers": 4 players.
  s.SendKeys({"NPage", "NPage", "Down", "Right", "Right"});
  ASSERT_TRUE(s.WaitFor("16 72")) << s.Capture();  // the position that /MOUSE shows
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Enter Player Amount")) << s.Capture();
  s.SendText("4");
  ASSERT_NO_FATAL_FAILURE(menu("4"));
  // Shift: to (35,10), "(L)ink's": a network.
  s.SendKeys({"S-Right", "S-Right", "S-Right", "S-Right", "Enter"});
  ASSERT_TRUE(s.WaitFor("Enter Link Method")) << s.Capture();
  s.SendText("3");
  ASSERT_NO_FATAL_FAILURE(menu("Network"));
  // To (51,10), "(M)ap's".
  s.SendKeys({"End", "End", "Enter"});
  ASSERT_TRUE(s.WaitFor("Select *.MAP")) << s.Capture();
  s.SendText("ARENA.MAP");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Found *.MAP")) << s.Capture();
  s.SendKeys({"Space"});
  s.SendKeys({"Space"});
  ASSERT_NO_FATAL_FAILURE(menu("ARENA.MAP"));
  // To (19,17), the G of GO!: the game's driver runs.
  s.SendKeys({"S-Left", "S-Left", "S-Left", "S-Left", "NPage", "Down", "Down", "Down", "Space"});
  ASSERT_TRUE(s.WaitFor("Press a key to go back...")) << s.Capture();
  s.SendText("k");
  ASSERT_NO_FATAL_FAILURE(menu("ARENA.MAP"));
  // To (35,22), "Esc", and yes.
  s.SendKeys({"End", "End", "NPage", "Down", "Enter"});
  ASSERT_TRUE(s.WaitFor("(Y)es")) << s.Capture();
  s.SendText("y");
  ASSERT_TRUE(s.WaitForExit()) << s.Capture();
  EXPECT_EQ(s.ExitStatus(), 0);
  EXPECT_NE(Slurp(Game() / "COMMIT.DAT").find("NUMPLAYERS = 4"), std::string::npos);
  EXPECT_NE(Slurp(Game() / "STANDIN.LOG")
                .find("== COMMIT.EXE (stand-in) ==\nCommand line: [/q4] [-map] [ARENA.MAP]\n"),
            std::string::npos);
}

}  // namespace
