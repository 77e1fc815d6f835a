// The DOS prompt in a real terminal (tmux): "C:\COMMAND.COM" starts the
// user's shell in the DOS current directory with the terminal in its normal
// cooked state, and after "exit" the program goes on with its screen back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/testing/paths.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using platform::tmux::Session;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ShellInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::tmux::Available()) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/kov-shell-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    drive_ = tmpl;
    fs::create_directories(drive_ / "WORK");
  }
  void TearDown() override {
    if (!drive_.empty()) fs::remove_all(drive_);
  }
  fs::path drive_;
};

TEST_F(ShellInTerminal, TheDosPromptIsTheUsersShellInTheCookedTerminal) {
  Session s({.argv = {(platform::testing::BinDir() / "shell_probe").string()},
             .env = {"DOS_DRIVE_C=" + drive_.string()},
             .cwd = drive_ / "WORK"});
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(s.WaitFor("SHELL PROBE")) << s.Capture();
  const std::string raw = s.SttyState();

  s.SendText("d");
  ASSERT_TRUE(s.WaitForGone("SHELL PROBE")) << s.Capture();
  s.SendText("echo hel''lo; pwd; stty -a > modes.txt\n");
  ASSERT_TRUE(s.WaitFor("hello")) << s.Capture();
  // The shell runs in the host folder of the DOS current directory, C:\WORK.
  EXPECT_NE(s.Capture().find((drive_ / "WORK").string()), std::string::npos) << s.Capture();
  for (int i = 0; i < 250 && Slurp(drive_ / "WORK" / "modes.txt").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::string modes = " " + Slurp(drive_ / "WORK" / "modes.txt");
  for (char& c : modes)
    if (c == '\n') c = ' ';
  for (const char* flag : {" icanon", " echo ", " isig", " icrnl", " opost"})
    EXPECT_NE(modes.find(flag), std::string::npos) << flag << "\n" << modes;
  EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
  EXPECT_EQ(s.Format("#{mouse_any_flag}"), "0");  // no mouse reports to the shell

  s.SendText("exit\n");
  ASSERT_TRUE(s.WaitFor("back from the shell: result 0, kind 2")) << s.Capture();
  EXPECT_TRUE(s.WaitFor("SHELL PROBE"));
  EXPECT_EQ(s.SttyState(), raw);  // the program's own modes again
  s.SendText("q");
  ASSERT_TRUE(s.WaitForExit()) << s.Capture();
  EXPECT_EQ(s.ExitStatus(), 0);
}

}  // namespace
