// Programs started in a host folder outside drive C's folder begin at C:\,
// a directory the user never chose. Those that write into or delete from
// their start directory stop at once and change nothing; the launcher, which
// then finds no KOV.INI, says why after its "Not Found".
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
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

// Every file below the drive's folder with its bytes.
std::map<std::string, std::string> Tree(HeadlessPlatform& pf) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(pf.DriveC())) {
    const std::string rel = fs::relative(e.path(), pf.DriveC()).string();
    files[rel] = e.is_regular_file() ? pf.ReadHostFile(rel) : "<folder>";
  }
  return files;
}

// What each of them would find at C:\: an installation to remove, a
// distribution to install from.
void LayOutRoot(HeadlessPlatform& pf) {
  std::string list = "C:\\\r\n";
  for (int i = 0; i < 12; ++i) list += "C:\\KOV.EXE\r\n";
  pf.WriteHostFile("deisvox.un", list);
  pf.WriteHostFile("KOV.EXE", "the launcher");
  pf.WriteHostFile("RULAN.EXE", "rulan");
  pf.WriteHostFile("RULAN.DAT", "1\r\n");
  pf.WriteHostFile("_setup.dll", "fonts");
  pf.WriteHostFile("_ss.dll", "savers");
}

struct Start {
  const char* name;
  std::function<int(HeadlessPlatform&)> run;
};

const Start kWriters[] = {
    {"instkov", [](HeadlessPlatform& pf) { return instkov::Run(pf, {}); }},
    {"uninstall", [](HeadlessPlatform& pf) { return uninstall::Run(pf, {}); }},
    {"rulan", [](HeadlessPlatform& pf) { return rulan::Run(pf, {std::string(rulan::kSwitch)}); }},
    {"install", [](HeadlessPlatform& pf) { return rulan::RunStarter(pf, rulan::kSwitch); }},
    {"noswitch", [](HeadlessPlatform& pf) { return rulan::RunStarter(pf, ""); }},
};

// The line that names both folders, as the 80 columns wrap it.
std::vector<std::string> OutsideLines(HeadlessPlatform& pf) {
  const std::string line = "Started in /home/user/elsewhere, outside drive C's folder " +
                           pf.Fs().DriveRoot('C').string() + " (DOS_DRIVE_C).";
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < line.size(); at += 80) rows.push_back(line.substr(at, 80));
  return rows;
}

TEST(StartedOutsideDriveC, ProgramsThatWriteWhereTheyStartStopAndChangeNothing) {
  for (const Start& s : kWriters) {
    SCOPED_TRACE(s.name);
    HeadlessPlatform pf;
    LayOutRoot(pf);
    pf.Fs().SetStartedOutside("/home/user/elsewhere");
    const auto before = Tree(pf);
    EXPECT_EQ(s.run(pf), 1) << pf.Dump();
    std::vector<std::string> want = OutsideLines(pf);
    want.push_back("Nothing was changed: start it in a directory of drive C, or set DOS_DRIVE_C.");
    want.push_back(textui::AbortLine());
    EXPECT_EQ(pf.Lines(), want) << pf.Dump();
    EXPECT_EQ(Tree(pf), before);
    EXPECT_TRUE(pf.Starts().empty());
  }
}

TEST(StartedOutsideDriveC, TheLaunchersNotFoundSaysWhere) {
  HeadlessPlatform pf;
  pf.Fs().SetStartedOutside("/home/user/elsewhere");
  EXPECT_EQ(kov::Run(pf, {}), 1) << pf.Dump();
  // The outside line first, then where it looked: C:\, the drive's folder.
  const std::vector<std::string> where = textui::NotFoundLines(pf, "KOV.INI");
  ASSERT_EQ(where.size(), 3u);
  EXPECT_EQ(platform::testing::ScreenRows({where[0]}), OutsideLines(pf));
  EXPECT_EQ(where[1], "Looked for KOV.INI in C:\\, which is " + pf.DriveC().string() +
                          " (drive C is " + pf.DriveC().string() + ": DOS_DRIVE_C).");
  std::vector<std::string> want = {"Locating 'KOV.INI' : Not Found", textui::AbortLine()};
  for (const std::string& row : platform::testing::ScreenRows(where)) want.push_back(row);
  const std::vector<std::string> lines = pf.Lines();
  ASSERT_GE(lines.size(), want.size()) << pf.Dump();
  EXPECT_EQ(
      std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(want.size()), lines.end()),
      want)
      << pf.Dump();
}

}  // namespace
