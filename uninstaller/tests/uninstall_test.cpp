/*
 * Runs uninstall::Run on whole installations laid out on a headless machine and checks the screen,
 * the files left and the exit code. LayOut builds the installation and makes it current; a test
 * then alters files or the removal list and types its answers, all before the run starts, since
 * the run takes its keys from that script. Results are read back from the screen rows and from the
 * host folders behind the drives. The later tests add links and lists that lead out of the
 * installation and compare the outside folder before and after the run.
 */
#include "uninstaller/uninstall.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/dos/beneath.h"
#include "platform/headless/headless.h"
#include "platform/testing/scratch.h"
#include "platform/testing/screen_rows.h"
#include "textui/start_folder.h"
#include "textui/suite.h"

namespace {

namespace fs = std::filesystem;
using platform::HeadlessPlatform;
using platform::testing::DeadPid;

// Kept as one raw byte, because the expected rows are compared with the screen's bytes without
// conversion to UTF-8.
const std::string kMark = "\xB2";

// A full run shows one mark for each of the twelve listed files, including those it could not
// delete. Messages may split the marks over several rows, but the sum stays 12, e.g. Marks(2)
// before a message and Marks(10) after it.
std::string Marks(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kMark;
  return s;
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// The screen's rows without trailing blanks, down to the last written one.
std::vector<std::string> Lines(const HeadlessPlatform& pf) {
  return pf.Lines();
}

// These are seven rows, so on a screen that starts with them the second question has index 7 and
// the progress row index 10, the numbers the tests below use.
const std::vector<std::string> kIntro = {
    "KOV v2.0 UnInstall",
    "",
    "This program will UnInstall KOV v2.0",
    "If you tempered with the 'DEISVOX.UN' file,",
    "UnInstall may fail or delete the wrong files...",
    "",
    "Continue?  (Y/N)",
};

// Takes its first argument by value, so the shared kIntro is copied and stays unchanged.
std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The suite's files in an installation, as the installer, the extractors,
// instkov and the launcher leave them (folder-relative DOS paths).
const std::vector<std::string> kListed = {
    "KOV.PCX",      "KOV.EXE",  "KOV.INI",  "KOV.ICO",    "KOV.TXT", "INSTKOV.EXE",
    "UNINSTAL.EXE", "HELP.VOX", "LOGO.EXE", "README.EXE", "KOV.TP",  "DIRS.VLX",
};
// The host files get these small-letter names, so the tests look for KOV\FONTS\bloody.com, while
// the program's messages show the same path in capitals.
const std::vector<std::string> kExtracted = {
    "fonts\\bloody.com",   "fonts\\greek.com", "fonts\\medieval.com", "fonts\\midevil.com",
    "fonts\\scribble.com", "ss\\ss1.exe",      "ss\\ss2.exe",         "ss\\ss3.exe",
    "ss\\ss4.exe",         "ss\\ss5.exe",      "ss\\newyear.exe",     "ss\\att.bgi",
    "ss\\bold.chr",        "ss\\cga.bgi",      "ss\\egavga.bgi",      "ss\\euro.chr",
    "ss\\goth.chr",        "ss\\herc.bgi",     "ss\\ibm8514.bgi",     "ss\\lcom.chr",
    "ss\\litt.chr",        "ss\\pc3270.bgi",   "ss\\sans.chr",        "ss\\screens.bgi",
    "ss\\scri.chr",        "ss\\simp.chr",     "ss\\trip.chr",        "ss\\tscr.chr",
    "ss\\vesa16.bgi",      "ss\\vga256.bgi",
};
// The removal list does not name these files, so they earn no progress mark. dirdat.dat goes only
// when the second question is answered with yes.
const std::vector<std::string> kInUse = {"gen3dl.dll", "$1.vox", "modems.vox", "deisvox.un",
                                         "dirdat.dat"};
// Keep this sorted: Left() returns sorted names and is compared with this vector directly.
const std::vector<std::string> kGame = {"DUKE3D.EXE", "DUKE3D.GRP", "E1L1.MAP"};

// The removal list for an installation in dir.
std::vector<std::string> List(const std::string& dir) {
  std::vector<std::string> lines{dir};
  for (const auto& f : kListed) lines.push_back(dir + "\\" + f);
  return lines;
}

// A whole installation in folder (a DOS path on the machine's drives, e.g.
// "C:\KOV"), made current.
void LayOut(HeadlessPlatform& pf, const std::string& dir, bool withGame = true) {
  // A failed ASSERT leaves only this lambda, not LayOut or the test, so the failure is recorded
  // while the layout goes on.
  auto put = [&](const std::string& name, std::string_view bytes = "suite\r\n") {
    platform::TextFile f(pf, dir + "\\" + name);
    ASSERT_EQ(f.TryRewrite(), 0) << name;
    f.Write(bytes);
    f.Close();
  };
  // The folders must be there before the first put, which creates files but no directories.
  ASSERT_EQ(pf.Fs().MkDir(dir), 0);
  for (const char* sub : {"\\FONTS", "\\SS", "\\DUKEDAT"}) ASSERT_EQ(pf.Fs().MkDir(dir + sub), 0);
  for (const auto& f : kListed) put(f);
  for (const auto& f : kExtracted) put(f);
  // Ten empty files, $0000.dat to $0009.dat.
  for (int d = 0; d <= 9; ++d) put("DUKEDAT\\$000" + std::to_string(d) + ".dat", "");
  for (const auto& f : kInUse) put(f);
  // Must follow the kInUse loop, which has just written filler text to the same deisvox.un; in the
  // other order the run would find no usable list.
  put("deisvox.un", Crlf(List(dir)));
  if (withGame)
    for (const auto& f : kGame) put(f, "game");
  // The program looks for the list and for the unlisted files in the current directory, so the
  // layout ends by entering it.
  ASSERT_EQ(pf.Fs().ChDir(dir), 0);
}

// Each test starts with a fresh installation in C:\KOV. Tests that loop over several cases build a
// machine of their own per case instead, since a run deletes what the next case needs.
class UninstallTest : public ::testing::Test {
 protected:
  UninstallTest() { LayOut(pf, "C:\\KOV"); }

  // Turns a request for a key beyond the typed ones into a test failure with a screen dump. The -1
  // differs from every exit code the tests expect, so the caller's check fails as well.
  int Run() {
    try {
      return uninstall::Run(pf, {});
    } catch (const platform::ScriptExhausted&) {
      ADD_FAILURE() << "uninstall waited for a key\n" << pf.Dump();
      return -1;
    }
  }

  bool Exists(const std::string& dosPath) const { return fs::exists(pf.HostPath(dosPath)); }
  // The files of C:\KOV and below, as host paths relative to it.
  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    // A run may remove the folder itself, and the directory iterator would throw on a missing one.
    if (!Exists("KOV")) return names;
    for (const auto& e : fs::recursive_directory_iterator(pf.HostPath("KOV")))
      names.push_back(fs::relative(e.path(), pf.HostPath("KOV")).string());
    // Directory iteration has no fixed order, so only the sorted names can be compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  HeadlessPlatform pf;
};

TEST_F(UninstallTest, YesAndYesRemoveEverythingOfTheSuiteAndLeaveTheGame) {
  // One small and one capital letter: both count as yes.
  pf.TypeKeys("yY");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Lines(pf),
            With(kIntro, {"Did you run 'INSTKOV.EXE' before UnInstall?  (Y/N)",
                          "Locating 'DEISVOX.UN' : Found", "UnInstalling, Please Stand By...",
                          "Progress : " + Marks(12), "Complete..."}))
      << pf.Dump();
  // The title is yellow on black (0x0E), the text below it the usual light grey (0x07).
  EXPECT_EQ(pf.AttrAt(1, 1), 0x0E);
  EXPECT_EQ(pf.AttrAt(1, 3), 0x07);
  EXPECT_EQ(Left(), kGame);
  // A directory cannot be removed while it is current, so the run has to end outside the
  // installation.
  EXPECT_EQ(pf.Fs().CurrentDir(), "C:\\");
  // Two pauses of 100 come first, then 75 for each of the twelve marks, 14 in all.
  std::vector<int> pauses{100, 100};
  pauses.insert(pauses.end(), 12, 75);
  EXPECT_EQ(pf.Delays(), pauses);
}

// Without the game's files nothing keeps the folder, so it goes too. OTHER is created through
// GAMES\.. and is therefore a sibling, which shows that the removal stops at the installation.
TEST_F(UninstallTest, AnInstallationOfOnlyTheSuiteIsRemovedWithItsFolder) {
  HeadlessPlatform m;
  LayOut(m, "C:\\GAMES", false);
  ASSERT_EQ(m.Fs().MkDir("C:\\GAMES\\..\\OTHER"), 0);
  m.TypeKeys("yy");
  EXPECT_EQ(uninstall::Run(m, {}), 0);
  EXPECT_FALSE(fs::exists(m.HostPath("GAMES")));
  EXPECT_TRUE(fs::exists(m.HostPath("OTHER")));
  EXPECT_EQ(Lines(m).back(), "Complete...");
}

// Any second answer but y or Y counts as no. The DIRS.VLX line is then skipped without a mark,
// which leaves 11 of 12, while the other listed files and the extracted ones still go.
TEST_F(UninstallTest, WithoutTheConfigurationToolDirsVlxAndDirDatStay) {
  for (const char* second : {"n", "N", "x"}) {
    SCOPED_TRACE(second);
    HeadlessPlatform m;
    LayOut(m, "C:\\KOV");
    m.TypeKeys(std::string("Y") + second);
    EXPECT_EQ(uninstall::Run(m, {}), 0);
    const std::vector<std::string> lines = Lines(m);
    ASSERT_GE(lines.size(), 2u) << m.Dump();
    EXPECT_EQ(lines[lines.size() - 2], "Progress : " + Marks(11));
    EXPECT_TRUE(fs::exists(m.HostPath("KOV\\DIRS.VLX")));
    EXPECT_TRUE(fs::exists(m.HostPath("KOV\\dirdat.dat")));
    EXPECT_FALSE(fs::exists(m.HostPath("KOV\\KOV.TP")));
    EXPECT_FALSE(fs::exists(m.HostPath("KOV\\FONTS")));
  }
}

// Only n and N bring the abort line; any other key that is not a yes goes straight to the closing
// line. The exit code is 0 either way, and the second question is not asked.
TEST_F(UninstallTest, AnythingButYAtTheFirstQuestionDeletesNothing) {
  struct Case {
    std::string keys;
    std::vector<std::string> after;  // what follows the introduction
  };
  // The extended key is given with its length of 2, because a plain literal would end at its
  // leading zero byte and type nothing.
  const Case cases[] = {
      {"n", {textui::AbortLine()}},
      {"N", {textui::AbortLine()}},
      {"q", {"", "Complete..."}},
      {std::string("\0\x15", 2), {"", "Complete..."}},  // an extended key
      {"\r", {"", "Complete..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    HeadlessPlatform m;
    LayOut(m, "C:\\KOV");
    m.TypeKeys(c.keys);
    EXPECT_EQ(uninstall::Run(m, {}), 0);
    EXPECT_EQ(Lines(m), With(kIntro, c.after)) << m.Dump();
    EXPECT_TRUE(fs::exists(m.HostPath("KOV\\deisvox.un")));
    EXPECT_TRUE(fs::exists(m.HostPath("KOV\\FONTS\\bloody.com")));
  }
}

// The list is looked for only after both answers, so two keys must be typed even here. The run
// ends with 1 and has deleted nothing.
TEST_F(UninstallTest, WithoutTheListItEndsAfterBothQuestions) {
  fs::remove(pf.HostPath("KOV\\deisvox.un"));
  pf.TypeKeys("yy");
  EXPECT_EQ(Run(), 1);
  std::vector<std::string> want = {"Did you run 'INSTKOV.EXE' before UnInstall?  (Y/N)",
                                   "Locating 'DEISVOX.UN' :", "Cannot find 'DEISVOX.UN'",
                                   textui::AbortLine()};
  // The hint's rows come from the same textui function that knows its wording, passed through
  // ScreenRows to get them as the screen shows them, so a new wording there needs no change here.
  for (const std::string& row :
       platform::testing::ScreenRows(textui::NotFoundLines(pf, "DEISVOX.UN")))
    want.push_back(row);
  EXPECT_EQ(Lines(pf), With(kIntro, want));
  EXPECT_TRUE(Exists("KOV\\KOV.EXE"));
}

// Six files are missing but five messages appear: the absent $0003.dat in DUKEDAT is passed over
// silently. KOV.INI is the third listed file, so two marks stand before its message and the
// remaining ten, its own included, start the next row.
TEST_F(UninstallTest, MissingFilesGetTheirMessagesAndTheMarksGoOnOnTheNextRow) {
  for (const char* gone : {"KOV\\KOV.INI", "KOV\\FONTS\\bloody.com", "KOV\\SS\\vga256.bgi",
                           "KOV\\DUKEDAT\\$0003.dat", "KOV\\gen3dl.dll", "KOV\\$1.vox"})
    fs::remove(pf.HostPath(gone));
  pf.TypeKeys("yy");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Lines(pf),
            With(kIntro, {"Did you run 'INSTKOV.EXE' before UnInstall?  (Y/N)",
                          "Locating 'DEISVOX.UN' : Found", "UnInstalling, Please Stand By...",
                          "Progress : " + Marks(2) + "Cannot find 'C:\\KOV\\KOV.INI'",
                          Marks(10) + "Cannot find C:\\KOV\\FONTS\\BLOODY.COM'",
                          "Cannot find C:\\KOV\\SS\\VGA256.BGI'", "Cannot find 'GEN3DL.DLL",
                          "Cannot find '$1.VOX'", "", "Complete..."}))
      << pf.Dump();
  EXPECT_EQ(Left(), kGame);
}

// A read-only file gets the same message as a missing one. SS stays because ss1.exe is still in
// it, while FONTS, emptied as usual, is removed.
TEST_F(UninstallTest, AReadOnlyFileIsReportedAsMissingAndStays) {
  for (const char* ro : {"KOV\\KOV.EXE", "KOV\\SS\\ss1.exe", "KOV\\modems.vox"})
    fs::permissions(pf.HostPath(ro), fs::perms::owner_read | fs::perms::group_read);
  pf.TypeKeys("yy");
  EXPECT_EQ(Run(), 0);
  const std::vector<std::string> lines = Lines(pf);
  // Skips the seven introduction rows, the second question and the two status rows, so the
  // comparison starts at the progress row.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 10, lines.end()),
            (std::vector<std::string>{"Progress : " + Marks(1) + "Cannot find 'C:\\KOV\\KOV.EXE'",
                                      Marks(11) + "Cannot find C:\\KOV\\SS\\SS1.EXE'",
                                      "Cannot find 'MODEMS.VOX'", "", "Complete..."}))
      << pf.Dump();
  EXPECT_TRUE(Exists("KOV\\KOV.EXE"));
  EXPECT_TRUE(Exists("KOV\\SS\\ss1.exe"));
  EXPECT_TRUE(Exists("KOV\\modems.vox"));
  EXPECT_TRUE(Exists("KOV\\SS"));
  EXPECT_FALSE(Exists("KOV\\FONTS"));
}

// The uninstaller deletes extracted files by name and removes a folder only when it is empty, so
// one unknown file keeps FONTS. The two added names sort after E1L1.MAP, which keeps the expected
// list in the order of Left().
TEST_F(UninstallTest, ExtraExtractedFilesKeepTheirFolder) {
  pf.WriteHostFile("KOV\\FONTS\\EXTRA.COM", "x");
  pf.TypeKeys("yy");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Lines(pf).back(), "Complete...");
  std::vector<std::string> left = kGame;
  left.insert(left.end(), {"FONTS", "FONTS/EXTRA.COM"});
  EXPECT_EQ(Left(), left);
}

