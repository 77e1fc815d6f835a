/*
 * Runs the whole configuration tool on headless machines whose drive C holds a small installation,
 * and checks what it leaves: the screen, KOV.INI, DIRDAT.DAT, DIRS.VLX and the exit code. LayOut
 * builds the installation and makes C:\KOV current, which must come before a run because the tool
 * takes its start folder from there. Answers come either as arguments or as typed keys, and the
 * choice matters for the screen: a typed answer ends the prompt's line, an argument does not. Two
 * derived machines add a hook at a key wait and a clock that moves when read, for the cases that
 * depend on what happens during a run.
 */
#include "config/instkov.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/errors.h"
#include "platform/headless/headless.h"
#include "platform/testing/descriptor_limit.h"
#include "platform/testing/screen_rows.h"
#include "textui/start_folder.h"
#include "textui/suite.h"

namespace {

using platform::HeadlessPlatform;

// KOV.INI's last line as both passes write it, taken from the same function the tool uses, so a
// change of its wording does not break these tests.
const std::string kNotice = textui::MakerNotice();

// The last line is ended too, so FileLines gives back exactly the lines that went in.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// Only lines ended by CR LF count: "a\r\nb" gives just "a", and an empty text gives no lines. A
// line that the tool left unended would therefore show up as missing.
std::vector<std::string> FileLines(const HeadlessPlatform& pf, const std::string& dosPath) {
  const std::string text = pf.ReadHostFile(dosPath);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

// The screen's rows without trailing blanks, down to the last written one.
std::vector<std::string> Lines(const HeadlessPlatform& pf) {
  return pf.Lines();
}

// A machine whose key waits can do something first: the place where the
// program waits for a typed answer, for changing the disk meanwhile.
class TestPlatform : public HeadlessPlatform {
 public:
  using HeadlessPlatform::HeadlessPlatform;
  // Run once, at the next wait for a key, and then dropped; set it again for a second wait.
  std::function<void(TestPlatform&)> onWait;

 protected:
  void WaitForKey() override {
    // The hook is emptied before it is called, so a wait that comes up inside it or after it does
    // not run it again.
    if (onWait) std::exchange(onWait, nullptr)(*this);
    // Keys typed by the hook satisfy the wait. Without any, the base class decides, which is how a
    // run that asks for too much input ends in ScriptExhausted instead of hanging.
    if (KeysLeft() == 0) HeadlessPlatform::WaitForKey();
  }
};

// An installation in C:\KOV as the installer leaves it: KOV.INI with ten
// lines and one more, the fonts and the savers; no data directory yet.
// The current directory is C:\KOV.
void LayOut(HeadlessPlatform& m) {
  // Each line has its own fate in a run: 1 to 6 and 9 are kept, 7 and 8 take the two choices, 10
  // becomes the notice and 11 is dropped.
  m.WriteHostFile("KOV\\KOV.INI",
                  Crlf({"[KOV v2.0]", "DUKE3D.GRP", "DIRDAT.DAT", "SETUP.EXE", "BUILD.EXE",
                        "EDITART.EXE", "old font", "old saver", "v1.3D", "old notice", "line 11"}));
  // README.TXT and EGAVGA.BGI must stay out of the lists, which take only *.COM and *.EXE. SS2.EXE
  // is made before SS1.EXE, yet the expected list has SS1.EXE first, so the order of making does
  // not count.
  for (const char* f : {"FONTS\\BLOODY.COM", "FONTS\\GREEK.COM", "FONTS\\README.TXT", "SS\\SS2.EXE",
                        "SS\\SS1.EXE", "SS\\EGAVGA.BGI"})
    m.WriteHostFile(std::string("KOV\\") + f, "program\r\n");
  EXPECT_EQ(m.Fs().ChDir("C:\\KOV"), 0);
}

// Gives each test its own laid-out machine. Run turns a wait for a key that no one typed into a
// test failure with the screen's dump, and returns -1, which no test here expects as an exit code.
class InstKovTest : public ::testing::Test {
 protected:
  InstKovTest() { LayOut(pf); }

  int Run(std::vector<std::string> args = {}) {
    try {
      return instkov::Run(pf, args);
    } catch (const platform::ScriptExhausted&) {
      ADD_FAILURE() << "instkov waited for a key\n" << pf.Dump();
      return -1;
    }
  }

  std::vector<std::string> Ini() const { return FileLines(pf, "KOV\\KOV.INI"); }

  TestPlatform pf;
};

// The walk's lines for the installation above, after a run.
const std::vector<std::string> kWalk = {
    "C:\\KOV\\DUKEDAT..", "C:\\KOV\\FONTSREADME.TXT", "C:\\KOV\\SSSS2.EXE", "C:\\KOVSS", "C:KOV",
};

TEST_F(InstKovTest, FirstRunMakesTheDataDirectoryAndItsFileAndWritesBothChoices) {
  // The saver is typed in small letters on purpose: the answer must reach KOV.INI as typed, not in
  // the spelling of the file on the disk.
  pf.TypeKeys("GREEK.COM\rss1.exe\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Lines(pf), (std::vector<std::string>{
                           "Creating Directory",
                           "Creating File",
                           "Select Font",
                           "BLOODY.COM GREEK.COM",
                           "- GREEK.COM",
                           "Select ScreenSaver",
                           "SS1.EXE SS2.EXE",
                           "- ss1.exe",
                       }))
      << pf.Dump();
  // Each list is one line ended after the last name's blank.
  EXPECT_EQ(pf.Row(4).substr(0, 22), "BLOODY.COM GREEK.COM  ");
  EXPECT_TRUE(std::filesystem::is_directory(pf.HostPath("KOV\\DUKEDAT")));
  // The path stands as the tool spells it, with a small "dukedat", while the walk's list shows the
  // folder's name on the disk, DUKEDAT.
  EXPECT_EQ(pf.ReadHostFile("KOV\\DIRDAT.DAT"), "C:\\KOV\\dukedat\r\n");
  EXPECT_EQ(Ini(),
            (std::vector<std::string>{"[KOV v2.0]", "DUKE3D.GRP", "DIRDAT.DAT", "SETUP.EXE",
                                      "BUILD.EXE", "EDITART.EXE", "C:\\KOV\\fonts\\GREEK.COM",
                                      "C:\\KOV\\ss\\ss1.exe", "v1.3D", kNotice}));
  // Each line is a directory's path with the last name found in it put straight behind. FONTS ends
  // with README.TXT, the empty DUKEDAT has only "..", and the root, listed last, gives "C:" and
  // "KOV".
  EXPECT_EQ(FileLines(pf, "KOV\\DIRS.VLX"), kWalk);
  // FindDrive goes to the root to learn the drive letter and must come back.
  EXPECT_EQ(pf.Fs().CurrentDir(), "C:\\KOV");
  EXPECT_EQ(pf.KeysLeft(), 0u);
}

