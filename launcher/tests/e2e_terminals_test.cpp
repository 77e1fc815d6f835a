// The real launcher in the terminals users open (tmux): smaller than the
// screen (a view of it that follows the prompt, the box and the pointer),
// too small for any view (the notice, Ctrl+C out of it), a TERM the machine
// has no description for, Ctrl+C at the main screen, and Ctrl+Z then fg
// from an interactive shell.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/tests/e2e_fixture.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using kovtest::Slurp;
using platform::tmux::Session;

class KovInTerminals : public kovtest::DemoDriveTest {
 protected:
  // The launcher's environment: the demo drive, and settings of its own
  // (none of the user's).
  std::vector<std::string> Env(std::vector<std::string> more = {}) const {
    std::vector<std::string> env = {"DOS_DRIVE_C=" + drive_.string(),
                                    "XDG_CONFIG_HOME=" + (drive_ / "config").string()};
    env.insert(env.end(), more.begin(), more.end());
    return env;
  }
  // The launcher run by a shell that then shows its exit status and keeps
  // the pane until a line is typed (Ctrl+C is the launcher's alone, as
  // with an interactive shell).
  platform::tmux::Options Wrapped(int cols, int rows, std::vector<std::string> more = {}) const {
    return {.argv = {"sh", "-c", "trap true INT; \"$1\"; echo \"status $?\"; read line", "sh",
                     (bin_ / "kov").string()},
            .env = Env(std::move(more)),
            .cwd = Game(),
            .cols = cols,
            .rows = rows};
  }
  // The terminal's cell (1-based) where text shows, if it does.
  static std::optional<std::pair<int, int>> Where(const Session& s, const std::string& text) {
    const std::vector<std::string> lines = s.Lines();
    for (std::size_t row = 0; row < lines.size(); ++row) {
      const std::size_t at = lines[row].find(text);
      if (at == std::string::npos) continue;
      // Columns count characters, not the bytes of the frame's glyphs.
      int col = 1;
      for (std::size_t i = 0; i < at; ++i)
        if ((static_cast<unsigned char>(lines[row][i]) & 0xC0) != 0x80) ++col;
      return std::make_pair(col, static_cast<int>(row) + 1);
    }
    return std::nullopt;
  }
  // Every byte of every file on the drive: no Ctrl+C or Ctrl+Z among them.
  void ExpectNoControlKeysInFiles() const {
    for (const auto& e : fs::recursive_directory_iterator(drive_)) {
      if (!e.is_regular_file()) continue;
      const std::string ext = e.path().extension().string();
      if (ext != ".dat" && ext != ".DAT" && ext != ".VOX" && ext != ".INI") continue;
      const std::string bytes = Slurp(e.path());
      EXPECT_EQ(bytes.find('\x03'), std::string::npos) << e.path();
      EXPECT_EQ(bytes.find('\x1a'), std::string::npos) << e.path();
    }
  }
};

// 80x24 shows 24 of the 25 rows: the start-up's prompts and its last row
// are seen as they come, and the main screen's spots are clicked where the
// view shows them.
TEST_F(KovInTerminals, ALowerTerminalShowsAViewThatFollowsThePromptAndThePointer) {
  Session s(Wrapped(80, 24));
  ASSERT_NO_FATAL_FAILURE(EmptyPasswords(s));
  ASSERT_TRUE(s.WaitFor("Just press [Ctrl + Q] to quit.")) << s.Capture();
  // The note's last line on the screen's row 24, and the row it leaves
  // the cursor on, the last, at the view's bottom; the screen's first row
  // is out of the view.
  EXPECT_EQ(s.Line(23), "Just press [Ctrl + Q] to quit.") << s.Capture();
  EXPECT_EQ(s.Line(24), "") << s.Capture();
  EXPECT_EQ(s.Capture().find("Verifying"), std::string::npos) << s.Capture();
  s.SendText("x");
  ASSERT_TRUE(s.WaitFor("\"Esc\" = Exit")) << s.Capture();
  const auto esc = Where(s, "\"Esc\" = Exit");
  ASSERT_TRUE(esc) << s.Capture();
  s.Click(esc->first + 1, esc->second);
  ASSERT_TRUE(s.WaitFor("(Y)es")) << s.Capture();
  s.SendText("y");
  ASSERT_TRUE(s.WaitFor("status 0")) << s.Capture();
  EXPECT_NE(s.Capture().find("Exited..."), std::string::npos) << s.Capture();
}

