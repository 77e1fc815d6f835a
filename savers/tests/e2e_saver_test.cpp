// A real saver in a real terminal (tmux): the terminal probe starts it as
// its child program, the saver animates over the probe's screen, a key
// ends it, and the probe's screen comes back without that key reaching the
// probe.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/testing/paths.h"
#include "platform/testing/tmux.h"
#include "savers/tests/saver_fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::tmux::Session;

class SaverInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::tmux::Available()) GTEST_SKIP() << "no tmux";
    char tmpl[] = "/tmp/kov-saver-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    drive_ = tmpl;
    // The probe starts C:\TERM_PROBE: here that is the saver.
    fs::copy_file(platform::testing::BinDir() / "SS1.EXE", drive_ / "TERM_PROBE");
    fs::permissions(drive_ / "TERM_PROBE", fs::perms::owner_all);
    fs::create_directories(drive_ / "SS");
    for (const auto& e : fs::directory_iterator(savers::testing::DataDir()))
      fs::copy_file(e.path(), drive_ / "SS" / e.path().filename());
  }
  // Leaves in a folder only the drivers that draw with the standard glyphs
  // (braille too, when told).
  static void KeepDrivers(const fs::path& folder, bool braille) {
    for (const std::string& name : savers::testing::kOwnSurfaces) {
      if (braille && (name == "SCREENS.BGI" || name == "VESA16.BGI")) continue;
      fs::remove(folder / name);
    }
  }
  static bool UntilBraille(const Session& s) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ShowsBraille(s.Capture())) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  static bool ShowsBraille(const std::string& screen) {
    // U+2801 to U+28FF in UTF-8: E2 A0 81 ... E2 A3 BF.
    for (std::size_t i = 0; i + 2 < screen.size(); ++i) {
      const unsigned char a = static_cast<unsigned char>(screen[i]),
                          b = static_cast<unsigned char>(screen[i + 1]),
                          c = static_cast<unsigned char>(screen[i + 2]);
      if (a == 0xE2 && b >= 0xA0 && b <= 0xA3 && !(b == 0xA0 && c == 0x80)) return true;
    }
    return false;
  }
  // The terminal probe on drive C, whose "r" starts the saver there.
  platform::tmux::Options Probe(std::vector<std::string> env = {}) const {
    env.insert(env.begin(), {"DOS_DRIVE_C=" + drive_.string(), "LANG=C.UTF-8"});
    return {.argv = {(platform::testing::BinDir() / "term_probe").string()},
            .env = std::move(env),
            .cwd = drive_};
  }
  static void WaitForProbe(const Session& s) {
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(s.WaitFor("TERM PROBE")) << s.Capture();
  }
  // The saver started from the probe, with time to draw.
  static void StartSaver(const Session& s) {
    s.SendText("r");
    ASSERT_TRUE(s.WaitForGone("TERM PROBE")) << s.Capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  void TearDown() override {
    std::error_code ec;
    if (!drive_.empty()) fs::remove_all(drive_, ec);
  }
  fs::path drive_;
};

