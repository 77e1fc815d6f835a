// The real launcher in a real terminal (tmux) with a real DOS program as the
// game: run blind in DOSBox it gets its command line and DOSBox's talk goes
// to the log, not onto the screen; with no display for DOSBox the launch
// says so in an error box. Either way the main screen comes back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/tests/e2e_fixture.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using kovtest::Slurp;
using platform::tmux::Session;

class DosGameInTerminal : public kovtest::DemoDriveTest {
 protected:
  // The DOS test program as the game, and the launcher up to its main
  // screen in a session started with the given words before kov.
  std::unique_ptr<Session> StartKov(std::vector<std::string> argv) {
    fs::remove(Game() / "DUKE3D.EXE");
    EXPECT_TRUE(fs::copy_file(bin_ / "dostest.exe", Game() / "DUKE3D.EXE"));
    argv.push_back((bin_ / "kov").string());
    auto s = std::make_unique<Session>(platform::tmux::Options{
        .argv = argv, .env = {"DOS_DRIVE_C=" + drive_.string()}, .cwd = Game()});
    StartUp(*s);
    return s;
  }
  // Single player from the main screen: "A", then 1.
  static void LaunchSinglePlayer(const Session& s) {
    s.Click(12, 18);
    ASSERT_TRUE(s.WaitFor("1 = Single Player")) << s.Capture();
    s.SendText("1");
  }
};

TEST_F(DosGameInTerminal, TheGameRunsInDosBoxWithItsCommandLineAndTheLogKeepsDosBoxsTalk) {
  const fs::path cache = drive_ / "cache";
  auto s = StartKov({"env", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                     "XDG_CACHE_HOME=" + cache.string()});
  LaunchSinglePlayer(*s);
  for (int i = 0; i < 500 && !fs::exists(Game() / "DOSTEST.OUT"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(s->WaitFor("\"V\" = Screen Saver")) << s->Capture();
  // Start-up emptied the option files: one blank for each of the seven.
  const std::string out = Slurp(Game() / "DOSTEST.OUT");
  ASSERT_GE(out.size(), 9u);
  EXPECT_EQ(out.substr(0, 9), std::string("\x07") + std::string(7, ' ') + "\r");
  EXPECT_EQ(s->Capture().find("DOSBox"), std::string::npos) << s->Capture();
  EXPECT_NE(Slurp(cache / "kov" / "dosbox.log").find("DOSBox version"), std::string::npos);
  Quit(*s);
}

TEST_F(DosGameInTerminal, WithoutADisplayTheLaunchSaysThatDosProgramsNeedOne) {
  auto s = StartKov({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"});
  LaunchSinglePlayer(*s);
  ASSERT_TRUE(s->WaitFor("DOS programs need a display")) << s->Capture();
  EXPECT_NE(s->Line(12).find("DOS programs need a display"), std::string::npos) << s->Capture();
  EXPECT_NE(s->Line(13).find("Set DISPLAY, or SDL_VIDEODRIVER for a run without one"),
            std::string::npos)
      << s->Capture();
  EXPECT_NE(s->Line(14).find("Program: DUKE3D.EXE"), std::string::npos) << s->Capture();
  EXPECT_NE(s->Line(10).find(" Error "), std::string::npos) << s->Capture();
  EXPECT_FALSE(fs::exists(Game() / "DOSTEST.OUT"));  // the game never ran

  s->SendText("k");
  ASSERT_TRUE(s->WaitForGone("DOS programs need a display")) << s->Capture();
  Quit(*s);
}

}  // namespace
