// The real launcher in a real terminal (tmux): a fresh copy of the demo
// installation as drive C for each test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/link_peers.h"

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
  // a window or sound: the drive, a cache and settings folder of its own
  // (no user's DOSBox settings count), and the settings given.
  static std::vector<std::string> DosBoxEnv(const std::filesystem::path& drive,
                                            const std::vector<std::string>& settings) {
    std::vector<std::string> env = {"DOS_DRIVE_C=" + drive.string(), "SDL_VIDEODRIVER=dummy",
                                    "SDL_AUDIODRIVER=dummy",
                                    "XDG_CACHE_HOME=" + (drive / "cache").string(),
                                    "XDG_CONFIG_HOME=" + (drive / "config").string()};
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

// Launchers that meet over DOSBox's links, each on a link test drive of its
// own (skipped without DOSBox).
class LinkLaunchersTest : public DemoDriveTest {
 protected:
  void SetUp() override {
    DemoDriveTest::SetUp();
    if (IsSkipped()) return;
    if (!platform::testing::HasDosBox()) GTEST_SKIP() << "DOSBox is not installed";
  }
  void TearDown() override {
    sessions_.clear();
    for (const std::filesystem::path& d : drives_) std::filesystem::remove_all(d);
    DemoDriveTest::TearDown();
  }

  // A launcher whose COMMIT.EXE sends `message`, started up to its main
  // screen with the settings given.
  platform::tmux::Session& StartKov(const std::string& message,
                                    const std::vector<std::string>& settings) {
    const std::filesystem::path drive = LinkTestDrive();
    drives_.push_back(drive);
    const std::filesystem::path game = drive / "DUKE3D";
    std::ofstream(game / "LINK.IN", std::ios::binary) << message << "\r\n";
    sessions_.push_back(std::make_unique<platform::tmux::Session>(platform::tmux::Options{
        .argv = {(bin_ / "kov").string()}, .env = DosBoxEnv(drive, settings), .cwd = game}));
    platform::tmux::Session& s = *sessions_.back();
    StartUp(s);
    return s;
  }
  std::filesystem::path GameOf(std::size_t i) const { return drives_[i] / "DUKE3D"; }

  // A serial link on a COM port at 38400 in the serial dialog.
  static void SerialLink(const platform::tmux::Session& s, const char* comPort) {
    s.Click(38, 10);
    ASSERT_TRUE(s.WaitFor("Enter Link Method")) << s.Capture();
    s.SendText("1");
    ASSERT_TRUE(s.WaitFor("Enter ComPort?")) << s.Capture();
    s.SendText(std::string(comPort) + "\r");
    ASSERT_TRUE(s.WaitFor("Select Port Speed?")) << s.Capture();
    s.SendText("4\r");
    ASSERT_TRUE(s.WaitFor("RS232")) << s.Capture();
  }
  // The game's report once it has one (taken away for the next game), and
  // the launcher back at its main screen.
  std::string Finished(std::size_t i) {
    const std::filesystem::path out = GameOf(i) / "LINK.OUT";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(sessions_[i]->WaitFor("\"V\" = Screen Saver", std::chrono::seconds(30)))
        << sessions_[i]->Capture();
    const std::string report = Slurp(out);
    std::filesystem::remove(out);
    return report;
  }

  std::vector<std::filesystem::path> drives_;
  std::vector<std::unique_ptr<platform::tmux::Session>> sessions_;
};

}  // namespace kovtest
