// The main screen's keys in a real terminal (tmux), on the real launcher: a
// letter, in either case, and Esc run their spots as clicks do; with
// DOS_HOTKEYS=off a letter waits for the next prompt instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "launcher/tests/e2e_fixture.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using kovtest::Slurp;
using platform::tmux::Session;

using HotKeysInTerminal = kovtest::DemoDriveTest;

TEST_F(HotKeysInTerminal, TheScreensLettersAndEscRunTheirSpots) {
  Session s({.argv = {(bin_ / "kov").string()},
             .env = {"DOS_DRIVE_C=" + drive_.string()},
             .cwd = Game()});
  ASSERT_NO_FATAL_FAILURE(StartUp(s));

  // "(P)layers" by its letter: the prompt, and its answer in the option file.
  s.SendText("P");
  ASSERT_TRUE(s.WaitFor(" Enter Player Amount ")) << s.Capture();
  s.SendText("4");
  ASSERT_TRUE(s.WaitForGone(" Enter Player Amount ")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("Dos Version")) << s.Capture();
  EXPECT_EQ(Slurp(Game() / "dukedat" / "$0000.dat"), "/q4\r\n");

  // "U" = Launch Setup, typed small: the setup program runs.
  s.SendText("u");
  ASSERT_TRUE(s.WaitFor("Press a key to go back...")) << s.Capture();
  EXPECT_NE(s.Capture().find("== SETUP.EXE (stand-in) =="), std::string::npos) << s.Capture();
  s.SendText("k");
  ASSERT_TRUE(s.WaitForGone("Press a key to go back...")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();

  // "Esc" = Exit, and yes.
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitFor("(Y)es")) << s.Capture();
  s.SendText("y");
  ASSERT_TRUE(s.WaitForExit()) << s.Capture();
  EXPECT_EQ(s.ExitStatus(), 0);
}

TEST_F(HotKeysInTerminal, WithDosHotkeysOffALetterWaitsForTheNextPrompt) {
  Session s({.argv = {(bin_ / "kov").string()},
             .env = {"DOS_DRIVE_C=" + drive_.string(), "DOS_HOTKEYS=off"},
             .cwd = Game()});
  ASSERT_NO_FATAL_FAILURE(StartUp(s));
  // "G" is GO!'s letter, but it waits: the type of play prompt, opened by
  // its click, takes it as its answer and refuses it.
  s.SendText("g");
  s.Click(20, 10);
  ASSERT_TRUE(s.WaitFor("Must Select 0, 1 or 2")) << s.Capture();
  s.SendText("k");
  ASSERT_TRUE(s.WaitForGone("Must Select 0, 1 or 2")) << s.Capture();
  EXPECT_FALSE(fs::exists(Game() / "COMMIT.DAT"));  // no GO!
  ASSERT_NO_FATAL_FAILURE(Quit(s));
}

}  // namespace
