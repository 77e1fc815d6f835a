// The real read-me viewer in a real terminal (tmux), on the demo
// installation's README.VOX and read-me text.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/detached.h"
#include "platform/testing/paths.h"
#include "platform/testing/scratch.h"
#include "platform/testing/sgr_cells.h"
#include "platform/testing/tmux.h"

namespace readme {
namespace {

namespace fs = std::filesystem;

class ReadmeE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::tmux::Available()) GTEST_SKIP() << "no tmux";
    const fs::path source = platform::testing::SourceDir();
    bin_ = platform::testing::BinDir();
    char tmpl[] = "/tmp/kov-readme-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    drive_ = tmpl;
    int status = -1;
    platform::tmux::Run({(source / "demo" / "layout.sh").string(), drive_.string(), bin_.string()},
                        &status);
    ASSERT_EQ(status, 0);
    // The text as the viewer should show it: its lines, CR LF ended.
    std::ifstream in(drive_ / "DUKE3D" / "README.TXT", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      ASSERT_FALSE(line.empty());
      ASSERT_EQ(line.back(), '\r');
      line.pop_back();
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines_.push_back(line);
    }
    ASSERT_GT(lines_.size(), 48u);
  }
  void TearDown() override {
    if (!drive_.empty()) fs::remove_all(drive_);
  }
  platform::tmux::Options Opts(int rows) const {
    platform::tmux::Options o;
    o.argv = {(bin_ / "readme").string()};
    o.cwd = drive_ / "DUKE3D";
    o.env = {"DOS_DRIVE_C=" + drive_.string()};
    o.rows = rows;
    return o;
  }
  // Waits until row 1 of the pane shows text line k (1-based) and row 24
  // line k + 23.
  bool Shows(const platform::tmux::Session& s, std::size_t k) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      auto want = [&](std::size_t i) { return i <= lines_.size() ? lines_[i - 1] : std::string(); };
      if (s.Line(1) == want(k) && s.Line(24) == want(k + 23)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  fs::path drive_, bin_;
  std::vector<std::string> lines_;
};

TEST_F(ReadmeE2e, ScrollsTheDemoTextWithTheKeysAt80x30) {
  platform::tmux::Session s(Opts(30));
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(Shows(s, 1)) << s.Capture();
  // Yellow on red.
  const platform::testing::ShownScreen shown(s.Capture(true));
  const platform::testing::ShownCell c = shown.At(1, 1);
  EXPECT_GT(c.bg[0], 150);
  EXPECT_LT(c.bg[1], 60);
  EXPECT_GT(c.fg[1], 150);
  s.SendKeys({"Down"});
  EXPECT_TRUE(Shows(s, 2)) << s.Capture();
  s.SendKeys({"NPage"});
  EXPECT_TRUE(Shows(s, 26)) << s.Capture();
  s.SendKeys({"End"});
  const std::size_t n = lines_.size();  // every line ends in CR: M = N - 23
  EXPECT_TRUE(Shows(s, n - 23)) << s.Capture();
  s.SendKeys({"Right"});
  EXPECT_TRUE(s.WaitFor(lines_[n - 1].substr(1))) << s.Capture();
  EXPECT_EQ(s.Line(24), lines_[n - 1].substr(1));
  s.SendKeys({"Home"});
  EXPECT_TRUE(Shows(s, 1)) << s.Capture();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.ExitStatus(), 0);
  // The screen stays as it was; tmux's note that the program ended
  // scrolls it up a line.
  EXPECT_EQ(s.Line(1), lines_[1]);
  EXPECT_EQ(s.Line(23), lines_[23]);
}

// A terminal smaller than the 30 rows shows a view of them; one too small
// for any view shows the notice, and a key typed there is lost.
TEST_F(ReadmeE2e, ASmallerTerminalShowsAViewATinyOneTheNoticeUntilItGrows) {
  platform::tmux::Options o = Opts(10);
  o.cols = 30;
  platform::tmux::Session s(o);
  ASSERT_TRUE(s.Started());
  // In lines of the terminal's width.
  ASSERT_TRUE(s.WaitFor("Please enlarge the terminal to\n")) << s.Capture();
  EXPECT_NE(s.Capture().find("\n            40x12\n"), std::string::npos) << s.Capture();
  s.SendKeys({"End"});
  // Still too small: once the notice stands centred again, the key has
  // come and gone.
  s.Resize(32, 10);
  ASSERT_TRUE(s.WaitFor("\n             40x12\n")) << s.Capture();
  s.Resize(80, 25);
  EXPECT_TRUE(Shows(s, 1)) << s.Capture();
  s.SendKeys({"Down"});
  EXPECT_TRUE(Shows(s, 2)) << s.Capture();
  s.Resize(80, 30);
  EXPECT_TRUE(Shows(s, 2)) << s.Capture();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.ExitStatus(), 0);
}

// Without any terminal every line reaches the output, in order: those
// written before the text mode's clear too.
TEST(ReadmePlain, WithoutATerminalEveryLineReachesTheOutputInOrder) {
  platform::testing::TempDir dir;
  std::ofstream(dir.path() / "README.VOX", std::ios::binary) << "NOTES.TXT\r\n";
  std::ofstream(dir.path() / "NOTES.TXT", std::ios::binary) << "first line\r\nsecond line\r\n";
  const platform::testing::Detached r =
      platform::testing::RunDetached({(platform::testing::BinDir() / "readme").string()},
                                     {"DOS_DRIVE_C=" + dir.path().string()}, "", dir.path());
  EXPECT_EQ(
      r.out.rfind("Loading Graphics...\nLoading file 'NOTES.TXT'\nfirst line\nsecond line\n", 0),
      0u)
      << r.out;
  EXPECT_EQ(r.err, "readme: no more keys, standard input has ended\n");
  EXPECT_EQ(r.code, 1);
}

}  // namespace
}  // namespace readme