// 60x20 pans sideways as well: to a box at the right edge, which is then
// answered, and after the pointer.
TEST_F(KovInTerminals, ANarrowerTerminalPansToTheBoxAndAfterThePointer) {
  Session s(Wrapped(60, 20));
  ASSERT_NO_FATAL_FAILURE(StartUp(s, "Options"));
  // "C" = Change Directory: its box (columns 12 to 68) is brought in
  // whole, its right edge on the terminal's last column.
  s.SendText("c");
  ASSERT_TRUE(s.WaitFor(" Change Directory ")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("Enter New Directory")) << s.Capture();
  const auto title = Where(s, " Change Directory ");
  ASSERT_TRUE(title) << s.Capture();
  const auto footer = Where(s, " Type In Directory ");
  ASSERT_TRUE(footer) << s.Capture();
  // The box's third column, screen column 14, on the terminal's sixth;
  // its corner on the last.
  EXPECT_EQ(footer->first, 6) << s.Capture();
  const std::string bottom = s.Line(footer->second);
  EXPECT_EQ(bottom.substr(bottom.size() - 3), "╝") << s.Capture();
  // Answered: Enter keeps the directory it shows.
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForGone(" Change Directory ")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("Options")) << s.Capture();
  // The pointer pushed against the right edge pans the view a column at
  // a time, until the screen's right frame shows there.
  const auto rightFrameShown = [&s] {
    const std::string row = s.Line(10);
    return row.size() >= 3 && row.compare(row.size() - 3, 3, "║") == 0 &&
           Where(s, "(P)layers") == std::nullopt;
  };
  for (int i = 0; i < 40 && !rightFrameShown(); ++i) {
    s.MoveTo(59, 10);
    s.MoveTo(60, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_TRUE(rightFrameShown()) << s.Capture();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitFor("(Y)es")) << s.Capture();
  s.SendText("y");
  ASSERT_TRUE(s.WaitFor("status 0")) << s.Capture();
}

// Below the smallest view the notice stays; what is typed at it is lost
// (here a "quit" for the password prompt behind it), and Ctrl+C ends the
// launcher with 130.
TEST_F(KovInTerminals, TooSmallForAnyViewTheNoticeDropsKeysAndCtrlCEndsIt) {
  Session s(Wrapped(30, 10));
  ASSERT_TRUE(s.WaitFor("Please enlarge the terminal to\n")) << s.Capture();
  EXPECT_NE(s.Capture().find("40x12"), std::string::npos) << s.Capture();
  s.SendText("quit\r");
  s.SendKeys({"Enter"});
  // Still too small: once the notice stands centred again, the keys have
  // come and gone; grown, the password prompt still waits for its answer.
  s.Resize(32, 10);
  ASSERT_TRUE(s.WaitFor("\n             40x12\n")) << s.Capture();
  s.Resize(80, 25);
  ASSERT_TRUE(s.WaitFor("Enter New Password")) << s.Capture();
  EXPECT_EQ(s.Capture().find("Enter Password "), std::string::npos) << s.Capture();
  s.Resize(30, 10);
  ASSERT_TRUE(s.WaitFor("Please enlarge the terminal to\n")) << s.Capture();
  s.SendKeys({"C-c"});
  ASSERT_TRUE(s.WaitFor("status 130")) << s.Capture();
  EXPECT_EQ(s.Capture().find("status 0"), std::string::npos) << s.Capture();
  ExpectNoControlKeysInFiles();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForExit()) << s.Capture();
}

