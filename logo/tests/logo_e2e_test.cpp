// The real logo viewer in a real terminal (tmux): the picture in symbols
// with its colours, the terminal given back, and the key that stopped the
// fade read by the program that started the viewer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fixture.h"
#include "platform/testing/detached.h"
#include "platform/testing/paths.h"
#include "platform/testing/scratch.h"
#include "platform/testing/sgr_cells.h"
#include "platform/testing/tmux.h"

namespace logotest {
namespace {

namespace fs = std::filesystem;
using platform::testing::Rgb;
using platform::testing::ShownScreen;

// Red, green, blue and yellow quarters.
std::string Quarters() {
  Picture p;
  p.width = 320;
  p.height = 200;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      p.pixels.push_back(static_cast<std::uint8_t>(1 + (x >= 160) + 2 * (y >= 100)));
  const int c[5][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 3; ++k)
      p.palette[static_cast<std::size_t>(i * 3 + k)] = static_cast<std::uint8_t>(c[i][k]);
  return p.Pcx();
}

bool Near(Rgb got, Rgb want) {
  for (std::size_t k = 0; k < 3; ++k)
    if (got[k] < 0 || std::abs(got[k] - want[k]) > 48) return false;
  return true;
}

class LogoE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::tmux::Available()) GTEST_SKIP() << "no tmux";
    char tmpl[] = "/tmp/kov-logo-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    drive_ = tmpl;
    Write("$1.VOX", "1500\r\n");
    Write("QUART.PCX", Quarters());
    bin_ = platform::testing::BinDir();
    fs::copy_file(bin_ / "logo", drive_ / "LOGO.EXE");
    fs::permissions(drive_ / "LOGO.EXE", fs::perms::owner_all, fs::perm_options::add);
  }
  void TearDown() override {
    if (!drive_.empty()) fs::remove_all(drive_);
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(drive_ / name, std::ios::binary) << bytes;
  }
  platform::tmux::Options Opts(std::vector<std::string> argv) const {
    platform::tmux::Options o;
    o.argv = std::move(argv);
    o.cwd = drive_;
    o.env = {"DOS_DRIVE_C=" + drive_.string()};
    return o;
  }
  // Polls the pane until the picture's four quarters show their colours.
  static bool WaitForQuarters(const platform::tmux::Session& s) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const ShownScreen shown(s.Capture(true));
      if (Near(shown.Colour(20, 6), {255, 0, 0}) && Near(shown.Colour(60, 6), {0, 255, 0}) &&
          Near(shown.Colour(20, 20), {0, 0, 255}) && Near(shown.Colour(60, 20), {255, 255, 0}))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  }

  fs::path drive_, bin_;
};

TEST_F(LogoE2e, SymbolsShowThePicturesColoursAndTheTerminalComesBack) {
  platform::tmux::Session s(Opts({(bin_ / "logo").string(), "QUART.PCX"}));
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(WaitForQuarters(s)) << s.Capture(true);
  EXPECT_EQ(s.Format("#{cursor_flag}"), "0") << "no cursor over the picture";
  // Black around the 4:3 picture (tmux leaves the blanks at a row's end
  // out of its capture).
  const ShownScreen shown(s.Capture(true));
  for (int row : {2, 13, 24}) {
    EXPECT_TRUE(Near(shown.Colour(2, row), {0, 0, 0})) << row;
    const Rgb right = shown.Colour(79, row);
    EXPECT_TRUE(right == platform::testing::kDefaultColour || Near(right, {0, 0, 0})) << row;
  }
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.ExitStatus(), 0);
  // A cleared text screen, no picture and no stray bytes left (tmux writes
  // its own note on the last row).
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(s.Line(row), "") << row << "\n" << s.Capture();
}

TEST_F(LogoE2e, TooSmallTerminalGetsTheNoticeAndNoPicture) {
  platform::tmux::Options o = Opts({(bin_ / "logo").string(), "QUART.PCX"});
  o.cols = 70;
  o.rows = 20;
  platform::tmux::Session s(o);
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(s.WaitFor("Please enlarge the terminal to 80x25"));
  // Through the fades nothing else comes: no picture, nothing scrolled.
  for (int i = 0; i < 40 && !s.Dead(); ++i) {
    const std::vector<std::string> lines = s.Lines();
    int text = 0;
    for (const std::string& l : lines) text += !l.empty();
    EXPECT_LE(text, 1) << s.Capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.ExitStatus(), 0);
}

TEST_F(LogoE2e, CallersScreenComesBackAndGetsTheKeyThatStoppedTheFade) {
  platform::tmux::Session s(Opts({(bin_ / "logo_host").string(), "QUART.PCX"}));
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(s.WaitFor("ready"));
  const std::string before = s.Line(3);
  s.SendText("l");
  // As soon as the picture shows, a key: the fade stops, the fade-out is
  // skipped, and the key is the caller's next.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    const ShownScreen shown(s.Capture(true));
    const Rgb c = shown.Colour(20, 6);
    seen = c[0] > 20 && c[1] < 60 && c[2] < 60;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(seen) << s.Capture(true);
  EXPECT_EQ(s.Format("#{cursor_flag}"), "0") << "no cursor over the picture";
  s.SendText("z");
  ASSERT_TRUE(s.WaitFor("back, key 122", std::chrono::seconds(10))) << s.Capture();
  EXPECT_NE(s.Line(1).find("LOGO HOST"), std::string::npos);
  EXPECT_EQ(s.Line(3), before);
  EXPECT_EQ(s.Line(5), "\u2551 back, key 122" + std::string(64, ' ') + "\u2551");
  for (int row = 2; row <= 24; ++row) {
    const std::string line = s.Line(row);
    EXPECT_EQ(line.rfind("\u2551", 0), 0u) << row << ": " << line;
  }
  s.SendText("q");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.ExitStatus(), 0);
}

// Into a pipe, with no terminal: every line in order, those written before
// the text mode was set again for the message too.
TEST(LogoPlain, IntoAPipeEveryLineComesInOrder) {
  platform::testing::TempDir dir;
  std::ofstream(dir.path() / "$1.VOX", std::ios::binary) << "100\r\n";
  std::ofstream(dir.path() / "SHORT.PCX", std::ios::binary) << "not a picture";
  const platform::testing::Detached r =
      platform::testing::RunDetached({(platform::testing::BinDir() / "logo").string(), "SHORT.PCX"},
                                     {"DOS_DRIVE_C=" + dir.path().string()}, "", dir.path());
  EXPECT_EQ(r.out,
            "Lumen: Lumen Animation package  v1.06\n"
            "Initialising: ...............\n"
            "File SHORT.PCX is too short for a PCX picture\n"
            " \u00bb \u00c6borting...\n");
  EXPECT_EQ(r.code, 1);
}

}  // namespace
}  // namespace logotest
