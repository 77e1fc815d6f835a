// The whole life of an installation on the real programs in a real terminal
// (tmux), each started by hand as a user would: the distribution installed
// by INSTALL.EXE into a game directory that lacks the suite, the installed
// INSTKOV.EXE with a font and a saver typed from its lists, the installed
// KOV.EXE (the font's letters on its screens, the saver from "V", the logo
// from "F"), then the installed UNINSTAL.EXE with "y" and "y". Afterwards
// the drive is as it was before the installation, byte for byte.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "installer/tests/install_steps.h"
#include "platform/testing/paths.h"
#include "platform/testing/scratch.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using installer::testing::InstallIntoTheDefaultDirectory;
using installer::testing::Today;
using installer::testing::WaitForRulansKey;
using platform::testing::Slurp;
using platform::tmux::Session;
using std::chrono::seconds;

// Every file and folder under a folder, by relative path: a file's bytes, a
// folder as "<dir>".
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    tree[rel] = e.is_directory() ? std::string("<dir>") : Slurp(e.path());
  }
  return tree;
}

// The names of two trees that differ, for a readable failure.
std::string Differences(const std::map<std::string, std::string>& want,
                        const std::map<std::string, std::string>& got) {
  std::string text;
  for (const auto& [name, bytes] : want) {
    const auto it = got.find(name);
    if (it == got.end())
      text += "  gone: " + name + "\n";
    else if (it->second != bytes)
      text += "  changed: " + name + "\n";
  }
  for (const auto& [name, bytes] : got)
    if (!want.contains(name)) text += "  left: " + name + "\n";
  return text;
}

// Texts as the script font SCRIBBLE.COM draws them.
const std::string kScribbleScreenSaver =
    "\U0001D4AE\U0001D4B8\U0001D4C7\u212F\u212F\U0001D4C3 \U0001D4AE\U0001D4B6\U0001D4CB\u212F"
    "\U0001D4C7";                                                               // Screen Saver
const std::string kScribbleQuit = "\U0001D4C6\U0001D4CA\U0001D4BE\U0001D4C9.";  // quit.

class WholeLifeInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::tmux::Available()) GTEST_SKIP() << "no tmux";
    char tmpl[] = "/tmp/kov-whole-life-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    drive_ = root_ / "C";
    // The terminal's loaded font is kept in a folder of this test's own.
    runtime_ = root_ / "run";
    fs::create_directories(drive_);
    fs::create_directory(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path bin = platform::testing::BinDir();
    int status = -1;
    platform::tmux::Run(
        {(platform::testing::SourceDir() / "demo" / "install-layout.sh").string(), drive_.string(),
         bin.string(), (bin.parent_path() / "distribution").string()},
        &status);
    ASSERT_EQ(status, 0);
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Runs a program of the drive in its own terminal from a shell that notes
  // its exit status beside the drive and then waits for a line, so that its
  // last screen can still be read.
  Session Start(const fs::path& program, const fs::path& cwd) {
    fs::remove(Ended());
    const std::string script = "\"$2\"; echo $? > \"$1/ended\"; read line";
    return Session({.argv = {"sh", "-c", script, "sh", root_.string(), program.string()},
                    .env = {"DOS_DRIVE_C=" + drive_.string(),
                            "XDG_RUNTIME_DIR=" + runtime_.string(), "LANG=C.UTF-8"},
                    .cwd = cwd});
  }
  fs::path Ended() const { return root_ / "ended"; }
  // Waits until the program of Start has ended; its exit status.
  std::string WaitForEnd(seconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!fs::exists(Ended())) {
      if (std::chrono::steady_clock::now() > end) return "(still running)";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Slurp(Ended());
  }

  // The screen once it has stopped changing (a redraw has its pauses).
  static std::string Settled(const Session& s) {
    std::string last = s.Capture();
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::string now = s.Capture();
      if (now == last) return now;
      last = std::move(now);
    }
    return last;
  }
  static bool WaitForScreen(const Session& s, const std::string& screen, seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (s.Capture() != screen) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  // Clicks an item of the main screen until the screen leaves it: the
  // launcher polls the mouse's state, so a click before its menu loop polls
  // again is not seen.
  static bool ClickOn(const Session& s, int col, int row, const std::string& main) {
    for (int tries = 0; tries < 3; ++tries) {
      EXPECT_TRUE(WaitForScreen(s, main, seconds(30))) << s.Capture();
      s.Click(col, row);
      for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (s.Capture() != main) return true;
      }
    }
    return false;
  }

  fs::path root_, drive_, runtime_;
};