TEST_F(InstKovTest, ASecondRunKeepsTheInstallationsLinesAndAppendsAnotherWalk) {
  pf.TypeKeys("BLOODY.COM\rSS1.EXE\r");
  ASSERT_EQ(Run(), 0);
  // A second machine on the same drive C: the files of the first run stay, while the screen and
  // the current directory start anew, hence the ChDir below.
  TestPlatform again(pf.DriveC());
  ASSERT_EQ(again.Fs().ChDir("C:\\KOV"), 0);
  // A first line that is not empty must be left alone, even when it names another folder.
  again.WriteHostFile("KOV\\DIRDAT.DAT", "D:\\ELSEWHERE\r\n");
  again.TypeKeys("GREEK.COM\rSS2.EXE\r");
  ASSERT_EQ(instkov::Run(again, {}), 0);
  // The font prompt as the first row shows that neither "Creating" message came, since the folder
  // and the file were already there.
  EXPECT_EQ(Lines(again)[0], "Select Font") << again.Dump();
  EXPECT_EQ(again.ReadHostFile("KOV\\DIRDAT.DAT"), "D:\\ELSEWHERE\r\n");
  const std::vector<std::string> ini = FileLines(again, "KOV\\KOV.INI");
  // Still ten lines after two runs: the passes replace lines and do not add to the file.
  ASSERT_EQ(ini.size(), 10u);
  EXPECT_EQ(ini[6], "C:\\KOV\\fonts\\GREEK.COM");
  EXPECT_EQ(ini[7], "C:\\KOV\\ss\\SS2.EXE");
  EXPECT_EQ(ini[8], "v1.3D");
  EXPECT_EQ(ini[9], kNotice);
  std::vector<std::string> twice = kWalk;
  twice.insert(twice.end(), kWalk.begin(), kWalk.end());
  EXPECT_EQ(FileLines(again, "KOV\\DIRS.VLX"), twice);
}

