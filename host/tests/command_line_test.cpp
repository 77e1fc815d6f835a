// Every program the suite builds, as a user on Linux first meets it: --help,
// -h and --version are answered on standard output, with status 0, before
// the program reads, writes or draws anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/tests/run_binary.h"
#include "host/version.h"
#include "platform/testing/paths.h"
#include "platform/testing/scratch.h"

namespace {

namespace fs = std::filesystem;
using hosttest::Ran;
using hosttest::RunBinary;

struct Program {
  const char* file;   // in the build's bin folder
  const char* name;   // as its usage names it
  const char* named;  // a word of its command line or environment that the usage names
};

const Program kPrograms[] = {
    {"kov", "kov", "/N_PASSWORD"},
    {"kov-relay", "kov-relay", "--bind ADDRESS"},
    {"rulan", "rulan", "/$Qjdc88"},
    {"kov-install", "install", "RULAN.EXE"},
    {"noswitch", "noswitch", "RULAN.EXE"},
    {"kovsfx", "kovsfx", "current directory"},
    {"kovpack", "kovpack", "OUTPUT EXTRACTOR"},
    {"uninstall", "uninstall", "DEISVOX.UN"},
    {"instkov", "instkov", "[FONT [SAVER]]"},
    {"logo", "logo", "FILE.PCX"},
    {"makelogo", "makelogo", "FILE.PCX"},
    {"readme", "readme", "README.VOX"},
    {"SS1.EXE", "SS1.EXE", "/$Oska"},
    {"SS2.EXE", "SS2.EXE", "/$Oska"},
    {"SS3.EXE", "SS3.EXE", "/$Oska"},
    {"SS4.EXE", "SS4.EXE", "/$Oska"},
    {"SS5.EXE", "SS5.EXE", "/$Oska"},
    {"NEWYEAR.EXE", "NEWYEAR.EXE", "COLORTERM"},
    {"BLOODY.COM", "BLOODY.COM", "KOV_TERMINAL"},
    {"GREEK.COM", "GREEK.COM", "KOV_TERMINAL"},
    {"MEDIEVAL.COM", "MEDIEVAL.COM", "KOV_TERMINAL"},
    {"MIDEVIL.COM", "MIDEVIL.COM", "KOV_TERMINAL"},
    {"SCRIBBLE.COM", "SCRIBBLE.COM", "KOV_TERMINAL"},
};

bool Empty(const fs::path& dir) {
  return fs::is_empty(dir);
}

TEST(HostOptions, EveryProgramAnswersBeforeItTouchesAnything) {
  for (const Program& p : kPrograms) {
    for (const char* word : {"--help", "-h", "--version"}) {
      SCOPED_TRACE(std::string(p.file) + " " + word);
      const platform::testing::TempDir here;
      const Ran r = RunBinary(platform::testing::BinDir() / p.file, {word}, here.path(),
                              {"DOS_DRIVE_C=" + here.path().string()});
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(r.err, "");
      if (std::string_view(word) == "--version") {
        EXPECT_EQ(r.out, std::string(p.name) + " (KOV) " + KOV_SUITE_VERSION + "\n");
      } else {
        EXPECT_EQ(r.out.rfind(std::string("Usage: ") + p.name, 0), 0u) << r.out;
        EXPECT_NE(r.out.find(p.named), std::string::npos) << r.out;
      }
      EXPECT_TRUE(Empty(here.path()));
    }
  }
}

// Anywhere on the command line: an answer that follows the DOS program's
// own words is still answered at once.
TEST(HostOptions, AWordAfterTheProgramsOwnIsAnsweredToo) {
  const platform::testing::TempDir here;
  const Ran r = RunBinary(platform::testing::BinDir() / "instkov", {"BLOODY.COM", "--help"},
                          here.path(), {"DOS_DRIVE_C=" + here.path().string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: instkov", 0), 0u) << r.out;
  EXPECT_TRUE(Empty(here.path()));
}

// Any other double-dash word is the DOS program's, as before: rulan takes it
// for a wrong switch.
TEST(HostOptions, AnotherDoubleDashWordIsTheDosProgramsOwn) {
  const platform::testing::TempDir here;
  const Ran r = RunBinary(platform::testing::BinDir() / "rulan", {"--helpme"}, here.path(),
                          {"DOS_DRIVE_C=" + here.path().string()});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Use 'INSTALL.EXE'"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Usage:"), std::string::npos) << r.out;
}

// Started in a folder outside drive C's folder, instkov would have begun at
// C:\ and made its data folder there: it stops, names both folders, and
// leaves both as they were.
TEST(StartedOutsideDriveC, InstKovStopsAndNamesTheFolders) {
  const platform::testing::TempDir drive, elsewhere;
  const Ran r = RunBinary(platform::testing::BinDir() / "instkov", {}, elsewhere.path(),
                          {"DOS_DRIVE_C=" + drive.path().string()});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const std::string canonical = fs::canonical(elsewhere.path()).string();
  EXPECT_NE(r.out.find("Started in " + canonical + ", outside drive C's folder " +
                       drive.path().string() + " (DOS_DRIVE_C)."),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(Empty(drive.path()));
  EXPECT_TRUE(Empty(elsewhere.path()));
}

}  // namespace