TEST(UninstallOtherDrive, TheInstallationDirectoryStaysAsTheCurrentDirectoryOfItsDrive) {
  HeadlessPlatform pf;
  const fs::path d = pf.DriveC() / "drive-d";
  fs::create_directory(d);
  // Replaces the machine's drives before LayOut, with D as the current drive, so that the whole
  // installation is written to D.
  pf.Fs() = platform::DosFs({{'C', pf.DriveC()}, {'D', d}}, 'D');
  LayOut(pf, "D:\\KOV", false);
  pf.TypeKeys("yy");
  EXPECT_EQ(uninstall::Run(pf, {}), 0);
  EXPECT_EQ(Lines(pf).back(), "Complete...") << pf.Dump();
  EXPECT_EQ(Lines(pf)[10], "Progress : " + Marks(12));
  EXPECT_EQ(pf.Fs().CurrentDir(), "C:\\");
  EXPECT_EQ(pf.Fs().CurrentDir('D'), "D:\\KOV");
  ASSERT_TRUE(fs::is_directory(d / "KOV"));
  EXPECT_TRUE(fs::is_empty(d / "KOV"));
}

TEST_F(UninstallTest, ADamagedListIsRefusedAndNothingIsDeleted) {
  std::vector<std::string> shortList = List("C:\\KOV");
  shortList.pop_back();
  std::vector<std::string> noDir = List("C:\\KOV");
  noDir[0] = "";
  for (const std::string& text : {Crlf(shortList), Crlf(noDir), std::string()}) {
    SCOPED_TRACE(text);
    HeadlessPlatform m;
    LayOut(m, "C:\\KOV");
    m.WriteHostFile("KOV\\deisvox.un", text);
    m.TypeKeys("yy");
    EXPECT_EQ(uninstall::Run(m, {}), 1);
    EXPECT_EQ(Lines(m), With(kIntro, {"Did you run 'INSTKOV.EXE' before UnInstall?  (Y/N)",
                                      "Locating 'DEISVOX.UN' : Found", "'DEISVOX.UN' is damaged",
                                      textui::AbortLine()}))
        << m.Dump();
    EXPECT_TRUE(fs::exists(m.HostPath("KOV\\KOV.EXE")));
    EXPECT_TRUE(fs::exists(m.HostPath("KOV\\deisvox.un")));
    EXPECT_TRUE(fs::exists(m.HostPath("KOV\\FONTS\\bloody.com")));
  }
}