TEST_F(InstKovTest, AnswersFromTheCommandLineAreTakenVerbatimAndNothingIsRead) {
  // No file not.here exists, and the run still succeeds, because the answer is not checked against
  // the list. The third word is ignored.
  EXPECT_EQ(Run({"not.here", "ss1.exe", "third"}), 0);
  const std::vector<std::string> lines = Lines(pf);
  ASSERT_EQ(lines.size(), 7u) << pf.Dump();
  // The prompt stays, and what follows it comes on the same line.
  EXPECT_EQ(lines[4], "- Select ScreenSaver");
  EXPECT_EQ(lines[6], "-");
  EXPECT_EQ(pf.Crt().CursorRow(), 7);
  // The second prompt is "- " with nothing typed after it, so the cursor rests in column 3.
  EXPECT_EQ(pf.Crt().CursorCol(), 3);
  EXPECT_EQ(Ini()[6], "C:\\KOV\\fonts\\not.here");
  EXPECT_EQ(Ini()[7], "C:\\KOV\\ss\\ss1.exe");
}

TEST_F(InstKovTest, AnEmptyAnswerLeavesTheFolderAndItsSeparator) {
  // Only the font is given as an argument, so this bare Enter is the saver's answer.
  pf.TypeKeys("\r");
  EXPECT_EQ(Run({"BLOODY.COM"}), 0);
  EXPECT_EQ(Ini()[6], "C:\\KOV\\fonts\\BLOODY.COM");
  EXPECT_EQ(Ini()[7], "C:\\KOV\\ss\\");
}

TEST_F(InstKovTest, EmptyFoldersGiveEmptyListLines) {
  std::filesystem::remove_all(pf.HostPath("KOV\\FONTS"));
  std::filesystem::remove_all(pf.HostPath("KOV\\SS"));
  std::filesystem::create_directory(pf.HostPath("KOV\\FONTS"));
  std::filesystem::create_directory(pf.HostPath("KOV\\SS"));
  // A file that does not match *.EXE must leave the saver list as empty as the font list.
  pf.WriteHostFile("KOV\\SS\\NOTEXE.COM", "");
  EXPECT_EQ(Run({"A", "B"}), 0);
  EXPECT_EQ(Lines(pf),
            (std::vector<std::string>{"Creating Directory", "Creating File", "Select Font", "",
                                      "- Select ScreenSaver", "", "-"}))
      << pf.Dump();
}

TEST_F(InstKovTest, ALongListIsOneLineThatTheScreenWraps) {
  std::string list = "BLOODY.COM ";
  // Nine names of 12 characters and a blank make 117; with "BLOODY.COM " (11) and "GREEK.COM "
  // (10) the list has 138 characters, more than one row of 80.
  for (int i = 1; i <= 9; ++i) {
    const std::string name = "FONTNAM" + std::to_string(i) + ".COM";
    pf.WriteHostFile("KOV\\FONTS\\" + name, "");
    list += name + " ";
  }
  list += "GREEK.COM ";
  ASSERT_GT(list.size(), 80u);
  EXPECT_EQ(Run({"A", "B"}), 0);
  // The first 80 characters fill row 4 and the other 58 begin row 5. The next prompt then stands
  // on row 6, so the wrap added no empty row.
  EXPECT_EQ(pf.Row(4) + pf.Row(5).substr(0, list.size() - 80), list);
  EXPECT_EQ(pf.TrimmedRow(6), "- Select ScreenSaver");
}

