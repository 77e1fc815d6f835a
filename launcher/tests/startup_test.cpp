// The launcher's start-up: the report, its failed checks, the switches, the
// New Year step, the closing note, the option files and the modem list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "launcher/tests/fixture.h"
#include "platform/testing/screen_rows.h"
#include "textui/start_folder.h"
#include "textui/suite.h"

namespace {

using kovtest::Install;
using kovtest::kScriptEnd;
using kovtest::LayOut;
using kovtest::Lines;
using kovtest::Remove;
using kovtest::RunKov;
using kovtest::Trimmed;
using platform::HeadlessPlatform;

// A screen with fewer than n rows comes back whole, so comparing it with a longer list fails on
// size instead of reading past the front.
std::vector<std::string> LastLines(const HeadlessPlatform& pf, std::size_t n) {
  std::vector<std::string> rows = Lines(pf);
  if (rows.size() > n) rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(n));
  return rows;
}

// An installation whose password is empty: one Enter passes the gate.
void LayOutOpen(HeadlessPlatform& pf, const Install& in = {}) {
  // The password is written after the layout, and its Enter is the first key queued. Keys a test
  // types afterwards are therefore read after the gate, usually by the closing note.
  LayOut(pf, in);
  kovtest::WritePlainPassword(pf, "");
  pf.TypeKeys("\r");
}

// Runs the start-up alone on a state of the test's own, so that what it
// loaded can be looked at. A key must be scripted for the closing note.
std::unique_ptr<kov::Kov> StartUpState(HeadlessPlatform& pf, std::vector<std::string> args = {}) {
  // The state lives on the heap so it can outlast the guarded run and go back to the caller. The
  // check is an EXPECT because ASSERT can't be used in a function that returns a value.
  auto k = std::make_unique<kov::Kov>(pf, std::move(args));
  EXPECT_EQ(platform::RunGuarded(pf, [&k] { kov::StartUp(*k); }), 0);
  return k;
}

// The two wordings of the abort line. In the table of failed checks the first ends the KOV.INI,
// game file and directory checks, the second the modem file and mouse checks.
const std::string kAbort = textui::AbortLine();
const std::string kAbortAlt = textui::AbortLineAlt();

// ---- The report ----------------------------------------------------------------

TEST(StartUpReport, FirstStartReportsEveryCheckAndWaitsAtTheNote) {
  HeadlessPlatform pf;
  LayOut(pf);
  // One option file starts with text in it, so finding it empty at the end shows it was cleared
  // and not merely created.
  pf.WriteHostFile("DUKE3D\\DUKEDAT\\$0004.dat", "/m\r\n");
  pf.TypeKeys("\r\r");  // an empty new password, then the same at the gate
  ASSERT_EQ(RunKov(pf), kScriptEnd) << pf.Dump();

  // The report has scrolled up by 14 rows: the password frame stands at the
  // top, the closing note at the bottom.
  const std::vector<std::string> golden = {
      "                        *       Enter Password        *",
      "                        *                             *",
      "                        *                             *",
      "                        *  *  *  *  *  *  *  *  *  *  *",
      "                            Type 'Quit' to Abort",
      "Locating 'KOV.TXT' : Found",
      "Locating 'C:\\DUKE3D\\DUKE3D.GRP' : Found",
      "Locating 'C:\\DUKE3D\\DIRDAT.DAT' : Found",
      "Locating 'C:\\DUKE3D\\SETUP.EXE' : Found",
      "Locating 'C:\\DUKE3D\\BUILD.EXE' : Found",
      "Locating 'C:\\DUKE3D\\EDITART.EXE' : Found",
      "Checking Directory Structure : Complete",
      "Clearing Data Files : O " + std::string(10, '\xAF') + " C",
      "Reading Modem File : .....",
      "Modem Configurations Found : 2",
      "Checking Modems : Done",
      "Initializing Mouse : Done",
      "& the Font...",
      " \xAF\xAF Complete...",
      " \xAF\xAF Press a Key...",
      "Note:",
      "Please read the file 'KOV.TXT' for information",
      "regarding KOV.  Yer can read it now.",
      "Just press [Ctrl + Q] to quit.",
  };
  // The list holds 24 rows, so "Clearing Data Files" is row 13 and "Just press" row 24. The colour
  // loop and the tests further down count on these positions.
  EXPECT_EQ(Lines(pf), golden) << pf.Dump();

  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      std::uint8_t want = 0x07;
      if (row == 1 && col >= 33 && col <= 46) want = 0x0F;                  // "Enter Password"
      // "Clearing Data Files : " takes 22 columns. "O" is therefore at 23, the ten marks at 25 to
      // 34, a blank at 35 and "C" at 36.
      if (row == 13 && (col == 23 || col == 24 || col == 36)) want = 0x0C;  // "O " and "C"
      if (row == 13 && col >= 25 && col <= 35) want = 0x0B;                 // the marks and a blank
      // Blanks show only their background (rows scrolled in while another
      // colour was set keep it in their blanks).
      if (pf.Text(col, row, 1) == " ")
        ASSERT_EQ(pf.AttrAt(col, row) & 0xF0, want & 0xF0) << "at (" << col << "," << row << ")";
      else
        ASSERT_EQ(pf.AttrAt(col, row), want) << "at (" << col << "," << row << ")\n" << pf.Dump();
    }
  }

  // The pauses: 100 ms per report step, 10 per modem record, 50 per
  // flashed entry.
  std::vector<int> pauses(34, 100);
  // The vector is compared in sequence: all 34 long pauses come before the first short one. The
  // five of 10 ms match the five dots after "Reading Modem File".
  pauses.insert(pauses.end(), 5, 10);
  // There are 49 flashes though only two configurations were found, the same number as with a full
  // table, so the flash does not depend on the modem count.
  pauses.insert(pauses.end(), 49, 50);
  EXPECT_EQ(pf.Delays(), pauses);

  // The font program ran once; the option files are empty but the name.
  ASSERT_EQ(pf.Starts().size(), 1u);
  EXPECT_EQ(pf.Starts()[0].program, "C:\\DUKE3D\\FONTS\\KOVFONT.COM");
  EXPECT_EQ(pf.Starts()[0].commandLine, "");
  // The loop stops at $0008.dat. $0009.dat holds the player name, which is kept across starts, so
  // only its existence is checked.
  for (char d = '0'; d <= '8'; ++d) {
    const std::string f = std::string("DUKE3D\\DUKEDAT\\$000") + d + ".dat";
    EXPECT_TRUE(pf.HostFileExists(f)) << f;
    EXPECT_EQ(pf.ReadHostFile(f), "") << f;
  }
  EXPECT_TRUE(pf.HostFileExists("DUKE3D\\DUKEDAT\\$0009.dat"));
}

