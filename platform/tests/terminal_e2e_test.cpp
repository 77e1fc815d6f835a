// The terminal back end in a real terminal (tmux): the probe program's
// screen, keys and mouse reports reaching it, programs started from it, and
// the terminal given back unchanged on every way out.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/testing/detached.h"
#include "platform/testing/paths.h"
#include "platform/testing/sanitizer.h"
#include "platform/testing/scratch.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using platform::tmux::Session;

using platform::testing::BinDir;
using platform::testing::GroupRuns;

using platform::testing::kAddressSanitizer;

fs::path Probe() {
  return BinDir() / "term_probe";
}

class TerminalE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::tmux::Available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(fs::exists(Probe())) << Probe();
  }

  // Starts the probe with --wait, notes the terminal's modes and lets the
  // probe screen start.
  std::unique_ptr<Session> StartProbe(int cols = 80, int rows = 25) {
    auto s = std::make_unique<Session>(platform::tmux::Options{
        .argv = {Probe().string(), "--wait"},
        .env = {"DOS_DRIVE_C=" + BinDir().string()},
        .cwd = BinDir(),
        .cols = cols,
        .rows = rows,
    });
    EXPECT_TRUE(s->Started());
    EXPECT_TRUE(s->WaitFor("probe: ready")) << s->Capture();
    before_ = s->SttyState();
    EXPECT_FALSE(before_.empty());
    s->SendKeys({"Enter"});
    EXPECT_TRUE(s->WaitFor("TERM PROBE")) << s->Capture();
    EXPECT_TRUE(s->WaitFor("Mouse x=")) << s->Capture();
    return s;
  }

  // The pid of the process that runs the screen, as the probe shows it.
  static int ScreenPid(const Session& s) {
    const std::string line = s.Line(13);
    const std::size_t at = line.find("pid ");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 4);
  }

  // The probe's screen has ended: the terminal is as it was before.
  void ExpectGivenBack(const Session& s, const std::string& done) {
    ASSERT_TRUE(s.WaitFor(done)) << s.Capture();
    EXPECT_EQ(s.SttyState(), before_);
    EXPECT_EQ(s.Format("#{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag}"), "000");
    EXPECT_EQ(s.Format("#{cursor_flag}"), "1");
    EXPECT_EQ(s.Format("#{alternate_on}"), "0");
  }

  std::string before_;
};