TEST_F(SaverInTerminal, AnimatesThenGivesTheScreenBackAndEatsTheKey) {
  KeepDrivers(drive_ / "SS", false);
  Session s(Probe());
  ASSERT_NO_FATAL_FAILURE(WaitForProbe(s));
  s.SendText("r");
  // Started by hand (no " /$Oska"), the saver says on its last row how to end it.
  ASSERT_TRUE(s.WaitFor("SS1 Starfield - a key or a mouse move ends it")) << s.Capture();
  ASSERT_TRUE(s.WaitForGone("TERM PROBE")) << s.Capture();
  const std::string first = s.Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_NE(s.Capture(), first) << "the stars do not move";

  s.SendText("z");
  ASSERT_TRUE(s.WaitFor("Run result: 0")) << s.Capture();
  EXPECT_TRUE(s.WaitFor("TERM PROBE"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The probe saw the r that started the saver and nothing after it.
  EXPECT_NE(s.Line(5).find("Last key: 114"), std::string::npos) << s.Capture();
  EXPECT_NE(s.Line(6).find("Keys: 114 "), std::string::npos) << s.Capture();
  EXPECT_EQ(s.Line(6).find("122"), std::string::npos) << s.Capture();

  s.SendText("q");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.ExitStatus(), 3);
}

TEST_F(SaverInTerminal, BrailleDotsShowUntilAKeyThenTheStandardGlyphsAreBack) {
  KeepDrivers(drive_ / "SS", true);
  Session s(Probe());
  ASSERT_NO_FATAL_FAILURE(WaitForProbe(s));
  const std::string glyphs = s.Line(3);
  ASSERT_NE(glyphs.find("\u2591\u2592\u2593\u2588"), std::string::npos) << glyphs;
  s.SendText("r");
  ASSERT_TRUE(s.WaitForGone("TERM PROBE")) << s.Capture();
  // The stars in braille dots; the caption's letters too, so no text.
  ASSERT_TRUE(UntilBraille(s)) << s.Capture();
  EXPECT_EQ(s.Capture().find("ends it"), std::string::npos) << s.Capture();

  s.SendText("z");
  ASSERT_TRUE(s.WaitFor("Run result: 0")) << s.Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The probe draws with the standard glyphs again, and never saw the z.
  const std::string after = s.Capture();
  EXPECT_FALSE(ShowsBraille(after)) << after;
  EXPECT_EQ(s.Line(3), glyphs);
  EXPECT_NE(s.Line(6).find("Keys: 114 "), std::string::npos) << after;
  EXPECT_EQ(s.Line(6).find("122"), std::string::npos) << after;

  s.SendText("q");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.ExitStatus(), 3);
}

// The processes below one, children first found first.
std::vector<pid_t> Descendants(pid_t pid) {
  std::vector<pid_t> out;
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (pid_t child; in >> child;) {
    out.push_back(child);
    for (pid_t grandchild : Descendants(child)) out.push_back(grandchild);
  }
  return out;
}

TEST_F(SaverInTerminal, ABrailleSaverThatIsKilledLeavesNoBrailleBehind) {
  KeepDrivers(drive_ / "SS", true);
  Session s(Probe());
  ASSERT_NO_FATAL_FAILURE(WaitForProbe(s));
  const std::string glyphs = s.Line(3);
  s.SendText("r");
  ASSERT_TRUE(UntilBraille(s)) << s.Capture();
  // The saver: the program of the copy the probe started.
  pid_t saver = -1;
  for (pid_t p : Descendants(static_cast<pid_t>(std::stol(s.Format("#{pane_pid}"))))) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(p) + "/exe", ec);
    if (!ec && exe.filename() == "TERM_PROBE") saver = p;
  }
  ASSERT_GT(saver, 0);
  ASSERT_EQ(::kill(saver, SIGKILL), 0);
  ASSERT_TRUE(s.WaitFor("Run result:")) << s.Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The probe takes over the saver's last screen as its own (braille has
  // no byte of code page 437: '?'), and draws it with the terminal's set,
  // which is still the standard one: no braille.
  const std::string after = s.Capture();
  EXPECT_FALSE(ShowsBraille(after)) << after;
  EXPECT_NE(after.find("??Run result: 0"), std::string::npos) << after;
  EXPECT_NE(glyphs.find("\u2591\u2592\u2593\u2588"), std::string::npos) << glyphs;
  s.SendText("q");
  ASSERT_TRUE(s.WaitForExit());
}

TEST_F(SaverInTerminal, InThe320x200ModeTheKeyThatEndsItIsEatenToo) {
  // In the graphics mode a key is only looked at while the saver runs: it
  // must still be taken once the text mode is back.
  Session s(Probe({"TERM=xterm-256color"}));
  ASSERT_NO_FATAL_FAILURE(WaitForProbe(s));
  ASSERT_NO_FATAL_FAILURE(StartSaver(s));
  const std::string picture = s.Capture();
  EXPECT_FALSE(ShowsBraille(picture)) << "VGA256 was not chosen: " << picture;
  s.SendText("z");
  ASSERT_TRUE(s.WaitFor("Run result: 0")) << s.Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(s.Line(6).find("Keys: 114 "), std::string::npos) << s.Capture();
  EXPECT_EQ(s.Line(6).find("122"), std::string::npos) << s.Capture();
  s.SendText("q");
  ASSERT_TRUE(s.WaitForExit());
}