TEST_F(InstKovTest, AShortKovIniIsReadWithEmptyLines) {
  pf.WriteHostFile("KOV\\KOV.INI", Crlf({"[KOV v2.0]", "DUKE3D.GRP", "DIRDAT.DAT", "SETUP.EXE"}));
  EXPECT_EQ(Run({"A.COM", "B.EXE"}), 0);
  EXPECT_EQ(Ini(),
            (std::vector<std::string>{"[KOV v2.0]", "DUKE3D.GRP", "DIRDAT.DAT", "SETUP.EXE", "", "",
                                      "C:\\KOV\\fonts\\A.COM", "C:\\KOV\\ss\\B.EXE", "", kNotice}));
}

TEST_F(InstKovTest, DirDatWithAnEmptyFirstLineIsWrittenAgainWithoutAMessage) {
  // With the folder in place "Creating Directory" does not appear, and the first row can show that
  // mending DIRDAT.DAT is silent.
  std::filesystem::create_directory(pf.HostPath("KOV\\DUKEDAT"));
  pf.WriteHostFile("KOV\\DIRDAT.DAT", "\r\nsecond\r\n");
  EXPECT_EQ(Run({"A", "B"}), 0);
  EXPECT_EQ(Lines(pf)[0], "Select Font");
  // The file is written anew, not patched, so its second line is gone as well.
  EXPECT_EQ(pf.ReadHostFile("KOV\\DIRDAT.DAT"), "C:\\KOV\\dukedat\r\n");
}

TEST_F(InstKovTest, WithoutKovIniTheFirstPassStops) {
  std::filesystem::remove(pf.HostPath("KOV\\KOV.INI"));
  EXPECT_EQ(Run({"A"}), 1);
  const std::vector<std::string> lines = Lines(pf);
  const std::vector<std::string> where =
      platform::testing::ScreenRows(textui::NotFoundLines(pf, "KOV.INI"));
  // Six rows come before the not-found lines: two "Creating" messages, the font heading, its list,
  // the prompt with the message behind it, and the abort line.
  ASSERT_EQ(lines.size(), 6u + where.size()) << pf.Dump();
  EXPECT_EQ(lines[4], "- Cannot find 'KOV.INI'");
  EXPECT_EQ(lines[5], textui::AbortLine());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()), where);
  EXPECT_EQ(pf.Crt().CursorRow(), 7 + static_cast<int>(where.size()));
  // The failed opening must not leave an empty KOV.INI behind.
  EXPECT_FALSE(pf.HostFileExists("KOV\\KOV.INI"));
  EXPECT_FALSE(pf.HostFileExists("KOV\\DIRS.VLX"));
}

// The first pass leaves a whole KOV.INI: the new font, the old saver and
// line 9 as they stood, so that a run stopped (or killed) before the second
// pass loses no line.
TEST_F(InstKovTest, KovIniGoneAtTheSecondPassStopsItAndLeavesTheFirstPasssForm) {
  // While the saver's answer is typed, KOV.INI is moved away.
  pf.onWait = [](TestPlatform& m) {
    // Renamed and not deleted, so that what the first pass wrote can still be read below.
    std::filesystem::rename(m.HostPath("KOV\\KOV.INI"), m.HostPath("KOV\\KOV.OLD"));
    // The answer is typed here and not before the run, because keys already waiting would leave
    // the program no reason to wait and the hook no chance to run.
    m.TypeKeys("SS1.EXE\r");
  };
  EXPECT_EQ(Run({"GREEK.COM"}), 1);
  std::vector<std::string> lines = Lines(pf);
  const std::size_t where =
      platform::testing::ScreenRows(textui::NotFoundLines(pf, "KOV.INI")).size();
  ASSERT_GE(lines.size(), 3u + where);
  // The not-found lines are cut off the end, so that the last three rows left are the answer, the
  // message and the abort line.
  lines.resize(lines.size() - where);
  EXPECT_EQ(lines[lines.size() - 3], "- SS1.EXE");
  EXPECT_EQ(lines[lines.size() - 2], "Cannot find 'KOV.INI'");
  EXPECT_EQ(lines.back(), textui::AbortLine());
  EXPECT_EQ(FileLines(pf, "KOV\\KOV.OLD"),
            (std::vector<std::string>{"[KOV v2.0]", "DUKE3D.GRP", "DIRDAT.DAT", "SETUP.EXE",
                                      "BUILD.EXE", "EDITART.EXE", "C:\\KOV\\fonts\\GREEK.COM",
                                      "old saver", "v1.3D", kNotice}));
  EXPECT_FALSE(pf.HostFileExists("KOV\\DIRS.VLX"));
}