TEST_F(WholeLifeInTerminal, InstallConfigurePlayAndUninstallLeaveTheDriveAsItWas) {
  const fs::path dist = drive_ / "KOVDIST";
  const fs::path game = drive_ / "DUKE3D";
  const auto before = Tree(drive_);

  // INSTALL.EXE in the distribution, into the default C:\DUKE3D.
  {
    Session s = Start(dist / "INSTALL.EXE", dist);
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(WaitForRulansKey(s));
    ASSERT_TRUE(InstallIntoTheDefaultDirectory(s));
    ASSERT_EQ(WaitForEnd(seconds(60)), "0\n") << s.Capture();
  }
  // The game's directory had neither a font nor a saver folder: both made.
  ASSERT_TRUE(fs::exists(game / "deisvox.un"));
  ASSERT_TRUE(fs::exists(game / "Fonts" / "SCRIBBLE.COM"));
  ASSERT_TRUE(fs::exists(game / "ss" / "SS2.EXE"));

  // The installed INSTKOV.EXE, both answers typed from its lists.
  {
    Session s = Start(game / "INSTKOV.exe", game);
    ASSERT_TRUE(s.WaitFor("Select Font")) << s.Capture();
    ASSERT_TRUE(s.WaitFor("SCRIBBLE.COM")) << s.Capture();
    const std::string fonts = s.Line(4);
    for (const char* f : {"BLOODY.COM", "GREEK.COM", "MEDIEVAL.COM", "MIDEVIL.COM", "SCRIBBLE.COM"})
      EXPECT_NE(fonts.find(f), std::string::npos) << f << "\n" << s.Capture();
    EXPECT_EQ(s.Line(1), "Creating Directory") << s.Capture();
    EXPECT_EQ(s.Line(2), "Creating File") << s.Capture();
    s.SendText("SCRIBBLE.COM");
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitFor("Select ScreenSaver")) << s.Capture();
    ASSERT_TRUE(s.WaitFor("SS2.EXE")) << s.Capture();
    const std::string savers = s.Line(7);
    for (const char* f : {"SS1.EXE", "SS2.EXE", "SS3.EXE", "SS4.EXE", "SS5.EXE", "NEWYEAR.EXE"})
      EXPECT_NE(savers.find(f), std::string::npos) << f << "\n" << s.Capture();
    s.SendText("SS2.EXE");
    s.SendKeys({"Enter"});
    ASSERT_EQ(WaitForEnd(seconds(60)), "0\n") << s.Capture();
  }
  const std::string ini = Slurp(game / "KOV.ini");
  EXPECT_NE(ini.find("\r\nC:\\DUKE3D\\fonts\\SCRIBBLE.COM\r\nC:\\DUKE3D\\ss\\SS2.EXE\r\nv1.3D\r\n"),
            std::string::npos)
      << ini;

  // The installed KOV.EXE: a new (empty) password, then the start-up runs
  // the font program and every text after it shows in its letters.
  {
    Session s = Start(game / "KOV.exe", game);
    // On 31 December the start-up first runs the New Year saver and then
    // waits for a key: a key for each until the password is asked for.
    if (Today() == std::pair{12, 31})
      for (int i = 0; i < 4 && !s.WaitFor("Enter New Password", seconds(2)); ++i) s.SendText("k");
    ASSERT_TRUE(s.WaitFor("Enter New Password", seconds(30))) << s.Capture();
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitFor("Enter Password")) << s.Capture();
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitFor(kScribbleQuit, seconds(30))) << s.Capture();
    s.SendText("x");
    ASSERT_TRUE(s.WaitFor(kScribbleScreenSaver, seconds(30))) << s.Capture();
    const std::string main = Settled(s);
    EXPECT_EQ(main.find("Screen Saver"), std::string::npos) << main;

    // "V": the chosen saver animates over the screen until a key.
    ASSERT_TRUE(ClickOn(s, 52, 23, main)) << s.Capture();
    ASSERT_TRUE(s.WaitForGone(kScribbleScreenSaver, seconds(10))) << s.Capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string frame = s.Capture();
    bool moved = false;
    for (int i = 0; i < 20 && !moved; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      moved = s.Capture() != frame;
    }
    EXPECT_TRUE(moved) << frame;
    s.SendText("k");
    // The main screen is back, drawn anew, and the key went no further.
    EXPECT_TRUE(WaitForScreen(s, main, seconds(30))) << s.Capture();

    // "F": the launcher makes $1.VOX and starts the installed logo viewer.
    ASSERT_TRUE(ClickOn(s, 8, 22, main)) << s.Capture();
    EXPECT_TRUE(WaitForScreen(s, main, seconds(30))) << s.Capture();

    // "Esc" and Y.
    ASSERT_TRUE(ClickOn(s, 33, 22, main)) << s.Capture();
    s.SendText("y");
    ASSERT_EQ(WaitForEnd(seconds(30)), "0\n") << s.Capture();
  }
  // What the launcher made in use.
  EXPECT_EQ(Slurp(game / "$1.VOX"), "2000\r\n");
  EXPECT_TRUE(fs::exists(game / "gen3dl.dll"));
  for (int i = 0; i <= 9; ++i)
    EXPECT_TRUE(fs::exists(game / "dukedat" / ("$000" + std::to_string(i) + ".dat"))) << i;

  // The installed UNINSTAL.EXE, "y" and "y": every file is found.
  {
    Session s = Start(game / "UNINSTAL.exe", game);
    ASSERT_TRUE(s.WaitFor("Continue?  (Y/N)")) << s.Capture();
    s.SendText("y");
    ASSERT_TRUE(s.WaitFor("Did you run 'INSTKOV.EXE' before UnInstall?  (Y/N)")) << s.Capture();
    s.SendText("y");
    ASSERT_EQ(WaitForEnd(seconds(30)), "0\n") << s.Capture();
    const std::string screen = s.Capture();
    EXPECT_NE(screen.find("Progress : \u2593\u2593\u2593\u2593\u2593\u2593\u2593\u2593\u2593\u2593"
                          "\u2593\u2593\n"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("\nComplete...\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Cannot find"), std::string::npos) << screen;
  }

  // Everything the suite installed, unpacked or made in use is gone with its
  // folders; the game's own files and the distribution are as they were.
  const auto after = Tree(drive_);
  EXPECT_TRUE(after == before) << Differences(before, after);
}

}  // namespace
