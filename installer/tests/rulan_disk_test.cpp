// rulan where things go wrong: a full disk while the extractors run, runs
// that end half way, directory names that DOS would refuse, and texts
// longer than the install box.
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "installer/extractor/sfx.h"
#include "installer/tests/fixture.h"
#include "platform/dos/errors.h"
#include "platform/testing/paths.h"
#include "platform/testing/scratch.h"
#include "textui/suite.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::DeadPid;
using platform::testing::Slurp;
using rulantest::RulanTest;

// A program with an archive of these entries appended, as kovpack makes
// the extractors: the real extractor when program is kovsfx.
std::string WithArchive(const std::string& program, const std::vector<kovsfx::Entry>& entries) {
  const std::string archive = kovsfx::Pack(entries);
  return program + archive + kovsfx::Trailer(archive.size());
}

std::string RealExtractor() {
  return Slurp(platform::testing::BinDir() / "kovsfx");
}

const std::vector<kovsfx::Entry> kFonts = {{"BLOODY.COM", std::string(40000, 'b'), 0755},
                                           {"GREEK.COM", "greek", 0755},
                                           {"MEDIEVAL.COM", std::string(30000, 'm'), 0755}};
const std::vector<kovsfx::Entry> kSavers = {{"SS1.EXE", "saver", 0755}, {"TRIP.CHR", "font"}};

struct Extraction {
  const char* what;
  std::function<std::string()> setupDll;  // _setup.dll's bytes
  std::vector<std::string> missing;       // the rows below the heading
};

std::vector<Extraction> Extractions() {
  return {
      {"the disk fills up under the font extractor",
       [] {
         // The real extractor, run on a disk that takes no file over 20
         // blocks (the shell's ulimit, its signal ignored so that the
         // write fails as on a full disk), with the archive after it.
         const std::string archive = kovsfx::Pack(kFonts);
         const fs::path real =
             fs::temp_directory_path() / ("kovsfx-full-" + std::to_string(::getpid()));
         std::ofstream(real, std::ios::binary) << WithArchive(RealExtractor(), kFonts);
         fs::permissions(real, fs::perms::owner_all);
         return "#!/bin/sh\ntrap '' XFSZ\nulimit -f 20\nexec '" + real.string() + "'\n" + archive +
                kovsfx::Trailer(archive.size());
       },
       {"  C:\\GAME\\fonts: BLOODY.COM MEDIEVAL.COM"}},
      {"the font extractor is killed half way",
       [] {
         const std::string archive = kovsfx::Pack(kFonts);
         return "#!/bin/sh\nprintf greek > GREEK.COM\nkill -9 $$\n" + archive +
                kovsfx::Trailer(archive.size());
       },
       {"  C:\\GAME\\fonts: BLOODY.COM MEDIEVAL.COM"}},
      {"an extractor without an archive fails",
       [] { return std::string("#!/bin/sh\nexit 3\n"); },
       {"  C:\\GAME\\fonts: not checked, the extractor ended with code 3"}},
      {"an extractor that cannot be started",
       [] { return std::string("#!/no/such/interpreter\n"); },
       {"  C:\\GAME\\fonts: not checked, the extractor could not be started"}},
  };
}

class RulanExtraction : public RulanTest, public ::testing::WithParamInterface<Extraction> {
 protected:
  ~RulanExtraction() override {
    std::error_code ec;
    fs::remove(fs::temp_directory_path() / ("kovsfx-full-" + std::to_string(::getpid())), ec);
  }
};

