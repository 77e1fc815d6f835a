// The real launcher in a real terminal (tmux): a fresh copy of the demo
// installation as drive C for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/paths.h"
#include "platform/testing/scratch.h"
#include "platform/testing/tmux.h"

namespace kovtest {

using platform::testing::Slurp;

// Lays out the demo drive in a temporary folder (skipped without tmux) and
// removes it afterwards. The game's directory is drive_ / "DUKE3D".
class DemoDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = platform::testing::SourceDir();
    bin_ = platform::testing::BinDir();
    if (!platform::tmux::Available()) GTEST_SKIP() << "no tmux";
    char tmpl[] = "/tmp/kov-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    drive_ = tmpl;
    int status = -1;
    platform::tmux::Run({(source_ / "demo" / "layout.sh").string(), drive_.string(), bin_.string()},
                        &status);
    ASSERT_EQ(status, 0);
  }
  void TearDown() override {
    if (!drive_.empty()) std::filesystem::remove_all(drive_);
  }

  std::filesystem::path Game() const { return drive_ / "DUKE3D"; }

  // For the link tests: a fresh demo drive of its own (the caller removes
  // it) whose game's COMMIT.EXE is the DOS link test program.
  std::filesystem::path LinkTestDrive() const {
    char tmpl[] = "/tmp/kov-e2e-XXXXXX";
    EXPECT_NE(::mkdtemp(tmpl), nullptr);
    const std::filesystem::path drive = tmpl;
    int status = -1;
    platform::tmux::Run({(source_ / "demo" / "layout.sh").string(), drive.string(), bin_.string()},
                        &status);
    EXPECT_EQ(status, 0);
    const std::filesystem::path game = drive / "DUKE3D";
    std::filesystem::remove(game / "COMMIT.EXE");
    std::filesystem::copy_file(bin_ / "linktest.exe", game / "COMMIT.EXE");
    return drive;
  }
  // The environment of a launcher on that drive, whose DOSBox runs without
  // a window or sound: the drive, a cache of its own, and the settings.
  static std::vector<std::string> DosBoxEnv(const std::filesystem::path& drive,
                                            const std::vector<std::string>& settings) {
    std::vector<std::string> env = {"DOS_DRIVE_C=" + drive.string(), "SDL_VIDEODRIVER=dummy",
                                    "SDL_AUDIODRIVER=dummy",
                                    "XDG_CACHE_HOME=" + (drive / "cache").string()};
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
  }

  // A first start: an empty new password, then the same at the gate.
  static void EmptyPasswords(const platform::tmux::Session& s) {
    ASSERT_TRUE(s.WaitFor("Enter New Password")) << s.Capture();
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitFor("Enter Password")) << s.Capture();
    s.SendKeys({"Enter"});
  }
  // The launcher of a first start up to its main screen: the empty
  // passwords, a key at the note, and `shown` on the main screen.
  static void StartUp(const platform::tmux::Session& s,
                      const std::string& shown = "\"V\" = Screen Saver") {
    ASSERT_TRUE(s.Started());
    ASSERT_NO_FATAL_FAILURE(EmptyPasswords(s));
    ASSERT_TRUE(s.WaitFor("Just press [Ctrl + Q] to quit.")) << s.Capture();
    s.SendText("x");
    ASSERT_TRUE(s.WaitFor(shown)) << s.Capture();
  }
  // Clicks a hot spot, waits for the prompt's title, answers with text and
  // waits for the main screen to be drawn whole again (a click made while
  // its title is typed is no click: the mouse is not polled meanwhile).
  static void Answer(const platform::tmux::Session& s, int col, int row, const char* title,
                     const char* text) {
    s.Click(col, row);
    ASSERT_TRUE(s.WaitFor(title)) << s.Capture();
    s.SendText(text);
    ASSERT_TRUE(s.WaitForGone(title)) << s.Capture();
    ASSERT_TRUE(s.WaitFor("Dos Version")) << s.Capture();
  }
  // From the main screen: "E" = Exit, then (Y)es; the launcher ends with 0.
  static void Quit(const platform::tmux::Session& s) {
    ASSERT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();
    s.Click(33, 22);
    ASSERT_TRUE(s.WaitFor("(Y)es")) << s.Capture();
    s.SendText("y");
    ASSERT_TRUE(s.WaitForExit()) << s.Capture();
    EXPECT_EQ(s.ExitStatus(), 0);
  }

  std::filesystem::path source_, bin_, drive_;
};

}  // namespace kovtest
