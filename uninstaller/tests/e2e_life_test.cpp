// The real instkov and uninstall on an installation in a temporary drive
// C: in a terminal (tmux), both answers typed, then the two questions
// answered; and instkov into a pipe, whose output is its plain lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/paths.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using platform::tmux::Session;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// C:\KOV with what the installer and its extractors leave, beside the
// game's own file, and the removal list.
class LifeInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::tmux::Available()) GTEST_SKIP() << "no tmux";
    char tmpl[] = "/tmp/kov-life-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    drive_ = tmpl;
    const fs::path kov = drive_ / "KOV";
    Put(kov / "KOV.INI",
        "[KOV v2.0]\r\nDUKE3D.GRP\r\nDIRDAT.DAT\r\nSETUP.EXE\r\nBUILD.EXE\r\n"
        "EDITART.EXE\r\n\r\n\r\nv1.3D\r\nnotice\r\n");
    Put(kov / "KOV.EXE", "suite");
    Put(kov / "KOV.TP", std::string(1280, '\0'));
    Put(kov / "modems.vox", ";\r\n");
    Put(kov / "fonts" / "bloody.com", "font");
    Put(kov / "fonts" / "greek.com", "font");
    Put(kov / "ss" / "ss1.exe", "saver");
    Put(kov / "ss" / "egavga.bgi", "driver");
    Put(kov / "DUKE3D.GRP", "the game's own");
    std::string list = "C:\\KOV\r\n";
    for (const char* f :
         {"KOV.PCX", "KOV.EXE", "KOV.INI", "KOV.ICO", "KOV.TXT", "INSTKOV.EXE", "UNINSTAL.EXE",
          "HELP.VOX", "LOGO.EXE", "README.EXE", "KOV.TP", "DIRS.VLX"})
      list += std::string("C:\\KOV\\") + f + "\r\n";
    Put(kov / "deisvox.un", list);
  }
  void TearDown() override {
    if (drive_.empty()) return;
    fs::remove_all(drive_);
    fs::remove(drive_.string() + "-ended");
  }

  std::string Bin(const char* name) const { return (platform::testing::BinDir() / name).string(); }

  fs::path drive_;
};

TEST_F(LifeInTerminal, InstkovWithTypedAnswersThenUninstallWithYesAndYes) {
  const fs::path kov = drive_ / "KOV";
  {
    // The pane's shell waits for a line after the program, so that its last
    // screen can be read before tmux marks the pane dead, and passes the
    // exit status on.
    const fs::path ended = drive_.string() + "-ended";  // beside the drive, not on it
    Session s({.argv = {"sh", "-c", "\"$1\"; rc=$?; echo > \"$2\"; read line; exit $rc", "sh",
                        Bin("instkov"), ended.string()},
               .env = {"DOS_DRIVE_C=" + drive_.string()},
               .cwd = kov});
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(s.WaitFor("BLOODY.COM GREEK.COM")) << s.Capture();
    s.SendText("GREEK.COM");
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitFor("SS1.EXE")) << s.Capture();
    s.SendText("SS1.EXE");
    s.SendKeys({"Enter"});
    // The screen as the program leaves it, read before the pane is closed.
    for (int i = 0; i < 1000 && !fs::exists(ended); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(ended)) << s.Capture();
    const std::vector<std::string> lines = s.Lines();
    ASSERT_GE(lines.size(), 8u) << s.Capture();
    EXPECT_EQ(lines[0], "Creating Directory") << s.Capture();
    EXPECT_EQ(lines[1], "Creating File");
    EXPECT_EQ(lines[4], "- GREEK.COM");
    EXPECT_EQ(lines[7], "- SS1.EXE");
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForExit()) << s.Capture();
    EXPECT_EQ(s.ExitStatus(), 0);
  }
  const std::string ini = Slurp(kov / "KOV.INI");
  EXPECT_NE(ini.find("\r\nC:\\KOV\\fonts\\GREEK.COM\r\nC:\\KOV\\ss\\SS1.EXE\r\nv1.3D\r\n"),
            std::string::npos)
      << ini;
  EXPECT_NE(Slurp(kov / "dirs.vlx").find("C:\\KOV\\FONTSGREEK.COM\r\n"), std::string::npos);

  {
    Session s({.argv = {Bin("uninstall")}, .env = {"DOS_DRIVE_C=" + drive_.string()}, .cwd = kov});
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(s.WaitFor("Continue?  (Y/N)")) << s.Capture();
    s.SendText("y");
    ASSERT_TRUE(s.WaitFor("before UnInstall?")) << s.Capture();
    s.SendText("y");
    ASSERT_TRUE(s.WaitForExit()) << s.Capture();
    EXPECT_EQ(s.ExitStatus(), 0);
    EXPECT_TRUE(s.WaitFor("Complete...")) << s.Capture();
  }
  // The game's own file is all that is left, in its folder.
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(drive_))
    left.push_back(fs::relative(e.path(), drive_).string());
  EXPECT_EQ(left, (std::vector<std::string>{"KOV", "KOV/DUKE3D.GRP"}));
  EXPECT_EQ(Slurp(kov / "DUKE3D.GRP"), "the game's own");
}

TEST_F(LifeInTerminal, InstkovIntoAPipeWritesItsPlainLines) {
  int status = -1;
  const std::string out =
      platform::tmux::Run({"env", "-C", (drive_ / "KOV").string(), "DOS_DRIVE_C=" + drive_.string(),
                           Bin("instkov"), "BLOODY.COM", "SS1.EXE"},
                          &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out,
            "Creating Directory\nCreating File\nSelect Font\nBLOODY.COM GREEK.COM \n"
            "- Select ScreenSaver\nSS1.EXE \n- \n");
}

}  // namespace
