#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(Headless, TemporaryDriveCIsItsOwnAndGoesAway) {
  // Declared outside the block so that the path can still be looked up once its platform is gone.
  fs::path folder;
  {
    HeadlessPlatform pf;
    folder = pf.DriveC();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(pf.Fs().CurrentDir(), "C:\\");
    HeadlessPlatform other;
    EXPECT_NE(other.DriveC(), folder);
  }
  EXPECT_FALSE(fs::exists(folder));
}

// WriteHostFile makes missing folders in the case it is given. Later names are matched against
// what is on disk, so duke3d\NEW lands in Duke3D and makes no second folder beside it.
TEST(Headless, HostFilesAreFoundFromTheRootWithoutRegardToCase) {
  HeadlessPlatform pf;
  pf.WriteHostFile("C:\\Duke3D\\kov.ini", "line1\r\n");
  EXPECT_TRUE(fs::is_regular_file(pf.DriveC() / "Duke3D" / "kov.ini"));
  EXPECT_EQ(pf.ReadHostFile("DUKE3D\\KOV.INI"), "line1\r\n");
  EXPECT_EQ(pf.ReadHostFile("\\duke3d\\Kov.Ini"), "line1\r\n");
  // Relative paths start at the root whatever the current directory.
  ASSERT_EQ(pf.Fs().ChDir("C:\\DUKE3D"), 0);
  EXPECT_TRUE(pf.HostFileExists("duke3d\\kov.ini"));
  EXPECT_FALSE(pf.HostFileExists("kov.ini"));
  EXPECT_EQ(pf.ReadHostFile("missing.txt"), "");
  // The length is given because the literal starts with a NUL and would otherwise make an empty
  // string.
  pf.WriteHostFile("duke3d\\NEW\\a.dat", std::string("\0\x1a", 2));  // into the existing folder
  EXPECT_EQ(fs::file_size(pf.DriveC() / "Duke3D" / "NEW" / "a.dat"), 2u);
  // Steps above the root stay at the root, and the result has the case found on disk.
  EXPECT_EQ(pf.HostPath("C:\\..\\..\\DUKE3D"), pf.DriveC() / "Duke3D");
}

// Delay(0) adds no entry but still flushes, hence three entries and four flushes. Sound is entered
// by its length, 1500, not its pitch.
TEST(Headless, DelaysAreRecordedAndMoveTheClock) {
  HeadlessPlatform pf;
  pf.SetNow({1996, 6, 14, 5, 23, 59, 58, 50});
  const int flushes = pf.Flushes();
  pf.Delay(100);
  pf.Delay(0);
  pf.Sound(440, 1500);
  pf.Delay(60 * 60 * 1000);
  EXPECT_EQ(pf.Delays(), (std::vector<int>{100, 1500, 3600000}));
  EXPECT_EQ(pf.TotalDelayMs(), 3601600L);
  EXPECT_EQ(pf.Flushes(), flushes + 4);  // every pause shows the screen first
  const DateTime t = pf.Now();
  EXPECT_EQ(t.hour, 1);  // 23:59:58.50 + 3601.6 s, past midnight: the next day
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.hundredths, 10);
  EXPECT_EQ(t.day, 15);
  EXPECT_EQ(t.dayOfWeek, 6);
  pf.ClearDelays();
  EXPECT_TRUE(pf.Delays().empty());
}

