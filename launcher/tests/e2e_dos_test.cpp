// The real launcher in a real terminal (tmux) with a real DOS program as the
// game, and no display for DOSBox: the launch says so in an error box and
// the main screen comes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "launcher/tests/e2e_fixture.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using platform::tmux::Session;

using DosGameInTerminal = kovtest::DemoDriveTest;

TEST_F(DosGameInTerminal, WithoutADisplayTheLaunchSaysThatDosProgramsNeedOne) {
  fs::remove(Game() / "DUKE3D.EXE");
  ASSERT_TRUE(fs::copy_file(bin_ / "dostest.exe", Game() / "DUKE3D.EXE"));
  Session s({.argv = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER",
                      (bin_ / "kov").string()},
             .env = {"DOS_DRIVE_C=" + drive_.string()},
             .cwd = Game()});
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(s.WaitFor("Enter New Password")) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Enter Password")) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Just press [Ctrl + Q] to quit.")) << s.Capture();
  s.SendText("x");
  ASSERT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();

  s.Click(12, 18);  // "A" = Launch Single Player Game
  ASSERT_TRUE(s.WaitFor("1 = Single Player")) << s.Capture();
  s.SendText("1");
  ASSERT_TRUE(s.WaitFor("DOS programs need a display")) << s.Capture();
  EXPECT_NE(s.Line(12).find("DOS programs need a display"), std::string::npos) << s.Capture();
  EXPECT_NE(s.Line(13).find("Program: DUKE3D.EXE"), std::string::npos) << s.Capture();
  EXPECT_NE(s.Line(10).find(" Error "), std::string::npos) << s.Capture();
  EXPECT_FALSE(fs::exists(Game() / "DOSTEST.OUT"));  // the game never ran

  s.SendText("k");
  ASSERT_TRUE(s.WaitForGone("DOS programs need a display")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();
  s.Click(33, 22);
  ASSERT_TRUE(s.WaitFor("(Y)es")) << s.Capture();
  s.SendText("y");
  ASSERT_TRUE(s.WaitForExit()) << s.Capture();
  EXPECT_EQ(s.ExitStatus(), 0);
}

}  // namespace
