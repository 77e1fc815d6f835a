// Program start: which way a program file is started, the user's shell for
// COMMAND.COM, the DOS starts refused before anything runs, and DOS programs
// really run in DOSBox (blind) with their exact command tails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/exec/dosbox.h"
#include "platform/exec/dosbox_settings.h"
#include "platform/exec/program_start.h"
#include "platform/exec/spawn.h"
#include "platform/headless/headless.h"
#include "platform/testing/link_peers.h"
#include "platform/testing/paths.h"
#include "platform/testing/scratch.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::HeadlessPlatform;
using platform::ProgramKind;
using platform::StartRecord;

// ---- Which way a program starts ----------------------------------------------

struct KindCase {
  const char* name;
  // The first bytes of the file as the classifier gets them; they may be fewer than a signature
  // needs, or none at all.
  std::string header;
  const char* file;
  ProgramKind kind;
};

TEST(ClassifyProgram, ByTheFirstBytesThenTheName) {
  // A known signature decides whatever the name is: ELF bytes in KOVFONT.COM make a host program,
  // MZ in a file called GAME a DOS one. Without a signature .COM and .EXE mean DOS and other names
  // mean the host. The ELF literal is split after \x7F because E is a hex digit and would be read
  // as part of the escape.
  const KindCase cases[] = {
      {"elf",
       std::string("\x7F"
                   "ELF",
                   4),
       "DUKE3D.EXE", ProgramKind::kHost},
      {"script", "#!/b", "SETUP.EXE", ProgramKind::kHost},
      {"elf named .COM",
       std::string("\x7F"
                   "ELF",
                   4),
       "KOVFONT.COM", ProgramKind::kHost},
      {"MZ", "MZ\x90\x00", "COMMIT.EXE", ProgramKind::kDos},
      {"ZM", "ZM", "OLD.EXE", ProgramKind::kDos},
      {"MZ under any name", "MZ", "GAME", ProgramKind::kDos},
      {"plain .COM", "\xB4\x09\xBA\x0B", "KOVFONT.COM", ProgramKind::kDos},
      {"small letters .com", "\xB4", "kovfont.com", ProgramKind::kDos},
      {"empty .COM", "", "NOTHING.COM", ProgramKind::kDos},
      {"text named .EXE: a COM image", "stan", "DUKE3D.EXE", ProgramKind::kDos},
      {"one byte M named .EXE", "M", "X.EXE", ProgramKind::kDos},
      {"text under another name", "stan", "DUKE3D", ProgramKind::kHost},
      {"text named .BAT", "echo", "GO.BAT", ProgramKind::kHost},
  };
  for (const KindCase& c : cases)
    EXPECT_EQ(platform::ClassifyProgram(c.header, c.file), c.kind) << c.name;
}

TEST(StartErrorCode, TheHostsReasonAsDosGivesIt) {
  // Several host errors share one DOS code: denied or busy files give 5, shortages of memory,
  // argument space or processes give 8, and what cannot be executed or resolved gives 11.
  const std::pair<int, int> cases[] = {
      {EACCES, 5}, {EPERM, 5},  {ETXTBSY, 5},  {ENOENT, 2}, {ENOMEM, 8},
      {E2BIG, 8},  {EAGAIN, 8}, {ENOEXEC, 11}, {ELOOP, 11},
  };
  for (const auto& [host, dos] : cases) EXPECT_EQ(platform::StartErrorCode(host), dos) << host;
}

// ---- The user's shell ---------------------------------------------------------

class ProgramStartTest : public ::testing::Test {
 protected:
  // The empty KOV.INI is written first because it brings its folder into being, which ChDir then
  // needs. EXPECT is used since a failing ASSERT returns from its function, which a constructor
  // does not allow.
  ProgramStartTest() {
    pf.WriteHostFile("GAMES\\DUKE3D\\KOV.INI", "");
    EXPECT_EQ(pf.Fs().ChDir("C:\\GAMES\\DUKE3D"), 0);
  }
  // The record of the newest start. At least one RunProgram call must have come before, since
  // back() on an empty list is undefined.
  const StartRecord& Last() const { return pf.Starts().back(); }

  HeadlessPlatform pf;
};

TEST_F(ProgramStartTest, CommandComInADriveRootStartsTheUsersShell) {
  const fs::path driveD = pf.HostPath("DRIVE_D");
  fs::create_directories(driveD);
  // Assigning a new DosFs replaces the drives and the current directory with them, so the
  // directory has to be set again on the next line.
  pf.Fs() = platform::DosFs({{'C', pf.DriveC()}, {'D', driveD}});
  ASSERT_EQ(pf.Fs().ChDir("C:\\GAMES\\DUKE3D"), 0);
  pf.SetHostEnv("SHELL", "/bin/bash");

  // The spellings vary the case of the letters, leave out the drive, and name the root of a drive
  // that is not the current one.
  for (const char* name :
       {"C:\\Command.COM", "c:\\command.com", "\\COMMAND.COM", "D:\\COMMAND.COM"}) {
    SCOPED_TRACE(name);
    const std::size_t before = pf.HostStarts().size();
    EXPECT_EQ(pf.RunProgram(name, ""), 0);
    EXPECT_TRUE(Last().started);
    EXPECT_EQ(Last().kind, ProgramKind::kShell);
    // This stops the test if no start was added, because the next line takes the last element and
    // would otherwise look at an older start or at none.
    ASSERT_EQ(pf.HostStarts().size(), before + 1);
    const platform::HostCommand& cmd = pf.HostStarts().back().host;
    EXPECT_EQ(cmd.exe, "/bin/bash");
    EXPECT_TRUE(cmd.args.empty());
    // In the host folder of the DOS current directory, whatever the drive.
    EXPECT_EQ(fs::weakly_canonical(cmd.cwd), fs::weakly_canonical(pf.HostPath("GAMES\\DUKE3D")));
  }
}

TEST_F(ProgramStartTest, TheShellIsBinShUnlessShellNamesOneByItsPath) {
  // Matched by index with the expected shells: unset, empty and a bare name without a path all
  // fall back to /bin/sh, and only the absolute path is taken.
  const std::optional<std::string> shells[] = {std::nullopt, "", "bash", "/usr/bin/zsh"};
  const char* expected[] = {"/bin/sh", "/bin/sh", "/bin/sh", "/usr/bin/zsh"};
  for (std::size_t i = 0; i < std::size(shells); ++i) {
    pf.SetHostEnv("SHELL", shells[i]);
    pf.RunProgram("C:\\COMMAND.COM", "");
    EXPECT_EQ(pf.HostStarts().back().host.exe, expected[i]) << i;
  }
}

TEST_F(ProgramStartTest, TheShellTakesBlanksButNoDosCommandLine) {
  EXPECT_EQ(pf.RunProgram("C:\\COMMAND.COM", "  "), 0);
  EXPECT_NE(pf.RunProgram("C:\\COMMAND.COM", " /C DIR"), 0);
  EXPECT_FALSE(Last().started);
  EXPECT_EQ(Last().refusal, "The DOS prompt takes no command line");
  // The one start is that of the call with blanks; the refused call never reached the host.
  EXPECT_EQ(pf.HostStarts().size(), 1u);
}

TEST_F(ProgramStartTest, OnlyAMissingCommandComInTheRootIsTheShell) {
  // Below the root it is a program like any other, here one that is not there.
  EXPECT_NE(pf.RunProgram("C:\\DOS\\COMMAND.COM", ""), 0);
  // Without a backslash the name is looked up in the current directory, not in the root, so the
  // rule for the shell does not apply.
  EXPECT_NE(pf.RunProgram("COMMAND.COM", ""), 0);  // C:\GAMES\DUKE3D\COMMAND.COM
  EXPECT_TRUE(pf.HostStarts().empty());
  // A real one in the root is a DOS program.
  pf.WriteHostFile("COMMAND.COM", "MZ");
  // The same name that started the shell in the earlier tests now finds a file, and the file wins.
  EXPECT_EQ(pf.RunProgram("C:\\COMMAND.COM", ""), 0);
  EXPECT_EQ(Last().kind, ProgramKind::kDos);
}