// The clock shows hundredths but pauses are in milliseconds, so the part below a hundredth must
// carry over to the next pause. In the first case each pause is half a hundredth; dropping it
// would leave the clock standing, while 10 x 5 ms takes 59.99 s to 60.04 s.
TEST(Headless, ShortPausesAddUpAndTheDateTurns) {
  struct Case {
    DateTime from;
    int pauses, ms;
    DateTime to;
  };
  // 1996 has a 29 February and 1997 has none: three times 12 hours from noon on 28 February 1997
  // end at midnight on 2 March, and the weekday wraps from 5 over 6 to 0.
  const std::vector<Case> cases = {
      // Ten pauses of 5 ms are 5 hundredths.
      {{1996, 12, 31, 2, 23, 59, 59, 99}, 10, 5, {1997, 1, 1, 3, 0, 0, 0, 4}},
      {{1996, 2, 28, 3, 23, 59, 59, 0}, 1, 1000, {1996, 2, 29, 4, 0, 0, 0, 0}},
      {{1997, 2, 28, 5, 12, 0, 0, 0}, 3, 12 * 3600 * 1000, {1997, 3, 2, 0, 0, 0, 0, 0}},
      {{1996, 6, 14, 5, 8, 0, 0, 0}, 7, 3, {1996, 6, 14, 5, 8, 0, 0, 2}},
  };
  for (const Case& c : cases) {
    HeadlessPlatform pf;
    pf.SetNow(c.from);
    for (int i = 0; i < c.pauses; ++i) pf.Delay(c.ms);
    const DateTime t = pf.Now();
    const auto fields = [](const DateTime& d) {
      return std::vector<int>{d.year, d.month,  d.day,    d.dayOfWeek,
                              d.hour, d.minute, d.second, d.hundredths};
    };
    EXPECT_EQ(fields(t), fields(c.to)) << c.from.year << "-" << c.from.month << "-" << c.from.day;
  }
}

TEST(Headless, ToldDiskFreeIsDriveCsByEitherNumber) {
  HeadlessPlatform pf;
  EXPECT_GT(pf.DiskFree(), 0);  // the host's figure until one is told
  pf.SetDiskFree(1234);
  EXPECT_EQ(pf.DiskFree(), 1234);
  // Drives count from A as 1, so 3 is C. Drive 4 is not there and gives -1 even after a figure was
  // told.
  EXPECT_EQ(pf.DiskFree(3), 1234);
  EXPECT_EQ(pf.DiskFree(4), -1);
}

class RunProgramTest : public ::testing::Test {
 protected:
  RunProgramTest() {
    pf.WriteHostFile("DUKE3D\\DUKE3D.EXE", "MZ");
    pf.WriteHostFile("DUKE3D\\SS\\NEWYEAR.EXE", "MZ");
    EXPECT_EQ(pf.Fs().ChDir("C:\\duke3d"), 0);
  }
  HeadlessPlatform pf;
};

TEST_F(RunProgramTest, RecordsTheExactCommandLineAndTheCurrentDirectory) {
  std::vector<std::string> seen;
  pf.SetStandIn("duke3d.exe", [&](HeadlessPlatform& m, const StartRecord& rec) {
    seen.push_back(rec.commandLine);
    seen.push_back(m.Fs().CurrentDir());
    m.WriteHostFile("DUKE3D\\DONE.TXT", "x");
    Halt(3);  // the program's own end does not end its caller
  });
  EXPECT_EQ(pf.RunProgram("Duke3d.exe", "  /v1  /l3 "), 0);
  EXPECT_EQ(pf.RunProgram("ss\\newyear.exe", ""), 0);
  ASSERT_EQ(pf.Starts().size(), 2u);
  const StartRecord& first = pf.Starts()[0];
  EXPECT_EQ(first.program, "Duke3d.exe");
  EXPECT_EQ(first.commandLine, "  /v1  /l3 ");
  EXPECT_EQ(first.curDir, "C:\\DUKE3D");  // as DOS reports it
  EXPECT_TRUE(first.started);
  EXPECT_EQ(pf.Starts()[1].program, "ss\\newyear.exe");
  EXPECT_TRUE(pf.Starts()[1].started);
  EXPECT_EQ(seen, (std::vector<std::string>{"  /v1  /l3 ", "C:\\DUKE3D"}));
  EXPECT_TRUE(pf.HostFileExists("DUKE3D\\DONE.TXT"));
}