// Ctrl+C at the main screen ends the launcher as the quit box's Yes does,
// with 130: the option chosen before is in its file, and no file holds the
// key.
TEST_F(KovInTerminals, CtrlCAtTheMainScreenEndsWith130AndTheOptionFilesAsAnEndLeavesThem) {
  Session s(Wrapped(80, 25));
  ASSERT_NO_FATAL_FAILURE(StartUp(s));
  s.SendText("P");
  ASSERT_TRUE(s.WaitFor(" Enter Player Amount ")) << s.Capture();
  s.SendText("4");
  ASSERT_TRUE(s.WaitForGone(" Enter Player Amount ")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("Dos Version")) << s.Capture();
  s.SendKeys({"C-c"});
  ASSERT_TRUE(s.WaitFor("status 130")) << s.Capture();
  EXPECT_EQ(s.Line(1), "KOV v2.0") << s.Capture();
  EXPECT_EQ(s.Line(2), "Exited...") << s.Capture();
  EXPECT_EQ(Slurp(Game() / "dukedat" / "$0000.dat"), "/q4\r\n");
  ExpectNoControlKeysInFiles();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForExit()) << s.Capture();
}

// A TERM the machine has no description for (what ssh brings from a
// user's desktop) is driven as the ANSI terminal: the main screen is drawn
// and the mouse works it.
TEST_F(KovInTerminals, AnUnknownTermIsTheAnsiTerminalWithTheMouse) {
  Session s(
      {.argv = {"env", "TERM=alacritty", (bin_ / "kov").string()}, .env = Env(), .cwd = Game()});
  ASSERT_NO_FATAL_FAILURE(StartUp(s));
  EXPECT_EQ(s.Format("#{mouse_any_flag}#{mouse_sgr_flag}"), "11");
  EXPECT_NE(s.Line(22).find("\"Esc\" = Exit"), std::string::npos) << s.Capture();
  Quit(s);
}

// Ctrl+Z from an interactive shell stops the launcher and gives the shell
// its terminal; fg draws the main screen whole again with the mouse on.
// While a started program runs, Ctrl+Z stops it and the launcher with it;
// fg brings back that program's screen, and after it the main screen.
TEST_F(KovInTerminals, CtrlZThenFgFromAnInteractiveShellDrawsTheScreenAgain) {
  Session s(
      {.argv = {"bash", "--norc", "--noprofile", "-i"}, .env = Env({"PS1=$ "}), .cwd = Game()});
  ASSERT_TRUE(s.WaitFor("$")) << s.Capture();
  s.SendText("'" + (bin_ / "kov").string() + "'\n");
  ASSERT_NO_FATAL_FAILURE(StartUp(s));

  s.SendKeys({"C-z"});
  ASSERT_TRUE(s.WaitFor("Stopped")) << s.Capture();
  EXPECT_EQ(s.Capture().find("\"V\" = Screen Saver"), std::string::npos) << s.Capture();
  EXPECT_EQ(s.Format("#{mouse_any_flag}#{alternate_on}"), "00");
  s.SendText("fg\n");
  ASSERT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();
  EXPECT_NE(s.Line(2).find("KOV v2.0"), std::string::npos) << s.Capture();
  EXPECT_EQ(s.Line(1).substr(0, 4), "R═") << s.Capture();
  EXPECT_EQ(s.Format("#{mouse_any_flag}#{alternate_on}"), "11");

  // "U" = Launch Setup: stopped with it, and back on its screen.
  s.SendText("u");
  ASSERT_TRUE(s.WaitFor("Press a key to go back...")) << s.Capture();
  s.SendKeys({"C-z"});
  ASSERT_TRUE(s.WaitForGone("Press a key to go back...")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("Stopped")) << s.Capture();
  s.SendText("fg\n");
  ASSERT_TRUE(s.WaitFor("Press a key to go back...")) << s.Capture();
  EXPECT_NE(s.Capture().find("== SETUP.EXE (stand-in) =="), std::string::npos) << s.Capture();
  s.SendText("k");
  ASSERT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();

  // The mouse works again: "Esc" = Exit, and yes.
  s.Click(33, 22);
  ASSERT_TRUE(s.WaitFor("(Y)es")) << s.Capture();
  s.SendText("y");
  ASSERT_TRUE(s.WaitFor("Exited...")) << s.Capture();
  s.SendText("echo \"status $?\"\n");
  ASSERT_TRUE(s.WaitFor("status 0")) << s.Capture();
  ExpectNoControlKeysInFiles();
  s.SendText("exit\n");
  ASSERT_TRUE(s.WaitForExit()) << s.Capture();
}

}  // namespace
