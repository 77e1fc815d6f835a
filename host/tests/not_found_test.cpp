// A program that finds no installation (or no distribution) where it was
// started keeps its own lines first, then says which file it looked for in
// which DOS directory and host folder, drive C's folder with DOS_DRIVE_C,
// and where the suite's distribution is.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/instkov.h"
#include "installer/rulan.h"
#include "launcher/kov.h"
#include "platform/headless/headless.h"
#include "platform/testing/screen_rows.h"
#include "textui/start_folder.h"
#include "textui/suite.h"
#include "uninstaller/uninstall.h"

namespace {

namespace fs = std::filesystem;
using platform::HeadlessPlatform;

struct Stop {
  const char* program;
  std::function<int(HeadlessPlatform&)> run;
  std::vector<std::string> ownLines;  // the program's own last lines
  const char* lookedFor;
};

std::vector<Stop> Stops() {
  return {
      {"kov",
       [](HeadlessPlatform& pf) { return kov::Run(pf, {}); },
       {"Locating 'KOV.INI' : Not Found", textui::AbortLine()},
       "KOV.INI"},
      {"instkov",
       [](HeadlessPlatform& pf) {
         pf.WriteHostFile("GAMES\\KOV\\FONTS\\BLOODY.COM", "font");
         return instkov::Run(pf, {"BLOODY.COM", "SS1.EXE"});
       },
       {"- Cannot find 'KOV.INI'", textui::AbortLine()},
       "KOV.INI"},
      {"uninstall",
       [](HeadlessPlatform& pf) {
         pf.TypeKeys("yy");
         return uninstall::Run(pf, {});
       },
       {"Cannot find 'DEISVOX.UN'", textui::AbortLine()},
       "DEISVOX.UN"},
      {"rulan",
       [](HeadlessPlatform& pf) {
         pf.WriteHostFile("GAMES\\KOV\\_setup.dll", "fonts");
         pf.WriteHostFile("GAMES\\KOV\\_ss.dll", "savers");
         return rulan::Run(pf, {std::string(rulan::kSwitch)});
       },
       {"Cannot find 'RULAN.DAT'", textui::AbortLine()},
       "RULAN.DAT"},
      {"install",
       [](HeadlessPlatform& pf) { return rulan::RunStarter(pf, rulan::kSwitch); },
       {"Cannot find 'RULAN.EXE'", textui::AbortLine()},
       "RULAN.EXE"},
  };
}

TEST(NotFound, EachStopSaysWhereItLookedAndWhereTheDistributionIs) {
  for (const Stop& s : Stops()) {
    SCOPED_TRACE(s.program);
    HeadlessPlatform pf;
    fs::create_directories(pf.HostPath("GAMES\\KOV"));
    ASSERT_EQ(pf.Fs().ChDir("C:\\GAMES\\KOV"), 0);
    EXPECT_EQ(s.run(pf), platform::kFailedRun) << pf.Dump();
    const std::string root = pf.DriveC().string();
    std::vector<std::string> want = s.ownLines;
    const std::vector<std::string> where = platform::testing::ScreenRows(
        {std::string("Looked for ") + s.lookedFor + " in C:\\GAMES\\KOV, which is " +
             (pf.DriveC() / "GAMES" / "KOV").string() + " (drive C is " + root + ": DOS_DRIVE_C).",
         "The suite's distribution is in " + textui::DistributionFolder() +
             ": a game directory is installed from a copy of it in drive C."});
    want.insert(want.end(), where.begin(), where.end());
    const std::vector<std::string> lines = pf.Lines();
    ASSERT_GE(lines.size(), want.size()) << pf.Dump();
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(want.size()),
                                       lines.end()),
              want)
        << pf.Dump();
  }
}

// The distribution a game directory is installed from: beside the running
// program in a build (here the tests' own) or an installation, whose
// INSTALL.EXE is there.
TEST(NotFound, TheDistributionFolderHoldsTheInstaller) {
  const fs::path dist = textui::DistributionFolder();
  EXPECT_TRUE(dist.is_absolute()) << dist;
  if (fs::exists(dist)) {
    EXPECT_TRUE(fs::is_regular_file(dist / "INSTALL.EXE")) << dist;
  } else {
    EXPECT_EQ(dist.filename(), "kov") << "the installed lib/kov: " << dist;
  }
}

}  // namespace