// The two outside lines are reported in place of being deleted, and each still earns its mark: one
// for KOV.PCX, one after the first message, ten after the second, 12 in all. The second path
// starts with C:\KOV but climbs out through .. and must be judged after that is worked out.
TEST_F(UninstallTest, AListLineOutsideTheInstallationIsReportedAndLeftAlone) {
  pf.WriteHostFile("DOS\\COMMAND.COM", "shell");
  pf.WriteHostFile("AUTOEXEC.BAT", "boot");
  std::vector<std::string> list = List("C:\\KOV");
  list[2] = "C:\\DOS\\COMMAND.COM";
  list[3] = "C:\\KOV\\..\\AUTOEXEC.BAT";
  list[4] = "kov.ico";  // relative, in the installation: deleted
  pf.WriteHostFile("KOV\\deisvox.un", Crlf(list));
  pf.TypeKeys("yy");
  EXPECT_EQ(Run(), 0);
  const std::vector<std::string> lines = Lines(pf);
  ASSERT_GE(lines.size(), 13u) << pf.Dump();
  EXPECT_EQ(lines[10], "Progress : " + Marks(1) + "Outside C:\\KOV : 'C:\\DOS\\COMMAND.COM'");
  EXPECT_EQ(lines[11], Marks(1) + "Outside C:\\KOV : 'C:\\KOV\\..\\AUTOEXEC.BAT'");
  EXPECT_EQ(lines[12], Marks(10));
  EXPECT_EQ(pf.ReadHostFile("DOS\\COMMAND.COM"), "shell");
  EXPECT_EQ(pf.ReadHostFile("AUTOEXEC.BAT"), "boot");
  EXPECT_FALSE(Exists("KOV\\KOV.ICO"));
  EXPECT_FALSE(Exists("KOV\\KOV.PCX"));
}

