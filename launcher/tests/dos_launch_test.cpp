// The launches with real DOS programs: the DOS test program (its .EXE form)
// in place of COMMIT.EXE and DUKE3D.EXE runs in DOSBox (blind) and reports
// the command tail it was given, its directory and the COMMIT.DAT it read;
// the game directory's kovbox.conf sets up the DOS machine the game finds;
// without a display, or without a folder for DOSBox's files, the launcher
// says why the game did not start.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "launcher/kov.h"
#include "launcher/tests/commit_dat.h"
#include "launcher/tests/game_fixture.h"
#include "platform/testing/paths.h"

namespace {

namespace fs = std::filesystem;
using kovtest::GameTest;

class DosLaunchTest : public GameTest {
 protected:
  DosLaunchTest() {
    // The font program of the fixture is no program at all: it only notes.
    pf.SetStandIn("KOVFONT.COM", [](platform::HeadlessPlatform&, const platform::StartRecord&) {});
  }
  // The DOS test program as one of the game's programs, really run, asked to
  // read `file` from its directory.
  void InstallDosProgram(const char* name, const std::string& file) {
    pf.SetRealStarts(true);
    const fs::path target = pf.HostPath(std::string("DUKE3D\\") + name);
    fs::remove(target);
    ASSERT_TRUE(fs::copy_file(platform::testing::BinDir() / "dostest.exe", target));
    pf.WriteHostFile("DUKE3D\\DOSTEST.IN", std::string(1, '\0') + file + std::string(1, '\0'));
  }
  // DOSTEST.OUT: the tail's length byte and bytes, CR, the directory, NUL,
  // the file read.
  struct Report {
    std::string tail, dir, file;
  };
  Report Reported() const {
    const std::string out = pf.ReadHostFile("DUKE3D\\DOSTEST.OUT");
    Report r;
    if (out.empty()) return r;
    const std::size_t len = static_cast<unsigned char>(out[0]);
    r.tail = out.substr(1, len);
    const std::size_t nul = out.find('\0', len + 2);
    if (nul == std::string::npos) return r;
    r.dir = out.substr(len + 2, nul - len - 2);
    r.file = out.substr(nul + 1);
    return r;
  }
};

TEST_F(DosLaunchTest, GoRunsTheDosDriverWithItsCommandLineAndCommitDat) {
  InstallDosProgram("COMMIT.EXE", "COMMIT.DAT");
  SetOpt(0, "/q4\r\n");
  SetOpt(1, "/c2\r\n");
  SetOpt(2, "ipx\r\n");
  SetOpt(3, "-map MYMAP.MAP\r\n");
  SetOpt(6, "/s3\r\n");
  k->menu.players = "4";
  kov::LaunchMultiplayer(*k);

  ASSERT_FALSE(pf.Starts().empty());
  const platform::StartRecord& commit = pf.Starts().front();
  EXPECT_EQ(commit.program, "COMMIT.EXE");
  EXPECT_TRUE(commit.started) << commit.refusal;
  EXPECT_EQ(commit.kind, platform::ProgramKind::kDos);
  const Report r = Reported();
  EXPECT_EQ(r.tail, " /q4 /c2 -map MYMAP.MAP    /s3  ");
  EXPECT_EQ(r.tail, commit.commandLine);
  EXPECT_EQ(r.dir, "C:\\DUKE3D");
  EXPECT_EQ(r.file, pf.ReadHostFile("DUKE3D\\COMMIT.DAT"));
  EXPECT_NE(r.file.find("COMMTYPE = 3\r\n"), std::string::npos);
}

TEST_F(DosLaunchTest, SinglePlayerWithNoOptionsGivesTheGameSevenBlanks) {
  InstallDosProgram("DUKE3D.EXE", "");
  kov::LaunchSinglePlayer(*k);
  EXPECT_TRUE(pf.Starts().front().started) << pf.Starts().front().refusal;
  EXPECT_EQ(Reported().tail, std::string(7, ' '));
  EXPECT_EQ(Reported().dir, "C:\\DUKE3D");
}

TEST_F(DosLaunchTest, TheGamesKovboxConfSetsUpTheMachineTheGameFinds) {
  // The probe as the game: it notes the free XMS memory, which memsize sets.
  pf.SetRealStarts(true);
  fs::remove(pf.HostPath("DUKE3D\\DUKE3D.EXE"));
  ASSERT_TRUE(fs::copy_file(platform::testing::BinDir() / "dosprobe.com",
                            pf.HostPath("DUKE3D\\DUKE3D.EXE")));
  pf.WriteHostFile("DUKE3D\\kovbox.conf", "[dosbox]\nmemsize=8\n");
  kov::LaunchSinglePlayer(*k);
  EXPECT_TRUE(pf.Starts().front().started) << pf.Starts().front().refusal;
  const std::string out = pf.ReadHostFile("DUKE3D\\DOSPROBE.OUT");
  ASSERT_EQ(out.size(), 10u);
  const int xmsKb = static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8;
  EXPECT_GT(xmsKb, 4 * 1024);
  EXPECT_LT(xmsKb, 8 * 1024);  // the suite's own memsize is 16
  // The user's file stays where it was.
  EXPECT_EQ(pf.ReadHostFile("DUKE3D\\kovbox.conf"), "[dosbox]\nmemsize=8\n");
}

TEST_F(DosLaunchTest, WithNoFolderForDosBoxsFilesTheBoxSaysWhatWasTried) {
  pf.SetRealStarts(true);
  pf.WriteHostFile("DUKE3D\\DUKE3D.EXE", "MZ");
  pf.WriteHostFile("CACHE", "not a folder");
  pf.SetHostEnv("XDG_CACHE_HOME", pf.HostPath("CACHE").string());
  pf.SetHostEnv("TMPDIR", pf.HostPath("NOWHERE").string());
  pf.Fs() = platform::DosFs({{'C', pf.DriveC()}, {'D', "/tmp"}});
  ASSERT_EQ(pf.Fs().ChDir("C:\\DUKE3D"), 0);
  pf.TypeKeys("x");
  kov::LaunchSinglePlayer(*k);
  EXPECT_TRUE(WroteAt(" Error ", TitleCol(10, 70, " Error "), 10, kovtest::kBlackOnRed));
  EXPECT_TRUE(WroteAt("No folder for DOSBox's files; tried:", 12, 12, kovtest::kRedOnBlack))
      << pf.Dump();
  EXPECT_TRUE(
      WroteAt("cache: missing; TMPDIR: missing; /tmp: in drive D", 12, 13, kovtest::kRedOnBlack));
  EXPECT_TRUE(WroteAt("Program: DUKE3D.EXE", 12, 14, kovtest::kRedOnBlack));
  EXPECT_EQ(pf.KeysLeft(), 0u);
  // Nothing of DOSBox's was made anywhere in the drive.
  for (const auto& entry : fs::recursive_directory_iterator(pf.DriveC()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("dosbox-")) << entry.path();
}

TEST_F(DosLaunchTest, WithoutADisplayTheLaunchSaysThatDosProgramsNeedOne) {
  pf.WriteHostFile("DUKE3D\\DUKE3D.EXE", "MZ");
  pf.SetHostEnv("SDL_VIDEODRIVER", std::nullopt);
  pf.SetHostEnv("DISPLAY", std::nullopt);
  pf.SetHostEnv("WAYLAND_DISPLAY", std::nullopt);
  pf.TypeKeys("1x");  // Select Mode: single player; then the key for the box
  kov::SelectMode(*k);

  EXPECT_TRUE(FramedAt(10, 10, 70, 16, kovtest::kBlackOnRed));
  EXPECT_TRUE(WroteAt(" Error ", TitleCol(10, 70, " Error "), 10, kovtest::kBlackOnRed));
  EXPECT_TRUE(WroteAt("DOS programs need a display", 12, 12, kovtest::kRedOnBlack)) << pf.Dump();
  EXPECT_TRUE(WroteAt("Set DISPLAY, or SDL_VIDEODRIVER for a run without one", 12, 13,
                      kovtest::kRedOnBlack));
  EXPECT_TRUE(WroteAt("Program: DUKE3D.EXE", 12, 14, kovtest::kRedOnBlack));
  EXPECT_EQ(pf.KeysLeft(), 0u);  // the box waited for its key
  EXPECT_FALSE(pf.Starts().front().started);
  EXPECT_EQ(pf.Starts().back().program, "C:\\DUKE3D\\FONTS\\KOVFONT.COM");  // then on as usual
}

TEST_F(DosLaunchTest, AProgramThatCanBeStartedNeitherWayGetsTheErrorBox) {
  // No DOS name and no program of the host's: DOS would not run it either.
  pf.SetRealStarts(true);
  k->ini[3] = "SETUP";
  pf.WriteHostFile("DUKE3D\\SETUP", "set up the sound card\r\n");
  fs::permissions(pf.HostPath("DUKE3D\\SETUP"), fs::perms(0755));
  pf.TypeKeys("x");
  kov::LaunchSetup(*k);
  EXPECT_TRUE(WroteAt(" Error ", TitleCol(10, 70, " Error "), 10, kovtest::kBlackOnRed));
  EXPECT_TRUE(WroteAt("The program cannot be started (error 11: Invalid format)", 12, 12,
                      kovtest::kRedOnBlack))
      << pf.Dump();
  EXPECT_TRUE(WroteAt("Program: SETUP", 12, 13, kovtest::kRedOnBlack));
  EXPECT_EQ(pf.KeysLeft(), 0u);
}

TEST_F(DosLaunchTest, AProgramThatIsNotThereIsStillPassedOverInSilence) {
  fs::remove(pf.HostPath("DUKE3D\\SETUP.EXE"));
  pf.SetHostEnv("SDL_VIDEODRIVER", std::nullopt);
  kov::LaunchSetup(*k);
  EXPECT_FALSE(Wrote(" Error "));
  EXPECT_EQ(pf.KeysLeft(), 0u);
}

}  // namespace