TEST_F(SaverInTerminal, InThe320x200ModeAMouseMoveEndsItToo) {
  Session s(Probe({"TERM=xterm-256color"}));
  ASSERT_NO_FATAL_FAILURE(WaitForProbe(s));
  ASSERT_NO_FATAL_FAILURE(StartSaver(s));
  // The terminal still reports the mouse while the picture shows.
  EXPECT_EQ(s.Format("#{mouse_any_flag}"), "1");
  s.MoveTo(30, 12);
  ASSERT_TRUE(s.WaitFor("Run result: 0")) << s.Capture();
  s.SendText("q");
  ASSERT_TRUE(s.WaitForExit());
}

// Started by hand from a shell, with no program of ours owning the screen:
// the saver draws on the alternate screen, with no cursor over its drawing,
// and the shell's screen is as it was once it ends.
TEST_F(SaverInTerminal, StartedFromAShellItLeavesTheShellsScreenAsItWas) {
  struct Case {
    const char* what;
    bool textDrivers;  // else the 320x200 mode
  };
  for (const Case c : {Case{"drawn in text", true}, Case{"in the 320x200 mode", false}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(drive_ / "SS");
    fs::create_directories(drive_ / "SS");
    for (const auto& e : fs::directory_iterator(savers::testing::DataDir()))
      fs::copy_file(e.path(), drive_ / "SS" / e.path().filename());
    if (c.textDrivers) KeepDrivers(drive_ / "SS", false);
    const std::string script =
        "printf 'a line of the shell\\nanother one\\n'; \"$1\"; echo after; read line";
    Session s({.argv = {"sh", "-c", script, "sh", (drive_ / "TERM_PROBE").string()},
               .env = {"DOS_DRIVE_C=" + drive_.string(), "LANG=C.UTF-8", "TERM=xterm-256color"},
               .cwd = drive_});
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(s.WaitForGone("another one")) << s.Capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(s.Format("#{alternate_on} #{cursor_flag}"), "1 0");
    s.SendText("z");
    ASSERT_TRUE(s.WaitFor("after")) << s.Capture();
    EXPECT_EQ(s.Line(1), "a line of the shell") << s.Capture();
    EXPECT_EQ(s.Line(2), "another one");
    EXPECT_EQ(s.Line(3), "after");
    EXPECT_EQ(s.Format("#{alternate_on} #{cursor_flag}"), "0 1");
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForExit());
  }
}

TEST_F(SaverInTerminal, AMouseMoveEndsTheSaverThatTheLauncherStarts) {
  // The saver and its files in C:\KOV\SS, started from another folder.
  const fs::path ss = drive_ / "KOV" / "SS";
  fs::create_directories(ss);
  fs::create_directories(drive_ / "ELSE");
  fs::copy_file(platform::testing::BinDir() / "NEWYEAR.EXE", ss / "NEWYEAR.EXE");
  for (const auto& e : fs::directory_iterator(savers::testing::DataDir()))
    fs::copy_file(e.path(), ss / e.path().filename());
  KeepDrivers(ss, true);
  Session s({.argv = {(ss / "NEWYEAR.EXE").string(), "/$Oska"},
             .env = {"DOS_DRIVE_C=" + drive_.string(), "LANG=C.UTF-8", "TERM=xterm-256color"},
             .cwd = drive_ / "ELSE"});
  ASSERT_TRUE(s.Started());
  // The year and the wish in VESA16's braille dots: the drivers beside the
  // program were found.
  ASSERT_TRUE(UntilBraille(s)) << s.Capture();
  EXPECT_EQ(s.Capture().find("ends it"), std::string::npos) << "no caption for the launcher";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  s.MoveTo(30, 12);
  ASSERT_TRUE(s.WaitForExit()) << s.Capture();
  EXPECT_EQ(s.ExitStatus(), 0);
}

}  // namespace