// With C:\GAMES current, KOV\X.EXE means C:\GAMES\KOV\X.EXE. Case does not matter, . and .. are
// resolved first, and a whole folder name must match, so KOVX is not in KOV. The directory does
// not lie beneath itself. The files named need not exist.
TEST(UninstallPaths, LiesBeneathWorksOutTheDrivesView) {
  HeadlessPlatform pf;
  pf.WriteHostFile("GAMES\\KOV\\X", "");
  ASSERT_EQ(pf.Fs().ChDir("C:\\GAMES"), 0);
  struct Case {
    const char* path;
    const char* dir;
    bool beneath;
  };
  for (const Case& c : {
           Case{"C:\\GAMES\\KOV\\X.EXE", "C:\\GAMES\\KOV", true},
           Case{"c:\\games\\kov\\fonts\\x.com", "C:\\GAMES\\KOV", true},
           Case{"KOV\\X.EXE", "C:\\GAMES\\KOV", true},
           Case{"C:\\GAMES\\KOV\\X.EXE", "KOV", true},
           Case{"C:\\GAMES\\KOV", "C:\\GAMES\\KOV", false},
           Case{"C:\\GAMES\\KOVX\\A", "C:\\GAMES\\KOV", false},
           Case{"C:\\GAMES\\KOV\\..\\A", "C:\\GAMES\\KOV", false},
           Case{"C:\\GAMES\\KOV\\.\\A", "C:\\GAMES\\KOV", true},
           Case{"D:\\GAMES\\KOV\\A", "C:\\GAMES\\KOV", false},
           Case{"\\A", "C:\\", true},
       }) {
    EXPECT_EQ(uninstall::LiesBeneath(pf.Fs(), c.path, c.dir), c.beneath)
        << c.path << " in " << c.dir;
  }
}