TEST_F(TerminalE2e, DrawsTakesKeysAndMouseAndGivesTheTerminalBack) {
  auto s = StartProbe();
  // The frame, the glyphs of code page 437, the bottom line.
  EXPECT_EQ(s->Line(1).substr(0, 6), "╔═");
  EXPECT_NE(s->Line(1).find("═ TERM PROBE ═"), std::string::npos);
  EXPECT_NE(s->Line(3).find("Glyphs: ☺☻♥ ░▒▓█ ß é ╬"), std::string::npos) << s->Line(3);
  EXPECT_EQ(
      s->Line(24), "╚" + [] {
        std::string r;
        for (int i = 0; i < 78; ++i) r += "═";
        return r;
      }() + "╝");
  EXPECT_EQ(s->Line(25).substr(0, 8), " q quit ");
  // Colours: the title yellow on blue, the bottom line black on cyan, blink.
  const std::string esc = s->Capture(true);
  EXPECT_NE(esc.find("93"), std::string::npos);
  EXPECT_NE(esc.find("\x1b[5m"), std::string::npos) << "blink";
  // Program mode: mouse reports on, in SGR form.
  EXPECT_EQ(s->Format("#{mouse_any_flag}#{mouse_sgr_flag}"), "11");
  EXPECT_NE(s->SttyState(), before_);
  EXPECT_EQ(s->Format("#{cursor_x},#{cursor_y}"), "2,19");  // the program's cursor (3,20)

  struct KeyCase {
    std::vector<std::string> tmuxKeys;
    std::string literal;
    std::string shown;
  };
  const std::vector<KeyCase> keys = {
      {{}, "a", "97"},        {{"Up"}, "", "0;72"},    {{"Down"}, "", "0;80"},
      {{"Left"}, "", "0;75"}, {{"Right"}, "", "0;77"}, {{"Home"}, "", "0;71"},
      {{"End"}, "", "0;79"},  {{"PPage"}, "", "0;73"}, {{"NPage"}, "", "0;81"},
      {{"IC"}, "", "0;82"},   {{"DC"}, "", "0;83"},    {{"F1"}, "", "0;59"},
      {{"F5"}, "", "0;63"},   {{"F10"}, "", "0;68"},   {{"F12"}, "", "0;134"},
      {{"Enter"}, "", "13"},  {{"BSpace"}, "", "8"},   {{"Tab"}, "", "9"},
      {{"C-q"}, "", "17"},    {{"C-s"}, "", "19"},     {{"C-\\"}, "", "28"},
      {{"Escape"}, "", "27"}, {{}, "ß", "225"},        {{}, "é", "130"},
  };
  for (const KeyCase& k : keys) {
    if (!k.literal.empty()) {
      s->SendText(k.literal);
    } else {
      s->SendKeys(k.tmuxKeys);
    }
    EXPECT_TRUE(s->WaitFor("Last key: " + k.shown + " ")) << k.shown << "\n" << s->Capture();
    s->SendText(".");  // a separator, so the same key twice is seen too
    EXPECT_TRUE(s->WaitFor("Last key: 46 ")) << s->Capture();
  }

  // A click on column 19 of row 17: pressed, then released.
  s->Press(19, 17);
  EXPECT_TRUE(s->WaitFor("Mouse x=144 y=128 buttons=1")) << s->Capture();
  EXPECT_TRUE(s->WaitFor("Click at 19,17")) << s->Capture();
  s->Release(19, 17);
  EXPECT_TRUE(s->WaitFor("Mouse x=144 y=128 buttons=0")) << s->Capture();
  // A click held while the probe polls.
  s->Click(30, 5);
  EXPECT_TRUE(s->WaitFor("Click at 30,5")) << s->Capture();
  EXPECT_TRUE(s->WaitFor("Mouse x=232 y=32 buttons=0")) << s->Capture();
  s->MoveTo(41, 12);
  EXPECT_TRUE(s->WaitFor("Mouse x=320 y=88 buttons=0")) << s->Capture();
  s->Press(5, 6, 2);
  EXPECT_TRUE(s->WaitFor("Mouse x=32 y=40 buttons=2")) << s->Capture();
  s->Release(5, 6, 2);
  EXPECT_TRUE(s->WaitFor("Mouse x=32 y=40 buttons=0")) << s->Capture();

  // A smaller terminal shows a view of the screen: here its top left, with
  // the program's cursor (3,20) on the view's last row.
  s->Resize(60, 20);
  EXPECT_TRUE(s->WaitFor("═ TERM PROBE ═")) << s->Capture();
  EXPECT_EQ(s->Line(1).substr(0, 6), "╔═");
  EXPECT_EQ(s->Format("#{cursor_x},#{cursor_y}"), "2,19");
  // Too small for any view: the notice, in lines of the terminal's width;
  // a key typed there is lost.
  s->Resize(30, 10);
  EXPECT_TRUE(s->WaitFor("Please enlarge the terminal to\n")) << s->Capture();
  EXPECT_EQ(s->Capture().find("TERM PROBE"), std::string::npos);
  s->SendText("z");
  s->Resize(32, 10);
  EXPECT_TRUE(s->WaitFor("\n             40x12\n")) << s->Capture();
  s->Resize(80, 25);
  EXPECT_TRUE(s->WaitFor("TERM PROBE")) << s->Capture();
  EXPECT_TRUE(s->WaitForGone("Please enlarge")) << s->Capture();
  EXPECT_NE(s->Line(3).find("Glyphs: ☺☻♥"), std::string::npos);
  EXPECT_NE(s->Capture().find("Last key: 46 "), std::string::npos) << s->Capture();

  s->SendText("q");
  ExpectGivenBack(*s, "probe: done status 3 signal 0");
  // The shell's own screen is back, and what the program left above its
  // cursor (3,20) stands below the shell's lines (the one the probe wrote
  // and the Enter typed), in its colours.
  EXPECT_EQ(s->Line(1), "probe: ready") << s->Capture();
  EXPECT_EQ(s->Line(3).substr(0, 6), "╔═") << s->Capture();
  EXPECT_NE(s->Line(8).find("Keys: "), std::string::npos);
  EXPECT_EQ(s->Capture().find("q quit"), std::string::npos) << "nothing below the cursor's row";
  EXPECT_NE(s->Capture(true).find("93"), std::string::npos) << "the title's yellow";
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitForExit());
  EXPECT_EQ(s->ExitStatus(), 3);
}

