// The distribution in a real terminal (tmux): INSTALL.EXE installs it into
// a game directory that lacks the suite, every file lands in place, and the
// installed launcher starts there and shows its main screen. NOSWITCH.EXE
// only meets rulan's refusal.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "installer/tests/install_steps.h"
#include "platform/testing/paths.h"
#include "platform/testing/scratch.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using installer::testing::InstallIntoTheDefaultDirectory;
using installer::testing::WaitForRulansKey;
using platform::testing::GroupRuns;
using platform::testing::Slurp;
using platform::tmux::Session;
using std::chrono::seconds;

bool WaitForFile(const fs::path& p, seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!fs::exists(p)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A demo drive with the game alone in C:\DUKE3D and the distribution in
// C:\KOVDIST.
class InstallInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::tmux::Available()) GTEST_SKIP() << "no tmux";
    const fs::path source = platform::testing::SourceDir();
    bin_ = platform::testing::BinDir();
    char tmpl[] = "/tmp/kov-install-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    drive_ = tmpl;
    int status = -1;
    platform::tmux::Run({(source / "demo" / "install-layout.sh").string(), drive_.string(),
                         bin_.string(), (bin_.parent_path() / "distribution").string()},
                        &status);
    ASSERT_EQ(status, 0);
  }
  void TearDown() override {
    if (!drive_.empty()) fs::remove_all(drive_);
  }

  // Runs a program of the drive in tmux from a shell that notes when it
  // ended and then waits for a line, so that its last screen can be read.
  Session Start(const fs::path& program, const fs::path& cwd, int rows = 25) const {
    const std::string script = "\"$2\"; echo $? > \"$1/ended\"; read line";
    return Session({.argv = {"sh", "-c", script, "sh", drive_.string(), program.string()},
                    .env = {"DOS_DRIVE_C=" + drive_.string()},
                    .cwd = cwd,
                    .rows = rows});
  }

  fs::path bin_, drive_;
};

TEST_F(InstallInTerminal, InstallsTheDistributionAndKovStartsInTheGameDirectory) {
  const fs::path dist = drive_ / "KOVDIST";
  const fs::path game = drive_ / "DUKE3D";
  {
    Session s = Start(dist / "INSTALL.EXE", dist);
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(WaitForRulansKey(s));
    EXPECT_EQ(s.Line(1), "Rulan StartUp v1.03");
    EXPECT_EQ(s.Line(3), "Found C:\\KOVDIST / Dos v6.22");
    EXPECT_EQ(s.Line(8), "Checking Files :  100%");
    ASSERT_TRUE(InstallIntoTheDefaultDirectory(s));
    ASSERT_TRUE(WaitForFile(drive_ / "ended", seconds(60))) << s.Capture();
    EXPECT_EQ(Slurp(drive_ / "ended"), "0\n");
    // rulan's closing lines are checked headless: here INSTALL.EXE takes
    // its terminal back as rulan ends and draws its own screen over them.
  }

  // Every file in place, byte for byte as shipped.
  const std::pair<const char*, const char*> installed[] = {
      {"$1$1$1.PC_", "$1$1$1.pcx"},     {"KOV.EXA", "KOV.exe"},
      {"KOV.I_I", "KOV.ini"},           {"KOV.I_O", "KOV.ico"},
      {"KOV.TXA", "KOV.txt"},           {"INSTKOV.EXA", "INSTKOV.exe"},
      {"UNINSTAL.EXA", "UNINSTAL.exe"}, {"README.VO_", "README.vox"},
      {"README.EXA", "README.exe"},     {"LOGO.EXA", "LOGO.exe"},
      {"MODEMS.V_X", "modems.vox"}};
  for (const auto& [shipped, name] : installed) {
    ASSERT_TRUE(fs::exists(game / name)) << name;
    EXPECT_TRUE(Slurp(dist / "KOVFILES" / shipped) == Slurp(game / name)) << name;
  }
  EXPECT_EQ(fs::file_size(game / "KOV.TP"), 1280u);
  const std::string un = Slurp(game / "deisvox.un");
  EXPECT_EQ(un.substr(0, 33), "C:\\DUKE3D\r\nC:\\DUKE3D\\$1$1$1.pcx\r\n");
  EXPECT_EQ(std::count(un.begin(), un.end(), '\n'), 13);
  EXPECT_TRUE(fs::is_directory(game / "Fonts"));
  EXPECT_TRUE(fs::is_directory(game / "ss"));
  EXPECT_FALSE(fs::exists(dist / "_setup.exe"));
  EXPECT_FALSE(fs::exists(dist / "_ss.exe"));

  // The installed read-me viewer finds the text that README.VOX names.
  fs::permissions(game / "README.exe", fs::perms::owner_exec, fs::perm_options::add);
  {
    Session readme = Start(game / "README.exe", game, 30);
    ASSERT_TRUE(readme.WaitFor("KOV v2.0 - Read Me", seconds(30))) << readme.Capture();
    EXPECT_NE(readme.Capture().find("1. Run INSTALL.EXE in the directory of the distribution"),
              std::string::npos)
        << readme.Capture();
    readme.SendKeys({"Escape"});
    ASSERT_TRUE(WaitForFile(drive_ / "ended", seconds(30))) << readme.Capture();
    EXPECT_EQ(Slurp(drive_ / "ended"), "0\n");
    fs::remove(drive_ / "ended");
  }

  // What the configuration tool makes before the first start: the data
  // directory and DIRDAT.DAT.
  fs::create_directory(game / "dukedat");
  std::ofstream(game / "DIRDAT.DAT") << "C:\\DUKE3D\\dukedat\r\n";
  // Files that the DOS layer creates as .EXE carry run bits on systems
  // where it gives them; elsewhere the test gives them itself.
  fs::permissions(game / "KOV.exe", fs::perms::owner_exec, fs::perm_options::add);
  fs::remove(drive_ / "ended");

  Session kov = Start(game / "KOV.exe", game);
  ASSERT_TRUE(kov.WaitFor("Enter New Password", seconds(30))) << kov.Capture();
  kov.SendKeys({"Enter"});
  ASSERT_TRUE(kov.WaitFor("Enter Password")) << kov.Capture();
  kov.SendKeys({"Enter"});
  ASSERT_TRUE(kov.WaitFor("Just press [Ctrl + Q] to quit.", seconds(30))) << kov.Capture();
  EXPECT_NE(kov.Capture().find("Modem Configurations Found : 24"), std::string::npos)
      << kov.Capture();
  kov.SendText("x");
  ASSERT_TRUE(kov.WaitFor("\"V\" = Screen Saver", seconds(30))) << kov.Capture();
  EXPECT_NE(kov.Line(22).find("\"Esc\" = Exit"), std::string::npos) << kov.Capture();
}