TEST_P(RulanExtraction, WhatAnExtractorLeftOutIsNamedUnderTheClosingLines) {
  const Extraction& c = GetParam();
  pf.WriteHostFile("DIST\\_setup.dll", c.setupDll());
  pf.WriteHostFile("DIST\\_ss.dll", WithArchive(RealExtractor(), kSavers));
  pf.SetStandIn("logo.exe", [](platform::HeadlessPlatform&, const platform::StartRecord&) {});
  pf.SetRealStarts(true);
  TypeInstall();
  EXPECT_EQ(Run(), platform::kFailedRun) << Screen();
  // The closing lines say one thing: not that the suite is installed.
  std::vector<std::string> expected = {
      "The installation is incomplete: the disk did not take these files in full:"};
  expected.insert(expected.end(), c.missing.begin(), c.missing.end());
  EXPECT_EQ(pf.Lines(), expected) << Screen();
  // The savers' extractor did its work, and says nothing.
  EXPECT_EQ(pf.ReadHostFile("GAME\\ss\\SS1.EXE"), "saver");
  EXPECT_FALSE(pf.HostFileExists("DIST\\_setup.exe"));
  EXPECT_FALSE(pf.HostFileExists("DIST\\_ss.exe"));
}

INSTANTIATE_TEST_SUITE_P(Table, RulanExtraction, ::testing::ValuesIn(Extractions()),
                         [](const ::testing::TestParamInfo<Extraction>& p) {
                           std::string n = p.param.what;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST_F(RulanTest, ExtractorsThatEndWellAddNothingToTheClosingLines) {
  pf.WriteHostFile("DIST\\_setup.dll", WithArchive(RealExtractor(), kFonts));
  pf.WriteHostFile("DIST\\_ss.dll", WithArchive(RealExtractor(), kSavers));
  pf.SetStandIn("logo.exe", [](platform::HeadlessPlatform&, const platform::StartRecord&) {});
  pf.SetRealStarts(true);
  TypeInstall();
  EXPECT_EQ(Run(), 0) << Screen();
  EXPECT_EQ(pf.Lines(),
            (std::vector<std::string>{"KOV v2.0 is installed.", "Now run INSTKOV.EXE."}));
  EXPECT_EQ(pf.ReadHostFile("GAME\\fonts\\GREEK.COM"), "greek");
  ASSERT_GE(pf.Starts().size(), 3u);
  EXPECT_EQ(pf.Starts()[1].exitCode, 0);
}

// ---- Nothing left behind ------------------------------------------------------------

// The files of a host folder (and below) that no installation should leave:
// copies on their way, temporaries, the extractor copies.
std::vector<std::string> Leftovers(const fs::path& root) {
  std::vector<std::string> found;
  if (!fs::exists(root)) return found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.starts_with("~RULAN~") || name.starts_with(".kov") || upper == "_SETUP.EXE" ||
        upper == "_SS.EXE")
      found.push_back(fs::relative(e.path(), root).string());
  }
  return found;
}

struct Ending {
  const char* what;
  std::function<void(RulanTest&)> arrange;
  int exitCode;
};

std::vector<Ending> Endings() {
  const std::string dead = std::to_string(DeadPid());
  return {
      {"a read-only launcher in the target stops the copy at its last step",
       [](RulanTest& t) {
         t.pf.WriteHostFile("GAME\\KOV.EXE", "read-only");
         fs::permissions(t.pf.HostPath("GAME\\KOV.EXE"), fs::perms::owner_read);
       },
       platform::err::kAccessDenied},
      {"the modem list is missing",
       [](RulanTest& t) { fs::remove(t.pf.HostPath("DIST\\KOVFILES\\modems.v_x")); },
       platform::err::kFileNotFound},
      {"DOS is too old",
       [](RulanTest& t) {
         t.pf.SetDosVersion({5, 0});
       },
       platform::kFailedRun},
      {"a killed installation left its copies and temporaries",
       [dead](RulanTest& t) {
         t.pf.WriteHostFile("GAME\\~RULAN~.exe", "half a launcher");
         t.pf.WriteHostFile("GAME\\.kovtmp-" + dead + "-4", "half a list");
         t.pf.WriteHostFile("DIST\\~RULAN~.exe", "half an extractor");
       },
       0},
  };
}