// Failures the program does not foresee end it with the run-time error
// and its code; what was written before stays.
TEST_F(InstKovTest, AFailingFolderOrFileEndsTheRunWithItsErrorCode) {
  struct Case {
    const char* name;
    std::function<void(TestPlatform&)> spoil;
    int code;
    // Tells how far the run came: 11 is the installer's file untouched, 10 means that at least the
    // font pass has written it.
    std::size_t iniLines;  // KOV.INI's lines when the run ended
    const char* dirDat;    // DIRDAT.DAT then
  };
  auto remove = [](const char* what) {
    return [what](TestPlatform& m) { std::filesystem::remove_all(m.HostPath(what)); };
  };
  auto readOnly = [](const char* what) {
    return [what](TestPlatform& m) {
      m.WriteHostFile(what, "");
      std::filesystem::permissions(m.HostPath(what), std::filesystem::perms::owner_read);
    };
  };
  // The cases follow the order of the run's steps only loosely. A missing FONTS folder stops it
  // before the first pass (11 lines), a missing SS folder between the passes (10), and DIRS.VLX
  // fails after both (10). An empty DIRDAT.DAT text stands for a file not made as well as for one
  // left empty.
  const Case cases[] = {
      {"no fonts folder", remove("KOV\\FONTS"), 3, 11, "C:\\KOV\\dukedat\r\n"},
      {"no savers folder", remove("KOV\\SS"), 3, 10, "C:\\KOV\\dukedat\r\n"},
      {"a file in the data folder's place",
       [](TestPlatform& m) { m.WriteHostFile("KOV\\DUKEDAT", "file"); }, 5, 11, ""},
      {"a read-only DIRDAT.DAT with an empty line", readOnly("KOV\\DIRDAT.DAT"), 5, 11, ""},
      {"a read-only DIRS.VLX", readOnly("KOV\\DIRS.VLX"), 5, 10, "C:\\KOV\\dukedat\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlatform m;
    LayOut(m);
    c.spoil(m);
    EXPECT_EQ(instkov::Run(m, {"A", "B"}), c.code);
    const std::vector<std::string> lines = Lines(m);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Runtime error " + std::to_string(c.code) + ": " +
                                std::string(platform::ErrorText(c.code)))
        << m.Dump();
    EXPECT_EQ(FileLines(m, "KOV\\KOV.INI").size(), c.iniLines);
    EXPECT_EQ(m.ReadHostFile("KOV\\DIRDAT.DAT"), c.dirDat);
  }
}

// A clock that moves on by a fixed step whenever it is read, and a record
// of the screen at every flush.
class TickingPlatform : public TestPlatform {
 public:
  // Milliseconds added at each reading of the clock; 0 leaves the clock alone, so LayOut can run
  // before the step is set.
  int stepMs = 0;
  std::vector<std::vector<std::string>> flushed;
  void Flush() override {
    TestPlatform::Flush();
    flushed.push_back(Lines());
  }

 protected:
  platform::DateTime HostNow() override {
    // The time is taken before the step, so a reading does not include its own delay.
    platform::DateTime t = TestPlatform::HostNow();
    if (stepMs) TestPlatform::HostDelay(stepMs);
    return t;
  }
};