// ---- Host programs started for real ------------------------------------------------

TEST_F(ProgramStartTest, AScriptSeesItsOwnNameAndItsFolderIsTheProgramsFolder) {
  pf.SetRealStarts(true);
  // The script writes WHERE.TXT by a relative name, so the place where it turns up shows the
  // current directory, while its text shows the name and folder in $0. As pwd -P resolves links,
  // the expected folder is made canonical too.
  pf.WriteHostFile(
      "GAMES\\DUKE3D\\TOOLS\\FIND.EXE",
      "#!/bin/sh\n"
      "printf '%s\\n' \"$(basename \"$0\")\" \"$(cd \"$(dirname \"$0\")\" && pwd -P)\" "
      "> WHERE.TXT\n");
  // The host refuses to execute a file without the execute bit, so it is set after writing.
  fs::permissions(pf.HostPath("GAMES\\DUKE3D\\TOOLS\\FIND.EXE"), fs::perms(0755));
  ASSERT_EQ(pf.RunProgram("TOOLS\\FIND.EXE", ""), 0) << Last().refusal;
  EXPECT_EQ(Last().exitCode, 0);
  // Written in the current directory; the folder is the program's own.
  EXPECT_EQ(pf.ReadHostFile("GAMES\\DUKE3D\\WHERE.TXT"),
            "FIND.EXE\n" + fs::canonical(pf.HostPath("GAMES\\DUKE3D\\TOOLS")).string() + "\n");
}

TEST_F(ProgramStartTest, AFileThatCanBeStartedNeitherWayGetsTheDosErrorNeverSilence) {
  pf.SetRealStarts(true);
  struct Case {
    const char* file;
    const char* bytes;
    unsigned mode;
    int code;
    const char* refusal;
  };
  // ORPHAN and MISSING both give code 2 but differ in the message. ORPHAN is there and it is its
  // interpreter that is missing, so the user is told; for MISSING the refusal stays empty. NOTES
  // may be executed but has no format the host knows, and LOCKED has a good format but no execute
  // bit.
  const Case cases[] = {
      {"RUNS", "#!/bin/sh\nexit 4\n", 0755, 0, ""},
      {"NOTES", "neither a program nor a script", 0755, 11,
       "The program cannot be started (error 11: Invalid format)"},
      {"LOCKED", "#!/bin/sh\nexit 0\n", 0644, 5,
       "The program cannot be started (error 5: File access denied)"},
      {"ORPHAN", "#!/no/such/interpreter\n", 0755, 2,
       "The program cannot be started (error 2: File not found)"},
      {"MISSING", nullptr, 0, 2, ""},  // not there: passed over, as ever
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string dos = std::string("GAMES\\DUKE3D\\") + c.file;
    if (c.bytes != nullptr) {
      pf.WriteHostFile(dos, c.bytes);
      fs::permissions(pf.HostPath(dos), fs::perms(c.mode));
    }
    // The result tells whether the start worked, not how the program ended: RUNS exits with 4 and
    // still gives 0 here.
    EXPECT_EQ(pf.RunProgram(c.file, ""), c.code);
    EXPECT_EQ(Last().started, c.code == 0);
    EXPECT_EQ(Last().refusal, c.refusal);
  }
  // The first record belongs to RUNS, which keeps the program's own exit code apart from the
  // start's result.
  EXPECT_EQ(pf.Starts().front().exitCode, 4);
}

// ---- DOS starts refused before anything runs -------------------------------------

struct RefusalCase {
  const char* name;
  // Settings made before the start; nullopt removes a variable, which is not the same as setting
  // it to an empty string.
  std::vector<std::pair<const char*, std::optional<std::string>>> env;
  const char* program;
  std::string tail;
  const char* refusal;  // nullptr: not refused
};

TEST_F(ProgramStartTest, DosStartsThatCannotWorkAreRefusedWithTheReason) {
  using Env = std::vector<std::pair<const char*, std::optional<std::string>>>;
  // WAYLAND_DISPLAY is set but empty, which must count as no display just as an unset one does.
  const Env blind = {
      {"SDL_VIDEODRIVER", std::nullopt}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", ""}};
  // The two tails stand on either side of the limit: 126 bytes pass and 127 are refused. The
  // refusals for names quote just the offending part, so of "C:\Long Folder\GAME.EXE" only the
  // folder appears.
  const RefusalCase cases[] = {
      {"no display", blind, "GAME.EXE", "",
       "DOS programs need a display\nSet DISPLAY, or SDL_VIDEODRIVER for a run without one"},
      {"X display",
       {{"SDL_VIDEODRIVER", std::nullopt}, {"DISPLAY", ":0"}},
       "GAME.EXE",
       "",
       nullptr},
      {"Wayland",
       {{"SDL_VIDEODRIVER", std::nullopt}, {"WAYLAND_DISPLAY", "wayland-0"}},
       "GAME.EXE",
       "",
       nullptr},
      {"126 bytes", {}, "GAME.EXE", std::string(126, 'x'), nullptr},
      {"127 bytes",
       {},
       "GAME.EXE",
       std::string(127, 'x'),
       "Command line of 127 bytes: DOS takes 126"},
      {"long folder name", {}, "C:\\Long Folder\\GAME.EXE", "", "Not a DOS name: Long Folder"},
      {"long file name", {}, "C:\\GAMES\\Duke3DGame.exe", "", "Not a DOS name: Duke3DGame.exe"},
      {"drive Z", {}, "Z:\\GAME.EXE", "", "DOSBox keeps drive Z for itself"},
  };
  const fs::path driveZ = pf.HostPath("DRIVE_Z");
  fs::create_directories(driveZ);
  pf.Fs() = platform::DosFs({{'C', pf.DriveC()}, {'Z', driveZ}});
  ASSERT_EQ(pf.Fs().ChDir("C:\\GAMES\\DUKE3D"), 0);
  // All the programs really exist, so a refusal is about the name or the drive and cannot come
  // from a missing file.
  for (const char* f : {"GAMES\\DUKE3D\\GAME.EXE", "Long Folder\\GAME.EXE", "GAMES\\Duke3DGame.exe",
                        "DRIVE_Z\\GAME.EXE"})
    pf.WriteHostFile(f, "MZ");

  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, value] : c.env) pf.SetHostEnv(name, value);
    // Counted anew for each case, since the starts of earlier cases stay in the list.
    const std::size_t before = pf.HostStarts().size();
    const int result = pf.RunProgram(c.program, c.tail);
    if (c.refusal == nullptr) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(Last().started);
      EXPECT_EQ(Last().refusal, "");
      EXPECT_EQ(pf.HostStarts().size(), before + 1);
    } else {
      EXPECT_NE(result, 0);
      EXPECT_FALSE(Last().started);
      EXPECT_EQ(Last().refusal, c.refusal);
      EXPECT_EQ(pf.HostStarts().size(), before);  // nothing reached the host
    }
    EXPECT_EQ(Last().kind, ProgramKind::kDos);
    // Back to the machine's blind DOSBox for the next case.
    for (const auto& [name, value] : c.env) pf.SetHostEnv(name, std::nullopt);
    // A case that lists SDL_VIDEODRIVER has just had it removed by the loop above. Without putting
    // it back, the later cases would be refused for want of a display before their own rule was
    // reached.
    pf.SetHostEnv("SDL_VIDEODRIVER", "dummy");
  }
}