class RulanEnding : public RulanTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(RulanEnding, LeavesNoCopiesNorTemporariesBehind) {
  const Ending& c = GetParam();
  c.arrange(*this);
  TypeInstall();
  EXPECT_EQ(Run(), c.exitCode) << Screen();
  EXPECT_EQ(Leftovers(pf.HostPath("GAME")), std::vector<std::string>{}) << Screen();
  EXPECT_EQ(Leftovers(pf.HostPath("DIST")), std::vector<std::string>{}) << Screen();
  EXPECT_TRUE(pf.HostFileExists("DIST\\_setup.dll"));
}

INSTANTIATE_TEST_SUITE_P(Table, RulanEnding, ::testing::ValuesIn(Endings()),
                         [](const ::testing::TestParamInfo<Ending>& p) {
                           std::string n = p.param.what;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// A run-time error while the install box is up: a launcher in the target
// that cannot be replaced.
TEST_F(RulanTest, ARunTimeErrorStandsOnALineOfItsOwnBelowTheInstallBox) {
  pf.WriteHostFile("GAME\\KOV.EXE", "read-only");
  fs::permissions(pf.HostPath("GAME\\KOV.EXE"), fs::perms::owner_read);
  TypeInstall();
  EXPECT_EQ(Run(), platform::err::kAccessDenied) << Screen();
  int row = 0;
  for (int r = 1; r <= 25; ++r)
    if (Row(r) == "Runtime error 5: File access denied") row = r;
  ASSERT_GT(row, 1) << Screen();
  // Above it the box whole, its bottom frame included: the screen went up
  // one line to make room below it.
  EXPECT_EQ(pf.Text(8, row - 1, 65), "\xC8" + std::string(63, '\xCD') + "\xBC") << Screen();
  EXPECT_EQ(pf.Text(10, row - 5, 30), "Installing, Please Stand by...") << Screen();
  EXPECT_EQ(pf.AttrAt(1, row), 0x07);
}

// ---- Directory names -------------------------------------------------------------------

struct DirName {
  std::string typed;
  std::string bad;  // the component named on the screen, "" when accepted
};

class RulanDirName : public RulanTest, public ::testing::WithParamInterface<DirName> {};

TEST_P(RulanDirName, ADirectoryThatDosCouldNotNameIsRefusedAndAskedForAgain) {
  const DirName& c = GetParam();
  // The host folder of a refused name that is there already changes nothing.
  pf.WriteHostFile("MY GAME\\old.txt", "");
  // A refused name is taken back in the field as typed and another typed.
  const std::string again = c.bad.empty() ? "" : std::string(c.typed.size(), '\b') + "C:\\GAME\r";
  std::vector<std::string> refusalRow;  // the prompt's row as the field asks again
  onWrite = [&](const rulantest::Written& w) {
    if (w.text.starts_with("Not a DOS directory name: ") && w.col == 10 && w.row == 21)
      refusalRow.push_back(w.text);
  };
  TypeInstall(std::string(7, '\b') + c.typed + "\r" + again);
  const int code = Run();
  EXPECT_EQ(code, 0) << Screen();
  const std::string launcher =
      (c.typed.starts_with("C:\\") ? c.typed.substr(3) : "DIST\\" + c.typed) + "\\KOV.exe";
  if (c.bad.empty()) {
    EXPECT_TRUE(refusalRow.empty());
    EXPECT_TRUE(pf.HostFileExists(launcher)) << Screen();
    return;
  }
  // Refused once, on the prompt's line, cut to the box; the run went on
  // into the name typed next.
  ASSERT_EQ(refusalRow.size(), 1u) << Screen();
  EXPECT_EQ(refusalRow[0].size(), 61u);
  EXPECT_TRUE(refusalRow[0].starts_with("Not a DOS directory name: " + c.bad)) << refusalRow[0];
  EXPECT_FALSE(pf.HostFileExists(launcher));
  EXPECT_TRUE(pf.HostFileExists("GAME\\KOV.exe")) << Screen();
  EXPECT_EQ(Screen().find("Runtime error"), std::string::npos) << Screen();
  // No folder of the refused name was made.
  for (const auto& e : fs::directory_iterator(pf.DriveC())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "DIST" || name == "MY GAME" || name == "GAME") << e.path();
  }
  EXPECT_FALSE(pf.HostFileExists("DIST\\GAMES"));
  EXPECT_EQ(pf.ReadHostFile("GAME\\deisvox.un").substr(0, 9), "C:\\GAME\r\n");
}

// The refusal as it shows: on the prompt's line inside the inner frame,
// which stays whole, with the field below it holding the name as typed.
TEST_F(RulanTest, TheRefusalOfADirectoryNameStandsInsideTheBox) {
  pf.TypeKeys("x" + std::string(7, '\b') + "C:\\MY GAME\r");
  EXPECT_EQ(Run(), kScriptEnd);  // in the field again
  EXPECT_EQ(pf.Text(10, 21, 61), "Not a DOS directory name: MY GAME (no blank, 8.3 parts)      ");
  EXPECT_EQ(pf.AttrAt(10, 21), 0x0C);
  EXPECT_EQ(pf.Text(10, 22, 13), " C:\\MY GAME  ");
  for (int row = 21; row <= 22; ++row) {
    EXPECT_EQ(pf.Text(9, row, 1), "\xBA") << row;
    EXPECT_EQ(pf.Text(71, row, 1), "\xBA") << row;
  }
  EXPECT_EQ(pf.Crt().CursorCol(), 21);
  EXPECT_EQ(pf.Crt().CursorRow(), 22);
}

void PrintTo(const DirName& d, std::ostream* os) {
  *os << d.typed;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RulanDirName,
    ::testing::Values(DirName{"C:\\MY GAME", "MY GAME"}, DirName{"C:\\GAMES\\A;B", "A;B"},
                      DirName{"C:\\\"QUOTED\"", "\"QUOTED\""},
                      DirName{"C:\\LONGDIRNAME", "LONGDIRNAME"},
                      DirName{"C:\\GAME.LONG", "GAME.LONG"}, DirName{"C:\\A+B", "A+B"},
                      DirName{"GAMES\\SUB[1]", "SUB[1]"},
                      // Characters that DOS names may hold.
                      DirName{"C:\\A&B", ""}, DirName{"C:\\$(X)", ""}, DirName{"C:\\IT'S", ""}));

TEST(DosNames, AFolderDosCouldNotNameIsNeverMade) {
  platform::HeadlessPlatform pf;
  for (const char* name : {"MY GAME", "A;B", "LONGDIRNAME", "X.ABCD", "A*", ".HIDDEN"}) {
    EXPECT_EQ(pf.Fs().MkDir(std::string("C:\\") + name), platform::err::kPathNotFound) << name;
    EXPECT_FALSE(fs::exists(pf.DriveC() / name)) << name;
  }
  for (const char* name : {"GAME", "A&B", "$(X)", "IT'S", "KOV.V2"})
    EXPECT_EQ(pf.Fs().MkDir(std::string("C:\\") + name), 0) << name;
}

// ---- Long texts --------------------------------------------------------------------------

TEST_F(RulanTest, ALongDefaultDirectoryStaysInsideTheInstallBox) {
  rulantest::Dist d;
  d.rulanDat[2] = "C:\\" + std::string(297, 'D');
  LayOut(d);
  pf.TypeKeys("x");
  EXPECT_EQ(Run(), kScriptEnd);  // in the field
  // The prompt and the field end inside the inner frame, which stays whole.
  EXPECT_EQ(pf.Text(10, 21, 61),
            ("Enter Directory ( Default = C:\\" + std::string(297, 'D')).substr(0, 61));
  EXPECT_EQ(pf.Text(10, 22, 61), " C:\\" + std::string(56, 'D') + " ");
  for (int row = 21; row <= 22; ++row) {
    EXPECT_EQ(pf.Text(9, row, 1), "\xBA") << row;
    EXPECT_EQ(pf.Text(71, row, 1), "\xBA") << row;
  }
  EXPECT_EQ(pf.Text(9, 23, 63), "\xC8" + std::string(61, '\xCD') + "\xBC");
  EXPECT_EQ(Row(25), "");
}

}  // namespace