TEST_F(RunProgramTest, AProgramThatIsNotThereIsRecordedAsNotStarted) {
  bool ran = false;
  pf.SetStandIn("SETUP.EXE", [&](HeadlessPlatform&, const StartRecord&) { ran = true; });
  EXPECT_EQ(pf.RunProgram("SETUP.EXE", " x"), 2);
  EXPECT_EQ(pf.RunProgram("SS", ""), 2);  // a folder is no program
  EXPECT_NE(pf.RunProgram("C:\\NOWHERE\\SETUP.EXE", ""), 0);
  EXPECT_FALSE(ran);
  ASSERT_EQ(pf.Starts().size(), 3u);
  EXPECT_EQ(pf.Starts()[0].commandLine, " x");
  EXPECT_EQ(pf.Starts()[0].curDir, "C:\\DUKE3D");
  for (const StartRecord& rec : pf.Starts()) EXPECT_FALSE(rec.started) << rec.program;
}

// ParamsFromArgv drops argv[0] and splits the rest again, so "/MOUSE x" gives two words and the
// empty argument none.
TEST(Params, WordsAtBlanksAndTabs) {
  EXPECT_EQ(SplitParams("  /$Qjdc88\t two  "), (std::vector<std::string>{"/$Qjdc88", "two"}));
  EXPECT_TRUE(SplitParams(" \t ").empty());
  std::string a0 = "kov", a1 = "/MOUSE x", a2 = "", a3 = "y";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data()};
  EXPECT_EQ(ParamsFromArgv(4, argv), (std::vector<std::string>{"/MOUSE", "x", "y"}));
}

TEST(Random, FollowsTheRuntimeGenerator) {
  HeadlessPlatform pf;
  pf.SetRandSeed(0);
  std::vector<int> got;
  for (int i = 0; i < 6; ++i) got.push_back(pf.Random(100));
  EXPECT_EQ(got, (std::vector<int>{0, 3, 86, 20, 27, 67}));
  EXPECT_EQ(pf.Random(0), 0);
  EXPECT_EQ(pf.Random(-5), 0);

  // The clock seeds it: the same time gives the same numbers.
  HeadlessPlatform a, b;
  a.SetNow({1996, 6, 14, 5, 10, 20, 30, 40});
  b.SetNow({1996, 6, 14, 5, 10, 20, 30, 40});
  a.Randomize();
  b.Randomize();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.Random(1000), b.Random(1000));
  // One hundredth later must give another seed. Five numbers are compared together, since
  // different seeds can agree on a single draw.
  b.SetNow({1996, 6, 14, 5, 10, 20, 30, 41});
  a.Randomize();
  b.Randomize();
  std::vector<int> ra, rb;
  for (int i = 0; i < 5; ++i) {
    ra.push_back(a.Random(1000));
    rb.push_back(b.Random(1000));
  }
  EXPECT_NE(ra, rb);
}

