// The real launcher in terminals of every size (tmux): the DOS screen stands
// centred, and so does the text of a program it starts; a resize while that
// program runs moves it whole to the new place.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/tests/e2e_fixture.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using platform::tmux::Session;

using FrameInTerminal = kovtest::DemoDriveTest;

struct Size {
  int cols, rows;
  int Ox() const { return (cols - 80) / 2; }
  int Oy() const { return (rows - 25) / 2; }
};

// The row of the DOS screen as the terminal shows it: the surround's
// blanks before it, then its text.
bool RowIs(const Session& s, Size at, int row, const std::string& text) {
  const std::string line = s.Line(at.Oy() + row);
  return line.size() >= static_cast<std::size_t>(at.Ox()) &&
         line.substr(0, static_cast<std::size_t>(at.Ox())) ==
             std::string(static_cast<std::size_t>(at.Ox()), ' ') &&
         line.compare(static_cast<std::size_t>(at.Ox()), text.size(), text) == 0;
}

bool WaitRow(const Session& s, Size at, int row, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!RowIs(s, at, row, text)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The game's help is a script here: two lines, a wait for Enter, a third.
TEST_F(FrameInTerminal, AStartedProgramsLinesStandWholeAtTheCentredPlaceAtEverySize) {
  const fs::path help = Game() / "DUKE3D.EXE";
  std::ofstream(help) << "#!/bin/sh\n"
                         "printf 'ONE of the game\\n'\n"
                         "printf 'TWO from the game\\n'\n"
                         "read answer\n"
                         "printf 'THREE after the key\\n'\n";
  fs::permissions(help, fs::perms(0755));
  std::ofstream(Game() / "KOVSET.INI") << "PasswordBypass=on\r\n";

  struct Case {
    Size start, resized;
  };
  const std::vector<Case> cases = {
      {{80, 25}, {200, 60}}, {{100, 30}, {80, 25}}, {{132, 43}, {100, 30}}, {{200, 60}, {132, 43}}};
  std::vector<std::unique_ptr<Session>> sessions;
  for (const Case& c : cases) {
    sessions.push_back(std::make_unique<Session>(
        platform::tmux::Options{.argv = {(bin_ / "kov").string(), "$LNPD"},
                                .env = {"DOS_DRIVE_C=" + drive_.string()},
                                .cwd = Game(),
                                .cols = c.start.cols,
                                .rows = c.start.rows}));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Session& s = *sessions[i];
    const Case& c = cases[i];
    SCOPED_TRACE(std::to_string(c.start.cols) + "x" + std::to_string(c.start.rows));
    ASSERT_TRUE(s.WaitFor("Just press [Ctrl + Q] to quit.")) << s.Capture();
    s.SendText("x");
    ASSERT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();
    s.Click(c.start.Ox() + 49, c.start.Oy() + 18);  // "H" = Duke Nukem 3D Help
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Session& s = *sessions[i];
    const Case& c = cases[i];
    SCOPED_TRACE(std::to_string(c.start.cols) + "x" + std::to_string(c.start.rows));
    ASSERT_TRUE(s.WaitFor("TWO from the game")) << s.Capture();
    EXPECT_TRUE(WaitRow(s, c.start, 1, "ONE of the game")) << s.Capture();
    EXPECT_TRUE(RowIs(s, c.start, 2, "TWO from the game")) << s.Capture();
    // Resized while the program waits: its lines move whole.
    s.Resize(c.resized.cols, c.resized.rows);
    EXPECT_TRUE(WaitRow(s, c.resized, 2, "TWO from the game")) << s.Capture();
    EXPECT_TRUE(RowIs(s, c.resized, 1, "ONE of the game")) << s.Capture();
    s.SendKeys({"Enter"});
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Session& s = *sessions[i];
    const Case& c = cases[i];
    SCOPED_TRACE(std::to_string(c.start.cols) + "x" + std::to_string(c.start.rows));
    ASSERT_TRUE(s.WaitFor("Press a Key...")) << s.Capture();
    EXPECT_TRUE(RowIs(s, c.resized, 1, "ONE of the game")) << s.Capture();
    EXPECT_TRUE(RowIs(s, c.resized, 2, "TWO from the game")) << s.Capture();
    EXPECT_TRUE(RowIs(s, c.resized, 4, "THREE after the key")) << s.Capture();
    EXPECT_TRUE(RowIs(s, c.resized, 6, "Press a Key...")) << s.Capture();
    // The surround above the screen is black and empty.
    if (c.resized.Oy() > 0) {
      EXPECT_EQ(s.Line(c.resized.Oy()), "") << s.Capture();
    }
    s.SendText("k");
    ASSERT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();
    s.Click(c.resized.Ox() + 33, c.resized.Oy() + 22);
    ASSERT_TRUE(s.WaitFor("(Y)es")) << s.Capture();
    s.SendText("y");
    ASSERT_TRUE(s.WaitForExit()) << s.Capture();
    EXPECT_EQ(s.ExitStatus(), 0);
  }
}

}  // namespace
