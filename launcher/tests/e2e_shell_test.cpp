// The real launcher in a real terminal (tmux) on the demo installation: "D"
// = Dos Prompt opens the user's shell in the game's folder with the terminal
// cooked and no mouse reports; after "exit" the main screen is back and the
// mouse works again. The other side dialogs as a user works them: the
// screen saver, the cheat corner with its keys, and the change of directory.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "launcher/tests/e2e_fixture.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using kovtest::Slurp;
using platform::tmux::Session;

using DosPromptInTerminal = kovtest::DemoDriveTest;
using SideDialogsInTerminal = kovtest::DemoDriveTest;

TEST_F(DosPromptInTerminal, DosPromptRunsTheShellCookedAndTheMainScreenComesBackWithTheMouse) {
  Session s({.argv = {(bin_ / "kov").string()},
             .env = {"DOS_DRIVE_C=" + drive_.string(), "SHELL=/bin/sh"},
             .cwd = Game()});
  ASSERT_NO_FATAL_FAILURE(StartUp(s));
  const std::string raw = s.SttyState();
  EXPECT_EQ(s.Format("#{mouse_any_flag}"), "1");

  s.Click(8, 21);
  ASSERT_TRUE(s.WaitFor("Launching...")) << s.Capture();
  EXPECT_NE(s.Capture().find(" Dos Prompt "), std::string::npos) << s.Capture();
  ASSERT_TRUE(s.WaitForGone("\"V\" = Screen Saver")) << s.Capture();

  // The shell's own output, its folder (the game's, drive C's C:\DUKE3D)
  // and the terminal's modes as the shell sees them.
  s.SendText("echo hel''lo from the shell; pwd; stty -a > modes.txt\n");
  ASSERT_TRUE(s.WaitFor("hello from the shell")) << s.Capture();
  EXPECT_NE(s.Capture().find(fs::canonical(Game()).string()), std::string::npos) << s.Capture();
  std::string modes;
  for (int i = 0; i < 250 && modes.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    modes = Slurp(Game() / "modes.txt");
  }
  modes = " " + modes;
  for (char& c : modes)
    if (c == '\n') c = ' ';
  for (const char* flag : {" icanon ", " echo ", " isig ", " icrnl ", " opost "})
    EXPECT_NE(modes.find(flag), std::string::npos) << flag << "\n" << modes;
  EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
  EXPECT_EQ(s.Format("#{mouse_any_flag}"), "0");  // no mouse reports into the shell

  s.SendText("exit\n");
  ASSERT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("KOV v2.0")) << s.Capture();
  EXPECT_EQ(s.Capture().find("hello from the shell"), std::string::npos) << s.Capture();
  EXPECT_EQ(s.Format("#{mouse_any_flag}"), "1");
  EXPECT_EQ(s.SttyState(), raw);

  // The mouse acts again: "F1" opens its box, a key closes it.
  s.Click(8, 23);
  ASSERT_TRUE(s.WaitFor("In case yer haven't noticed, KOV is")) << s.Capture();
  s.SendText("k");
  ASSERT_TRUE(s.WaitForGone("In case yer haven't noticed")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();
  Quit(s);
}

TEST_F(SideDialogsInTerminal, ScreenSaverCheatCornerAndChangeOfDirectory) {
  Session s({.argv = {(bin_ / "kov").string()},
             .env = {"DOS_DRIVE_C=" + drive_.string()},
             .cwd = Game()});
  ASSERT_NO_FATAL_FAILURE(StartUp(s));

  // "V": the saver of KOV.INI line 8 with its switch.
  s.Click(52, 23);
  ASSERT_TRUE(s.WaitFor("Press a key to go back...")) << s.Capture();
  EXPECT_NE(s.Capture().find("Command line: [/$Oska]"), std::string::npos) << s.Capture();
  s.SendText("k");
  // The saver wrote over the main screen, which stays until it is redrawn.
  ASSERT_TRUE(s.WaitForGone("Press a key to go back...")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();

  // The top-right corner, then Backspace, Space and tilde as the terminal
  // sends them; the name edited with the cursor keys.
  s.Click(80, 1);
  s.SendKeys({"BSpace"});
  s.SendText(" ~");
  ASSERT_TRUE(s.WaitFor("Please Enter Yer Name?")) << s.Capture();
  s.SendKeys({"Home"});
  s.SendText("a");
  s.SendKeys({"End", "Left", "DC"});
  s.SendText("y");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Have a look at \\KOV.VOX")) << s.Capture();
  EXPECT_NE(s.Line(5).find("ADUKY"), std::string::npos) << s.Capture();
  const std::string proof = "This is proof, that ADUKY has found the cheat in KOV v2.0\r\n";
  EXPECT_EQ(Slurp(drive_ / "KOV.VOX").substr(0, proof.size()), proof);
  s.SendText("k");
  ASSERT_TRUE(s.WaitFor("ADUKY")) << s.Capture();  // the name on the main screen
  ASSERT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();

  // "C": a directory that is not there is named and the old one kept; a
  // good one typed in small letters holds from then on.
  s.Click(52, 21);
  ASSERT_TRUE(s.WaitFor("Enter New Directory")) << s.Capture();
  s.SendText("\\nope");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Cannot find directory")) << s.Capture();
  EXPECT_NE(s.Capture().find("C:\\DUKE3D\\NOPE"), std::string::npos) << s.Capture();
  s.SendText("k");
  ASSERT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();
  s.Click(52, 21);
  ASSERT_TRUE(s.WaitFor("- C:\\DUKE3D ")) << s.Capture();
  s.SendText("\\dukedat");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForGone("Enter New Directory")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();
  s.Click(52, 21);
  ASSERT_TRUE(s.WaitFor("- C:\\DUKE3D\\DUKEDAT")) << s.Capture();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForGone("Enter New Directory")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();
  Quit(s);
}

}  // namespace