TEST_F(TerminalE2e, RunTimeErrorGivesTheTerminalBack) {
  auto s = StartProbe();
  s->SendText("e");
  ExpectGivenBack(*s, "probe: done status 3 signal 0");
  EXPECT_TRUE(s->WaitFor("Runtime error 3: Path not found")) << s->Capture();
}

TEST_F(TerminalE2e, SignalsGiveTheTerminalBack) {
  const std::vector<std::pair<int, char>> ways = {
      {SIGTERM, 0}, {SIGHUP, 0}, {SIGQUIT, 0}, {SIGSEGV, 'x'}};
  for (const auto& [sig, key] : ways) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    auto s = StartProbe();
    if (key != 0) {
      s->SendText(std::string(1, key));
    } else {
      const int pid = ScreenPid(*s);
      ASSERT_GT(pid, 1) << s->Capture();
      ASSERT_EQ(::kill(pid, sig), 0);
    }
    if (sig == SIGSEGV && kAddressSanitizer) {
      // The sanitizer's own action follows ours: its report stands on the
      // terminal given back, and the program ends as it ends one.
      ExpectGivenBack(*s, "probe: done status 1 signal 0");
      EXPECT_NE(s->Capture().find("AddressSanitizer: SEGV"), std::string::npos) << s->Capture();
    } else {
      ExpectGivenBack(*s, "probe: done status -1 signal " + std::to_string(sig));
    }
  }
}

// Ctrl+C, and SIGINT sent to it, end the program as its own ending does
// (the probe's is a line on its screen), with exit code 130 and the
// terminal given back; neither is ever a key.
TEST_F(TerminalE2e, CtrlCEndsTheProgramAsItsOwnEndingWithExitCode130) {
  for (const bool sent : {false, true}) {
    SCOPED_TRACE(sent ? "SIGINT sent" : "Ctrl+C typed");
    auto s = StartProbe();
    s->SendText("a");
    ASSERT_TRUE(s->WaitFor("Last key: 97 ")) << s->Capture();
    if (sent) {
      ASSERT_EQ(::kill(ScreenPid(*s), SIGINT), 0);
    } else {
      s->SendKeys({"C-c"});
    }
    ExpectGivenBack(*s, "probe: done status 130 signal 0");
    EXPECT_NE(s->Capture().find("Keys: 97  "), std::string::npos) << s->Capture();
    EXPECT_NE(s->Capture().find("interrupted"), std::string::npos) << s->Capture();
  }
}

// Stopped by Ctrl+Z, or by SIGTSTP sent to it, the program gives the
// terminal back (its modes, mouse reports off, the shell's own screen);
// continued, it takes it again and draws its screen whole.
TEST_F(TerminalE2e, StopAndContinue) {
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "Ctrl+Z typed" : "SIGTSTP sent");
    auto s = StartProbe();
    const int pid = ScreenPid(*s);
    ASSERT_GT(pid, 1);
    if (typed) {
      s->SendKeys({"C-z"});
    } else {
      ASSERT_EQ(::kill(pid, SIGTSTP), 0);
    }
    // Stopped: the user's modes, mouse reports off, the shell's screen.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s->SttyState() != before_ && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(s->SttyState(), before_);
    EXPECT_EQ(s->Format("#{mouse_any_flag}#{alternate_on}"), "00");
    EXPECT_TRUE(s->WaitForGone("TERM PROBE")) << s->Capture();
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    EXPECT_TRUE(s->WaitFor("TERM PROBE"));
    while (s->Format("#{mouse_any_flag}") != "1" && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(s->Format("#{mouse_any_flag}#{alternate_on}"), "11");
    EXPECT_NE(s->SttyState(), before_);
    EXPECT_NE(s->Line(3).find("Glyphs: ☺☻♥"), std::string::npos) << s->Capture();
    // The key typed meanwhile was no Ctrl+Z.
    s->SendText("a");
    EXPECT_TRUE(s->WaitFor("Last key: 97 ")) << s->Capture();
    EXPECT_NE(s->Capture().find("Keys: 97  "), std::string::npos) << s->Capture();
    s->SendText("q");
    ExpectGivenBack(*s, "probe: done status 3 signal 0");
  }
}

