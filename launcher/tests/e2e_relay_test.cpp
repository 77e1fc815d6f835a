// The real launcher in a real terminal (tmux) on the demo installation,
// starting a program that writes what once crashed or hung the relay of its
// screen: "U" starts SETUP.EXE, here a "#!/bin/sh" stand-in. The launcher
// survives each and its main screen comes back whole; a program that floods
// its screen gets its key at once; the relay's answers to a program's
// questions are no keys of the user's; what the program set on the terminal
// (its title, its key modes, its colours) is undone when it ends; its
// scrolls (of the whole screen, of regions it sets, of lines it inserts or
// deletes) leave the terminal showing what a terminal shows of the same
// output. The user's own shell behind "D" has the terminal itself for all
// of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher/tests/e2e_fixture.h"
#include "platform/term/mirror.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using kovtest::Slurp;
using platform::tmux::Session;

// What once crashed or hung the relay (kept beside its fuzzer).
const std::vector<std::string> kCases = {
    "csi-16-colons.bin",       "csi-20-params.bin", "csi-40-params.bin", "rep-after-c1.bin",
    "rep-after-combining.bin", "rep-bare.bin",      "dsr-three.bin",     "title-and-modes.bin",
};

class RelayInTerminal : public kovtest::DemoDriveTest {
 protected:
  void SetUp() override {
    kovtest::DemoDriveTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fs::create_directories(drive_ / "cases");
    for (const std::string& c : kCases)
      fs::copy_file(source_ / "platform" / "fuzz" / "regressions" / c, drive_ / "cases" / c);
    // ESC and 8 MB of intermediate bytes, read once.
    std::ofstream big(drive_ / "cases" / "esc-8mb.bin", std::ios::binary);
    big << '\x1b';
    const std::string chunk(1 << 16, ' ');
    for (int i = 0; i < 128; ++i) big << chunk;
  }

  // SETUP.EXE becomes a "#!/bin/sh" script.
  void SetupProgram(const std::string& body) const {
    const fs::path exe = Game() / "SETUP.EXE";
    std::ofstream(exe, std::ios::trunc) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  }

  Session Kov(std::vector<std::string> env = {}) const {
    env.push_back("DOS_DRIVE_C=" + drive_.string());
    env.push_back("SHELL=/bin/sh");
    return Session({.argv = {(bin_ / "kov").string()}, .env = env, .cwd = Game()});
  }