TEST(StartUpReport, TheTopOfTheReportBeforeItScrolls) {
  // No key is typed, so the run ends at the password prompt, while the first rows of the report
  // are still on the screen.
  HeadlessPlatform gate;
  LayOut(gate);
  kovtest::WritePlainPassword(gate, "");
  // The fourth number is the day of the week, counted from Sunday as 0; 5 gives the "Friday"
  // expected below.
  gate.SetNow({1997, 3, 7, 5, 10, 0, 0, 0});
  gate.SetDosVersion({7, 10});
  // The two sizes differ so that a report which swapped total memory and largest block would fail.
  gate.SetMemory(612, 598);
  ASSERT_EQ(RunKov(gate), kScriptEnd);  // waits at the password prompt
  EXPECT_EQ(Trimmed(gate.Text(1, 1, 80)), "                               KOV v2.0 StartUp");
  for (int col = 1; col <= 80; ++col) {
    // The title's 16 characters fill columns 32 to 47 in black on red (0x40). The rest of the bar
    // is light grey on red (0x47).
    const bool title = col >= 32 && col < 32 + 16;
    ASSERT_EQ(gate.AttrAt(col, 1), title ? 0x40 : 0x47) << col;
  }
  EXPECT_EQ(Trimmed(gate.Row(3)), "Initializing : Found 80286-Compatible system");
  EXPECT_EQ(Trimmed(gate.Row(4)), "Found C:\\DUKE3D / 7.10 / Friday, 3/7/1997");
  EXPECT_EQ(Trimmed(gate.Row(5)), "Memory Available : 612Kb Memory For Use");
  EXPECT_EQ(Trimmed(gate.Row(6)), "Largest Free Block : 598Kb Memory For Use");
  EXPECT_EQ(Trimmed(gate.Row(7)), "Locating 'KOV.INI' : Found");
  EXPECT_EQ(Trimmed(gate.Row(8)), "Loading : Done");
  EXPECT_EQ(Trimmed(gate.Row(9)), "");
  EXPECT_EQ(gate.Text(1, 14, 24), "Verifying :             ");
  // The frame's title is on row 15 here. After the 14 rows of scrolling in the test above it is on
  // row 1.
  EXPECT_EQ(gate.Text(33, 15, 14), "Enter Password");
}

// ---- Failed checks ---------------------------------------------------------------

struct FailedCheck {
  // Becomes part of the test's name, once characters that GoogleTest does not accept there are
  // replaced.
  const char* name;
  // Runs on a complete, open installation and spoils one thing in it, so each case fails at its
  // own check and at no earlier one.
  std::function<void(HeadlessPlatform&)> breakIt;
  // Only the bottom of the screen is compared; the report lines above it may differ from case to
  // case.
  std::vector<std::string> lastLines;
  // The file whose absence is followed by where it was looked for.
  const char* lookedFor = nullptr;
};

class StartUpRefusal : public ::testing::TestWithParam<FailedCheck> {};