// A failure the program does not foresee: a file that opens but cannot be
// erased ends the run with the run-time error and its code.
TEST_F(UninstallTest, AFileThatCannotBeErasedEndsTheRunWithItsCode) {
  // A host name that the drive's find does not show, so it is not seen as
  // read-only before the erase refuses it.
  pf.WriteHostFile("KOV\\LONGNAMED.EXE", "x");
  // LONGNAMED has nine letters, one more than a DOS name allows, which is what hides it from the
  // drive's find.
  fs::permissions(pf.HostPath("KOV\\LONGNAMED.EXE"), fs::perms::owner_read);
  std::vector<std::string> list = List("C:\\KOV");
  list[1] = "C:\\KOV\\LONGNAMED.EXE";
  pf.WriteHostFile("KOV\\deisvox.un", Crlf(list));
  pf.TypeKeys("yy");
  EXPECT_EQ(Run(), 5);
  EXPECT_EQ(Lines(pf).back(), "Runtime error 5: File access denied") << pf.Dump();
  EXPECT_TRUE(Exists("KOV\\KOV.EXE"));
}

// ---- Nothing outside the installation -------------------------------------------

// The host folder of everything the uninstaller must never touch, with what
// it holds.
std::vector<std::pair<std::string, std::string>> Snapshot(const fs::path& root) {
  // Holds relative path and bytes. Folders and other entries that are not regular files get empty
  // bytes, so their disappearance is noticed too. The iterator does not follow links to
  // directories.
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string bytes;
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    files.emplace_back(fs::relative(e.path(), root).string(), bytes);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// One row of the table: arrange changes a finished installation and its list in memory, and the
// test writes the list to disk afterwards. An arrange that wrote deisvox.un itself would be
// overwritten.
struct Hostile {
  const char* what;
  // Given the machine, the installation's host folder and the outside
  // folder (beside it): the links and the list.
  std::function<void(HeadlessPlatform&, const fs::path& inst, const fs::path& outside,
                     std::vector<std::string>& list)>
      arrange;
  bool refused;           // the list is not this installation's: nothing goes
  bool hostRoot = false;  // drive C is the host's "/"
};

// GoogleTest finds this by its name and argument type and prints the description instead of the
// struct's raw bytes.
void PrintTo(const Hostile& h, std::ostream* os) {
  *os << h.what;
}

// The directory is spelled out, so a refused case cannot be combined with hostRoot, where the
// installation has a longer DOS path.
const std::vector<std::string> kRefusal = {"'DEISVOX.UN' is not the list of C:\\DUKE3D"};

std::vector<Hostile> HostileCases() {
  return {
      {"a listed path through a link to a folder outside",
       [](HeadlessPlatform&, const fs::path& inst, const fs::path&, std::vector<std::string>& l) {
         fs::create_directory_symlink("../OUTSIDE", inst / "LINK");
         l[12] = "C:\\DUKE3D\\LINK\\precious.txt";
       },
       false},
      {"fonts and ss are links to folders outside",
       [](HeadlessPlatform&, const fs::path& inst, const fs::path& out, std::vector<std::string>&) {
         // The real folders move outside and links take their place, so deleting FONTS\bloody.com
         // by its plain path would hit the outside copy.
         for (const char* sub : {"FONTS", "SS"}) {
           fs::rename(inst / sub, out / sub);
           fs::create_directory_symlink(out / sub, inst / sub);
         }
       },
       false},
      {"dukedat is a link to a folder outside",
       [](HeadlessPlatform&, const fs::path& inst, const fs::path& out, std::vector<std::string>&) {
         fs::rename(inst / "DUKEDAT", out / "DUKEDAT");
         fs::create_directory_symlink("../OUTSIDE/DUKEDAT", inst / "DUKEDAT");
       },
       false},
      {"listed files and files of the current directory are links to files outside",
       [](HeadlessPlatform&, const fs::path& inst, const fs::path& out, std::vector<std::string>&) {
         for (const char* name : {"KOV.EXE", "gen3dl.dll", "modems.vox"}) {
           fs::rename(inst / name, out / name);
           fs::create_symlink(out / name, inst / name);
         }
       },
       false},
      {"a line names a game file in a sibling folder spelled in small letters",
       [](HeadlessPlatform&, const fs::path& inst, const fs::path&, std::vector<std::string>& l) {
         // On the host duke3d and DUKE3D are two folders, but to DOS they are one name. The
         // snapshot covers only OUTSIDE, so it is the closing check of the game's files that
         // guards DUKE3D.EXE here.
         fs::create_directory(inst.parent_path() / "duke3d");
         l[12] = "C:\\duke3d\\DUKE3D.EXE";
       },
       false},
      {"line 1 names the root and a line a file outside",
       [](HeadlessPlatform&, const fs::path&, const fs::path&, std::vector<std::string>& l) {
         l[0] = "C:\\";
         l[1] = "C:\\OUTSIDE\\precious.txt";
       },
       true},
      {"line 1 climbs out of the installation",
       [](HeadlessPlatform&, const fs::path&, const fs::path&, std::vector<std::string>& l) {
         // Names the parent of the installation in another way; it must be resolved before it is
         // compared.
         l[0] = "C:\\DUKE3D\\..";
         l[1] = "C:\\DUKE3D\\..\\OUTSIDE\\precious.txt";
       },
       true},
      {"line 1 names no directory",
       [](HeadlessPlatform&, const fs::path&, const fs::path&, std::vector<std::string>& l) {
         l[0] = "NOTADIR";
       },
       true},
      {"drive C is the host root and a line goes through a link to a host folder",
       [](HeadlessPlatform& m, const fs::path& inst, const fs::path& out,
          std::vector<std::string>& l) {
         // The current directory supplies the long DOS path that the installation has when drive C
         // starts at the host's root.
         fs::create_directory_symlink(out, inst / "LINK");
         l[12] = m.Fs().CurrentDir() + "\\LINK\\precious.txt";
       },
       false, true},
  };
}

// Runs every case with the component walk off and on. The switch belongs to the process and not to
// a machine, so the destructor turns it off again for the tests that follow.
class UninstallStaysInside : public ::testing::TestWithParam<std::tuple<Hostile, bool>> {
 protected:
  UninstallStaysInside() { platform::dos::UseComponentWalkForTests(std::get<1>(GetParam())); }
  ~UninstallStaysInside() override { platform::dos::UseComponentWalkForTests(false); }
};

TEST_P(UninstallStaysInside, NothingOutsideTheInstallationIsDeleted) {
  const Hostile& c = std::get<0>(GetParam());
  HeadlessPlatform pf;
  std::string dir = "C:\\DUKE3D";
  if (c.hostRoot) {
    // The same folders, reached from the host's root.
    pf.Fs() = platform::DosFs({{'C', "/"}});
    // Turns the host path into a DOS one, e.g. /tmp/x becomes C:\tmp\x\DUKE3D.
    dir = "C:" + pf.DriveC().string();
    for (char& ch : dir)
      if (ch == '/') ch = '\\';
    dir += "\\DUKE3D";
  }
  LayOut(pf, dir);
  const fs::path inst = pf.HostPath("DUKE3D"), outside = pf.DriveC() / "OUTSIDE";
  fs::create_directory(outside);
  std::ofstream(outside / "precious.txt") << "precious";
  std::vector<std::string> list = List(dir);
  c.arrange(pf, inst, outside, list);
  pf.WriteHostFile("DUKE3D\\deisvox.un", Crlf(list));
  // Taken after arrange, which may itself move folders and files outside, and before the run.
  const auto before = Snapshot(outside);
  pf.TypeKeys("yy");
  // A refused list makes the run fail; otherwise it ends with 0, even if single lines were passed
  // over.
  EXPECT_EQ(uninstall::Run(pf, {}), c.refused ? platform::kFailedRun : 0) << pf.Dump();
  EXPECT_EQ(Snapshot(outside), before) << pf.Dump();
  const std::vector<std::string> lines = Lines(pf);
  if (c.refused) {
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], kRefusal[0]) << pf.Dump();
    EXPECT_EQ(lines[lines.size() - 2], "It lists '" + list[0] + "'");
    EXPECT_EQ(lines.back(), textui::AbortLine());
    EXPECT_TRUE(fs::exists(inst / "KOV.EXE"));
    EXPECT_TRUE(fs::exists(inst / "deisvox.un"));
  } else {
    EXPECT_EQ(lines.back(), "Complete...") << pf.Dump();
    // The links themselves are gone where the uninstaller names them.
    for (const char* name : {"KOV.EXE", "gen3dl.dll", "FONTS", "SS", "DUKEDAT"})
      EXPECT_FALSE(fs::is_symlink(inst / name)) << name;
  }
  // The game's own files stay in any case.
  for (const auto& f : kGame) EXPECT_EQ(pf.ReadHostFile("DUKE3D\\" + f), "game") << f;
}