// Copying leaves the cursor in column 8, so the report has to start a new line. Its text is 31
// characters long, and the blank checked after it shows that nothing is appended.
TEST(RunError, ReportsOnALineOfItsOwnAndEndsWithTheCode) {
  HeadlessPlatform pf;
  pf.Crt().Window(1, 1, 80, 24);
  pf.Crt().TextColor(14);
  pf.Crt().TextBackground(1);
  int code = RunGuarded(pf, [&] {
    pf.Crt().Write("Copying");
    pf.RunError(3);
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(pf.Row(1).substr(0, 8), "Copying ");
  EXPECT_EQ(pf.Row(2).substr(0, 31), "Runtime error 3: Path not found");
  EXPECT_EQ(pf.Row(2)[31], ' ');
  // A plain line, light grey on black, whatever the colours in force.
  EXPECT_EQ(pf.AttrAt(1, 2), 0x07);
  EXPECT_EQ(pf.AttrAt(40, 2), 0x07);
  EXPECT_EQ(pf.Crt().WhereY(), 3);

  // In column 1 no empty line is put first.
  code = RunGuarded(pf, [&] { pf.RunError(2); });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(pf.Text(1, 3, 31), "Runtime error 2: File not found");

  EXPECT_EQ(RunGuarded(pf, [] {}), 0);
  EXPECT_EQ(RunGuarded(pf, [] { Halt(7); }), 7);
  const int flushes = pf.Flushes();
  RunGuarded(pf, [] {});
  EXPECT_EQ(pf.Flushes(), flushes + 1);
}

// Wherever the cursor stands (in a box, over a line above the screen's
// last text), the report goes below everything the screen shows, never
// over it; a screen that is full scrolls up to make room.
TEST(RunError, StandsBelowTheScreensTextNeverOverABox) {
  struct Case {
    const char* what;
    std::function<void(HeadlessPlatform&)> draw;
    int reportRow;  // where the report stands at the end
    int keptRow;    // a row of the picture, and where it went
    int keptAt;
  };
  // Writes no letters: the blue background alone makes these rows count as shown. GotoXY is
  // relative to the inner window, so for rows 8 to 12 the cursor stands at column 13, row 10,
  // above the box's end.
  const auto box = [](HeadlessPlatform& pf, int top, int bottom) {
    pf.Crt().Window(10, top, 60, bottom);
    pf.Crt().TextBackground(1);
    pf.Crt().ClrScr();
    pf.Crt().Window(11, top + 1, 59, bottom);  // the cursor inside the box
    pf.Crt().GotoXY(3, 2);
  };
  // In the full screen case the report and the fresh line for the cursor need two rows, so the
  // box's row 25 moves up to 23, with the report on 24 and the cursor on 25.
  const Case cases[] = {
      {"a box in the middle, the cursor in it",
       [&](HeadlessPlatform& pf) {
         pf.Crt().Write("Installing");
         box(pf, 8, 12);
       },
       13, 8, 8},
      {"a line written over the top while the text goes on below",
       [](HeadlessPlatform& pf) {
         pf.Crt().GotoXY(1, 6);
         pf.Crt().Write("the last line");
         pf.Crt().GotoXY(5, 2);
       },
       7, 6, 6},
      {"a box down to the last row: the screen scrolls",
       [&](HeadlessPlatform& pf) { box(pf, 20, 25); }, 24, 25, 23},
      {"blanks on black are no text",
       [](HeadlessPlatform& pf) {
         pf.Crt().Write("top");
         pf.Crt().GotoXY(1, 9);
         pf.Crt().Write(std::string(80, ' '));
         pf.Crt().GotoXY(1, 2);
       },
       2, 1, 1},
  };
  for (const Case& c : cases) {
    HeadlessPlatform pf;
    c.draw(pf);
    // Read before the run, because scrolling may move the row to keptAt.
    const std::string kept = pf.Row(c.keptRow);
    EXPECT_EQ(RunGuarded(pf, [&] { pf.RunError(5); }), 5) << c.what;
    EXPECT_EQ(pf.TrimmedRow(c.reportRow), "Runtime error 5: File access denied") << c.what << "\n"
                                                                                 << pf.Dump();
    EXPECT_EQ(pf.AttrAt(1, c.reportRow), 0x07) << c.what;
    EXPECT_EQ(pf.Row(c.keptAt), kept) << c.what << "\n" << pf.Dump();
    // The cursor on a fresh line below it, for what comes after the program.
    EXPECT_EQ(pf.Crt().CursorRow(), c.reportRow + 1) << c.what;
    EXPECT_EQ(pf.Crt().CursorCol(), 1) << c.what;
  }
}

// Text in row 30 shows that the dump follows the text mode and does not stop at 25 rows.
TEST(Headless, DumpShowsEveryRow) {
  HeadlessPlatform pf{{}, TextMode{80, 30}};
  pf.Crt().GotoXY(3, 30);
  pf.Crt().Write("end");
  const std::string dump = pf.Dump();
  EXPECT_NE(dump.find("30|  end"), std::string::npos) << dump;
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 30);
}

}  // namespace
}  // namespace platform