TEST_F(InstallInTerminal, NoswitchMeetsRulansRefusalAndNothingIsCopied) {
  const fs::path dist = drive_ / "KOVDIST";
  // Its words are not passed on: rulan still gets an empty command line.
  const std::string script =
      "\"$2\" /\\$Qjdc88 > \"$1/noswitch.txt\"; echo $? > \"$1/ended\"; read line";
  Session s({.argv = {"sh", "-c", script, "sh", drive_.string(), (dist / "NOSWITCH.EXE").string()},
             .env = {"DOS_DRIVE_C=" + drive_.string()},
             .cwd = dist});
  ASSERT_TRUE(WaitForFile(drive_ / "ended", seconds(30))) << s.Capture();
  // rulan's refusal is a failed run, and the starter ends as rulan did.
  EXPECT_EQ(Slurp(drive_ / "ended"), "1\n");
  const std::string out = Slurp(drive_ / "noswitch.txt");
  EXPECT_NE(out.find("Use 'INSTALL.EXE'"), std::string::npos) << out;
  EXPECT_NE(out.find("\u00bb"), std::string::npos) << out;  // the abort line's 0xAF
  EXPECT_FALSE(fs::exists(dist / "_setup.exe"));
  EXPECT_FALSE(fs::exists(drive_ / "DUKE3D" / "KOV.exe"));
}

// An extractor that would outlive the terminal (it ignores the hang-up and
// SIGTERM) is ended with INSTALL.EXE and rulan when the terminal goes.
TEST_F(InstallInTerminal, AnExtractorThatIgnoresTheHangUpGoesWithTheTerminal) {
  const fs::path dist = drive_ / "KOVDIST";
  {
    std::ofstream stays(dist / "_SETUP.DLL", std::ios::trunc);
    stays << "#!/bin/sh\ntrap '' HUP TERM\necho $$ > PID.TXT\n"
             "while :; do echo tick >> TICKS.TXT; sleep 0.1; done\n";
  }
  Session s({.argv = {(dist / "INSTALL.EXE").string()},
             .env = {"DOS_DRIVE_C=" + drive_.string()},
             .cwd = dist});
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(WaitForRulansKey(s));
  ASSERT_TRUE(InstallIntoTheDefaultDirectory(s));
  const fs::path pidFile = drive_ / "DUKE3D" / "Fonts" / "PID.TXT";
  ASSERT_TRUE(WaitForFile(pidFile, seconds(60))) << s.Capture();
  pid_t pid = 0;
  for (int i = 0; i < 100 && pid <= 0; ++i) {
    std::ifstream(pidFile) >> pid;
    if (pid <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GT(pid, 1);
  s.Tmux({"kill-server"});
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gone = !GroupRuns(pid);
  }
  EXPECT_TRUE(gone) << "the extractor lives on without its terminal";
  if (!gone) ::kill(-pid, SIGKILL);
}

}  // namespace