// Each case appears twice. Test names may hold only letters, digits and underscores and must be
// unique, so other characters are replaced and the second variant gets a suffix, e.g.
// line_1_names_no_directory_ByComponents.
INSTANTIATE_TEST_SUITE_P(Table, UninstallStaysInside,
                         ::testing::Combine(::testing::ValuesIn(HostileCases()), ::testing::Bool()),
                         [](const auto& p) {
                           std::string n = std::get<0>(p.param).what;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n + (std::get<1>(p.param) ? "_ByComponents" : "");
                         });

// The number after .kovsfx- or .kovtmp- is the process that made the file. If it no longer runs,
// the file is deleted; the test's own number stands for a running one. The ~RULAN~ names carry no
// number and go in either spelling.
TEST(UninstallLeftovers, TemporaryFilesOfKilledProgramsGoAndTheirFoldersWithThem) {
  const std::string dead = std::to_string(DeadPid());
  const std::string alive = std::to_string(::getpid());
  struct Case {
    std::vector<std::string> left;  // host paths below the installation
    bool folderGoes;                // the installation's folder is removed
  };
  const Case cases[] = {
      {{"SS/.kovsfx-" + dead + "-0", "FONTS/.kovsfx-" + dead + "-3", ".kovtmp-" + dead + "-9",
        "DUKEDAT/.kovtmp-" + dead + "-1", "~RULAN~.EXE", "~rulan~.pcx"},
       true},
      // One of a program that still runs is its own: it stays, and so does
      // its folder.
      {{"SS/.kovsfx-" + alive + "-0"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left.front());
    HeadlessPlatform pf;
    LayOut(pf, "C:\\KOV", false);
    // Written through the host because most of these names do not fit DOS's 8.3 form.
    for (const auto& name : c.left) std::ofstream(pf.HostPath("KOV") / name) << "part";
    pf.TypeKeys("yy");
    EXPECT_EQ(uninstall::Run(pf, {}), 0);
    EXPECT_EQ(Lines(pf).back(), "Complete...") << pf.Dump();
    EXPECT_EQ(fs::exists(pf.HostPath("KOV")), !c.folderGoes);
    if (!c.folderGoes) {
      EXPECT_TRUE(fs::exists(pf.HostPath("KOV") / c.left.front()));
    }
  }
}

// A file the uninstaller does not know as its own is the user's: it stays, and the folder with it,
// although everything else is gone.
TEST(UninstallUsersFiles, TheUsersDosBoxSettingsOfTheGameStayAndSoDoesTheirFolder) {
  HeadlessPlatform pf;
  LayOut(pf, "C:\\KOV", false);
  std::ofstream(pf.HostPath("KOV") / "kovbox.conf") << "[sdl]\nfullscreen=true\n";
  pf.TypeKeys("yy");
  EXPECT_EQ(uninstall::Run(pf, {}), 0);
  EXPECT_EQ(Lines(pf).back(), "Complete...") << pf.Dump();
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(pf.HostPath("KOV")))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"kovbox.conf"});
}

}  // namespace
