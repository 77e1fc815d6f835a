// The real launcher in a real terminal (tmux) with a real DOS program as the
// game: run blind in DOSBox it gets its command line and DOSBox's talk goes
// to the log, not onto the screen; with no display for DOSBox the launch
// says so in an error box; a game that waits in DOSBox without a window
// for an IPX server that never comes is given up with Ctrl+C. Each time the
// main screen comes back.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/tests/e2e_fixture.h"
#include "platform/testing/link_peers.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using kovtest::Slurp;
using platform::tmux::Session;

class DosGameInTerminal : public kovtest::DemoDriveTest {
 protected:
  // The DOS test program as the game, and the launcher up to its main
  // screen in a session started with the given words before kov. The
  // user's folders are the test's own: the cache outside the drive, no
  // DOSBox settings of the user's.
  std::unique_ptr<Session> StartKov(std::vector<std::string> argv) {
    fs::remove(Game() / "DUKE3D.EXE");
    EXPECT_TRUE(fs::copy_file(bin_ / "dostest.exe", Game() / "DUKE3D.EXE"));
    argv.push_back((bin_ / "kov").string());
    auto s = std::make_unique<Session>(platform::tmux::Options{
        .argv = argv,
        .env = {"DOS_DRIVE_C=" + drive_.string(), "XDG_CACHE_HOME=" + Cache().string(),
                "XDG_CONFIG_HOME=" + (home_.path() / "config").string()},
        .cwd = Game()});
    StartUp(*s);
    return s;
  }
  fs::path Cache() const { return home_.path() / "cache"; }
  // Single player from the main screen: "A", then 1.
  static void LaunchSinglePlayer(const Session& s) {
    s.Click(12, 18);
    ASSERT_TRUE(s.WaitFor("1 = Single Player")) << s.Capture();
    s.SendText("1");
  }

  platform::testing::TempDir home_;
};

// Every file under a folder and its bytes.
std::map<fs::path, std::string> Files(const fs::path& dir) {
  std::map<fs::path, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[e.path()] = Slurp(e.path());
  return files;
}

// Waits (up to a deadline) until the loader in DOSBox has started: its
// report says the start is under way.
bool LoaderStarted(const fs::path& cache) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(cache / "kov", ec))
      if (fs::exists(e.path() / "A" / "KOVRUN.OUT")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST_F(DosGameInTerminal, TheGameRunsInDosBoxWithItsCommandLineAndTheLogKeepsDosBoxsTalk) {
  const fs::path cache = Cache();
  auto s = StartKov({"env", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
  LaunchSinglePlayer(*s);
  for (int i = 0; i < 500 && !fs::exists(Game() / "DOSTEST.OUT"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(s->WaitForGone("runs in DOSBox")) << s->Capture();
  ASSERT_TRUE(s->WaitFor("\"V\" = Screen Saver")) << s->Capture();
  // Start-up emptied the option files: one blank for each of the seven.
  const std::string out = Slurp(Game() / "DOSTEST.OUT");
  ASSERT_GE(out.size(), 9u);
  EXPECT_EQ(out.substr(0, 9), std::string("\x07") + std::string(7, ' ') + "\r");
  EXPECT_EQ(s->Capture().find("DOSBox"), std::string::npos) << s->Capture();
  const std::string log = Slurp(cache / "kov" / "dosbox.log");
  const std::string dosbox =
      platform::dosbox::FindOnPath("dosbox", platform::ProcessEnv()).value_or("dosbox").string();
  EXPECT_TRUE(log.starts_with(dosbox + " -conf " + (cache / "kov").string() + "/dosbox-")) << log;
  EXPECT_NE(log.find("DOSBox version"), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with("kov: DUKE3D.EXE ended with exit code 0\n")) << log;
  Quit(*s);
}

TEST_F(DosGameInTerminal, CtrlCEndsDosBoxWaitingWithoutAWindowAndTheMainScreenComesBack) {
  // A server that never answers: the game waits in DOSBox, which shows
  // nothing and takes no key.
  const int port = platform::testing::FreePort(SOCK_DGRAM);
  auto s = StartKov({"env", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                     "DOS_IPX=127.0.0.1:" + std::to_string(port)});
  LaunchSinglePlayer(*s);
  const std::string line =
      "DUKE3D.EXE runs in DOSBox without a window: Ctrl+C ends DOSBox, nothing lost";
  ASSERT_TRUE(s->WaitFor(line)) << s->Capture();
  EXPECT_NE(s->Line(24).find("DOSBox links: IPX through 127.0.0.1:" + std::to_string(port)),
            std::string::npos)
      << s->Capture();
  ASSERT_TRUE(LoaderStarted(Cache()));
  const std::map<fs::path, std::string> before = Files(Game());

  s->SendKeys({"C-c"});
  ASSERT_TRUE(s->WaitForGone(line, std::chrono::seconds(20))) << s->Capture();
  ASSERT_TRUE(s->WaitFor("\"V\" = Screen Saver")) << s->Capture();
  EXPECT_EQ(s->Capture().find(" Error "), std::string::npos) << s->Capture();
  EXPECT_FALSE(s->Dead());
  EXPECT_EQ(Files(Game()), before);  // every file of the game as it was
  EXPECT_TRUE(Slurp(Cache() / "kov" / "dosbox.log")
                  .ends_with("kov: DOSBox was ended (Ctrl+C, or its window closed) before "
                             "DUKE3D.EXE ended\n"));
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
