// The help pages of "/?" and "$RTUH", the printer check of "/$Byqqy" with
// each printer state, and the "/$XqPux" run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "launcher/tests/fixture.h"
#include "platform/dos/errors.h"
#include "platform/printer/cups.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/paths.h"
#include "platform/testing/private_cups.h"

namespace {

using kovtest::Crlf;
using kovtest::kScriptEnd;
using kovtest::LayOut;
using kovtest::Lines;
using kovtest::RunKov;
using platform::HeadlessPlatform;
using Strings = std::vector<std::string>;

// The text of "/?", one entry a screen row, blank rows included: fourteen entries. FullPage takes
// the first twelve, up to the "[/NOFONT]" line, so adding or removing a line here also means
// changing that count and the cursor rows expected below.
const Strings kPublicPage = {
    "KOV v2.0",
    "(c) 1997 OskaMarle Productions",
    "",
    "Parms:",
    "      'KOV.EXE' [/?] [/N_PASSWORD] [/CREDITS] [/ABOUT] [/MOUSE]",
    "",
    "[/?]          : Yer looking at it",
    "[/N_PASSWORD] : Change the Password",
    "[/CREDITS]    : The Credits for KOV",
    "[/ABOUT]      : Notice on KOV",
    "[/MOUSE]      : Use Mouse Counter",
    "[/NOFONT]     : Uses normal fonts ( Use 'INSTKOV.EXE' to select font again )",
    "",
    "THANX",
};

// Drops the last two entries of the public page, the blank line and "THANX", and appends eight of
// its own, which end in the same two: 12 + 8 = 20 lines. The tests use the result as the expected
// screen, printer job, saved copy and piped output, so one wrong character here fails them all.
Strings FullPage() {
  Strings page(kPublicPage.begin(), kPublicPage.begin() + 12);
  for (const char* line :
       {"$RTUH         : Yer looking at it too", "$LNPD         : Skip the Password screen",
        "$KILH         : See the Current Password", "/$Byqqy       : Print all of this",
        "/$XqPux       : Does all of the $O...", "              : stuff above", "", "THANX"})
    page.emplace_back(line);
  return page;
}

TEST(HelpPages, ThePublicPageNamesNoHiddenSwitch) {
  HeadlessPlatform pf;
  LayOut(pf);
  ASSERT_EQ(RunKov(pf, {"/?"}), 0);
  EXPECT_EQ(Lines(pf), kPublicPage);
  // Searches the whole screen dump, so that a hidden switch is found wherever it stands, and the
  // failure names it.
  for (const char* hidden : {"$RTUH", "$LNPD", "$KILH", "/$Byqqy", "/$XqPux"})
    EXPECT_EQ(pf.Dump().find(hidden), std::string::npos) << hidden;
  // Fourteen lines from row 1 leave the cursor at the start of row 15.
  EXPECT_EQ(pf.Crt().CursorRow(), 15);  // below the last line
  EXPECT_EQ(pf.AttrAt(1, 1), 0x07);
}

TEST(HelpPages, TheHiddenPageHasAllTwentyLines) {
  HeadlessPlatform pf;
  LayOut(pf);
  ASSERT_EQ(RunKov(pf, {"$RTUH"}), 0);
  EXPECT_EQ(Lines(pf), FullPage());
  // Twenty lines written, so the cursor is on row 21.
  EXPECT_EQ(pf.Crt().CursorRow(), 21);
  // Showing the hidden page must not start a print; that is the work of "/$Byqqy".
  EXPECT_TRUE(pf.Lpt().Jobs().empty());
}

// ---- The printer check ----------------------------------------------------------

struct CheckCase {
  const char* name;
  // Used up one result a write: {0, 159} lets the first write pass and fails the second with 159.
  // An empty list means that state decides from the first write on.
  std::vector<int> results;  // what the printer's writes report, in order
  int state;                 // and then from there on
  Strings screen;            // the lines after "Checking Printer..."
  bool printed;              // the page went to the printer, after the test lines
  bool saved;
};

// Each line ends in CR LF, as the page does after Crlf, so that the two can be joined into the
// text of one expected job.
const std::string kTestLines = "KOV v2.0\r\nTesting Printer\r\n";

// Appends the four lines the launcher shows whenever it gives up printing and writes the copy. The
// caller passes what stands before them: the error alone for a failed check, "Printing..." and the
// error for a failure in the page.
Strings Saving(std::initializer_list<std::string> before) {
  Strings s(before);
  for (const char* line : {"Cannot Print...", "", "Saving to 'PCHK.VOX'", "Complete..."})
    s.emplace_back(line);
  return s;
}

// The instantiation below puts "States/" before this suite's name, so the plain TEST(PrinterCheck,
// ...) cases form a separate suite and do not clash with this fixture.
class PrinterCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(PrinterCheck, PrintsOrSavesThePage) {
  const CheckCase& c = GetParam();
  HeadlessPlatform pf;
  LayOut(pf);
  pf.Lpt().QueueResults(c.results);
  pf.Lpt().SetState(c.state);
  // The exit code is 0 in every case, also when nothing could be printed: the failure shows only
  // on the screen and in the saved copy.
  ASSERT_EQ(RunKov(pf, {"/$Byqqy"}), 0);
  Strings want = {"Checking Printer..."};
  want.insert(want.end(), c.screen.begin(), c.screen.end());
  EXPECT_EQ(Lines(pf), want);
  // Only a printed page has its job compared; for the other cases the screen and the file are the
  // evidence.
  if (c.printed) {
    ASSERT_EQ(pf.Lpt().Jobs().size(), 1u);
    const std::string job = pf.Lpt().Jobs()[0];
    // With no queued results both test lines were accepted and stand before the page in the same
    // job. In "unknown_state" the first write reports an error that the check does not treat as a
    // printer fault, so printing goes on and the job holds the page alone.
    EXPECT_EQ(job, (c.results.empty() ? kTestLines : "") + Crlf(FullPage()));
  }
  EXPECT_EQ(pf.ReadHostFile("DUKE3D\\pchk.vox"), c.saved ? Crlf(FullPage()) : "");
  // A missing file reads as empty in the line above, so its absence has to be asked for
  // separately.
  EXPECT_EQ(pf.HostFileExists("DUKE3D\\pchk.vox"), c.saved);
}

// The states 152, 159, 160 and 162 fail the check itself and give its own wording, without
// "Printing...". In "fails_mid_page" six writes pass and the seventh reports 160, after the check
// is over, so the message takes the other form, "Printer Error 160, ...". Both ways end in the
// saved copy.
INSTANTIATE_TEST_SUITE_P(
    States, PrinterCheck,
    ::testing::Values(
        CheckCase{"ready", {}, 0, {"Printing...", "Complete..."}, true, false},
        CheckCase{"unknown_state",
                  {platform::err::kFileNotFound},
                  0,
                  {"Printing...", "Complete..."},
                  true,
                  false},
        CheckCase{"not_ready", {}, 152, Saving({"Drive Not Ready"}), false, true},
        CheckCase{"out_of_paper", {}, 159, Saving({"Printer Out Of Paper"}), false, true},
        CheckCase{"write_fault", {}, 160, Saving({"Device Write Fault"}), false, true},
        CheckCase{"general_failure", {}, 162, Saving({"HardWare Failure!"}), false, true},
        CheckCase{
            "second_test_line_fails", {0, 159}, 0, Saving({"Printer Out Of Paper"}), false, true},
        CheckCase{"fails_mid_page",
                  {0, 0, 0, 0, 0, 0, 160},
                  0,
                  Saving({"Printing...", "Printer Error 160, Device write fault"}),
                  false,
                  true}),
    [](const auto& p) { return std::string(p.param.name); });

// Here each write succeeds and only the closing of the job fails. The page counts as printed only
// once the job has ended, so the launcher must still report the error and save the copy.
TEST(PrinterCheck, WhenTheJobCannotBeEndedThePageIsSaved) {
  HeadlessPlatform pf;
  LayOut(pf);
  pf.Lpt().SetCloseResult(platform::err::kDriveNotReady);
  ASSERT_EQ(RunKov(pf, {"/$Byqqy"}), 0);
  EXPECT_EQ(Lines(pf),
            Saving({"Checking Printer...", "Printing...", "Printer Error 152, Drive not ready"}));
  EXPECT_EQ(pf.ReadHostFile("DUKE3D\\pchk.vox"), Crlf(FullPage()));
}

TEST(PrinterCheck, ACopyThatCannotBeWrittenIsReportedAndTheOldOneKept) {
  HeadlessPlatform pf;
  LayOut(pf);
  pf.Lpt().SetState(159);
  pf.WriteHostFile("DUKE3D\\PCHK.VOX", "an older copy\r\n");
  // Read-only for everyone, so replacing the copy has to fail with error 5. "Complete..." still
  // follows the error on the screen and the exit code stays 0.
  ASSERT_EQ(::chmod(pf.HostPath("DUKE3D\\PCHK.VOX").c_str(), 0444), 0);
  ASSERT_EQ(RunKov(pf, {"/$Byqqy"}), 0);
  EXPECT_EQ(Lines(pf),
            (Strings{"Checking Printer...", "Printer Out Of Paper", "Cannot Print...", "",
                     "Saving to 'PCHK.VOX'",
                     "Cannot write 'PCHK.VOX' : Error 5, File access denied", "Complete..."}));
  EXPECT_EQ(pf.ReadHostFile("DUKE3D\\PCHK.VOX"), "an older copy\r\n");
}

TEST(PrinterCheck, ACopyCutShortByAFullDiskIsReportedAndTheOldOneKept) {
  HeadlessPlatform pf;
  LayOut(pf);
  pf.Lpt().SetState(159);
  pf.WriteHostFile("DUKE3D\\PCHK.VOX", "an older copy\r\n");
  // Counts the entries of the folder afresh at each call. The count taken before the run includes
  // the old copy, so a leftover partial file would make the later one higher.
  const auto entries = [&] {
    const auto dir = std::filesystem::directory_iterator(pf.HostPath("DUKE3D"));
    return std::distance(begin(dir), end(dir));
  };
  const auto before = entries();
  {
    // The inner block keeps the limit to the run alone; it is gone before the files are read back
    // and compared.
    const platform::testing::FileSizeLimit full(512);  // the page is longer
    ASSERT_EQ(RunKov(pf, {"/$Byqqy"}), 0);
  }
  EXPECT_EQ(Lines(pf),
            (Strings{"Checking Printer...", "Printer Out Of Paper", "Cannot Print...", "",
                     "Saving to 'PCHK.VOX'",
                     "Cannot write 'PCHK.VOX' : Error 101, Disk write error", "Complete..."}));
  EXPECT_EQ(pf.ReadHostFile("DUKE3D\\PCHK.VOX"), "an older copy\r\n");
  EXPECT_EQ(entries(), before) << "nothing half-written is left";
}

// ---- "/$XqPux" -------------------------------------------------------------------

TEST(XqPux, PrintsShowsThePasswordAndAsksForItUnlessBypassIsAllowed) {
  // Each pass builds its own machine, so the setting file of the second pass cannot affect the
  // first.
  for (const bool bypass : {false, true}) {
    HeadlessPlatform pf;
    LayOut(pf);
    kovtest::WritePlainPassword(pf, "duke");
    if (bypass) pf.WriteHostFile("DUKE3D\\KOVSET.INI", "PasswordBypass=on\r\n");
    // Differs from the password "duke" set above, so the text "The Current Password is secret"
    // proves that the shown one is read from this file.
    pf.WriteHostFile("windows\\gen3dl.dll", "secret\r\n");
    std::vector<std::string> written;
    // The run writes several screens one after the other, and the last alone would not show the
    // earlier texts. The observer is a plain function pointer, so the list reaches it through ctx.
    pf.Crt().SetWriteObserver(
        [](void* ctx, std::string_view bytes, int, int) {
          static_cast<std::vector<std::string>*>(ctx)->emplace_back(bytes);
        },
        &written);
    pf.TypeKeys("ab");                              // the two "Press a Key..."
    if (bypass) pf.TypeKey(platform::key::kCtrlQ);  // the closing note
    const int code = RunKov(pf, {"/$XqPux"});
    // The list is destroyed before pf, being declared after it; unhooking keeps pf from holding a
    // pointer to it.
    pf.Crt().SetWriteObserver(nullptr, nullptr);
    // Matches a whole write, not a part of one, so each text must have been written in one piece.
    auto seen = [&written](const std::string& s) {
      return std::find(written.begin(), written.end(), s) != written.end();
    };
    EXPECT_TRUE(seen("KOV v2.0 StartUp"));
    EXPECT_TRUE(seen("Checking Printer..."));
    EXPECT_TRUE(seen("The Current Password is secret"));
    EXPECT_EQ(pf.Lpt().Jobs(), Strings{kTestLines + Crlf(FullPage())});
    // Both pauses took their key and, with the bypass, the closing note took Ctrl+Q; a spare key
    // would mean that a stop was skipped.
    EXPECT_EQ(pf.KeysLeft(), 0u);
    if (bypass) {
      EXPECT_EQ(code, 0);
      EXPECT_FALSE(seen("Enter Password"));
      EXPECT_TRUE(seen("OskaMarle Productions"));
    } else {
      EXPECT_EQ(code, kScriptEnd);  // the gate waits for the password
      EXPECT_EQ(pf.Text(33, 15, 14), "Enter Password") << pf.Dump();
    }
  }
}

TEST(XqPux, AKeyIsAwaitedAfterTheCheck) {
  HeadlessPlatform pf;
  LayOut(pf);
  // No keys are typed, so the run breaks off at the first wait, and the screen shows how far it
  // had come.
  ASSERT_EQ(RunKov(pf, {"/$XqPux"}), kScriptEnd);  // waits at the first key
  EXPECT_EQ(Lines(pf),
            (Strings{"Checking Printer...", "Printing...", "Complete...", "Press a Key..."}));
}

// ---- The real program and the real print service ----------------------------------

// The real launcher with its output into a file and no keys to read: what
// it wrote, and how it ended.
struct Piped {
  std::string out;
  // The raw status from waitpid. If the program cannot be spawned it stays -1, which WIFEXITED
  // does not take for a normal exit, so the callers' checks fail.
  int status = -1;
};
// Starts the built program on an empty temporary folder as drive C and waits for its end. The
// strings behind env and argv are locals that must live until the spawn, as only their pointers
// are passed.
Piped RunPiped(const std::string& sw) {
  platform::testing::TempDir drive;
  const std::string out = (drive.path() / "out.txt").string();
  const std::string kov = (platform::testing::BinDir() / "kov").string();
  const std::string setting = "DOS_DRIVE_C=" + drive.path().string();
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(const_cast<char*>(setting.c_str()));
  env.push_back(nullptr);
  char* argv[] = {const_cast<char*>(kov.c_str()), const_cast<char*>(sw.c_str()), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  Piped p;
  pid_t pid = -1;
  if (posix_spawn(&pid, kov.c_str(), &fa, nullptr, argv, env.data()) == 0)
    ::waitpid(pid, &p.status, 0);
  posix_spawn_file_actions_destroy(&fa);
  // Read after waitpid, when the output is complete, and before drive goes out of scope with the
  // file in it.
  p.out = platform::testing::Slurp(out);
  return p;
}

// The page piped into a file: plain lines, nothing else.
TEST(HelpPages, PipedTheyComeOutAsPlainLines) {
  for (const auto& [sw, page] :
       std::vector<std::pair<std::string, Strings>>{{"/?", kPublicPage}, {"$RTUH", FullPage()}}) {
    const Piped p = RunPiped(sw);
    EXPECT_TRUE(WIFEXITED(p.status) && WEXITSTATUS(p.status) == 0) << sw;
    std::string want;
    // Piped lines end in a bare "\n", unlike the CR LF of the printed and saved page.
    for (const auto& line : page) want += line + "\n";
    EXPECT_EQ(p.out, want) << sw;
  }
}

// A box drawn side by side, piped: its rows as the screen shows them, not
// its pieces in the order they were drawn.
TEST(HelpPages, TheAboutBoxPipedComesOutAsItLooks) {
  HeadlessPlatform pf;
  LayOut(pf);
  ASSERT_EQ(RunKov(pf, {"/ABOUT"}), 0);
  std::string want;
  // Rows 7 to 21 are the box of "/ABOUT"; the empty rows above it are not expected in the pipe.
  // Blanks at a row's end are cut, and a row of blanks alone would become an empty line, as npos +
  // 1 is 0.
  for (int row = 7; row <= 21; ++row) {
    const std::string drawn = pf.DrawnRow(row);
    want += drawn.substr(0, drawn.find_last_not_of(' ') + 1) + "\n";
  }
  const Piped p = RunPiped("/ABOUT");
  EXPECT_TRUE(WIFEXITED(p.status) && WEXITSTATUS(p.status) == 0);
  EXPECT_EQ(p.out, want);
}

using PrinterCheckOnCups = platform::testing::PrivateCups;

// Runs the check against a real CUPS queue in place of the headless printer. One job in the count
// shows that the test lines do not go out as a job of their own.
TEST_F(PrinterCheckOnCups, TheTestLinesAndThePageGoOutAsOneJob) {
  HeadlessPlatform pf;
  LayOut(pf);
  pf.UsePrinter(std::make_unique<platform::CupsPrinter>("LPT1"));
  ASSERT_EQ(RunKov(pf, {"/$Byqqy"}), 0);
  EXPECT_EQ(Lines(pf), (Strings{"Checking Printer...", "Printing...", "Complete..."}));
  const std::string job = kTestLines + Crlf(FullPage());
  EXPECT_EQ(Captured(job.size()), job);
  EXPECT_EQ(JobCount(), 1);
  EXPECT_FALSE(pf.HostFileExists("DUKE3D\\pchk.vox"));
}

TEST_F(PrinterCheckOnCups, AQueueOutOfPaperGetsNothingAndThePageIsSaved) {
  // Sets the queue's state reason to empty paper, which the launcher must report just as it does
  // state 159 of the headless printer.
  Admin(IPP_OP_CUPS_ADD_MODIFY_PRINTER, {"media-empty-error"});
  HeadlessPlatform pf;
  LayOut(pf);
  pf.UsePrinter(std::make_unique<platform::CupsPrinter>("LPT1"));
  ASSERT_EQ(RunKov(pf, {"/$Byqqy"}), 0);
  EXPECT_EQ(Lines(pf), Saving({"Checking Printer...", "Printer Out Of Paper"}));
  EXPECT_EQ(pf.ReadHostFile("DUKE3D\\pchk.vox"), Crlf(FullPage()));
  // Not even the test lines may reach the queue.
  EXPECT_EQ(JobCount(), 0);
}

}  // namespace