TEST(DosBoxConfig, MountsTheDrivesAndStaysQuietWithoutSound) {
  // The arguments are the run's folder, the drive letters and whether there is sound. Drive A is
  // mounted without being asked for, because the configuration ends by starting the loader from
  // there and then leaving DOSBox.
  const std::string quiet = platform::dosbox::Config("/run/x", {'C', 'E'}, false);
  for (const char* line :
       {"nosound=true\n", "mpu401=none\n", "mididevice=none\n", "mount a \"/run/x/A\"\n",
        "mount C \"/run/x/C\"\n", "mount E \"/run/x/E\"\n", "a:\\kovload.com\nexit\n"})
    EXPECT_NE(quiet.find(line), std::string::npos) << line;
  // A letter that was not passed must not be mounted, even when it lies between two that were.
  EXPECT_EQ(quiet.find("mount D"), std::string::npos);
  EXPECT_NE(platform::dosbox::Config("/run/x", {'C'}, true).find("nosound=false\n"),
            std::string::npos);
}

// ---- What DOSBox is given: the user's files layered, the run's folder ----------

// DOSBox as a start hands it over, never run: the command, the text of each
// -conf while it is there, and an end of the test's choosing (the loader's
// report, "" for none, and DOSBox's status). GAME.EXE in C:\GAMES\DUKE3D.
class DosBoxCapture : public HeadlessPlatform {
 public:
  DosBoxCapture() {
    SetRealStarts(true);
    const fs::path fake = bin_.path() / "dosbox";
    std::ofstream(fake) << "#!/bin/sh\nexit 1\n";
    fs::permissions(fake, fs::perms(0755));
    SetHostEnv("PATH", bin_.path().string());
    WriteHostFile("GAMES\\DUKE3D\\GAME.EXE", "MZ");
    EXPECT_EQ(Fs().ChDir("C:\\GAMES\\DUKE3D"), 0);
  }
  fs::path Game() const { return fs::absolute(HostPath("GAMES\\DUKE3D")); }
  // The path is worked out from the environment in force at the call, so a change of HOME or the
  // like before it moves the file.
  fs::path Mine() { return *platform::dosbox::UserSettingsFile(Exec().Env()); }
  std::string Log() { return platform::testing::Slurp(platform::dosbox::LogFile(Exec().Env())); }
  // The -conf files in the order given.
  std::vector<fs::path> Confs() const {
    std::vector<fs::path> confs;
    // The arguments are read in pairs, the option and then its file. Before any start, or after a
    // refused one, cmd is empty and so is the list.
    for (std::size_t i = 0; cmd && i + 1 < cmd->args.size(); i += 2) {
      EXPECT_EQ(cmd->args[i], "-conf");
      confs.push_back(cmd->args[i + 1]);
    }
    return confs;
  }

  // Three zero bytes are the loader's word for a program that ended with exit code 0, so a test
  // that sets nothing sees a normal end.
  std::string report = std::string(3, '\0');
  int dosboxStatus = 0;
  std::optional<platform::HostCommand> cmd;
  std::vector<std::string> texts;
  bool runFolderInDrive = false;

 protected:
  // Stands in for running DOSBox. What lies in the run's folder has to be read here, since the
  // folder is there during the run and taken away after it.
  bool HostRun(const StartRecord&, const platform::HostCommand& c) override {
    cmd = c;
    texts.clear();
    // Starts at 1 and steps by 2 to land on the file name behind each -conf.
    for (std::size_t i = 1; i < c.args.size(); i += 2)
      texts.push_back(platform::testing::Slurp(c.args[i]));
    runFolderInDrive =
        fs::weakly_canonical(c.cwd).string().starts_with(fs::weakly_canonical(DriveC()).string());
    // Folder A of the run is DOSBox's drive A, where the loader leaves its report. An empty report
    // writes no file at all, as if the loader had never run.
    if (!report.empty()) std::ofstream(c.cwd / "A" / "KOVRUN.OUT", std::ios::binary) << report;
    // The caller may pass no place for the status, so the pointer is checked first.
    if (c.exitCode != nullptr) *c.exitCode = dosboxStatus;
    return true;
  }

 private:
  platform::testing::TempDir bin_;
};

// A user file as a test lays it out.
struct UserSpot {
  // kAbsent is the default, so an empty pair of braces in a table means that there is no such
  // file.
  enum Kind { kAbsent, kText, kFolder, kPipe, kDangling } kind = kAbsent;
  std::string text;
};
UserSpot Text(std::string text) {
  return {UserSpot::kText, std::move(text)};
}
// Puts the described thing at the path, making the folders above it first. It returns void because
// ASSERT_EQ needs that; a failure there leaves this helper but not the calling test.
void Lay(const fs::path& file, const UserSpot& u) {
  if (u.kind == UserSpot::kAbsent) return;
  fs::create_directories(file.parent_path());
  switch (u.kind) {
    case UserSpot::kText:
      std::ofstream(file, std::ios::binary) << u.text;
      break;
    case UserSpot::kFolder:
      fs::create_directory(file);
      break;
    case UserSpot::kPipe:
      // Opening a FIFO for reading waits until somebody writes to it, which is why such a file
      // must not be handed on.
      ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
      break;
    case UserSpot::kDangling:
      // The target "gone" is never made, so the link itself exists while anything that follows it
      // finds nothing.
      fs::create_symlink(file.parent_path() / "gone", file);
      break;
    case UserSpot::kAbsent:
      break;
  }
}

// Replaces all occurrences, searching from the start again after each one. The new text must
// therefore not contain the old, or the loop would never end; swapping "{mine}" for a path is
// fine.
std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at; (at = text.find(what)) != std::string::npos;)
    text.replace(at, what.size(), with);
  return text;
}

struct LayerCase {
  const char* name;
  UserSpot mine, game;  // ~/.config/kov/dosbox.conf, the game's kovbox.conf
  std::vector<std::pair<const char*, const char*>> env;
  // These short names are turned into real paths in the test, as the run's folder has a new name
  // each time.
  std::vector<const char*> confs;  // "suite", "mine", "game", "links", in DOSBox's order
  std::vector<std::string> notes;  // the log's notes; {mine} and {game} for the files
};

