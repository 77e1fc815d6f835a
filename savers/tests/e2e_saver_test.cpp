// A real saver in a real terminal (tmux): the terminal probe starts it as
// its child program, the saver animates over the probe's screen, a key
// ends it, and the probe's screen comes back without that key reaching the
// probe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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
  void TearDown() override {
    std::error_code ec;
    if (!drive_.empty()) fs::remove_all(drive_, ec);
  }
  fs::path drive_;
};

TEST_F(SaverInTerminal, AnimatesThenGivesTheScreenBackAndEatsTheKey) {
  Session s({.argv = {(platform::testing::BinDir() / "term_probe").string()},
             .env = {"DOS_DRIVE_C=" + drive_.string(), "LANG=C.UTF-8"},
             .cwd = drive_});
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(s.WaitFor("TERM PROBE")) << s.Capture();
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

TEST_F(SaverInTerminal, AMouseMoveEndsTheSaverThatTheLauncherStarts) {
  // The saver and its files in C:\KOV\SS, started from another folder.
  const fs::path ss = drive_ / "KOV" / "SS";
  fs::create_directories(ss);
  fs::create_directories(drive_ / "ELSE");
  fs::copy_file(platform::testing::BinDir() / "NEWYEAR.EXE", ss / "NEWYEAR.EXE");
  for (const auto& e : fs::directory_iterator(savers::testing::DataDir()))
    fs::copy_file(e.path(), ss / e.path().filename());
  Session s({.argv = {(ss / "NEWYEAR.EXE").string(), "/$Oska"},
             .env = {"DOS_DRIVE_C=" + drive_.string(), "LANG=C.UTF-8", "TERM=xterm-256color"},
             .cwd = drive_ / "ELSE"});
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(s.WaitFor("Happy New Year!")) << s.Capture();
  EXPECT_EQ(s.Capture().find("ends it"), std::string::npos) << "no caption for the launcher";
  // The year in EGAVGA's half blocks: the drivers beside the program were found.
  EXPECT_TRUE(s.WaitFor("\u2580")) << s.Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  s.MoveTo(30, 12);
  ASSERT_TRUE(s.WaitForExit()) << s.Capture();
  EXPECT_EQ(s.ExitStatus(), 0);
}

}  // namespace