  // A program that sets a title, key modes and colours and waits for a
  // line; the launcher started by a shell that gives the terminal a title
  // of its own first, notes the launcher's exit code in "ended" and waits
  // for a line, so that the title can be read afterwards.
  Session KovWithTitle() const {
    SetupProgram("cat \"" + (drive_ / "cases" / "title-and-modes.bin").string() +
                 "\"; printf '\\r\\nMODES SET\\r\\n'; read line");
    const std::string script =
        "printf '\\033]2;THE USERS OWN\\007'; \"$1\"; echo $? > \"$2/ended\"; read line";
    return Session({.argv = {"sh", "-c", script, "sh", (bin_ / "kov").string(), drive_.string()},
                    .env = {"DOS_DRIVE_C=" + drive_.string()},
                    .cwd = Game()});
  }
  void WaitUntilEnded() const {
    for (int i = 0; i < 500 && !fs::exists(drive_ / "ended"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // The main screen as it is shown now, once it is all there.
  static std::string MainScreen(const Session& s) {
    EXPECT_TRUE(s.WaitFor("\"Esc\" = Exit")) << s.Capture();
    return s.Capture();
  }
  // Until the screen is that again, cell for cell.
  static bool Whole(const Session& s, const std::string& main) {
    for (int i = 0; i < 500; ++i) {
      if (s.Capture() == main) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

TEST_F(RelayInTerminal, WhatOnceCrashedOrHungTheRelayLeavesTheLauncherAndItsScreenWhole) {
  SetupProgram("cat \"$(cat \"" + (drive_ / "which").string() +
               "\")\"; printf '\\033[0m\\r\\nCASE SHOWN\\r\\n'; read line");
  Session s = Kov();
  ASSERT_NO_FATAL_FAILURE(StartUp(s));
  const std::string main = MainScreen(s);
  std::vector<std::string> cases = kCases;
  cases.push_back("esc-8mb.bin");
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    std::ofstream(drive_ / "which", std::ios::trunc) << (drive_ / "cases" / c).string();
    s.Click(46, 17);  // "U"
    ASSERT_TRUE(s.WaitFor("CASE SHOWN")) << s.Capture();
    s.SendKeys({"Enter"});
    ASSERT_TRUE(Whole(s, main)) << s.Capture();
    EXPECT_FALSE(s.Dead());
  }
  Quit(s);
}

TEST_F(RelayInTerminal, TheUsersShellHasTheTerminalItselfAndTheMainScreenComesBackWhole) {
  Session s = Kov();
  ASSERT_NO_FATAL_FAILURE(StartUp(s));
  const std::string main = MainScreen(s);
  s.Click(8, 21);  // "D" = Dos Prompt
  ASSERT_TRUE(s.WaitForGone("\"V\" = Screen Saver")) << s.Capture();
  // The terminal's own screen, at its size: no frame of the launcher's.
  EXPECT_EQ(s.Format("#{alternate_on}"), "0");
  // The questions are left out: the terminal's answers would be the
  // shell's input, as in any terminal.
  fs::remove(drive_ / "cases" / "dsr-three.bin");
  std::string line = "for f in " + (drive_ / "cases").string() +
                     "/*; do cat \"$f\"; done; printf '\\033[0m\\nALL SHOWN\\n'\n";
  s.SendText(line);
  ASSERT_TRUE(s.WaitFor("ALL SHOWN", std::chrono::seconds(30))) << s.Capture();
  s.SendText("exit\n");
  ASSERT_TRUE(Whole(s, main)) << s.Capture();
  EXPECT_EQ(s.Format("#{alternate_on}"), "1");
  Quit(s);
}

TEST_F(RelayInTerminal, AProgramThatFloodsItsScreenGetsItsKeyAtOnceEvenInAStormOfResizes) {
  const fs::path key = drive_ / "key";
  SetupProgram(
      "stty raw -echo; i=0; (while :; do i=$((i+1)); echo \"flood $i\"; done) & "
      "dd bs=1 count=1 of=\"" +
      key.string() + "\" 2>/dev/null; kill $!");
  Session s = Kov();
  ASSERT_NO_FATAL_FAILURE(StartUp(s));
  const std::string main = MainScreen(s);
  s.Click(46, 17);
  ASSERT_TRUE(s.WaitFor("flood")) << s.Capture();
  // The count the flood has reached on the screen.
  const auto reached = [&s] {
    long most = 0;
    const std::string text = s.Capture();
    for (std::size_t at = text.find("flood "); at != std::string::npos;
         at = text.find("flood ", at + 1))
      most = std::max(most, std::atol(text.c_str() + at + 6));
    return most;
  };
  // A storm of resizes (tmux takes one at a time): the flood goes on.
  const long before = reached();
  for (int i = 0; i < 40; ++i) s.Resize(i % 2 == 0 ? 100 : 90, i % 2 == 0 ? 30 : 28);
  s.Resize(80, 25);
  EXPECT_GT(reached(), before) << s.Capture();
  // The key reaches the flooding program.
  const auto sent = std::chrono::steady_clock::now();
  s.SendText("k");
  bool got = false;
  while (!got && std::chrono::steady_clock::now() - sent < std::chrono::seconds(10)) {
    got = Slurp(key) == "k";
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
          .count();
  ASSERT_TRUE(got) << s.Capture();
  std::printf("the flooding program had its key %lld ms after it was sent (through tmux)\n",
              static_cast<long long>(ms));
  // Loosely: the relay waits for no end of the flood (which never ends).
  EXPECT_LT(ms, 2000);
  ASSERT_TRUE(Whole(s, main)) << s.Capture();
  Quit(s);
}

TEST_F(RelayInTerminal, AProgramsScrollsShowAsATerminalShowsThemAtTwoSizes) {
  // Lines that scroll the whole screen, then a region the program sets
  // scrolled up and down, lines inserted and deleted, and a mark at its end.
  // The listing is drawn first, and the scrolls of what stands on the
  // screen come after a key (so that they move what the terminal shows).
  std::string listing = "\x1b[0m\x1b[2J\x1b[H";
  for (int i = 1; i <= 40; ++i) listing += "line " + std::to_string(i) + " of the listing\r\n";
  listing += "\x1b[25;1HLISTED";
  std::string scrolls = "\x1b[5;15r\x1b[15;1H\r\n\r\n\r\nin the region\x1b[5;1H\x1bMabove\x1b[r";
  scrolls += "\x1b[20;1H\x1b[2Linserted\x1b[3;1H\x1b[1M\x1b[10;1H\x1b[2S\x1b[25;1HSCROLLED";
  std::ofstream(drive_ / "cases" / "listing.bin", std::ios::binary) << listing;
  std::ofstream(drive_ / "cases" / "scrolls.bin", std::ios::binary) << scrolls;
  const std::string out = listing + scrolls;
  // What a terminal of the screen's size shows of it.
  platform::term::ScreenMirror want(80, 25);
  want.Feed(out);
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) {
    std::string line;
    for (int col = 1; col <= 80; ++col) line += static_cast<char>(want.CellAt(col, row).ch);
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  SetupProgram("stty -echo; cat \"" + (drive_ / "cases" / "listing.bin").string() +
               "\"; read line; cat \"" + (drive_ / "cases" / "scrolls.bin").string() +
               "\"; read line");
  Session s = Kov();
  ASSERT_NO_FATAL_FAILURE(StartUp(s));
  // Where the main screen has its "Esc", at its own size.
  MainScreen(s);
  int markRow = 0;
  std::size_t markCol = std::string::npos;
  for (int row = 1; row <= 25 && markCol == std::string::npos; ++row) {
    markCol = s.Line(row).find("\"Esc\" = Exit");
    markRow = row;
  }
  ASSERT_NE(markCol, std::string::npos) << s.Capture();
  struct Size {
    int cols, rows;
  };
  // At the screen's size, and centred in a larger terminal.
  for (const Size size : {Size{80, 25}, Size{100, 31}}) {
    SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
    s.Resize(size.cols, size.rows);
    const int ox = (size.cols - 80) / 2, oy = (size.rows - 25) / 2;
    // The main screen drawn at its new place.
    const std::string main = MainScreen(s);
    bool placed = false;
    for (int i = 0; i < 500 && !placed; ++i) {
      for (int row = 1; row <= size.rows && !placed; ++row)
        placed =
            row > oy && s.Line(row).find("\"Esc\" = Exit") == markCol + ox && row - oy == markRow;
      if (!placed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(placed) << s.Capture();
    s.Click(ox + 46, oy + 17);  // "U"
    ASSERT_TRUE(s.WaitFor("LISTED")) << s.Capture();
    s.SendText("\r");
    ASSERT_TRUE(s.WaitFor("SCROLLED")) << s.Capture();
    for (int row = 1; row <= 25; ++row) {
      std::string shown = s.Line(row + oy);
      shown = shown.size() > static_cast<std::size_t>(ox)
                  ? shown.substr(static_cast<std::size_t>(ox))
                  : "";
      shown.erase(shown.find_last_not_of(' ') + 1);
      EXPECT_EQ(shown, rows[static_cast<std::size_t>(row - 1)]) << "row " << row << "\n"
                                                                << s.Capture();
    }
    s.SendText("\r");
    ASSERT_TRUE(Whole(s, main)) << s.Capture();
  }
  s.Resize(80, 25);
  MainScreen(s);
  Quit(s);
}

TEST_F(RelayInTerminal, ThreeCursorQuestionsNeverReadLeaveNoKeyBehind) {
  const fs::path ran = drive_ / "ran";
  SetupProgram("printf '\\033[6n\\033[6n\\033[6n'; : > \"" + ran.string() + "\"");
  Session s = Kov();
  ASSERT_NO_FATAL_FAILURE(StartUp(s));
  const std::string main = MainScreen(s);
  s.Click(46, 17);
  for (int i = 0; i < 500 && !fs::exists(ran); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(ran));
  ASSERT_TRUE(Whole(s, main)) << s.Capture();
  // One click asks to quit, and the question waits for the user's answer:
  // no answer of the relay's is taken for a key.
  s.Click(33, 22);
  ASSERT_TRUE(s.WaitFor("(Y)es")) << s.Capture();
  EXPECT_FALSE(s.WaitForGone("(Y)es", std::chrono::seconds(1))) << s.Capture();
  s.SendText("y");
  ASSERT_TRUE(s.WaitForExit()) << s.Capture();
  EXPECT_EQ(s.ExitStatus(), 0);
}

TEST_F(RelayInTerminal, TheTitleKeyModesAndColoursAProgramSetAreUndoneWhenItEnds) {
  Session s = KovWithTitle();
  // Every byte the launcher writes, to see the undoing of what tmux does not
  // show.
  const fs::path written = drive_ / "written.bin";
  s.Tmux({"pipe-pane", "-O", "-t", "main", "cat > '" + written.string() + "'"});
  ASSERT_NO_FATAL_FAILURE(StartUp(s));
  EXPECT_EQ(s.Format("#{pane_title}"), "THE USERS OWN");
  const std::string main = MainScreen(s);
  s.Click(46, 17);
  ASSERT_TRUE(s.WaitFor("MODES SET")) << s.Capture();
  EXPECT_EQ(s.Format("#{pane_title}"), "LEFT-BEHIND");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(Whole(s, main)) << s.Capture();
  EXPECT_EQ(s.Format("#{pane_title}"), "THE USERS OWN");
  s.Click(33, 22);
  ASSERT_TRUE(s.WaitFor("(Y)es")) << s.Capture();
  s.SendText("y");
  WaitUntilEnded();
  EXPECT_EQ(Slurp(drive_ / "ended"), "0\n");
  EXPECT_EQ(s.Format("#{pane_title}"), "THE USERS OWN");
  // After what the program set: its keyboard flags popped, xterm's
  // modified keys and the colours reset.
  const std::string bytes = Slurp(written);
  const std::size_t set = bytes.find("\x1b[>4;2m");
  ASSERT_NE(set, std::string::npos);
  for (const char* undo : {"\x1b[23;0t", "\x1b[<1u", "\x1b[>4m", "\x1b]104\x07", "\x1b]110\x07"})
    EXPECT_NE(bytes.find(undo, set), std::string::npos) << undo;
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForExit()) << s.Capture();
}

TEST_F(RelayInTerminal, WhatAProgramSetIsUndoneEvenWhenTheLauncherIsEndedMeanwhile) {
  Session s = KovWithTitle();
  ASSERT_NO_FATAL_FAILURE(StartUp(s));
  s.Click(46, 17);
  ASSERT_TRUE(s.WaitFor("MODES SET")) << s.Capture();
  EXPECT_EQ(s.Format("#{pane_title}"), "LEFT-BEHIND");
  // The launcher is the pane's shell's child.
  std::ifstream children("/proc/" + std::to_string(s.PanePid()) + "/task/" +
                         std::to_string(s.PanePid()) + "/children");
  int kov = 0;
  ASSERT_TRUE(children >> kov);
  ASSERT_EQ(::kill(kov, SIGTERM), 0);
  WaitUntilEnded();
  EXPECT_EQ(Slurp(drive_ / "ended"), "143\n");
  EXPECT_EQ(s.Format("#{pane_title}"), "THE USERS OWN");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForExit()) << s.Capture();
}

}  // namespace