// The state letter of a process ('T' stopped), '?' when it is gone.
char ProcessState(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// Ctrl+Z while a started program runs is that program's stop, and ours
// with it: the terminal is the user's again; continued, the started
// program's screen is drawn again and it goes on taking its keys.
TEST_F(TerminalE2e, CtrlZWhileAStartedProgramRunsStopsItAndUsTogether) {
  auto s = StartProbe();
  const int pid = ScreenPid(*s);
  ASSERT_GT(pid, 1);
  s->SendText("r");
  ASSERT_TRUE(s->WaitFor("CHILD PROBE")) << s->Capture();
  int child = -1;
  {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    in >> child;
  }
  ASSERT_GT(child, 1);
  s->SendKeys({"C-z"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((s->SttyState() != before_ || ProcessState(pid) != 'T') &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(s->SttyState(), before_);
  EXPECT_EQ(ProcessState(pid), 'T');
  EXPECT_EQ(ProcessState(child), 'T');
  EXPECT_EQ(s->Format("#{alternate_on}"), "0");
  EXPECT_TRUE(s->WaitForGone("CHILD PROBE")) << s->Capture();
  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  EXPECT_TRUE(s->WaitFor("CHILD PROBE")) << s->Capture();
  EXPECT_EQ(s->Format("#{alternate_on}"), "1");
  EXPECT_NE(ProcessState(child), 'T');
  s->SendText("q");
  EXPECT_TRUE(s->WaitFor("Run result: 0 exit 7")) << s->Capture();
  s->SendText("q");
  ExpectGivenBack(*s, "probe: done status 3 signal 0");
}

TEST_F(TerminalE2e, StartedProgramsScreenStaysAndTheNextOutputGoesOnFromIt) {
  auto s = StartProbe();
  s->SendText("r");
  ASSERT_TRUE(s->WaitFor("CHILD PROBE")) << s->Capture();
  EXPECT_EQ(s->Capture().find("TERM PROBE"), std::string::npos);
  s->SendText("q");
  // Its exit code is read back.
  EXPECT_TRUE(s->WaitFor("Run result: 0 exit 7")) << s->Capture();
  // What the started program left stays, drawn again whole from the screen
  // model, and the probe's next lines stand on it.
  EXPECT_NE(s->Line(1).find("CHILD PROBE"), std::string::npos) << s->Capture();
  EXPECT_EQ(s->Capture().find("TERM PROBE"), std::string::npos) << s->Capture();
  EXPECT_NE(s->Line(3).find("press q to go back"), std::string::npos) << s->Capture();
  EXPECT_EQ(s->Line(24).substr(0, 6), "╚═");
  s->SendText("n");
  EXPECT_TRUE(s->WaitFor("Run result: 2")) << s->Capture();
  // The terminal is still the probe's.
  s->SendKeys({"Up"});
  EXPECT_TRUE(s->WaitFor("Last key: 0;72 ")) << s->Capture();
  s->SendText("q");
  ExpectGivenBack(*s, "probe: done status 3 signal 0");
}

TEST_F(TerminalE2e, AStartedProgramTalksToTheTerminalAndFollowsItsSize) {
  auto s = StartProbe();
  // Its question reaches the terminal and the answer comes back to it.
  s->SendText("k");
  ASSERT_TRUE(s->WaitFor("Run result: 0")) << s->Capture();
  EXPECT_NE(s->Line(20).find("answer: ^[20;3R"), std::string::npos) << s->Capture();
  // The size of its terminal follows ours.
  s->SendText("r");
  ASSERT_TRUE(s->WaitFor("CHILD PROBE")) << s->Capture();
  s->Resize(60, 20);
  EXPECT_TRUE(s->WaitFor("Please enlarge the terminal to 80x25")) << s->Capture();
  s->Resize(80, 25);
  EXPECT_TRUE(s->WaitFor("CHILD PROBE")) << s->Capture();
  s->SendText("q");
  EXPECT_TRUE(s->WaitFor("Run result: 0")) << s->Capture();
  s->SendText("q");
  ExpectGivenBack(*s, "probe: done status 3 signal 0");
}

TEST_F(TerminalE2e, AProgramsPlainTextIsKeptWithItsColourAndCursor) {
  auto s = StartProbe();
  // The host program writes at the cursor (3,20): red text, then a line.
  s->SendText("p");
  ASSERT_TRUE(s->WaitFor("Cell 3,20: ")) << s->Capture();
  EXPECT_EQ(s->Line(20).rfind("║ printed in red", 0), 0u) << s->Capture();
  EXPECT_EQ(s->Line(21).substr(0, 11), "second line");
  // The probe's next write continues at the program's cursor.
  EXPECT_EQ(s->Line(22).substr(0, 5), "after") << s->Capture();
  // The model holds the program's cell in the nearest PC colour: red (4)
  // on the terminal's default background (black), as our colours were
  // reset before it started.
  EXPECT_NE(s->Line(12).find("Cell 3,20: p 0x04"), std::string::npos) << s->Line(12);
  EXPECT_NE(s->Line(1).find("TERM PROBE"), std::string::npos);
  s->SendText("q");
  ExpectGivenBack(*s, "probe: done status 3 signal 0");
}

TEST_F(TerminalE2e, EveryModeAProgramLeavesIsResetOnReturnAndExit) {
  auto s = StartProbe();
  s->SendText("m");
  ASSERT_TRUE(s->WaitFor("Run result: 0")) << s->Capture();
  // Drawn whole and in place: no scroll region, origin, insert mode or
  // line drawing characters left over, autowrap on, the main screen.
  EXPECT_EQ(s->Line(1).substr(0, 6), "╔═");
  EXPECT_NE(s->Line(1).find("═ TERM PROBE ═"), std::string::npos) << s->Capture();
  EXPECT_NE(s->Line(3).find("Glyphs: ☺☻♥ ░▒▓█ ß é ╬"), std::string::npos) << s->Capture();
  EXPECT_EQ(s->Line(11).rfind("║ Run result: 0 ", 0), 0u) << s->Capture();
  EXPECT_EQ(s->Line(24).substr(s->Line(24).size() - 3), "╝");
  EXPECT_EQ(s->Line(25).substr(0, 8), " q quit ");
  const char* flags =
      "#{alternate_on} #{insert_flag} #{origin_flag} #{wrap_flag} #{keypad_flag} "
      "#{keypad_cursor_flag} #{scroll_region_upper}-#{scroll_region_lower}";
  // Started from a shell, the probe draws on the alternate screen.
  EXPECT_EQ(s->Format(flags), "1 0 0 1 0 0 0-24");
  EXPECT_EQ(s->Format("#{mouse_any_flag}#{mouse_sgr_flag}"), "11");
  s->SendKeys({"Up"});
  EXPECT_TRUE(s->WaitFor("Last key: 0;72 ")) << s->Capture();
  s->SendText("q");
  ExpectGivenBack(*s, "probe: done status 3 signal 0");
  EXPECT_EQ(s->Format(flags), "0 0 0 1 0 0 0-24");
  EXPECT_EQ(s->Format("#{cursor_flag}"), "1");
}

TEST_F(TerminalE2e, MouseReportsOnTheirWayAtTheEndNeverReachTheShell) {
  auto s = StartProbe();
  // "w" quits after a pause; reports sent meanwhile are still unread when
  // the probe gives the terminal back.
  s->SendText("w");
  for (int i = 0; i < 5; ++i) s->MoveTo(10 + i, 5);
  ExpectGivenBack(*s, "probe: done status 3 signal 0");
  s->SendText("typed");
  s->SendKeys({"Enter"});
  EXPECT_TRUE(s->WaitFor("probe: got [typed]")) << s->Capture();
}

TEST_F(TerminalE2e, ClicksAreTheButtonsAsTheyAreWhenPolled) {
  auto s = StartProbe();
  // A press and release that come together are no click.
  s->SendBytes("\x1b[<0;30;5M\x1b[<0;30;5m");
  EXPECT_TRUE(s->WaitFor("Mouse x=232 y=32 buttons=0")) << s->Capture();
  EXPECT_EQ(s->Capture().find("Click at"), std::string::npos) << s->Capture();
  // One held while the probe polls is.
  s->Click(31, 5);
  EXPECT_TRUE(s->WaitFor("Click at 31,5")) << s->Capture();
  // Buttons 8 to 11 are no left button.
  s->SendBytes("\x1b[<128;40;6M");
  EXPECT_TRUE(s->WaitFor("Mouse x=240 y=32 buttons=0")) << s->Capture();
  s->SendText("q");
  ExpectGivenBack(*s, "probe: done status 3 signal 0");
}

TEST_F(TerminalE2e, ALargerTerminalShowsTheScreenCentredOnBlack) {
  auto s = StartProbe(120, 40);
  // (120 - 80) / 2 = 20 columns and (40 - 25) / 2 = 7 rows around it.
  EXPECT_EQ(s->Line(8).substr(0, 20), std::string(20, ' '));
  EXPECT_EQ(s->Line(8).substr(20, 6), "╔═") << s->Capture();
  EXPECT_EQ(s->Line(7), "");
  EXPECT_NE(s->Line(10).find("Glyphs: ☺☻♥"), std::string::npos);
  // The surround is black, not the terminal's own background.
  const std::string esc = s->Capture(true);
  const std::string firstRow = esc.substr(0, esc.find('\n'));
  EXPECT_NE(firstRow.find("40m"), std::string::npos) << firstRow;
  EXPECT_EQ(s->Format("#{cursor_x},#{cursor_y}"), "22,26");  // (3,20) on the screen
  // Mouse positions are the screen's; a press outside it is no click.
  s->Click(21 + 18, 8 + 16);
  EXPECT_TRUE(s->WaitFor("Click at 19,17")) << s->Capture();
  s->Click(5, 30);
  EXPECT_TRUE(s->WaitFor("Mouse x=0 y=176 buttons=0")) << s->Capture();
  s->Press(110, 3);
  EXPECT_TRUE(s->WaitFor("Mouse x=632 y=0 buttons=0")) << s->Capture();
  s->Release(110, 3);
  EXPECT_NE(s->Line(16).find("Click at 19,17"), std::string::npos) << s->Capture();
  // Kept centred after a resize.
  s->Resize(100, 30);
  EXPECT_TRUE(s->WaitFor("TERM PROBE")) << s->Capture();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (s->Line(3).substr(0, 16) != std::string(10, ' ') + "╔═" &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(s->Line(3).substr(0, 16), std::string(10, ' ') + "╔═") << s->Capture();
  s->SendText("q");
  ExpectGivenBack(*s, "probe: done status 3 signal 0");
}

TEST_F(TerminalE2e, ATerminalGoneWithHangUpIgnoredEndsTheProgram) {
  // The screen process ignores SIGHUP, as under nohup.
  Session s({.argv = {"sh", "-c", "trap '' HUP; exec \"$0\"", Probe().string()},
             .env = {"DOS_DRIVE_C=" + BinDir().string()},
             .cwd = BinDir()});
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(s.WaitFor("Mouse x=")) << s.Capture();
  const int pid = ScreenPid(s);
  ASSERT_GT(pid, 1);
  s.Tmux({"kill-server"});
  bool gone = false;
  for (int i = 0; i < 250 && !gone; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gone = ::kill(pid, 0) != 0 && errno == ESRCH;
  }
  EXPECT_TRUE(gone) << "the probe lives on without its terminal";
  if (!gone) ::kill(pid, SIGKILL);
}

// A program started from the probe that would outlive its terminal (it
// ignores the hang-up, and then SIGTERM too) goes when the terminal does:
// on the probe's pseudo-terminal, and straight on the terminal when the
// probe writes plain lines into a file.
TEST(HangUpE2e, AStartedProgramDoesNotOutliveItsTerminal) {
  if (!platform::tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* what;
    const char* ignored;  // the signals the started script ignores
    bool plainLines;
  };
  for (const Case& c : {Case{"relayed, SIGHUP ignored", "HUP", false},
                        Case{"relayed, SIGHUP and SIGTERM ignored", "HUP TERM", false},
                        Case{"plain lines, SIGHUP and SIGTERM ignored", "HUP TERM", true}}) {
    SCOPED_TRACE(c.what);
    platform::testing::TempDir drive;
    const fs::path script = drive.path() / "STAYS.SH";
    std::ofstream(script) << "#!/bin/sh\ntrap '' " << c.ignored
                          << "\necho $$ > PID.TXT\nwhile :; do echo tick >> TICKS.TXT; sleep 0.1; "
                             "done\n";
    fs::permissions(script, fs::perms::owner_all);
    std::vector<std::string> argv = {Probe().string(), "--start", "C:\\STAYS.SH"};
    if (c.plainLines)
      argv = {"sh", "-c", "exec \"$0\" --start 'C:\\STAYS.SH' > OUT.TXT", Probe().string()};
    Session s({.argv = argv, .env = {"DOS_DRIVE_C=" + drive.path().string()}, .cwd = drive.path()});
    ASSERT_TRUE(s.Started());
    pid_t pid = 0;
    for (int i = 0; i < 500 && pid <= 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::ifstream(drive.path() / "PID.TXT") >> pid;
    }
    ASSERT_GT(pid, 1) << s.Capture();
    ASSERT_TRUE(GroupRuns(pid));
    s.Tmux({"kill-server"});
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      gone = !GroupRuns(pid);
    }
    EXPECT_TRUE(gone) << "the started program lives on without its terminal";
    if (!gone) ::kill(-pid, SIGKILL);
  }
}

TEST_F(TerminalE2e, TheTerminalsDescriptionDecides) {
  struct TermCase {
    std::string term;
    std::string mouseDriver;  // as the probe shows it, "" for plain lines
  };
  for (const TermCase& c : std::vector<TermCase>{{"xterm-256color", "65535"},
                                                 {"vt100", "0"},
                                                 {"dumb", ""},
                                                 {"no-such-terminal", "65535"}}) {
    SCOPED_TRACE(c.term);
    // tmux sets TERM for its panes: env sets it for the probe.
    Session s({.argv = {"env", "TERM=" + c.term, Probe().string(), "--text"},
               .env = {"DOS_DRIVE_C=" + BinDir().string()},
               .cwd = BinDir()});
    ASSERT_TRUE(s.Started());
    if (c.mouseDriver.empty()) {
      // Plain lines, no cursor addressing: the text as it was written.
      ASSERT_TRUE(s.WaitFor("moved")) << s.Capture();
      EXPECT_EQ(s.Line(1), "Plain text") << s.Capture();
      EXPECT_EQ(s.Line(3), "         moved") << s.Capture();
      EXPECT_EQ(s.Format("#{mouse_any_flag}"), "0");
      s.SendText("q");
      ASSERT_TRUE(s.WaitForExit()) << s.Capture();
      EXPECT_EQ(s.ExitStatus(), 5);
      continue;
    }
    ASSERT_TRUE(s.WaitFor("moved")) << s.Capture();
    EXPECT_EQ(s.Line(10).substr(9, 5), "moved") << s.Capture();
    s.SendText("q");
    ASSERT_TRUE(s.WaitForExit()) << s.Capture();
  }
  // A screen cannot be shown without cursor addressing: a full-screen
  // program says so in one line and ends with 1.
  {
    // The probe's waiting parent keeps the pane (tmux moves a dead pane's
    // last lines).
    Session s({.argv = {"env", "TERM=dumb", Probe().string(), "--wait"},
               .env = {"DOS_DRIVE_C=" + BinDir().string()},
               .cwd = BinDir()});
    ASSERT_TRUE(s.WaitFor("probe: ready")) << s.Capture();
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitFor("probe: done status 1 signal 0")) << s.Capture();
    EXPECT_EQ(s.Line(3), "term_probe needs a terminal that can move its cursor; TERM=dumb cannot")
        << s.Capture();
    EXPECT_EQ(s.Line(4), "") << s.Capture();
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForExit()) << s.Capture();
  }
  // A locale whose charset is not UTF-8: the glyphs it has not got as plain
  // stand-ins.
  {
    Session s({.argv = {"env", "LC_ALL=C", Probe().string()},
               .env = {"DOS_DRIVE_C=" + BinDir().string()},
               .cwd = BinDir()});
    ASSERT_TRUE(s.WaitFor("TERM PROBE")) << s.Capture();
    EXPECT_EQ(s.Line(1).substr(0, 3), "+--") << s.Capture();
    EXPECT_NE(s.Line(3).find("Glyphs: oo? #### ? ? +"), std::string::npos) << s.Capture();
    EXPECT_EQ(s.Line(2).substr(0, 2), "| ") << s.Capture();
    s.SendText("q");
    ASSERT_TRUE(s.WaitForExit()) << s.Capture();
  }
  // The mouse driver: the terminal's mouse where it reports one, else the
  // keyboard's; none at all with DOS_MOUSE=none.
  struct MouseCase {
    std::string term, setting, driver, reports;
  };
  for (const MouseCase& c : std::vector<MouseCase>{{"xterm-256color", "auto", "65535", "1"},
                                                   {"no-such-terminal", "auto", "65535", "1"},
                                                   {"vt100", "auto", "65535", "0"},
                                                   {"xterm-256color", "none", "0", "1"},
                                                   {"vt100", "none", "0", "0"}}) {
    SCOPED_TRACE(c.term + " " + c.setting);
    Session s({.argv = {"env", "TERM=" + c.term, "DOS_MOUSE=" + c.setting, Probe().string()},
               .env = {"DOS_DRIVE_C=" + BinDir().string()},
               .cwd = BinDir()});
    ASSERT_TRUE(s.WaitFor("Mouse driver: ")) << s.Capture();
    EXPECT_NE(s.Capture().find("Mouse driver: " + c.driver + " "), std::string::npos)
        << s.Capture();
    EXPECT_EQ(s.Format("#{mouse_any_flag}"), c.reports);
    s.SendText("q");
    ASSERT_TRUE(s.WaitForExit()) << s.Capture();
  }
}

TEST(TmuxE2e, ServerSocketLivesInAFolderOfItsOwnAndGoesWithIt) {
  if (!platform::tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  fs::path socket;
  {
    Session s({.argv = {"sleep", "30"}});
    ASSERT_TRUE(s.Started());
    socket = s.SocketPath();
    EXPECT_TRUE(fs::exists(socket));
  }
  EXPECT_FALSE(fs::exists(socket));
  EXPECT_FALSE(fs::exists(socket.parent_path()));
}

// ---- No terminal at all ------------------------------------------------------

using Ran = platform::testing::Detached;

// Runs the probe in a session of its own (no controlling terminal), with
// the given bytes as standard input and standard output into a pipe; drive
// C is the folder of the programs.
Ran RunDetached(const std::vector<std::string>& words, const std::string& input,
                bool noInput = false) {
  std::vector<std::string> argv = words;
  argv.insert(argv.begin(), Probe().string());
  return platform::testing::RunDetached(argv, {"DOS_DRIVE_C=" + BinDir().string()}, input,
                                        fs::current_path(), noInput);
}

TEST(TerminalPlain, OutputThatIsNoTerminalGetsPlainLines) {
  ASSERT_TRUE(fs::exists(Probe())) << Probe();
  // Keys from standard input; at its end the key read ends the program
  // with a message and an exit code that say so.
  const Ran r = RunDetached({"--text"}, "ab");
  EXPECT_EQ(r.out, "Plain text\nß and ╔═╗\n         moved\nkey 97\nkey 98\n");
  EXPECT_EQ(r.err, "term_probe: no more keys, standard input has ended\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);

  const Ran q = RunDetached({"--text"}, "x\nq");
  EXPECT_EQ(q.out, "Plain text\nß and ╔═╗\n         moved\nkey 120\nkey 13\nkey 113\n");
  EXPECT_EQ(q.err, "");
  EXPECT_EQ(q.code, 5);

  const Ran none = RunDetached({"--text"}, "");
  EXPECT_EQ(none.out, "Plain text\nß and ╔═╗\n         moved\n");
  EXPECT_EQ(none.err, "term_probe: no more keys, standard input has ended\n");
  EXPECT_EQ(none.code, 1);

  // No terminal and no standard input: the first key read ends it.
  const Ran closed = RunDetached({"--text"}, "", /*noInput=*/true);
  EXPECT_EQ(closed.out, "Plain text\nß and ╔═╗\n         moved\n");
  EXPECT_EQ(closed.err, "term_probe: no terminal to read keys from\n");
  EXPECT_EQ(closed.code, 1);
}

TEST(TerminalPlain, TextBeforeAProgramStartStandsBeforeThatProgramsText) {
  ASSERT_TRUE(fs::exists(Probe())) << Probe();
  // The line begun before the start is ended there; the rest of its row
  // follows the started program's text, still in its column.
  const Ran r = RunDetached({"--text"}, "rq");
  EXPECT_EQ(r.out,
            "Plain text\nß and ╔═╗\n         moved\nkey 114\nrun: \nchild\n     back\nkey 113\n");
  EXPECT_EQ(r.code, 5);
}

TEST_F(TerminalE2e, PlainLinesToAFileUntilKeysAreWantedThenTheTerminalIsDrawnOn) {
  // Standard output into a file; the terminal is the pane's.
  const fs::path out = fs::temp_directory_path() / ("kov-probe-out-" + std::to_string(::getpid()));
  Session s({.argv = {"sh", "-c", "exec \"$0\" --text > \"$1\"", Probe().string(), out.string()},
             .env = {"DOS_DRIVE_C=" + BinDir().string()},
             .cwd = BinDir()});
  ASSERT_TRUE(s.Started());
  // The first key read draws the screen on the terminal.
  ASSERT_TRUE(s.WaitFor("moved")) << s.Capture();
  EXPECT_EQ(s.Line(1), "Plain text") << s.Capture();
  EXPECT_EQ(s.Line(10).substr(9, 5), "moved") << s.Capture();
  s.SendText("q");
  ASSERT_TRUE(s.WaitForExit()) << s.Capture();
  EXPECT_EQ(s.ExitStatus(), 5);
  std::ifstream in(out);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "Plain text\nß and ╔═╗\n         moved\n");
  fs::remove(out);
}

}  // namespace
