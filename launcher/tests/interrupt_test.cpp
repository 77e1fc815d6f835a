// Ctrl+C in the launcher: wherever it comes, the run ends as the quit box's
// "Y" ends it, with exit code 130, and every file is as a normal end from
// the same place leaves it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "launcher/tests/fixture.h"
#include "platform/testing/scratch.h"

namespace {

using kovtest::RunKov;
using kovtest::Trimmed;
using platform::HeadlessPlatform;
namespace fs = std::filesystem;

// Every file of drive C with what it holds.
std::map<std::string, std::string> Files(const HeadlessPlatform& pf) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(pf.DriveC())) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), pf.DriveC()).string();
    files[rel] = pf.ReadHostFile(rel);
  }
  return files;
}

// An installation whose password ("duke") is set and whose player has a
// name, copied into the folder to (a drive C of its own).
void Prepare(const fs::path& to) {
  static const platform::testing::TempDir prepared;
  static const bool done = [] {
    HeadlessPlatform pf(prepared.path());
    kovtest::LayOut(pf);
    pf.TypeKeys("duke\rduke\r");
    pf.TypeKey(platform::key::kCtrlQ);
    EXPECT_EQ(RunKov(pf), 0) << pf.Dump();
    pf.WriteHostFile("DUKE3D\\DUKEDAT\\$0009.dat", "NUKEM\r\n");
    return true;
  }();
  ASSERT_TRUE(done);
  fs::copy(prepared.path(), to, fs::copy_options::recursive);
}

struct Place {
  const char* where;
  // The keys and mouse states that lead there.
  std::function<void(HeadlessPlatform&)> there;
  // What ends the run there as the user would end it.
  std::function<void(HeadlessPlatform&)> normalEnd;
  int normalCode;
};

void ToMainScreen(HeadlessPlatform& pf) {
  pf.TypeKeys("duke\r ");  // the gate, the closing note
  pf.AddMouse({40, 12, 0});
}

void QuitBoxYes(HeadlessPlatform& pf) {
  pf.AddClick(34, 22);
  pf.TypeKey('y');
}

TEST(Interrupt, EndsAsTheQuitBoxsYesWithEveryFileAsANormalEndLeavesIt) {
  const std::vector<Place> places = {
      {"the password gate, its file unscrambled", [](HeadlessPlatform&) {},
       [](HeadlessPlatform& pf) { pf.TypeKeys("quit\r"); }, 0},
      {"the closing note of the start-up", [](HeadlessPlatform& pf) { pf.TypeKeys("duke\r"); },
       [](HeadlessPlatform& pf) { pf.TypeKey(platform::key::kCtrlQ); }, 0},
      {"the main screen", ToMainScreen, QuitBoxYes, 0},
      {"the players prompt, not answered",
       [](HeadlessPlatform& pf) {
         ToMainScreen(pf);
         pf.AddClick(5, 10);
       },
       [](HeadlessPlatform& pf) {
         pf.TypeKey('*');  // cancelled
         QuitBoxYes(pf);
       },
       0},
      {"the name prompt, half typed",
       [](HeadlessPlatform& pf) {
         ToMainScreen(pf);
         pf.AddClick(70, 14);
         pf.TypeKeys("jqk");  // no hot keys of the main screen
       },
       [](HeadlessPlatform& pf) {
         pf.TypeKeys("\b\b\b\r");  // taken back: the name as it was
         QuitBoxYes(pf);
       },
       0},
      {"the quit box itself",
       [](HeadlessPlatform& pf) {
         ToMainScreen(pf);
         pf.AddClick(34, 22);
       },
       [](HeadlessPlatform& pf) { pf.TypeKey('y'); }, 0},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.where);
    const platform::testing::TempDir normalDrive, drive;
    Prepare(normalDrive.path());
    Prepare(drive.path());
    HeadlessPlatform normal(normalDrive.path());
    ASSERT_EQ(normal.Fs().ChDir("C:\\DUKE3D"), 0);
    p.there(normal);
    p.normalEnd(normal);
    ASSERT_EQ(RunKov(normal), p.normalCode) << normal.Dump();

    HeadlessPlatform pf(drive.path());
    ASSERT_EQ(pf.Fs().ChDir("C:\\DUKE3D"), 0);
    p.there(pf);
    pf.TypeInterrupt();
    ASSERT_EQ(RunKov(pf), platform::kInterruptedCode) << pf.Dump();
    EXPECT_EQ(pf.KeysLeft(), 0u);
    // The screen of the quit box's "Y".
    EXPECT_EQ(Trimmed(pf.Row(1)), "KOV v2.0") << pf.Dump();
    EXPECT_EQ(Trimmed(pf.Row(2)), "Exited...");
    EXPECT_EQ(pf.Crt().Mode(), pf.Crt().StartMode());
    EXPECT_FALSE(pf.MousePointerVisible());
    // The password locked again, the option files as they were, nothing
    // half written.
    EXPECT_EQ(Files(pf), Files(normal));
  }
}

}  // namespace
