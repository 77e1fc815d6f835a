// rulan on the headless machine: the start-up report, the stops, the
// install screen, the installation and what it leaves on the disk.

#include "installer/tests/fixture.h"
#include "platform/dos/errors.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/screen_rows.h"
#include "textui/start_folder.h"
#include "textui/suite.h"

namespace {

using rulantest::Content;
using rulantest::Crlf;
using rulantest::kNames;
using rulantest::RulanTest;

// One mark for each of the eleven files copied: the ten slots and the modem list, the same eleven
// that the start-up check counts in percent.
const std::string kMarks(11, '\xB2');
// Backspaces that empty the field's default "C:\GAME".
const std::string kClearField(7, '\b');

// A string of blanks gives npos, and npos + 1 wraps to 0, so the whole string is erased and the
// result is empty.
std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Files compared without printing their bytes.
#define EXPECT_SAME_BYTES(a, b) EXPECT_TRUE((a) == (b)) << #a " differs from " #b

// ---- The start-up report ------------------------------------------------------

TEST_F(RulanTest, ReportShowsProcessorDosDateTimeAndTheFilesFound) {
  // The clock is read after 300 ms of the report's pauses.
  pf.SetNow({1998, 3, 1, 0, 9, 5, 2, 77});
  // 6.0 is the lowest version that passes; the table of stops below has 5.0 refused.
  pf.SetDosVersion({6, 0});
  EXPECT_EQ(Run(), kScriptEnd);  // at "Press a Key..." after the check
  // The clock starts at 09:05:02.77 and three pauses of 100 ms bring it to 09:05:03.07, so the
  // time row depends on the pauses moving the headless clock.
  const std::vector<std::string> expected = {
      "Rulan StartUp v1.03",
      "Initializing : Found 80286-Compatible system",
      "Found C:\\DIST / Dos v6.0",
      "               Found Sunday, 3/1/1998",
      "               Found 09:05:03.07",
      "Locating 'RULAN.DAT' : Found C:\\DIST\\RULAN.DAT",
      "Locating 'INSTALL.CFG' : Found C:\\DIST\\INSTALL.CFG",
      "Checking Files :  100%",
      "",
      " Complete...",
      "  Press a Key...",
  };
  // Screen rows count from 1, so expected[0] belongs to row 1.
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(Row(static_cast<int>(i) + 1), expected[i]) << Screen();
  // Each percentage at column 19 of row 8, in slot order.
  std::vector<std::string> percents;
  // The percentages overwrite one another in the same cells and the final screen holds just the
  // last; the write log still has them all.
  for (const auto& w : log)
    if (w.col == 19 && w.row == 8) percents.push_back(w.text);
  // The values fit n * 100 / 11 cut to a whole number: the third file gives 300 / 11 = 27, the
  // eleventh 100.
  EXPECT_EQ(percents, (std::vector<std::string>{"9%", "18%", "27%", "36%", "45%", "54%", "63%",
                                                "72%", "81%", "90%", "100%"}));
  // The start-up files' line, the report lines and the check: 100 ms each.
  EXPECT_EQ(pf.Delays(), std::vector<int>(22, 100));
  // The run stopped at the key, before any clean-up, so the copies made from the .dll files at
  // start-up are still there under their .exe names.
  EXPECT_EQ(pf.ReadHostFile("DIST\\_setup.exe"), "font extractor");
  EXPECT_EQ(pf.ReadHostFile("DIST\\_ss.exe"), "saver extractor");
}

TEST_F(RulanTest, GreetingsOnChristmasAndNewYearWaitForAKey) {
  struct Case {
    int month, day;
    const char* greeting;
  };
  // No key is scripted inside the loop, so both runs end at the greeting's own wait and leave its
  // screen to be read.
  for (const Case& c : {Case{12, 25, "Merry Christmas"}, Case{1, 1, "Happy New Year"}}) {
    pf.SetNow({1997, c.month, c.day, 3, 12, 0, 0, 0});
    EXPECT_EQ(Run(), kScriptEnd);  // waits for the key
    EXPECT_EQ(Row(1), "Rulan StartUp v1.03");
    EXPECT_EQ(Row(2), "Initializing :");
    EXPECT_EQ(Row(3), c.greeting);
    EXPECT_EQ(Row(4), "from OskaMarle Productions.");
    EXPECT_EQ(Row(5), "Press a Key...");
  }
  // After the key the report is drawn again on a cleared screen.
  pf.TypeKeys("k");
  // The clock still stands on 1 January from the loop's last case. This run therefore greets
  // again, takes the "k" there, and ends at the report's own key.
  EXPECT_EQ(Run(), kScriptEnd);
  EXPECT_EQ(Row(2), "Initializing : Found 80286-Compatible system") << Screen();
  EXPECT_EQ(Row(4), "               Found Wednesday, 1/1/1997") << Screen();
}

// ---- Stops -------------------------------------------------------------------------

struct Stop {
  const char* what;
  // Changes the laid-out distribution or the machine before the run; left empty where the
  // arguments alone cause the stop.
  std::function<void(RulanTest&)> arrange;
  std::vector<std::string> args;
  // Compared from the bottom up, so rows above these are not checked.
  std::vector<std::string> lines;  // the screen's last lines, in order
  int exitCode = 1;                // a refusal; a run-time error gives its number
  // A file of the distribution whose absence is followed by where it was
  // looked for.
  const char* lookedFor = nullptr;
};

// GoogleTest builds a new fixture for each row of the table, and its constructor lays the
// distribution out again, so a file removed by one row is back for the next.
class RulanStopTest : public RulanTest, public ::testing::WithParamInterface<Stop> {};

// The two abort lines are not interchangeable: this one follows a wrong switch and a failed check
// of the shipped files, the other a missing rulan.dat, install.cfg or rulan.exe.
const std::string kAbortA = textui::AbortLineAlt();
const std::string kAbortB = textui::AbortLine();
// Written out rather than taken from rulan::kSwitch: should the two differ, every row that uses it
// would end at "Use 'INSTALL.EXE'" instead of at its own stop.
const std::vector<std::string> kSwitchArgs = {"/$Qjdc88"};

// The switch must be the first argument and match in case, as the first three rows show. In the
// row of the third file, the percentage is written before the file is looked for, so 27% (3 of 11)
// stands in front of the message on the same line.
std::vector<Stop> Stops() {
  return {
      {"no switch", {}, {}, {"Use 'INSTALL.EXE'", kAbortA}},
      {"lower-case switch", {}, {"/$qjdc88"}, {"Use 'INSTALL.EXE'", kAbortA}},
      {"another word first", {}, {"/X", "/$Qjdc88"}, {"Use 'INSTALL.EXE'", kAbortA}},
      {"an 8086",
       [](RulanTest& t) { t.pf.SetProcessor(86); },
       kSwitchArgs,
       {"Initializing : You need a 80286-Compatible system to run KOV"}},
      {"DOS 5.0",
       [](RulanTest& t) {
         t.pf.SetDosVersion({5, 0});
       },
       kSwitchArgs,
       {"Initializing : Found 80286-Compatible system", "", "Found v5.0",
        "Should be at least v6.0"}},
      {"no rulan.dat",
       [](RulanTest& t) { std::filesystem::remove(t.pf.HostPath("DIST\\rulan.dat")); },
       kSwitchArgs,
       {"Locating 'RULAN.DAT' :", "Cannot find 'RULAN.DAT'", kAbortB},
       1,
       "RULAN.DAT"},
      {"no install.cfg",
       [](RulanTest& t) { std::filesystem::remove(t.pf.HostPath("DIST\\install.cfg")); },
       kSwitchArgs,
       {"Locating 'INSTALL.CFG' :", "Cannot find 'INSTALL.CFG'", kAbortB},
       1,
       "INSTALL.CFG"},
      {"no source folder",
       [](RulanTest& t) { std::filesystem::remove_all(t.pf.HostPath("DIST\\KOVFILES")); },
       kSwitchArgs,
       {"Checking Files :", "Cannot find directory 'KOVFILES'", kAbortA}},
      {"third file missing",
       [](RulanTest& t) { std::filesystem::remove(t.pf.HostPath("DIST\\KOVFILES\\KOV.i_i")); },
       kSwitchArgs,
       {"Checking Files :  27%Cannot find 'KOVFILES\\KOV.i_i'", kAbortA}},
      {"no _setup.dll",
       [](RulanTest& t) { std::filesystem::remove(t.pf.HostPath("DIST\\_setup.dll")); },
       kSwitchArgs,
       {"Please Wait While Copying StartUp Files", "Runtime error 2: File not found"},
       platform::err::kFileNotFound},
      {"a number line that is no number",
       [](RulanTest& t) {
         // Starts from the default texts, so that the one line changed here is the sole cause of
         // the stop.
         rulantest::Dist d;
         // The fifth line, "0" by default, is read as a number. The error comes before "Found" is
         // written, which is why the expected row ends at the colon.
         d.rulanDat[4] = "five";
         // Writes the whole distribution again over the one the constructor laid out.
         t.LayOut(d);
       },
       kSwitchArgs,
       {"Locating 'RULAN.DAT' :", "Runtime error 106: Invalid numeric format"},
       platform::err::kInvalidNumericFormat},
  };
}

TEST_P(RulanStopTest, EndsWithItsMessageAndInstallsNothing) {
  const Stop& s = GetParam();
  // Calling an empty std::function would throw, and the rows about the switch have none.
  if (s.arrange) s.arrange(*this);
  EXPECT_EQ(Run(s.args), s.exitCode) << Screen();
  std::vector<std::string> lines = s.lines;
  // The places searched depend on the machine, so these rows are asked of the same function that
  // words them for the user and put after the fixed lines.
  if (s.lookedFor != nullptr) {
    for (const std::string& row :
         platform::testing::ScreenRows(textui::NotFoundLines(pf, s.lookedFor)))
      lines.push_back(row);
  }
  // The message lines stand last on the screen.
  int last = 25;
  while (last > 1 && Row(last).empty()) --last;
  // For DOS 5.0 the last text is on row 5 and four lines are expected, so the comparison starts at
  // row 5 - 4 + 1 = 2, the row of "Initializing".
  const int first = last - static_cast<int>(lines.size()) + 1;
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(Row(first + static_cast<int>(i)), lines[i]) << s.what << "\n" << Screen();
  // None of these stops may come after the target directory has been made.
  EXPECT_FALSE(pf.HostFileExists("GAME")) << s.what;
  // The empty list is tested first because args[0] would not exist. Runs that got past the switch
  // may have copied the extractors, so nothing is asked of them here.
  if (s.args.empty() || s.args[0] != rulan::kSwitch) {
    EXPECT_FALSE(pf.HostFileExists("DIST\\_setup.exe")) << s.what;  // not even the extractors
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RulanStopTest, ::testing::ValuesIn(Stops()),
                         [](const ::testing::TestParamInfo<Stop>& p) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names: "DOS 5.0" becomes "DOS_5_0". Two descriptions that differ only
                           // in punctuation would clash.
                           std::string n = p.param.what;
                           // The cast below matters: isalnum is undefined for a negative char.
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST_F(RulanTest, ARunTimeErrorForAMissingModemListOrTargetParent) {
  std::filesystem::remove(pf.HostPath("DIST\\KOVFILES\\modems.v_x"));
  TypeInstall();
  EXPECT_EQ(Run(), platform::err::kFileNotFound);
  EXPECT_NE(Screen().find("Runtime error 2: File not found"), std::string::npos) << Screen();

  // Puts the modem list back so that the second run gets past it and fails for the target alone;
  // an empty list will do.
  pf.WriteHostFile("DIST\\KOVFILES\\modems.v_x", "");
  // The first run ended part of the way through and may have left another directory current, while
  // rulan looks for its files in the one it is started from.
  pf.Fs().ChDir("C:\\DIST");
  // C:\NO does not exist, and rulan makes just the last folder of a path, so this ends in a path
  // error rather than in two new folders.
  TypeInstall(kClearField + "C:\\NO\\GAME\r");
  EXPECT_EQ(Run(), platform::err::kPathNotFound);
  EXPECT_FALSE(pf.HostFileExists("NO"));
}

// ---- The installation ----------------------------------------------------------------

TEST_F(RulanTest, InstallsEveryFileWithTheRecordsAndRunsTheExtractorsInTheirFolders) {
  // Filled as the extractors start, so it holds their order and the directory current at that
  // moment.
  std::vector<platform::StartRecord> extractorsSaw;
  for (const char* name : {"_setup.exe", "_ss.exe"}) {
    pf.SetStandIn(name,
                  [&extractorsSaw](platform::HeadlessPlatform& m, const platform::StartRecord& r) {
                    extractorsSaw.push_back(r);
                    // Written to whatever directory is current, so the place where the file turns
                    // up proves where the extractor was run.
                    m.WriteHostFile(m.Fs().CurrentDir() + "\\EXTRACTED.TXT", r.program);
                  });
  }
  std::string progressRow, screenAtField;
  // The box is cleared before the run ends, so its progress row is kept here, as "Complete..." is
  // about to be written below it.
  onWrite = [&](const rulantest::Written& w) {
    if (w.text == "Complete..." && w.row == 22) progressRow = Row(21);
  };
  // Despite the variable's name, the row is taken when the logo viewer starts, while the start-up
  // report is still on the screen: row 11 is its key prompt.
  pf.SetStandIn("logo.exe", [&](platform::HeadlessPlatform&, const platform::StartRecord&) {
    screenAtField = Row(11);
  });
  TypeInstall();
  EXPECT_EQ(Run(), 0) << Screen();

  // Byte for byte, under their installed extensions.
  for (int slot = 0; slot < rulan::kSlots; ++slot) {
    // Four slots share the name KOV and two README; the installed extension tells them apart. The
    // slot number inside Content would show up a mix-up between them.
    const std::string name = std::string("GAME\\") + kNames[static_cast<std::size_t>(slot)] +
                             rulan::Slots()[static_cast<std::size_t>(slot)].installed;
    EXPECT_SAME_BYTES(pf.ReadHostFile(name), Content(slot)) << name;
  }
  // The modem list has no slot and is compared on its own.
  EXPECT_EQ(pf.ReadHostFile("GAME\\modems.vox"), pf.ReadHostFile("DIST\\KOVFILES\\modems.v_x"));
  // Files are copied under a ~RULAN~ name first and take their own name once whole; no such name
  // may remain.
  for (const auto& e : std::filesystem::directory_iterator(pf.HostPath("GAME")))
    EXPECT_EQ(e.path().filename().string().find("~RULAN~"), std::string::npos) << e.path();
  EXPECT_TRUE(std::filesystem::is_directory(pf.HostPath("GAME\\Fonts")));
  EXPECT_TRUE(std::filesystem::is_directory(pf.HostPath("GAME\\ss")));

  const std::string tp = pf.ReadHostFile("GAME\\KOV.TP");
  // Five records of 256 bytes each. Asserted, because the substr calls below would throw on a file
  // that is too short.
  ASSERT_EQ(tp.size(), 1280u);
  const std::array<std::string, 5> slots = {"GRP", textui::MakerNotice(), "KOV.TP", "KOV", "v2.0"};
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // A record is a length byte, the text, and zeros up to 255 bytes: "GRP" gives the byte 3,
    // three letters and 252 zeros. A text over 255 bytes would make the count of zeros wrap.
    const std::string expected =
        static_cast<char>(slots[i].size()) + slots[i] + std::string(255 - slots[i].size(), '\0');
    EXPECT_EQ(tp.substr(256 * i, 256), expected) << "slot " << i + 1;
  }
  // The target directory comes first, then the ten slots in their order, then the two files named
  // last.
  EXPECT_EQ(pf.ReadHostFile("GAME\\deisvox.un"),
            Crlf({"C:\\GAME", "C:\\GAME\\$1$1$1.pcx", "C:\\GAME\\KOV.exe", "C:\\GAME\\KOV.ini",
                  "C:\\GAME\\KOV.ico", "C:\\GAME\\KOV.txt", "C:\\GAME\\INSTKOV.exe",
                  "C:\\GAME\\UNINSTAL.exe", "C:\\GAME\\README.vox", "C:\\GAME\\README.exe",
                  "C:\\GAME\\LOGO.exe", "C:\\GAME\\KOV.TP", "C:\\GAME\\DIRS.VLX"}));

  // Index 9 is column 10, and 62 cells reach column 71, just inside the outer frame at columns 8
  // and 72. "D" stands for a folder that had to be made; the test of an existing target gets "-"
  // in both places. Had "Complete..." not been seen, progressRow would be empty and substr would
  // throw.
  EXPECT_EQ(Trimmed(progressRow.substr(9, 62)), "Progress : " + kMarks + "DD$U");
  // The logo viewer, then each extractor from StartDir in its own folder.
  ASSERT_EQ(pf.Starts().size(), 3u);
  EXPECT_EQ(pf.Starts()[0].program, "logo.exe");
  EXPECT_EQ(pf.Starts()[0].commandLine, "");
  EXPECT_EQ(pf.Starts()[0].curDir, "C:\\DIST");
  EXPECT_EQ(screenAtField, "  Press a Key...");
  ASSERT_EQ(extractorsSaw.size(), 2u);
  // The full path is needed: the extractor runs with its target folder current, where its own file
  // is not to be found.
  EXPECT_EQ(extractorsSaw[0].program, "C:\\DIST\\_setup.exe");
  EXPECT_EQ(extractorsSaw[0].curDir, "C:\\GAME\\FONTS");
  EXPECT_EQ(extractorsSaw[1].program, "C:\\DIST\\_ss.exe");
  EXPECT_EQ(extractorsSaw[1].curDir, "C:\\GAME\\SS");
  EXPECT_EQ(extractorsSaw[0].commandLine + extractorsSaw[1].commandLine, "");
  EXPECT_TRUE(pf.HostFileExists("GAME\\Fonts\\EXTRACTED.TXT"));
  EXPECT_TRUE(pf.HostFileExists("GAME\\ss\\EXTRACTED.TXT"));
  // The copies are gone again; the shipped extractors stay.
  EXPECT_FALSE(pf.HostFileExists("DIST\\_setup.exe"));
  EXPECT_FALSE(pf.HostFileExists("DIST\\_ss.exe"));
  EXPECT_TRUE(pf.HostFileExists("DIST\\_setup.dll"));

  // The closing lines on a cleared screen; TargetDir stays current.
  EXPECT_EQ(Row(1), "KOV v2.0 is installed.");
  EXPECT_EQ(Row(2), "Now run INSTKOV.EXE.");
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(Row(row), "") << row;
  EXPECT_EQ(pf.Fs().CurrentDir(), "C:\\GAME");
  // 500 ms per installation step, 1000 ms before the extraction.
  const std::vector<int>& d = pf.Delays();
  // Asserted, since the ranges below reach up to index 40.
  ASSERT_EQ(d.size(), 22u + 18 + 1);
  EXPECT_EQ(std::vector<int>(d.begin() + 22, d.begin() + 40), std::vector<int>(18, 500));
  EXPECT_EQ(d.back(), 1000);
}

TEST_F(RulanTest, InstallScreenShowsTheBoxesTextsAndTheFieldInYellowOnRed) {
  // One key passes the start-up prompt; the script then runs out in the directory field, which
  // leaves the install screen as drawn.
  pf.TypeKeys("x");
  EXPECT_EQ(Run(), kScriptEnd);  // in the field
  for (int row = 2; row <= 24; ++row) {
    EXPECT_EQ(pf.Text(1, row, 1), "\xB2") << row;
    EXPECT_EQ(pf.Text(80, row, 1), "\xB2") << row;
  }
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(Row(1), "\xAF Rulan v1.03 - " + textui::MakerNotice());
  // Light gray on blue in the last column: the title bar runs the full width, past the end of its
  // text.
  EXPECT_EQ(pf.AttrAt(80, 1), 0x17);
  EXPECT_EQ(pf.Text(20, 5, 1), "\xC9");
  EXPECT_EQ(pf.Text(60, 15, 1), "\xBC");
  EXPECT_EQ(pf.AttrAt(20, 5), 0x1F);
  EXPECT_EQ(pf.Text(31, 6, 8), "KOV v2.0");
  EXPECT_EQ(pf.AttrAt(31, 6), 0x17);
  // The rulan.dat lines with index 8 and 12 stand on rows 8 and 12, so the empty lines between
  // them are kept as empty rows.
  EXPECT_EQ(pf.Text(25, 8, 31), "The front end for Duke Nukem 3D");
  EXPECT_EQ(pf.Text(25, 12, 22), "below and press Enter.");
  EXPECT_EQ(pf.Text(8, 19, 1), "\xC9");
  EXPECT_EQ(pf.Text(9, 20, 1), "\xC9");
  EXPECT_EQ(pf.AttrAt(9, 20), 0x04);  // the inner frame red on black
  EXPECT_EQ(pf.Text(10, 21, 37), "Enter Directory ( Default = C:\\GAME )");
  EXPECT_EQ(pf.AttrAt(10, 21), 0x07);
  // The field: 61 cells from column 10, the text from column 11.
  EXPECT_EQ(pf.Text(10, 22, 8), " C:\\GAME");
  EXPECT_EQ(pf.AttrAt(10, 22), 0x4E);
  // The field's last cell: 10 + 61 - 1 = 70.
  EXPECT_EQ(pf.AttrAt(70, 22), 0x4E);
  EXPECT_EQ(pf.AttrAt(71, 22), 0x04);  // the inner frame again
  // Behind the default text: it starts at column 11 and is seven characters long, so the cursor
  // waits at 18.
  EXPECT_EQ(pf.Crt().CursorCol(), 18);
  EXPECT_EQ(pf.Crt().CursorRow(), 22);
}

TEST_F(RulanTest, EscOrAnEmptyFieldInstallsIntoTheDefault) {
  // Eight backspaces for seven characters: the one too many, typed in an empty field, does no
  // harm.
  for (const std::string& field : {std::string("\x1b"), std::string(8, '\b') + "\r"}) {
    // Without this the second round could pass on the files that the first one installed.
    std::filesystem::remove_all(pf.HostPath("GAME"));
    // A finished run leaves the target directory current, and rulan must start where its
    // distribution is.
    pf.Fs().ChDir("C:\\DIST");
    TypeInstall(field);
    EXPECT_EQ(Run(), 0) << Screen();
    EXPECT_SAME_BYTES(pf.ReadHostFile("GAME\\KOV.exe"), Content(1));
    EXPECT_EQ(pf.ReadHostFile("GAME\\deisvox.un").substr(0, 9), "C:\\GAME\r\n");
  }
}

TEST_F(RulanTest, ARelativeTargetIsTakenFromStartDirAndKeptAsTyped) {
  TypeInstall(kClearField + "games\\kov\r");
  // Makes DIST\GAMES, the parent folder, which rulan would not make itself.
  pf.WriteHostFile("DIST\\GAMES\\old.txt", "");
  EXPECT_EQ(Run(), 0) << Screen();
  EXPECT_SAME_BYTES(pf.ReadHostFile("DIST\\GAMES\\KOV\\LOGO.exe"), Content(9));
  const std::string un = pf.ReadHostFile("DIST\\GAMES\\KOV\\deisvox.un");
  // The first line, "GAMES\KOV" and its line end, takes 11 bytes, so the search from 11 finds the
  // end of the second line. The path stays relative but is in capitals, though it was typed in
  // small letters.
  EXPECT_EQ(un.substr(0, un.find("\r\n", 11) + 2), "GAMES\\KOV\r\nGAMES\\KOV\\$1$1$1.pcx\r\n");
  EXPECT_EQ(pf.Fs().CurrentDir(), "C:\\DIST\\GAMES\\KOV");
}

TEST_F(RulanTest, AnExistingTargetIsUsedAndItsFilesReplaced) {
  // Over 9000 bytes against the 2148 of Content(1): a copy written over the old file without
  // cutting it would leave a tail behind.
  pf.WriteHostFile("GAME\\KOV.EXE",
                   "an older launcher, longer than the new one" + std::string(9000, 'o'));
  // These two files also make the FONTS and SS folders, so rulan finds both there already.
  pf.WriteHostFile("GAME\\FONTS\\BLOODY.COM", "font");
  pf.WriteHostFile("GAME\\SS\\SS1.EXE", "saver");
  std::string progressRow;
  onWrite = [&](const rulantest::Written& w) {
    if (w.text == "Complete..." && w.row == 22) progressRow = Row(21);
  };
  TypeInstall();
  EXPECT_EQ(Run(), 0) << Screen();
  EXPECT_SAME_BYTES(pf.ReadHostFile("GAME\\KOV.EXE"), Content(1));
  EXPECT_EQ(Trimmed(progressRow.substr(9, 62)), "Progress : " + kMarks + "--$U");
  EXPECT_EQ(pf.ReadHostFile("GAME\\FONTS\\BLOODY.COM"), "font");
}

TEST_F(RulanTest, CtrlQDeletesTheExtractorCopiesAndLeavesTheTargetAlone) {
  // The key past the check, Enter to take the default, then Ctrl-Q (code 0x11) at the question
  // whether to go on.
  pf.TypeKeys("x\r\x11");
  EXPECT_EQ(Run(), 0) << Screen();
  // The screen is cleared afterwards, so this text can be found only in the write log.
  EXPECT_TRUE(WroteAt("Quiting...", 10, 21));
  EXPECT_FALSE(pf.HostFileExists("DIST\\_setup.exe"));
  EXPECT_FALSE(pf.HostFileExists("DIST\\_ss.exe"));
  // Nothing may be made in the target before the question has been answered.
  EXPECT_FALSE(pf.HostFileExists("GAME"));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Row(row), "") << row;
  // The text window must be the whole screen again, or later output would stay confined to the
  // box.
  EXPECT_EQ(pf.Crt().WinTop(), 1);
  EXPECT_EQ(pf.Crt().WinBottom(), 25);
  EXPECT_EQ(pf.Starts().size(), 1u);  // the logo viewer only
}

TEST_F(RulanTest, AnExtractorCopyThatCannotBeDeletedIsReportedAndTheRunGoesOn) {
  // Read-only: it cannot be opened for reading and writing.
  pf.SetStandIn("_setup.exe", [](platform::HeadlessPlatform& m, const platform::StartRecord&) {
    // Done while the extractor runs: by then rulan has made the copy, and it has yet to delete it.
    std::filesystem::permissions(m.HostPath("DIST\\_setup.exe"),
                                 std::filesystem::perms::owner_read);
  });
  std::string shown;
  onWrite = [&](const rulantest::Written& w) {
    if (w.text == "Press a Key...") shown = Row(4);
  };
  TypeInstall();
  // One key more than a plain installation needs, for the pause after the error message. KeysLeft
  // below shows that the pause took it.
  pf.TypeKeys("k");
  EXPECT_EQ(Run(), 0) << Screen();
  EXPECT_EQ(shown, "An Error Occured With '_Setup'");
  EXPECT_TRUE(pf.HostFileExists("DIST\\_setup.exe"));
  EXPECT_FALSE(pf.HostFileExists("DIST\\_ss.exe"));
  EXPECT_EQ(Row(1), "KOV v2.0 is installed.");
  EXPECT_EQ(pf.KeysLeft(), 0u);
}

// A disk that fills up in the middle of a copy (the shipped launcher is
// longer than the limit).
using platform::testing::FileSizeLimit;

TEST_F(RulanTest, ACopyCutShortByAFullDiskIsReportedAndNeverPassesForInstalled) {
  // 20000 bytes are over the limit of 8192 set below, while the other shipped files stay under
  // 3000, so this is the one copy that fails.
  pf.WriteHostFile(Shipped(1), std::string(20000, 'K'));
  // An earlier installation's launcher stays rather than being lost.
  pf.WriteHostFile("GAME\\KOV.EXE", "the launcher installed before");
  std::string boxRow;
  onWrite = [&](const rulantest::Written& w) {
    if (w.text == "Complete..." && w.row == 22) boxRow = Row(23);
  };
  TypeInstall();
  int code = 0;
  {
    // Lives for the run alone, so that the checks afterwards work without the limit.
    const FileSizeLimit limit(8192);
    code = Run();
  }
  EXPECT_EQ(code, 1) << Screen();  // an incomplete installation is a failed one
  // The new launcher was being written under the ~RULAN~ name and never became whole, so it did
  // not replace the old one.
  EXPECT_EQ(pf.ReadHostFile("GAME\\KOV.EXE"), "the launcher installed before");
  EXPECT_FALSE(pf.HostFileExists("GAME\\~RULAN~.exe"));
  EXPECT_SAME_BYTES(pf.ReadHostFile("GAME\\LOGO.exe"), Content(9));  // the next files went on
  EXPECT_EQ(pf.ReadHostFile("GAME\\KOV.TP").size(), 1280u);
  EXPECT_EQ(Trimmed(boxRow.substr(9, 62)), "Not copied in full: KOV.exe (Disk write error)");
  // The closing lines say one thing: the distribution's "installed" gives
  // way to what is missing.
  EXPECT_EQ(pf.Lines(),
            (std::vector<std::string>{
                "The installation is incomplete: the disk did not take these files in full:",
                "  C:\\GAME\\KOV.exe"}));
  EXPECT_EQ(Screen().find("installed."), std::string::npos) << Screen();
}

// ---- The starters ---------------------------------------------------------------

TEST_F(RulanTest, StartersClearTheScreenAndStartRulanWithTheirCommandLine) {
  struct Case {
    std::string_view commandLine;
    std::string firstRow;
  };
  for (const Case& c :
       {Case{rulan::kSwitch, "Rulan StartUp v1.03"}, Case{"", "Use 'INSTALL.EXE'"}}) {
    platform::HeadlessPlatform m;
    m.WriteHostFile("DIST\\RULAN.EXE", "rulan");
    m.Fs().ChDir("C:\\DIST");
    // Gives the starter something to clear; on an empty screen the check of "seen" would prove
    // nothing.
    m.Crt().Write("left over from before");
    std::string seen;
    m.SetStandIn("rulan.exe", [&](platform::HeadlessPlatform& mm, const platform::StartRecord& r) {
      seen = mm.Row(1);
      rulan::Run(mm, platform::SplitParams(r.commandLine));
    });
    EXPECT_EQ(rulan::RunStarter(m, c.commandLine), 0);
    ASSERT_EQ(m.Starts().size(), 1u);
    EXPECT_EQ(m.Starts()[0].program, "rulan.exe");
    EXPECT_EQ(m.Starts()[0].commandLine, c.commandLine);
    EXPECT_EQ(m.Starts()[0].curDir, "C:\\DIST");
    // The platform's Row keeps all 80 cells, unlike the fixture's, which trims them.
    EXPECT_EQ(seen, std::string(80, ' '));  // cleared before rulan starts
    if (c.commandLine.empty()) {
      EXPECT_EQ(m.Row(1).substr(0, 17), c.firstRow);
    }
  }
  // rulan's ending is the starter's.
  for (const int code : {0, 1, 3}) {
    platform::HeadlessPlatform m;
    // A shell script on the host serves as rulan.exe. It needs the execute permission and
    // SetRealStarts, or no real exit code would come back.
    m.WriteHostFile("DIST\\RULAN.EXE", "#!/bin/sh\nexit " + std::to_string(code) + "\n");
    std::filesystem::permissions(m.HostPath("DIST\\RULAN.EXE"), std::filesystem::perms::owner_all);
    m.Fs().ChDir("C:\\DIST");
    m.SetRealStarts(true);
    EXPECT_EQ(rulan::RunStarter(m, rulan::kSwitch), code);
  }
  // What rulan starts in turn leaves rulan's own record alone.
  {
    platform::HeadlessPlatform m;
    m.WriteHostFile("DIST\\RULAN.EXE", "rulan");
    m.Fs().ChDir("C:\\DIST");
    // The inner start fails and is recorded after rulan's own. A starter that looked at the latest
    // record would report that failure instead of 0.
    m.SetStandIn("rulan.exe", [](platform::HeadlessPlatform& mm, const platform::StartRecord&) {
      mm.RunProgram("NOTHERE.EXE", "");
    });
    EXPECT_EQ(rulan::RunStarter(m, rulan::kSwitch), 0);
    EXPECT_EQ(m.Starts().size(), 2u);
  }
  // Anywhere else there is no rulan.exe: a failed run that says so.
  platform::HeadlessPlatform elsewhere;
  EXPECT_EQ(rulan::RunStarter(elsewhere, rulan::kSwitch), 1);
  // A start that fails is recorded too, with started false.
  EXPECT_FALSE(elsewhere.Starts().at(0).started);
  std::vector<std::string> want = {"Cannot find 'RULAN.EXE'", kAbortB};
  for (const std::string& row :
       platform::testing::ScreenRows(textui::NotFoundLines(elsewhere, "RULAN.EXE")))
    want.push_back(row);
  EXPECT_EQ(elsewhere.Lines(), want);
  // A rulan.exe that is there but cannot be opened is not called missing.
  platform::HeadlessPlatform outside;
  // Written just to make the DIST folder, in which the link is then placed.
  outside.WriteHostFile("DIST\\KEEP", "");
  // The link leads out of the folder that stands for drive C:, so the name is found but the
  // machine refuses to open it.
  std::filesystem::create_symlink("/bin/true", outside.HostPath("DIST") / "RULAN.EXE");
  outside.Fs().ChDir("C:\\DIST");
  EXPECT_EQ(rulan::RunStarter(outside, rulan::kSwitch), 1);
  // The reason is given in place of the list of places searched, which would suggest that the file
  // was missing.
  EXPECT_EQ(outside.Lines(),
            (std::vector<std::string>{"Cannot start 'RULAN.EXE' (File access denied)", kAbortB}));
}

}  // namespace