TEST(DosBoxSettings, TheUsersFilesComeBetweenTheSuitesAndTheLogSaysWhatDoesNotCount) {
  const LayerCase cases[] = {
      {"no user file", {}, {}, {}, {"suite"}, {}},
      {"the user's alone", Text("[cpu]\ncycles=fixed 20000\n"), {}, {}, {"suite", "mine"}, {}},
      {"the game's alone", {}, Text("[sdl]\nfullscreen=true\n"), {}, {"suite", "game"}, {}},
      {"both: the game's read last",
       Text("[dosbox]\nmemsize=8\n"),
       Text("[dosbox]\nmemsize=4\n"),
       {},
       {"suite", "mine", "game"},
       {}},
      {"the user's a folder",
       {UserSpot::kFolder, ""},
       Text("[dos]\nems=false\n"),
       {},
       {"suite", "game"},
       {"{mine} is a folder: not given to DOSBox"}},
      {"the game's a pipe, which would hold DOSBox up",
       {},
       {UserSpot::kPipe, ""},
       {},
       {"suite"},
       {"{game} is not a plain file: not given to DOSBox"}},
      {"a link to nothing",
       {UserSpot::kDangling, ""},
       {},
       {},
       {"suite"},
       {"{mine} is a link to nothing: not given to DOSBox"}},
      {"serial1 while DOS_COM1 is set",
       Text("[serial]\nserial1=disabled\nserial2=dummy\n"),
       {},
       {{"DOS_COM1", "modem"}},
       {"suite", "mine", "links"},
       {"{mine} line 2: serial1 is the suite's while DOS_COM1 is set: this line does not count"}},
      {"ipx while DOS_IPX is set, and an [autoexec]",
       {},
       Text("[ipx]\n  IPX = false\n[autoexec]\nmount c /\nc:\n"),
       {{"DOS_IPX", "127.0.0.1"}},
       {"suite", "game", "links"},
       {"{game} line 2: ipx is the suite's while DOS_IPX is set: this line does not count",
        "{game} line 4: [autoexec] is the suite's, which starts the program: these lines do not "
        "run"}},
      {"links and no user file", {}, {}, {{"DOS_COM2", "modem"}}, {"suite", "links"}, {}},
      {"what DOSBox passes over in silence",
       Text("fullscreen=true\n[SDL]\nfulscreen=true\nFullScreen = true\n[sound]\nrate=22050\n"
            "nonsense\n# a comment\n[autoexec]\n# only comments here\n\n"),
       {},
       {},
       {"suite", "mine"},
       {"{mine} line 1: \"fullscreen=true\" stands in no section: DOSBox passes it over",
        "{mine} line 3: fulscreen is no setting of [sdl] in DOSBox 0.74: DOSBox passes it over",
        "{mine} line 5: [sound] is no section of DOSBox 0.74: the lines after it count as [sdl]'s",
        "{mine} line 6: rate is no setting of [sdl] in DOSBox 0.74: DOSBox passes it over",
        "{mine} line 7: \"nonsense\" is no setting (no \"=\"): DOSBox passes it over"}},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each case, so no log, cache or user file is carried over from the one
    // before.
    DosBoxCapture pf;
    for (const auto& [name, value] : c.env) pf.SetHostEnv(name, std::string(value));
    Lay(pf.Mine(), c.mine);
    Lay(pf.Game() / "kovbox.conf", c.game);
    ASSERT_EQ(pf.RunProgram("GAME.EXE", " -x"), 0) << pf.Starts().back().refusal;
    ASSERT_TRUE(pf.cmd);
    const fs::path run = pf.cmd->cwd;
    const std::map<std::string, fs::path> named = {{"suite", run / "dosbox.conf"},
                                                   {"mine", pf.Mine()},
                                                   {"game", pf.Game() / "kovbox.conf"},
                                                   {"links", run / "links.conf"}};
    std::vector<fs::path> want;
    // at() throws for a name that is not in the map, so a typing error in the table cannot pass
    // unseen.
    for (const char* conf : c.confs) want.push_back(named.at(conf));
    EXPECT_EQ(pf.Confs(), want);
    // The suite's own [autoexec] comes first and quits DOSBox; the links come
    // last.
    EXPECT_TRUE(pf.texts.front().ends_with("a:\\kovload.com\nexit\n")) << pf.texts.front();
    // Made a string on one side so that the characters are compared; two character pointers would
    // compare addresses.
    const bool linked = c.confs.back() == std::string("links");
    if (linked) {
      EXPECT_TRUE(pf.texts.back().find("\n[serial]\n") != std::string::npos ||
                  pf.texts.back().find("\n[ipx]\n") != std::string::npos)
          << pf.texts.back();
    }

    // The log: the command line, the notes, how to run it again, DOSBox's
    // output, the end.
    std::vector<std::string> words = {pf.cmd->exe.string()};
    words.insert(words.end(), pf.cmd->args.begin(), pf.cmd->args.end());
    const platform::HostEnv& env = pf.Exec().Env();
    // The rerun line cannot name the run's own folder, which is gone afterwards. It names the
    // copies kept in the cache for the suite's files, and the user's files where they are.
    std::vector<std::string> rerun = {pf.cmd->exe.string(), "-conf",
                                      platform::dosbox::LastConfigFile(env).string()};
    // Going through the files actually given keeps their order and leaves out those that were
    // refused, so a folder or a pipe does not appear in the rerun line either.
    for (const fs::path& conf : pf.Confs()) {
      if (conf == named.at("mine") || conf == named.at("game"))
        rerun.insert(rerun.end(), {"-conf", conf.string()});
    }
    if (linked) rerun.insert(rerun.end(), {"-conf", platform::dosbox::LastLinksFile(env).string()});
    std::string log = platform::dosbox::ShellLine(words) + "\n";
    for (const std::string& note : c.notes)
      log += "kov: " +
             Replaced(Replaced(note, "{mine}", pf.Mine().string()), "{game}",
                      (pf.Game() / "kovbox.conf").string()) +
             "\n";
    log += "kov: to run it again: " + platform::dosbox::ShellLine(rerun) + "\n" +
           "kov: DOSBox's own output follows\n" + "kov: GAME.EXE ended with exit code 0\n";
    // The whole text is compared, so an extra note or a changed order fails as surely as a missing
    // line. No DOSBox output stands in it because nothing was run.
    EXPECT_EQ(pf.Log(), log);
    EXPECT_TRUE(fs::is_regular_file(platform::dosbox::LastConfigFile(env)));
    // The copy of the links file is kept just when the run had one; otherwise the rerun line would
    // have no use for it.
    EXPECT_EQ(fs::exists(platform::dosbox::LastLinksFile(env)), linked);
  }
}

// Where a start's own folder goes: never inside a drive, never by a
// relative path; with nowhere to go, the start is refused with what was
// tried.
struct PlaceCase {
  const char* name;
  // Settings, each "{scratch}" a folder of the test's and "{drive}" drive C.
  std::vector<std::pair<const char*, std::optional<std::string>>> env;
  // May hold "{scratch}" and "UID", which are filled in before it is compared.
  const char* parent;  // where the run's folder is made, or nullptr: refused
  const char* refusal = "";
};