TEST(InstKovWalk, ALongWalkShowsACountThatIsGoneWhenItEnds) {
  TickingPlatform pf;
  LayOut(pf);
  for (int i = 0; i < 200; ++i)
    std::filesystem::create_directory(pf.HostPath("D" + std::to_string(i)));
  // Typed, not given as arguments: Enter after "B" moves the cursor to column 1 of a new row,
  // where the count is then drawn by itself.
  pf.TypeKeys("A\rB\r");
  // The count looks at the clock at every 32nd directory. At 400 ms a reading, the third look, at
  // 96 directories, comes 1200 ms after the start and passes the one-second threshold.
  pf.stepMs = 400;
  ASSERT_EQ(instkov::Run(pf, {}), 0);
  const std::vector<std::string> expected = {
      "Creating Directory", "Creating File",   "Select Font", "BLOODY.COM GREEK.COM", "- A",
      "Select ScreenSaver", "SS1.EXE SS2.EXE", "- B"};
  EXPECT_EQ(Lines(pf), expected) << pf.Dump();
  // Seen during the walk: the count on the row below the answer.
  bool seen = false;
  for (const auto& screen : pf.flushed) {
    // Only a screen with one row more than the final one can hold the count; earlier flushes have
    // fewer rows, and an erased count leaves a blank row that Lines drops.
    if (screen.size() != expected.size() + 1) continue;
    const std::string& row = screen.back();
    EXPECT_EQ(row.rfind("Directories listed: ", 0), 0u) << row;
    seen = true;
  }
  EXPECT_TRUE(seen);
  // The 200 new folders and the five directories of the plain installation, root included.
  EXPECT_EQ(FileLines(pf, "KOV\\DIRS.VLX").size(), 205u);
}

TEST(InstKovWalk, AShortWalkShowsNoCount) {
  TickingPlatform pf;
  LayOut(pf);
  // The installation has only five directories, so the walk ends before the count's first look at
  // the clock, at 32.
  pf.stepMs = 10;
  ASSERT_EQ(instkov::Run(pf, {"A", "B"}), 0);
  for (const auto& screen : pf.flushed)
    for (const std::string& row : screen) EXPECT_EQ(row.find("Directories"), std::string::npos);
}

// Under a small limit of open files a deep tree is listed whole; where the
// walk cannot have the few descriptors it needs, the run ends with the
// error that says why, after the directories it did list.
TEST(InstKovWalk, UnderASmallDescriptorLimitADeepTreeIsListedWholeOrTheRunSaysItStopped) {
  struct Case {
    int spare;
    int code;
  };
  // 280 nested folders against 40 spare descriptors: a walk that kept one open for each level
  // would fail the first case.
  for (const Case& c : {Case{40, 0}, Case{3, platform::err::kTooManyOpenFiles}}) {
    SCOPED_TRACE(c.spare);
    HeadlessPlatform pf;
    LayOut(pf);
    std::filesystem::path deep = pf.DriveC() / "KOV" / "DUKEDAT";
    for (int i = 0; i < 280; ++i) deep /= "D";
    std::filesystem::create_directories(deep);
    int code = -1;
    {
      // The limit object lives only in this block, around the run, so it is gone before the list
      // is read for the checks.
      const platform::testing::DescriptorLimit few(c.spare);
      ASSERT_TRUE(few.Set());
      code = instkov::Run(pf, {"A", "B"});
    }
    EXPECT_EQ(code, c.code) << pf.Dump();
    const std::vector<std::string> lines = FileLines(pf, "KOV\\DIRS.VLX");
    if (c.code == 0) {
      // 280 nested folders and the installation's five. The deepest path has 14 + 280 * 2 = 574
      // characters; its line is cut at 255 but still counts as one.
      EXPECT_EQ(lines.size(), 285u);
      EXPECT_EQ(lines.back(), "C:KOV");
    } else {
      EXPECT_EQ(Lines(pf).back(), "Runtime error 4: Too many open files") << pf.Dump();
      EXPECT_LT(lines.size(), 285u);
      // It was the walk that stopped: KOV.INI has both choices.
      EXPECT_EQ(FileLines(pf, "KOV\\KOV.INI").at(7), "C:\\KOV\\ss\\B");
    }
  }
}

}  // namespace