TEST_P(StartUpRefusal, EndsWithItsLinesAsAFailedRun) {
  HeadlessPlatform pf;
  // The queued Enter serves the cases that fail after the password gate. Those that fail before it
  // end with the key unread.
  LayOutOpen(pf);
  pf.WriteHostFile("DUKE3D\\DUKEDAT\\$0000.dat", "/q2\r\n");
  GetParam().breakIt(pf);
  ASSERT_EQ(RunKov(pf), 1) << pf.Dump();
  // The expected tail is put together after the run: the fixed lines first, then the search places
  // for cases with lookedFor set. NotFoundLines gives text lines while the screen is compared by
  // rows, hence the pass through ScreenRows.
  std::vector<std::string> want = GetParam().lastLines;
  if (GetParam().lookedFor != nullptr) {
    for (const std::string& row :
         platform::testing::ScreenRows(textui::NotFoundLines(pf, GetParam().lookedFor)))
      want.push_back(row);
  }
  EXPECT_EQ(LastLines(pf, want.size()), want) << pf.Dump();
  EXPECT_EQ(pf.Starts().size(), 0u);  // the font program has not run
}

std::vector<FailedCheck> FailedChecks() {
  // Each case lists the rows left at the bottom of the screen. A new check needs an entry here
  // with its exact wording and the abort line that belongs to it.
  std::vector<FailedCheck> cases = {
      {"Processor8086",
       [](HeadlessPlatform& pf) { pf.SetProcessor(86); },
       {"Initializing : You need a 80286-Compatible system to run KOV"}},
      {"NoKovIni",
       [](HeadlessPlatform& pf) { Remove(pf, "DUKE3D\\KOV.INI"); },
       {"Loca"
        "ting 'KOV.INI' : Not Found",
        kAbort},
       "KOV.INI"},
      {"KovIniIsAFifo",  // refused at once, never waited on
       [](HeadlessPlatform& pf) {
         // The real file must go first, because mkfifo fails on a name that exists. Opening a FIFO
         // to read normally blocks until a writer appears, so a start-up that simply opened it
         // would hang the test.
         Remove(pf, "DUKE3D\\KOV.INI");
         // A failed ASSERT leaves only this lambda, not the test that called it; the failure is
         // still recorded.
         ASSERT_EQ(::mkfifo(pf.HostPath("DUKE3D\\KOV.INI").c_str(), 0666), 0);
       },
       {"Locating 'KOV.INI' : Not Found", kAbort},
       "KOV.INI"},
      {"ShortKovIni",
       [](HeadlessPlatform& pf) {
         // With three lines in the file the fourth, the setup program's name, is empty. The path
         // looked for is then the directory and a bare backslash, as the expected row shows.
         pf.WriteHostFile("DUKE3D\\KOV.INI", "[KOV v2.0]\r\nDUKE3D.GRP\r\nDIRDAT.DAT\r\n");
       },
       {"Locating 'C:\\DUKE3D\\' : Not Found", kAbort}},
      {"EmptyDataDirLine",
       [](HeadlessPlatform& pf) { pf.WriteHostFile("DUKE3D\\DIRDAT.DAT", "\r\nC:\\X\r\n"); },
       {"Checking Directory Structure : Error", "Invalid directory", kAbort}},
      {"NoDataDir",
       [](HeadlessPlatform& pf) { Remove(pf, "DUKE3D\\DUKEDAT"); },
       {"Checking Directory Structure : Error", "Cannot find directory 'C:\\DUKE3D\\DUKEDAT'",
        kAbort}},
      {"NoModemFile",
       [](HeadlessPlatform& pf) { Remove(pf, "DUKE3D\\MODEMS.VOX"); },
       {"Reading Modem File : Not Found", kAbortAlt}},
      {"NoMouse",
       [](HeadlessPlatform& pf) {
         // The mouse is switched off both in the platform and through the environment. The test on
         // emptied option files sets only the variable and is refused as well.
         pf.SetMousePresent(false);
         pf.SetHostEnv("DOS_MOUSE", "none");
       },
       {"Initializing Mouse : Error", "Please Check Your Mouse Driver", kAbortAlt}},
  };
  const char* files[] = {"DUKE3D.GRP", "DIRDAT.DAT", "SETUP.EXE", "BUILD.EXE", "EDITART.EXE"};
  for (const char* f : files) {
    // The lambda copies the pointer f, which stays valid after the loop because it points to a
    // string literal. The file name also serves as the case name.
    cases.push_back({f,
                     [f](HeadlessPlatform& pf) { Remove(pf, std::string("DUKE3D\\") + f); },
                     {std::string("Locating 'C:\\DUKE3D\\") + f + "' : Not Found", kAbort}});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Checks, StartUpRefusal, ::testing::ValuesIn(FailedChecks()),
                         [](const auto& param) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "DUKE3D.GRP" becomes "DUKE3D_GRP". The cast is needed
                           // because isalnum is undefined for negative char values.
                           std::string n = param.param.name;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// A plain TEST can share the suite name with the cases above, since those are registered under
// "Checks/StartUpRefusal".
TEST(StartUpRefusal, OptionFilesEmptiedBeforeALaterRefusalStayEmpty) {
  HeadlessPlatform pf;
  LayOutOpen(pf);
  pf.WriteHostFile("DUKE3D\\DUKEDAT\\$0000.dat", "/q2\r\n");
  // The mouse is checked after the data files are cleared, so this refusal comes when "/q2" is
  // already gone. Moving the clearing behind the mouse check would break the test.
  pf.SetHostEnv("DOS_MOUSE", "none");
  ASSERT_EQ(RunKov(pf), 1);
  EXPECT_TRUE(pf.HostFileExists("DUKE3D\\DUKEDAT\\$0000.dat"));
  EXPECT_EQ(pf.ReadHostFile("DUKE3D\\DUKEDAT\\$0000.dat"), "");
}

TEST(StartUpRefusal, AMissingKovTxtIsReportedAndTheStartUpGoesOn) {
  HeadlessPlatform pf;
  Install in;
  // KOV.TXT is the one file whose absence is reported without ending the run; the other rows stay
  // where they are in the full report.
  in.withKovTxt = false;
  LayOutOpen(pf, in);
  ASSERT_EQ(RunKov(pf), kScriptEnd);  // at the closing note
  EXPECT_EQ(Trimmed(pf.Row(6)), "Locating 'KOV.TXT' : Not Found");
  EXPECT_EQ(Trimmed(pf.Row(24)), "Just press [Ctrl + Q] to quit.");
  long hundreds = 0;
  // The comparison yields 0 or 1, so the sum counts the 100 ms pauses. With the file present there
  // are 34.
  for (int d : pf.Delays()) hundreds += d == 100;
  EXPECT_EQ(hundreds, 35);  // one pause more than with the file
}

TEST(StartUpRefusal, AnOptionFileThatCannotBeMadeEndsWithTheRunTimeError) {
  HeadlessPlatform pf;
  LayOutOpen(pf);
  // A directory with the option file's name makes creating the file fail with DOS error 5, access
  // denied. That number is both the exit code and part of the message.
  std::filesystem::create_directories(pf.HostPath("DUKE3D\\DUKEDAT\\$0003.dat"));
  const int code = RunKov(pf);
  EXPECT_EQ(code, platform::err::kAccessDenied);
  // rfind with position 0 matches only at the start of the row, so whatever follows the error
  // number is left open.
  EXPECT_EQ(LastLines(pf, 1)[0].rfind("Runtime error 5", 0), 0u) << pf.Dump();
  EXPECT_EQ(pf.ReadHostFile("DUKE3D\\DUKEDAT\\$0002.dat"), "");
}

// ---- Switches ---------------------------------------------------------------------

std::string FontLine(const HeadlessPlatform& pf) {
  // Splits the file at each CR LF and gives the seventh line, the font program's path. Text after
  // the last CR LF is not counted. Too short a file gives "?", which matches neither expected
  // value, so it can't pass for a cleared line.
  std::string ini = pf.ReadHostFile("DUKE3D\\KOV.INI");
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = ini.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(ini.substr(start, at - start));
  return lines.size() >= 7 ? lines[6] : "?";
}

// Where a run with a given switch ends: at the ordinary password prompt, at the screen for
// "$KILH", or at the one for changing the password.
enum class Outcome { kGoesOn, kPasswordScreen, kChangeScreen };

struct DispatchCase {
  std::vector<std::string> args;
  Outcome outcome;
  // Whether KOV.INI has lost its font line. The file is inspected because these runs stop before
  // the font program would start.
  bool fontCleared;
};

class Dispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, OnlyTheFirstParameterCountsExactlyAsWritten) {
  HeadlessPlatform pf;
  LayOut(pf);
  // The empty password is stored but no Enter is typed, so a run that goes on stops at the prompt,
  // with the title bar still on row 1.
  kovtest::WritePlainPassword(pf, "");
  const DispatchCase& c = GetParam();
  const int code = RunKov(pf, c.args);
  switch (c.outcome) {
    case Outcome::kGoesOn:  // on to the password prompt, which waits
      EXPECT_EQ(code, kScriptEnd);
      EXPECT_EQ(pf.Text(32, 1, 16), "KOV v2.0 StartUp") << pf.Dump();
      EXPECT_EQ(pf.Text(33, 15, 14), "Enter Password") << pf.Dump();
      break;
    case Outcome::kPasswordScreen:
      // With the empty password stored above, this switch answers that there is none and ends as a
      // failed run with 1, without waiting for a key.
      EXPECT_EQ(code, 1);
      EXPECT_EQ(Lines(pf), (std::vector<std::string>{"There is no Password", kAbort}));
      break;
    case Outcome::kChangeScreen:
      EXPECT_EQ(code, kScriptEnd);  // waits for the old password
      EXPECT_EQ(Trimmed(pf.Row(1)), "Change Password System") << pf.Dump();
      break;
  }
  EXPECT_EQ(FontLine(pf), c.fontCleared ? "" : "C:\\DUKE3D\\FONTS\\KOVFONT.COM");
}

// A switch counts in all capitals or all small letters, not mixed: "/NOFONT" and "/nofont" clear
// the line, "/NoFont" does not. Only the first parameter is looked at, so "/NOFONT" after "/MOUSE"
// has no effect. The last six rows expect the same as a start without parameters.
INSTANTIATE_TEST_SUITE_P(
    Switches, Dispatch,
    ::testing::Values(DispatchCase{{}, Outcome::kGoesOn, false},
                      DispatchCase{{"/NOFONT"}, Outcome::kGoesOn, true},
                      DispatchCase{{"/nofont"}, Outcome::kGoesOn, true},
                      DispatchCase{{"/NoFont"}, Outcome::kGoesOn, false},
                      DispatchCase{{"/MOUSE", "/NOFONT"}, Outcome::kGoesOn, false},
                      DispatchCase{{"$KILH"}, Outcome::kPasswordScreen, false},
                      DispatchCase{{"$KILH", "/NOFONT"}, Outcome::kPasswordScreen, false},
                      DispatchCase{{"$kilh"}, Outcome::kGoesOn, false},
                      DispatchCase{{"/N_PASSWORD"}, Outcome::kChangeScreen, false},
                      DispatchCase{{"/n_password"}, Outcome::kChangeScreen, false},
                      DispatchCase{{"/N_Password"}, Outcome::kGoesOn, false},
                      DispatchCase{{"$LNPD"}, Outcome::kGoesOn, false},
                      DispatchCase{{"$rtuh"}, Outcome::kGoesOn, false},
                      DispatchCase{{"/$BYQQY"}, Outcome::kGoesOn, false},
                      DispatchCase{{"/$xqpux"}, Outcome::kGoesOn, false},
                      DispatchCase{{"/Credits"}, Outcome::kGoesOn, false},
                      DispatchCase{{"/About"}, Outcome::kGoesOn, false}));

TEST(Dispatch, WormsSwitchShowsATitleAndDecoratesTheBarButIgnoresTheRest) {
  HeadlessPlatform pf;
  LayOut(pf);
  kovtest::WritePlainPassword(pf, "");
  // Gathers what is written up to and including the first piece with a line feed; first then turns
  // false and later writes are ignored.
  struct Seen {
    std::string text;
    std::uint8_t attr = 0;
    bool first = true;
  } seen;
  // The observer is a plain function pointer with a context pointer, so the lambda may capture
  // nothing and reaches seen through ctx.
  pf.Crt().SetWriteObserver(
      [](void* ctx, std::string_view bytes, int, int) {
        auto* s = static_cast<Seen*>(ctx);
        if (!s->first) return;
        s->text += std::string(bytes);
        if (bytes.find('\n') != std::string_view::npos) s->first = false;
      },
      &seen);
  // The first line written in the run is the title.
  ASSERT_EQ(RunKov(pf, {"/$Rgxf_Pf", "/NOFONT"}), kScriptEnd);
  // The observer is taken off because it points at seen, which is destroyed before pf.
  pf.Crt().SetWriteObserver(nullptr, nullptr);

  const auto& titles = kov::WormsTitles();
  // Cuts the line ending off, leaving the bare title to look up in the list. Which title comes up
  // is not fixed, so any of them will do.
  std::string title = seen.text.substr(0, seen.text.find_first_of("\r\n"));
  EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
  EXPECT_EQ(pf.Delays().front(), 2000);

  // The bar keeps its title at columns 32 to 47, with a blank and a two-character mark on either
  // side and "Worms" at both ends. The additions are green on red (0x42), the title stays black on
  // red (0x40).
  EXPECT_EQ(pf.Text(1, 1, 5), "Worms");
  EXPECT_EQ(pf.Text(29, 1, 2), "-=");
  EXPECT_EQ(pf.Text(32, 1, 16), "KOV v2.0 StartUp");
  EXPECT_EQ(pf.Text(49, 1, 2), "=-");
  EXPECT_EQ(pf.Text(76, 1, 5), "Worms");
  EXPECT_EQ(pf.AttrAt(1, 1), 0x42);
  EXPECT_EQ(pf.AttrAt(30, 1), 0x42);
  EXPECT_EQ(pf.AttrAt(32, 1), 0x40);
  EXPECT_EQ(pf.AttrAt(80, 1), 0x42);
  EXPECT_EQ(FontLine(pf), "C:\\DUKE3D\\FONTS\\KOVFONT.COM");  // "/NOFONT" was not looked at
}

TEST(Dispatch, WormsTitleWritesInTheCurrentColoursThenClearsTheWindow) {
  HeadlessPlatform pf;
  LayOut(pf);
  auto k = kovtest::ReadyState(pf);
  pf.Crt().TextColor(12);
  pf.Crt().TextBackground(2);
  kov::WormsTitle(*k);
  EXPECT_EQ(pf.Delays(), std::vector<int>{2000});
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(pf.Row(row), std::string(80, ' '));
  // Background 2 and text colour 12 make 2 * 16 + 12 = 0x2C. Finding it on a cleared cell shows
  // that WormsTitle kept the colours it was called with.
  EXPECT_EQ(pf.AttrAt(40, 12), 0x2C);
}

TEST(Extras, FortyFourTitlesOfAtMost55Characters) {
  const auto& titles = kov::WormsTitles();
  for (const char* t : titles) {
    EXPECT_LE(std::string_view(t).size(), 55u) << t;
    EXPECT_NE(std::string_view(t).find("Worm"), std::string_view::npos) << t;
  }
  // The titles are compared as string_view because comparing the char pointers would compare
  // addresses. A duplicate would also go unnoticed in the next test, which gathers titles in a
  // set.
  for (std::size_t i = 0; i < titles.size(); ++i)
    for (std::size_t j = i + 1; j < titles.size(); ++j)
      EXPECT_NE(std::string_view(titles[i]), std::string_view(titles[j]));
}

TEST(Extras, EachTitleCanComeUp) {
  HeadlessPlatform pf;
  LayOut(pf);
  auto k = kovtest::ReadyState(pf);
  std::set<std::string> shown;
  pf.Crt().SetWriteObserver(
      [](void* ctx, std::string_view bytes, int, int) {
        // Pieces with a line ending are skipped so that only the bare title enters the set.
        if (bytes.find_first_of("\r\n") == std::string_view::npos)
          static_cast<std::set<std::string>*>(ctx)->emplace(bytes);
      },
      &shown);
  // The clock moves on by the title's pause, so each call draws anew.
  for (int i = 0; i < 500; ++i) kov::WormsTitle(*k);
  pf.Crt().SetWriteObserver(nullptr, nullptr);
  const auto& titles = kov::WormsTitles();
  // Equality works both ways: each title came up at least once in the 500 calls, and no other text
  // was written.
  EXPECT_EQ(shown, std::set<std::string>(titles.begin(), titles.end()));
}

// ---- New Year --------------------------------------------------------------------

TEST(NewYear, OnTheLastDayOfTheYearTheSaverRunsFirstAndAKeyIsAwaited) {
  HeadlessPlatform pf;
  LayOut(pf);
  kovtest::WritePlainPassword(pf, "");
  pf.SetNow({1996, 12, 31, 2, 23, 59, 0, 0});
  // The order matters: the New Year step takes "x" and leaves the Enter for the password gate. If
  // the step read no key, "x" would land in the password.
  pf.TypeKeys("x\r");                 // the key after the saver, then the password
  ASSERT_EQ(RunKov(pf), kScriptEnd);  // at the closing note
  // At least one, since the font program starts later in the same run; the saver must be the first
  // record.
  ASSERT_GE(pf.Starts().size(), 1u);
  EXPECT_EQ(pf.Starts()[0].program, "ss\\newyear.exe");
  EXPECT_EQ(pf.Starts()[0].commandLine, "");
  EXPECT_FALSE(pf.Starts()[0].started);  // not there: passed over, the key still read
  EXPECT_EQ(Trimmed(pf.Row(24)), "Just press [Ctrl + Q] to quit.");
}

TEST(NewYear, OnAnyOtherDayNothingRuns) {
  HeadlessPlatform pf;
  LayOut(pf);
  kovtest::WritePlainPassword(pf, "");
  // One day earlier at the same time of day, so only the date can make the difference.
  pf.SetNow({1996, 12, 30, 1, 23, 59, 0, 0});
  pf.TypeKeys("\r");
  ASSERT_EQ(RunKov(pf), kScriptEnd);
  // The single start is the font program, which shows that the run got past the gate with its one
  // Enter and that no key was taken before it.
  ASSERT_EQ(pf.Starts().size(), 1u);
  EXPECT_EQ(pf.Starts()[0].program, "C:\\DUKE3D\\FONTS\\KOVFONT.COM");
}

// ---- The closing note --------------------------------------------------------------

TEST(ClosingNote, CtrlQEndsWithoutTheMainScreen) {
  HeadlessPlatform pf;
  LayOutOpen(pf);
  pf.TypeKey(platform::key::kCtrlQ);
  ASSERT_EQ(RunKov(pf), 0);
  EXPECT_TRUE(Lines(pf).empty()) << pf.Dump();
  // On leaving, the text mode must be the one that was active at the start, and the screen must be
  // empty.
  EXPECT_EQ(pf.Crt().Mode(), pf.Crt().StartMode());
  for (int d : pf.Delays()) EXPECT_NE(d, 75);  // the title was never typed
}

TEST(ClosingNote, AnyOtherKeyOpensTheMainScreen) {
  HeadlessPlatform pf;
  LayOutOpen(pf);
  // A plain "q" is not Ctrl+Q, so it opens the main screen like other keys.
  pf.TypeKey('q');
  ASSERT_EQ(RunKov(pf), kScriptEnd);  // polling the mouse
  EXPECT_EQ(pf.Text(35, 2, 8), "KOV v2.0");
}

TEST(ClosingNote, AnExtendedKeyOpensTheMainScreenAndLeavesItsSecondCode) {
  HeadlessPlatform pf;
  LayOutOpen(pf);
  pf.TypeExtended(platform::key::kF1);
  ASSERT_EQ(RunKov(pf), kScriptEnd);
  EXPECT_EQ(pf.Text(35, 2, 8), "KOV v2.0");
  // An extended key arrives as two codes, a zero and then the key's own. The note reads one code
  // only, so the second is still queued for the main screen.
  ASSERT_EQ(pf.KeysLeft(), 1u);
  EXPECT_EQ(pf.ReadKey(), platform::key::kF1);
}

// ---- What the start-up loads ----------------------------------------------------------

TEST(StartUpState, KeepsTheDirectoriesTheIniLinesAndThePlayerName) {
  HeadlessPlatform pf;
  LayOutOpen(pf);
  pf.WriteHostFile("DUKE3D\\DUKEDAT\\$0009.dat", "DUKE\r\n");
  // Answers the closing note; without it the guarded run would run out of keys and not return 0.
  pf.TypeKeys(" ");
  auto k = StartUpState(pf);
  EXPECT_EQ(k->startDir, "C:\\DUKE3D");
  EXPECT_EQ(k->dataDir, "C:\\DUKE3D\\DUKEDAT");
  EXPECT_EQ(k->ini[3], "SETUP.EXE");
  EXPECT_EQ(k->ini[8], "v1.3D");
  EXPECT_EQ(k->menu.playerName, "DUKE");
  // Unlike the other option files, the name file is read and left as it was.
  EXPECT_EQ(pf.ReadHostFile("DUKE3D\\DUKEDAT\\$0009.dat"), "DUKE\r\n");
  EXPECT_EQ(pf.Fs().CurrentDir(), "C:\\DUKE3D");
  EXPECT_EQ(pf.Row(1), std::string(80, ' '));  // cleared for the main screen
}

TEST(StartUpState, AMissingNameFileIsMadeEmpty) {
  HeadlessPlatform pf;
  LayOutOpen(pf);
  Remove(pf, "DUKE3D\\DUKEDAT\\$0009.dat");
  pf.TypeKeys(" ");
  auto k = StartUpState(pf);
  EXPECT_TRUE(pf.HostFileExists("DUKE3D\\DUKEDAT\\$0009.dat"));
  EXPECT_EQ(pf.ReadHostFile("DUKE3D\\DUKEDAT\\$0009.dat"), "");
  EXPECT_EQ(k->menu.playerName, "");
}

// Builds a modem list in which an entry is three lines: name, init string and hang-up string. With
// separators a ";" line goes before each entry; entry 2 is then ";", "Modem 2", "ATZ2", "ATH2".
std::string ModemFile(int entries, bool separators) {
  std::string s;
  for (int i = 1; i <= entries; ++i) {
    if (separators) s += ";\r\n";
    s += "Modem " + std::to_string(i) + "\r\nATZ" + std::to_string(i) + "\r\nATH" +
         std::to_string(i) + "\r\n";
  }
  return s;
}

int Count(const std::vector<int>& v, int x) {
  return static_cast<int>(std::count(v.begin(), v.end(), x));
}

TEST(ModemTable, KeepsTheFirstFiftyEntriesAndReadsTheFileToItsEnd) {
  HeadlessPlatform pf;
  LayOutOpen(pf);
  pf.WriteHostFile("DUKE3D\\MODEMS.VOX", ModemFile(60, false));
  pf.TypeKeys(" ");
  std::vector<std::string> flashed;
  // Picks out the names flashed at the start of row 25. The digit test keeps out the report line
  // "Modem Configurations Found", which also begins with "Modem ".
  pf.Crt().SetWriteObserver(
      [](void* ctx, std::string_view bytes, int col, int row) {
        if (row == 25 && col == 1 && bytes.rfind("Modem ", 0) == 0 && bytes.size() > 6 &&
            std::isdigit(static_cast<unsigned char>(bytes[6])))
          static_cast<std::vector<std::string>*>(ctx)->emplace_back(bytes);
      },
      &flashed);
  auto k = StartUpState(pf);
  pf.Crt().SetWriteObserver(nullptr, nullptr);
  EXPECT_EQ(k->modemCount, 50);
  EXPECT_EQ(k->modems[0].name, "Modem 1");
  EXPECT_EQ(k->modems[49].name, "Modem 50");
  EXPECT_EQ(k->modems[49].init, "ATZ50");
  EXPECT_EQ(k->modems[49].hangup, "ATH50");
  // A dot for each of the 50 stored entries, and one more; the other ten
  // are read through without a pause.
  EXPECT_EQ(Count(pf.Delays(), 10), 51);
  EXPECT_EQ(Count(pf.Delays(), 50), 49);
  // Entries 1 to 49 were flashed at (1,25).
  ASSERT_EQ(flashed.size(), 49u);
  EXPECT_EQ(flashed[0], "Modem 1");
  EXPECT_EQ(flashed[48], "Modem 49");
}

TEST(ModemTable, ALongListIsReadThroughWithoutPausesPastTheTable) {
  HeadlessPlatform pf;
  LayOutOpen(pf);
  pf.WriteHostFile("DUKE3D\\MODEMS.VOX", ModemFile(10000, true));
  pf.TypeKeys(" ");
  const long before = pf.TotalDelayMs();
  auto k = StartUpState(pf);
  EXPECT_EQ(k->modemCount, 50);
  EXPECT_EQ(k->modems[49].name, "Modem 50");
  // The 34 report steps and 49 flashes take 3,400 + 2,450 = 5,850 ms, which leaves room for the
  // table's own dots. A pause of 10 ms for each of 10,000 entries would alone add 100,000 ms.
  EXPECT_LT(pf.TotalDelayMs() - before, 10000);  // not 10,000 entries' pauses
}

TEST(ModemTable, SeparatorsOnlyGiveNoEntriesAndAShortLastEntryAnEmptyHangUp) {
  {
    HeadlessPlatform pf;
    LayOutOpen(pf);
    pf.WriteHostFile("DUKE3D\\MODEMS.VOX", ";\r\n;\r\n;\r\n");
    pf.TypeKeys(" ");
    auto k = StartUpState(pf);
    EXPECT_EQ(k->modemCount, 0);
    // Three separators and one more make four pauses, so a separator line costs a pause even
    // though it stores nothing.
    EXPECT_EQ(Count(pf.Delays(), 10), 4);
  }
  {
    HeadlessPlatform pf;
    LayOutOpen(pf);
    // A ";" separates only where a name is expected. After "Zoom" the next line is the init string
    // whatever it holds, and the file then ends before a hang-up string.
    pf.WriteHostFile("DUKE3D\\MODEMS.VOX", ";\r\nZoom\r\n;\r\n");
    pf.TypeKeys(" ");
    auto k = StartUpState(pf);
    EXPECT_EQ(k->modemCount, 1);
    EXPECT_EQ(k->modems[0].name, "Zoom");
    EXPECT_EQ(k->modems[0].init, ";");  // taken as it is
    EXPECT_EQ(k->modems[0].hangup, "");
  }
}

// ---- ClearFontProgram --------------------------------------------------------------------

TEST(ClearFontProgram, RewritesTenLinesWithAnEmptyFontLine) {
  HeadlessPlatform pf;
  Install in;
  // The nine default lines become eleven. The rewrite empties the seventh, puts the maker's notice
  // in place of the tenth and drops the eleventh.
  in.iniLines.push_back("an old tenth line");
  in.iniLines.push_back("an eleventh");
  LayOut(pf, in);
  auto k = kovtest::ReadyState(pf);
  kov::ClearFontProgram(*k);
  EXPECT_EQ(pf.ReadHostFile("DUKE3D\\KOV.INI"),
            kovtest::Crlf({"[KOV v2.0]", "DUKE3D.GRP", "DIRDAT.DAT", "SETUP.EXE", "BUILD.EXE",
                           "EDITART.EXE", "", "C:\\DUKE3D\\SS\\KOVSS.EXE", "v1.3D",
                           textui::MakerNotice()}));
  EXPECT_TRUE(Lines(pf).empty());
}

TEST(ClearFontProgram, AShortFileGetsItsMissingLinesEmpty) {
  HeadlessPlatform pf;
  LayOut(pf);
  pf.WriteHostFile("DUKE3D\\KOV.INI", "one\r\ntwo\r\n");
  auto k = kovtest::ReadyState(pf);
  kov::ClearFontProgram(*k);
  EXPECT_EQ(pf.ReadHostFile("DUKE3D\\KOV.INI"),
            kovtest::Crlf({"one", "two", "", "", "", "", "", "", "", textui::MakerNotice()}));
}

TEST(ClearFontProgram, WithoutKovIniItSaysSoAndReturns) {
  HeadlessPlatform pf;
  LayOut(pf);
  Remove(pf, "DUKE3D\\KOV.INI");
  auto k = kovtest::ReadyState(pf);
  // Called without a guard: the abort line is printed, but the function must return normally and
  // must not create the file.
  kov::ClearFontProgram(*k);
  EXPECT_EQ(Lines(pf), (std::vector<std::string>{"Cannot find 'KOV.INI'", kAbort}));
  EXPECT_FALSE(pf.HostFileExists("DUKE3D\\KOV.INI"));
}

TEST(ClearFontProgram, AfterNoFontTheFontProgramNeverRuns) {
  HeadlessPlatform pf;
  LayOutOpen(pf);
  // The key passes the closing note, so the run gets beyond the point where the font program would
  // have started.
  pf.TypeKey('a');
  ASSERT_EQ(RunKov(pf, {"/NOFONT"}), kScriptEnd);  // at the main screen
  EXPECT_TRUE(pf.Starts().empty());
}

}  // namespace