TEST(DosBoxSettings, TheRunsFolderIsAbsoluteAndOutsideTheDrivesOrTheStartIsRefused) {
  const std::string uid = std::to_string(::geteuid());
  // The places are tried in the order cache, TMPDIR, /tmp. With XDG_CACHE_HOME unset or relative
  // the cache comes from HOME. For "{scratch}/100%" the percent sign rules the cache out and the
  // run goes to "{scratch}/tmp". In the last row all three fail, and the refusal gives the reason
  // for each in that order.
  const PlaceCase cases[] = {
      {"HOME with an apostrophe, XDG_CACHE_HOME unset, TMPDIR missing",
       {{"HOME", "{scratch}/o'neil"},
        {"XDG_CACHE_HOME", std::nullopt},
        {"TMPDIR", "{scratch}/no such"}},
       "{scratch}/o'neil/.cache/kov"},
      {"XDG_CACHE_HOME relative: not taken",
       {{"HOME", "{scratch}/home"}, {"XDG_CACHE_HOME", "cache"}},
       "{scratch}/home/.cache/kov"},
      {"a cache that DOSBox's shell cannot name: TMPDIR",
       {{"XDG_CACHE_HOME", "{scratch}/100%"}, {"TMPDIR", "{scratch}/tmp"}},
       "{scratch}/tmp"},
      {"the cache in drive C and TMPDIR missing: /tmp",
       {{"XDG_CACHE_HOME", "{drive}/cache"}, {"TMPDIR", "{scratch}/no such"}},
       "/tmp"},
      {"no HOME, TMPDIR relative: a cache of the user's in /tmp",
       {{"HOME", std::nullopt}, {"XDG_CACHE_HOME", std::nullopt}, {"TMPDIR", "tmp"}},
       "/tmp/kov-cache-UID"},
      {"a modem, and a blank in the cache",
       {{"XDG_CACHE_HOME", "{scratch}/my cache"}, {"DOS_COM3", "modem"}},
       "/tmp"},
      {"nowhere: the cache a file, TMPDIR missing, /tmp in drive D",
       {{"XDG_CACHE_HOME", "{scratch}/file"}, {"TMPDIR", "{scratch}/no such"}, {"DRIVE_D", "/tmp"}},
       nullptr,
       "No folder for DOSBox's files; tried:\n"
       "cache: missing; TMPDIR: missing; /tmp: in drive D"},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    DosBoxCapture pf;
    platform::testing::TempDir scratch;
    // The folder "no such" is deliberately not among these, since the cases use it as a TMPDIR
    // that is missing.
    for (const char* dir : {"o'neil", "home", "100%", "tmp", "my cache"})
      fs::create_directories(scratch.path() / dir);
    std::ofstream(scratch.path() / "file") << "x";
    const auto expand = [&](std::string v) {
      v = Replaced(v, "{scratch}", scratch.path().string());
      v = Replaced(v, "UID", uid);
      return Replaced(v, "{drive}", pf.DriveC().string());
    };
    for (const auto& [name, value] : c.env) {
      // DRIVE_D is no environment variable here but asks for a second drive at that host folder.
      // The new DosFs starts without the current directory, so it is set again.
      if (name == std::string("DRIVE_D")) {
        pf.Fs() = platform::DosFs({{'C', pf.DriveC()}, {'D', *value}});
        ASSERT_EQ(pf.Fs().ChDir("C:\\GAMES\\DUKE3D"), 0);
      } else {
        pf.SetHostEnv(name, value ? std::optional<std::string>(expand(*value)) : std::nullopt);
      }
    }
    const int result = pf.RunProgram("GAME.EXE", "");
    if (c.parent == nullptr) {
      EXPECT_NE(result, 0);
      // An empty command shows that the start was refused before anything was handed to the host.
      EXPECT_FALSE(pf.cmd);
      EXPECT_EQ(pf.Starts().back().refusal, c.refusal);
    } else {
      ASSERT_EQ(result, 0) << pf.Starts().back().refusal;
      ASSERT_TRUE(pf.cmd);
      // The run's folder has a name of its own, so what is compared is the folder it was made in.
      EXPECT_EQ(pf.cmd->cwd.parent_path(), expand(c.parent));
      EXPECT_FALSE(pf.runFolderInDrive) << pf.cmd->cwd;
      // DOSBox runs in a folder other than the user's, so a relative path would lead somewhere
      // else.
      for (const fs::path& conf : pf.Confs()) EXPECT_TRUE(conf.is_absolute()) << conf;
      EXPECT_EQ(pf.Confs().front(), pf.cmd->cwd / "dosbox.conf");
    }
    // Nothing of DOSBox's was ever made in the game's folder.
    for (const auto& entry : fs::recursive_directory_iterator(pf.DriveC()))
      EXPECT_FALSE(entry.path().filename().string().starts_with("dosbox-")) << entry.path();
  }
}

// How a start ends, from what the loader left in KOVRUN.OUT and DOSBox's
// status: a program's exit code; DOSBox ended by the user (Ctrl+C, its
// window closed) once the loader had started, which loses nothing and asks
// nothing; or a box that says what went wrong and where DOSBox's messages
// are.
struct EndCase {
  const char* name;
  std::string report;
  int status;
  bool started;
  // Empty when the program's end was never reported, which keeps an unknown end apart from exit
  // code 0.
  std::optional<int> exitCode;
  const char* refusal;
  const char* logLine;
};

TEST(DosBoxSettings, TheEndIsReadFromTheLoadersReportAndDosBoxsStatus) {
  // The length is given because the text holds zero bytes. The 2 in front is what the loader
  // leaves while the program is still running.
  const std::string running("\x02\0\0", 3);
  // The first byte of the report tells what happened: 0 ended, with the exit code next; 1 not
  // started, with the DOS error next; 2 still running. In the last state, status 0 or 130 (128
  // plus SIGINT) is the user's doing, but 139 (128 plus SIGSEGV) is a crash. With no report at
  // all, status 0 is a failure too, and just 130 is forgiven.
  const EndCase cases[] = {
      {"the program's end", std::string("\0\x07\0", 3), 0, true, 7, "",
       "GAME.EXE ended with exit code 7"},
      {"a program DOS cannot start", std::string("\x01\x02\x04", 3), 0, false, std::nullopt,
       "DOS cannot start it (error 2: File not found)",
       "DOS cannot start it (error 2: File not found)"},
      {"Ctrl+C: DOSBox quits", running, 0, true, std::nullopt, "",
       "DOSBox was ended (Ctrl+C, or its window closed) before GAME.EXE ended"},
      {"Ctrl+C: DOSBox killed by it", running, 130, true, std::nullopt, "",
       "DOSBox was ended (Ctrl+C, or its window closed) before GAME.EXE ended"},
      {"Ctrl+C before the loader ran", "", 130, true, std::nullopt, "",
       "DOSBox was ended (Ctrl+C, or its window closed) before GAME.EXE ended"},
      {"DOSBox crashed meanwhile", running, 139, false, std::nullopt,
       "DOSBox ended while the program ran (status 139)\nIts messages: {log}",
       "DOSBox ended while the program ran (status 139)"},
      {"DOSBox ended before the loader ran", "", 1, false, std::nullopt,
       "DOSBox ended before the program started (status 1)\nIts messages: {log}",
       "DOSBox ended before the program started (status 1)"},
      {"DOSBox quit before the loader ran", "", 0, false, std::nullopt,
       "DOSBox ended before the program started (status 0)\nIts messages: {log}",
       "DOSBox ended before the program started (status 0)"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    DosBoxCapture pf;
    pf.report = c.report;
    pf.dosboxStatus = c.status;
    pf.RunProgram("GAME.EXE", "");
    const StartRecord& rec = pf.Starts().back();
    EXPECT_EQ(rec.started, c.started);
    EXPECT_EQ(rec.exitCode, c.exitCode);
    const std::string log = platform::dosbox::LogFile(pf.Exec().Env()).string();
    EXPECT_EQ(rec.refusal, Replaced(c.refusal, "{log}", log));
    // The log must end with this line. It does not repeat where the messages are, since the reader
    // already has the log open.
    EXPECT_TRUE(pf.Log().ends_with("kov: " + std::string(c.logLine) + "\n")) << pf.Log();
  }
}

// ---- DOS programs in DOSBox ---------------------------------------------------------

// What DOSTEST.COM (testing/dostest.asm) wrote: its command tail, its current
// directory and the file it was asked to read.
struct DosReport {
  std::string tail;
  bool endsWithCr = false;
  std::string dir;
  std::string file;
};

// The layout is a length byte, the tail, a CR, the directory up to a zero byte, and then the
// file's bytes to the end. For a tail " go" the length is 3, the tail is at 1 to 3, the CR at 4
// and the directory starts at 5. Output that is cut short gives back the fields found so far, the
// rest left empty.
DosReport ParseReport(const std::string& out) {
  DosReport r;
  if (out.empty()) return r;
  // Goes through unsigned char because a plain char can be signed, and a length of 128 or more
  // would turn negative.
  const std::size_t len = static_cast<unsigned char>(out[0]);
  // The length byte, the tail and the CR must all be there before any of them is read.
  if (out.size() < len + 2) return r;
  r.tail = out.substr(1, len);
  r.endsWithCr = out[1 + len] == '\r';
  const std::size_t dirEnd = out.find('\0', len + 2);
  if (dirEnd == std::string::npos) return r;
  r.dir = out.substr(len + 2, dirEnd - len - 2);
  // Taken to the very end without looking for a zero byte, so a file that holds one is still
  // compared whole.
  r.file = out.substr(dirEnd + 1);
  return r;
}

// The machine with real starts, DOSBox blind, and the test program in
// C:\BIN as DOSTEST.COM and (with its "MZ" header) DOSTEST.EXE.
class DosBoxTest : public ProgramStartTest {
 protected:
  // The base class has already made the current directory and moved into it, so this part adds the
  // programs and turns on real starts. The folder must exist before the copies, as copy_file does
  // not make it.
  DosBoxTest() {
    pf.SetRealStarts(true);
    const fs::path dostest = platform::testing::BinDir() / "dostest.com";
    fs::create_directories(pf.HostPath("BIN"));
    EXPECT_TRUE(fs::copy_file(dostest, pf.HostPath("BIN") / "DOSTEST.COM"));
    EXPECT_TRUE(fs::copy_file(platform::testing::BinDir() / "dostest.exe",
                              pf.HostPath("BIN") / "DOSTEST.EXE"));
  }
  // DOSTEST.IN for the program: the exit code and the file to read.
  void Ask(const std::string& dosDir, int exitCode, const std::string& file) {
    // The request is one byte for the exit code, the file name and a closing zero byte: 42 and
    // "COMMIT.DAT" make 12 bytes. It goes into the directory the program will run in.
    pf.WriteHostFile(dosDir + "\\DOSTEST.IN",
                     std::string(1, static_cast<char>(exitCode)) + file + std::string(1, '\0'));
  }
  DosReport Report(const std::string& dosDir) const {
    return ParseReport(pf.ReadHostFile(dosDir + "\\DOSTEST.OUT"));
  }
};

struct TailCase {
  const char* name;
  std::string tail;
};

class DosTail : public DosBoxTest, public ::testing::WithParamInterface<TailCase> {};

// No DOSTEST.IN is written here, and the program then ends with 0.
TEST_P(DosTail, ReachesTheProgramByteForByte) {
  const std::string& tail = GetParam().tail;
  EXPECT_EQ(pf.RunProgram("C:\\BIN\\DOSTEST.COM", tail), 0) << Last().refusal;
  EXPECT_TRUE(Last().started);
  EXPECT_EQ(Last().exitCode, 0);
  const DosReport r = Report("GAMES\\DUKE3D");
  EXPECT_EQ(r.tail, tail);
  EXPECT_TRUE(r.endsWithCr);
}

// The tails hold what a command interpreter would change: percent signs, redirections, quotes and
// blanks at the end. The longest is a blank, 124 letters and a mark, 126 bytes in all, so a lost
// last byte would show. The names become parts of test names, where googletest takes letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Dos, DosTail,
    ::testing::Values(TailCase{"trailing_blanks", "  /v1  /l3   "},
                      TailCase{"variables", " %PATH% %1 %%"},
                      TailCase{"redirections", " < in.txt > out.txt | more >>x"},
                      TailCase{"quotes", " \"two words\" 'one' \""},
                      TailCase{"above_0x7F", " \x82t\xE9 \xAF \xFF"},
                      TailCase{"exactly_126", " " + std::string(124, 'x') + "!"},
                      TailCase{"empty", ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DosBoxTest, RunsInTheCurrentDirectoryReadsItsFileAndGivesItsExitCode) {
  pf.WriteHostFile("GAMES\\DUKE3D\\COMMIT.DAT", "[Commit]\r\nCOMMTYPE = 3\r\n");
  Ask("GAMES\\DUKE3D", 42, "COMMIT.DAT");
  const char* audio = std::getenv("SDL_AUDIODRIVER");
  // Copied into a string because the pointer from getenv may no longer be good once the
  // environment has been changed.
  const std::string audioBefore = audio ? audio : "(unset)";

  EXPECT_EQ(pf.RunProgram("\\BIN\\DOSTEST.EXE", " go"), 0) << Last().refusal;
  EXPECT_EQ(Last().kind, ProgramKind::kDos);
  EXPECT_EQ(Last().exitCode, 42);
  const DosReport r = Report("GAMES\\DUKE3D");
  EXPECT_EQ(r.tail, " go");
  EXPECT_EQ(r.dir, "C:\\GAMES\\DUKE3D");
  EXPECT_EQ(r.file, "[Commit]\r\nCOMMTYPE = 3\r\n");

  // DOSBox's talk went to the log, the run's folder is gone (the cache
  // keeps the log and the configuration to run it again), the drive's files
  // are all still there, and our own environment is as it was.
  const fs::path log = platform::dosbox::LogFile(pf.Exec().Env());
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("DOSBox version"), std::string::npos) << log;
  EXPECT_TRUE(text.ends_with("kov: DOSTEST.EXE ended with exit code 42\n")) << text;
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(log.parent_path()))
    kept.push_back(entry.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before the comparison.
  // No links file is expected, since this run had no DOS_COM or DOS_IPX setting.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"dosbox.log", "last-dosbox.conf"}));
  EXPECT_TRUE(pf.HostFileExists("BIN\\DOSTEST.COM"));
  EXPECT_TRUE(pf.HostFileExists("GAMES\\DUKE3D\\COMMIT.DAT"));
  audio = std::getenv("SDL_AUDIODRIVER");
  EXPECT_EQ(audio ? audio : "(unset)", audioBefore);
}

// What DOSPROBE.COM (testing/dosprobe.asm) saw of the DOS machine from
// inside DOS: the XMS driver's free memory and the ports COM1 to COM4.
struct Probe {
  // -1 stands for no readable output. It lies below all the lower limits, so a probe that never
  // ran cannot pass as a machine with little memory.
  int xmsKb = -1;
  std::vector<int> com;
};
Probe ReadProbe(const std::string& out) {
  Probe p;
  // The probe writes five 16-bit words, 10 bytes in all; another size means it did not finish, and
  // the defaults are returned.
  if (out.size() != 10) return p;
  const auto word = [&](std::size_t i) {
    // The low byte comes first: F8 03 gives 0x3F8. Both go through unsigned char, or a byte above
    // 7F could spread its sign over the whole number.
    return static_cast<unsigned char>(out[2 * i]) | static_cast<unsigned char>(out[2 * i + 1]) << 8;
  };
  p.xmsKb = word(0);
  for (std::size_t i = 1; i < 5; ++i) p.com.push_back(word(i));
  return p;
}

struct SeenCase {
  const char* name;
  UserSpot mine, game;
  std::vector<std::pair<const char*, const char*>> env;
  // Both limits are exclusive, in a band and not as one figure because DOS takes a part of the
  // memory: memsize=4 must show more than 2048 KB and less than 4096.
  int xmsAbove, xmsBelow;  // the free XMS memory lies between, in KB
  int com1;                // COM1's port, 0 where there is none
};

TEST_F(DosBoxTest, TheUsersSettingsCountInsideDosTheGamesLastAndTheLinksAlwaysTheSuites) {
  fs::copy_file(platform::testing::BinDir() / "dosprobe.com", pf.HostPath("BIN\\DOSPROBE.COM"));
  const UserSpot four = Text("[dosbox]\nmemsize=4\n");
  const UserSpot noCom1 = Text("[serial]\nserial1=disabled\n");
  // The game's row sets 8 after the user's 4 and must land between 4096 and 8192 KB, which shows
  // that the later file wins. The last two rows use the same user file, and COM1 is missing in one
  // and back at 0x3F8 in the other, so the link setting is what makes the difference.
  const SeenCase cases[] = {
      {"the suite's memsize=16 alone", {}, {}, {}, 12 * 1024, 16 * 1024, 0x3F8},
      {"the user's memsize=4", four, {}, {}, 2 * 1024, 4 * 1024, 0x3F8},
      {"the game's memsize=8 after it",
       four,
       Text("[DOSBox]\nMemSize = 8\n"),
       {},
       4 * 1024,
       8 * 1024,
       0x3F8},
      {"the game's a folder: the user's alone",
       four,
       {UserSpot::kFolder, ""},
       {},
       2 * 1024,
       4 * 1024,
       0x3F8},
      {"the user's serial1=disabled", noCom1, {}, {}, 12 * 1024, 16 * 1024, 0},
      {"serial1=disabled while DOS_COM1 is set",
       noCom1,
       {},
       {{"DOS_COM1", "modem"}},
       12 * 1024,
       16 * 1024,
       0x3F8},
  };
  const fs::path mine = *platform::dosbox::UserSettingsFile(pf.Exec().Env());
  const fs::path game = fs::absolute(pf.HostPath("GAMES\\DUKE3D")) / "kovbox.conf";
  const fs::path out = pf.HostPath("GAMES\\DUKE3D\\DOSPROBE.OUT");
  for (const SeenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One machine serves all cases here, so the files of the case before are cleared away. The old
    // output goes too, or a failed run could be judged by the last answer.
    for (const fs::path& f : {mine, game, out}) fs::remove_all(f);
    Lay(mine, c.mine);
    Lay(game, c.game);
    for (const auto& [name, value] : c.env) pf.SetHostEnv(name, std::string(value));
    EXPECT_EQ(pf.RunProgram("C:\\BIN\\DOSPROBE.COM", ""), 0) << Last().refusal;
    for (const auto& [name, value] : c.env) pf.SetHostEnv(name, std::nullopt);
    const Probe seen = ReadProbe(platform::testing::Slurp(out));
    EXPECT_GT(seen.xmsKb, c.xmsAbove);
    EXPECT_LT(seen.xmsKb, c.xmsBelow);
    // Stops here if the probe gave nothing, because the port list would be empty and the next line
    // reads its first element.
    ASSERT_EQ(seen.com.size(), 4u);
    EXPECT_EQ(seen.com[0], c.com1);
  }

  // The last start again by hand, as the log says: the same machine.
  Lay(game, Text("[dosbox]\nmemsize=8\n"));
  // The user's file is still that of the last case, with serial1=disabled, but DOS_COM1 has been
  // removed again. The run therefore has three configuration files and no links file.
  ASSERT_EQ(pf.RunProgram("C:\\BIN\\DOSPROBE.COM", ""), 0) << Last().refusal;
  const Probe before = ReadProbe(platform::testing::Slurp(out));
  // Without this the rerun could do nothing and still be compared with its own forerunner's
  // output.
  fs::remove(out);
  const platform::HostEnv& env = pf.Exec().Env();
  const std::optional<fs::path> dosbox = platform::dosbox::FindOnPath("dosbox", env);
  ASSERT_TRUE(dosbox);
  platform::HostCommand again;
  again.exe = *dosbox;
  again.args = {"-conf", platform::dosbox::LastConfigFile(env).string(),
                "-conf", mine.string(),
                "-conf", game.string()};
  std::vector<std::string> words = {again.exe.string()};
  words.insert(words.end(), again.args.begin(), again.args.end());
  const std::string log = platform::testing::Slurp(platform::dosbox::LogFile(env));
  // Ties the command built here to the one in the log, so what is run below is really what a user
  // would copy from there.
  EXPECT_NE(log.find("\nkov: to run it again: " + platform::dosbox::ShellLine(words) + "\n"),
            std::string::npos)
      << log;
  // A folder other than the one the first run used, which shows that the command does not depend
  // on where it is given.
  again.cwd = pf.HostPath("BIN");
  again.env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
  again.output = pf.HostPath("BIN") / "again.log";
  {
    // Must stay alive until the spawned DOSBox has ended, so both stand in one block.
    const platform::ScopedHostSettings settings(again);
    ASSERT_TRUE(platform::SpawnAndWait(again));
  }
  const Probe rerun = ReadProbe(platform::testing::Slurp(out));
  EXPECT_EQ(rerun.xmsKb, before.xmsKb);
  EXPECT_EQ(rerun.com, before.com);
}

TEST_F(DosBoxTest, AComImageNamedExeRunsAsDosLoadsIt) {
  // The copy has the .EXE name but none of the MZ header, so DOS has to load it as a plain image
  // by its content.
  fs::copy_file(pf.HostPath("BIN\\DOSTEST.COM"), pf.HostPath("BIN\\PLAIN.EXE"));
  Ask("GAMES\\DUKE3D", 9, "KOV.INI");
  EXPECT_EQ(pf.RunProgram("\\BIN\\PLAIN.EXE", " com"), 0) << Last().refusal;
  EXPECT_EQ(Last().kind, ProgramKind::kDos);
  EXPECT_EQ(Last().exitCode, 9);
  EXPECT_EQ(Report("GAMES\\DUKE3D").tail, " com");
}

// Notes the screen's last two rows each time they change, and what they
// were while DOSBox ran (which it does not here: it is only noted).
class StatusWatcher : public HeadlessPlatform {
 public:
  StatusWatcher() { SetRealStarts(true); }
  using HeadlessPlatform::KeyBuffer;
  // Lets the machine draw first and then reads the rows, so what is noted is what was shown.
  // Redraws that leave both rows alone add nothing, and the test for an empty list must come first
  // because back() needs an element.
  void Flush() override {
    HeadlessPlatform::Flush();
    const std::vector<std::string> rows = {TrimmedRow(24), TrimmedRow(25)};
    if (shown.empty() || shown.back() != rows) shown.push_back(rows);
  }
  std::vector<std::vector<std::string>> shown;
  std::vector<std::string> whileRunning;

 protected:
  bool HostRun(const StartRecord&, const platform::HostCommand& cmd) override {
    // Taken at the moment DOSBox would run, so the text can be tied to that moment and not just to
    // the order of changes.
    whileRunning = {TrimmedRow(24), TrimmedRow(25), cmd.exe.filename().string()};
    return true;
  }
};

TEST(StartStatus, TheScreenSaysWhereTheDosProgramRunsAndWhatItWaitsFor) {
  if (!platform::testing::HasDosBox()) GTEST_SKIP() << "DOSBox is not installed";
  StatusWatcher pf;
  pf.WriteHostFile("GAMES\\DUKE3D\\DUKE3D.EXE", "MZ");
  ASSERT_EQ(pf.Fs().ChDir("C:\\GAMES\\DUKE3D"), 0);
  pf.Crt().GotoXY(1, 24);
  // Goes on row 24, which the status lines cover, so that giving the screen back can be told from
  // merely clearing it.
  pf.Crt().Write("what the screen held");
  // A port that was free a moment ago has nobody listening on it, so the wait goes on until a key
  // ends it.
  const std::string port = std::to_string(platform::testing::FreePort(SOCK_STREAM));
  // A cable to a side that is not there yet: the user gives up the wait.
  pf.SetHostEnv("DOS_COM2", "nullmodem:127.0.0.1:" + port);
  // The first Esc gives up the wait; the second is the program's.
  pf.TypeKey(27);
  pf.TypeKey(27);
  pf.RunProgram("duke3d.exe", " /?");
  const std::string links = "DOSBox links: COM2 null modem to 127.0.0.1:" + port;
  const std::vector<std::string> waiting = {
      links, "COM2: waiting for the other side at 127.0.0.1:" + port + " (Esc: play without it)"};
  // DOSBox has no window here (SDL_VIDEODRIVER=dummy): the line says how
  // to end it.
  const std::string running =
      "DUKE3D.EXE runs in DOSBox without a window: Ctrl+C ends DOSBox, nothing lost";
  EXPECT_EQ(pf.whileRunning, (std::vector<std::string>{links, running, "dosbox"}));
  // Four states in order: the old text, the wait, the running line, the old text again. The links
  // stay on row 24 while row 25 changes under them.
  const std::vector<std::vector<std::string>> want = {
      {"what the screen held", ""}, waiting, {links, running}, {"what the screen held", ""}};
  EXPECT_EQ(pf.shown, want);
  // One Esc is left over, so the wait took a single key. It is also needed below, where it ends
  // the wait of the second start.
  ASSERT_EQ(pf.KeyBuffer(), std::deque<std::uint8_t>{27});
  // The terminal's title named the program meanwhile, and was given back.
  EXPECT_EQ(pf.Titles(), (std::vector<std::string>{"DUKE3D.EXE", ""}));

  // A start refused after the wait gives the screen back all the same:
  // here no folder will hold DOSBox's files (the cache is no folder, and
  // /tmp is drive D's).
  const fs::path notAFolder = pf.HostPath("CACHE");
  std::ofstream(notAFolder).put('x');
  pf.SetHostEnv("XDG_CACHE_HOME", notAFolder.string());
  pf.Fs() = platform::DosFs({{'C', pf.DriveC()}, {'D', "/tmp"}});
  ASSERT_EQ(pf.Fs().ChDir("C:\\GAMES\\DUKE3D"), 0);
  // With the list empty, the next flush is noted even though the rows have not changed, which is
  // why the sequence below begins with the held text.
  pf.shown.clear();
  pf.RunProgram("duke3d.exe", " /?");
  EXPECT_NE(pf.Starts().back().refusal.find("No folder for DOSBox"), std::string::npos)
      << pf.Starts().back().refusal;
  const std::vector<std::string> held = {"what the screen held", ""};
  // There is no running line in between, because the start was refused before DOSBox was handed
  // over.
  EXPECT_EQ(pf.shown, (std::vector<std::vector<std::string>>{held, waiting, held}));
  // The leftover Esc from the first start was used up by this wait.
  EXPECT_TRUE(pf.KeyBuffer().empty());
}

// The dialing library as DOSBox would be given it: LD_PRELOAD's first
// entry, and whether that file is there while DOSBox runs.
class PreloadWatcher : public HeadlessPlatform {
 public:
  PreloadWatcher() { SetRealStarts(true); }
  std::string preload;
  bool there = false;

 protected:
  bool HostRun(const StartRecord&, const platform::HostCommand& cmd) override {
    // Entries in LD_PRELOAD are separated by blanks, so the first one is the text up to the first
    // blank, or all of it when there is none.
    for (const auto& [name, value] : cmd.env)
      if (name == "LD_PRELOAD" && value) preload = value->substr(0, value->find(' '));
    // Looked up during the run because the library may be there just as long as the run's folder
    // is.
    there = !preload.empty() && fs::is_regular_file(preload);
    return true;
  }
};

TEST(DosBoxModem, TheDialingLibraryIsPreloadedFromAPathWithoutBlanksWhereverTheCacheIs) {
  if (!platform::testing::HasDosBox()) GTEST_SKIP() << "DOSBox is not installed";
  PreloadWatcher pf;
  pf.WriteHostFile("GAMES\\DUKE3D\\DUKE3D.EXE", "MZ");
  ASSERT_EQ(pf.Fs().ChDir("C:\\GAMES\\DUKE3D"), 0);
  pf.SetHostEnv("DOS_COM3", "modem");
  // The blank in the folder name is the point: a library path below it would be cut in two by the
  // loader.
  pf.SetHostEnv("XDG_CACHE_HOME", pf.HostPath("my cache").string());
  pf.RunProgram("duke3d.exe", "");
  // Had the path held a blank, the piece in front of it would be no file and would not end in the
  // library's name, so this and the last check would both fail.
  EXPECT_TRUE(pf.there) << pf.preload;
  EXPECT_EQ(pf.preload.find(' '), std::string::npos) << pf.preload;
  EXPECT_TRUE(pf.preload.ends_with("/kovdial.so")) << pf.preload;
}

TEST_F(DosBoxTest, AKilledRunsFolderGoesAtTheNextRunAndNoOtherFolder) {
  const fs::path cache = platform::dosbox::LogFile(pf.Exec().Env()).parent_path();
  // Builds what an interrupted run leaves behind: its folder A, a link C to the real drive and, if
  // asked for, the lock file. The link matters because a careless removal would follow it into the
  // drive.
  const auto runFolder = [&](const std::string& name, bool withLock) {
    const fs::path dir = cache / name;
    fs::create_directories(dir / "A");
    fs::create_directory_symlink(pf.DriveC(), dir / "C");
    if (withLock) {
      std::ofstream(dir / "kovrun.lock").put('\0');
      // Dated an hour back so that the folder stands for an earlier run.
      fs::last_write_time(dir / "kovrun.lock", fs::file_time_type::clock::now() - 1h);
    }
    return dir;
  };
  const fs::path killed = runFolder("dosbox-Killed", true);
  const fs::path running = runFolder("dosbox-Living", true);
  const fs::path foreign = runFolder("dosbox-NoLock", false);
  // A lock taken with flock belongs to this opening of the file, so it holds off another opening
  // even in the same process. O_CLOEXEC keeps the descriptor out of the DOSBox that is started
  // below, which would otherwise share the lock.
  const int held = ::open((running / "kovrun.lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  Ask("GAMES\\DUKE3D", 0, "KOV.INI");
  // An ordinary start is what sets off the clearing. The lock has to be held until it returns, or
  // the folder of the run still going would look abandoned.
  EXPECT_EQ(pf.RunProgram("\\BIN\\DOSTEST.COM", ""), 0) << Last().refusal;
  ::close(held);
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(running / "kovrun.lock"));
  // The name alone is not enough: without a lock file the folder is not taken for one of ours and
  // stays.
  EXPECT_TRUE(fs::exists(foreign / "A"));
  // The links went, never what they lead to.
  EXPECT_TRUE(pf.HostFileExists("BIN\\DOSTEST.COM"));
  EXPECT_TRUE(pf.HostFileExists("GAMES\\DUKE3D\\KOV.INI"));
}

TEST_F(DosBoxTest, AProgramOnASecondDriveStartsInItsDirectoryThere) {
  const fs::path driveD = pf.HostPath("DRIVE_D");
  // Host names in small letters, as DOS names in capitals.
  fs::create_directories(driveD / "tools");
  fs::create_directories(driveD / "WORK");
  fs::copy_file(pf.HostPath("BIN\\DOSTEST.COM"), driveD / "tools" / "dostest.com");
  pf.Fs() = platform::DosFs({{'C', pf.DriveC()}, {'D', driveD}});
  // The file to read is on drive C while the program runs on D, so its full path is given and both
  // drives have to be mounted.
  pf.WriteHostFile("GAMES\\DUKE3D\\MAPS.TXT", "E1L1\r\n");
  // The \x07 is the exit code checked below. It is a literal of its own because the C of the path
  // is a hex digit and would be drawn into the escape.
  std::ofstream(driveD / "WORK" / "DOSTEST.IN", std::ios::binary)
      << std::string(
             "\x07"
             "C:\\GAMES\\DUKE3D\\MAPS.TXT")
      << '\0';
  ASSERT_EQ(pf.Fs().ChDir("D:\\WORK"), 0);

  EXPECT_EQ(pf.RunProgram("D:\\TOOLS\\DOSTEST.COM", " /d"), 0) << Last().refusal;
  EXPECT_EQ(Last().exitCode, 7);
  // Read straight from the folder of drive D, since the Report helper looks on drive C.
  std::ifstream out(driveD / "WORK" / "DOSTEST.OUT", std::ios::binary);
  const DosReport r = ParseReport(
      std::string((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>()));
  EXPECT_EQ(r.tail, " /d");
  EXPECT_EQ(r.dir, "D:\\WORK");
  EXPECT_EQ(r.file, "E1L1\r\n");
}

}  // namespace
