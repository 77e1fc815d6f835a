// The small dialogs: the DOS prompt, the logo, the screen saver and the
// change of directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "launcher/kov.h"
#include "launcher/tests/game_fixture.h"

namespace {

using kovtest::GameTest;
using Strings = std::vector<std::string>;

using DialogsTest = GameTest;

// The interpreter is started by its full path in the root of C:, while the current directory stays
// the game's folder. The whole list of delays is compared, so a second pause in the dialog would
// fail here.
TEST_F(DialogsTest, DosPromptStartsTheCommandInterpreterOnAClearedScreen) {
  pf.WriteHostFile("COMMAND.COM", "shell");
  NoteScreenAtStart("COMMAND.COM");
  kov::DosShellDialog(*k);
  EXPECT_TRUE(WaitBoxShown(" Dos Prompt ", "Launching..."));
  EXPECT_EQ(Started(), Strings{"C:\\Command.COM|"});
  EXPECT_EQ(clearAtStart, std::vector<bool>{true});
  EXPECT_EQ(pf.Starts()[0].curDir, "C:\\DUKE3D");
  EXPECT_EQ(pf.Delays(), std::vector<int>{500});
}

TEST_F(DialogsTest, LogoMakesItsSettingsFileOnlyWhenItIsMissing) {
  bool blackAtStart = false;
  pf.SetStandIn("logo.exe", [&blackAtStart](platform::HeadlessPlatform& m, const auto&) {
    blackAtStart = m.AttrAt(1, 1) == 0x00 && m.AttrAt(80, 25) == 0x00 && m.Text(19, 10, 1) == " ";
  });
  pf.WriteHostFile("DUKE3D\\LOGO.EXE", "logo");
  kov::LogoDialog(*k);
  EXPECT_TRUE(WaitBoxShown(" Logo ", "Launching..."));
  EXPECT_EQ(pf.ReadHostFile("DUKE3D\\$1.VOX"), "2000\r\n");
  EXPECT_EQ(Started(), Strings{"logo.exe|$1$1$1.pcx"});
  EXPECT_TRUE(blackAtStart);

  // The last line has no line end, so a rewrite line by line would show up as an added CR and LF.
  pf.WriteHostFile("DUKE3D\\$1.VOX", "5000\r\nmine");
  kov::LogoDialog(*k);
  EXPECT_EQ(pf.ReadHostFile("DUKE3D\\$1.VOX"), "5000\r\nmine");
  EXPECT_EQ(Started().size(), 2u);
}

TEST_F(DialogsTest, ALogoSettingsFileThatCannotBeMadeIsReportedAndTheLogoRunsAllTheSame) {
  // A directory with the file's name makes the creation fail. The key typed next is for the error
  // box, so no keys left means that the box waited for it.
  std::filesystem::create_directories(pf.HostPath("DUKE3D") / "$1.VOX");
  pf.TypeKey('k');
  kov::LogoDialog(*k);
  EXPECT_TRUE(ErrorShown("Cannot create '$1.VOX'"));
  EXPECT_EQ(pf.KeysLeft(), 0u);
  EXPECT_EQ(Started(), Strings{"logo.exe|$1$1$1.pcx"});
}

TEST_F(DialogsTest, ScreenSaverRunsTheConfiguredSaverOrTheNewYearOneOnNewYearsEve) {
  kov::ScreenSaverDialog(*k);
  EXPECT_TRUE(WaitBoxShown(" ScreenSaver ", "Calculating..."));
  // The run's start date decides, not the clock: with startDate at 31 December and the clock at 1
  // January the New Year saver must still be chosen.
  k->startDate.month = 12;
  k->startDate.day = 31;
  pf.SetNow({1997, 1, 1, 3, 0, 5, 0, 0});  // midnight has passed since the start
  kov::ScreenSaverDialog(*k);
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ(Started(), (Strings{"C:\\DUKE3D\\SS\\KOVSS.EXE| /$Oska", "ss\\newyear.exe|"}));
  // Parentheses give two pauses of 500, one for each call; braces would make the list 2, 500.
  EXPECT_EQ(pf.Delays(), std::vector<int>(2, 500));
  EXPECT_FALSE(OnScreen("Press a Key"));  // the saver takes the screen as it is
}

// The small dialogs start their programs as the game's launches do: one
// that is there but cannot be started (a DOS program with no display for
// DOSBox) is named in an error box, which waits for its key.
class DosProgramWithoutDisplay : public GameTest {
 protected:
  DosProgramWithoutDisplay() {
    pf.SetHostEnv("SDL_VIDEODRIVER", std::nullopt);
    pf.SetHostEnv("DISPLAY", std::nullopt);
    pf.SetHostEnv("WAYLAND_DISPLAY", std::nullopt);
  }
  // RefusalBox writes from column 3, row 3 of a window whose corner is (10,10), so the text begins
  // at 10 + 3 - 1 = 12 both ways. The reason is split at its line break into rows 12 and 13, which
  // puts the program in row 14.
  bool RefusalShown(const std::string& program) {
    return FramedAt(10, 10, 70, 16, kovtest::kBlackOnRed) &&
           WroteAt("DOS programs need a display", 12, 12, kovtest::kRedOnBlack) &&
           WroteAt("Set DISPLAY, or SDL_VIDEODRIVER for a run without one", 12, 13,
                   kovtest::kRedOnBlack) &&
           WroteAt("Program: " + program, 12, 14, kovtest::kRedOnBlack) && pf.KeysLeft() == 0;
  }
};

TEST_F(DosProgramWithoutDisplay, TheScreenSaverSaysWhyItDidNotStart) {
  // The content matters: "MZ" is the signature of a DOS executable, so this start needs DOSBox and
  // with it a display.
  pf.WriteHostFile("DUKE3D\\SS\\KOVSS.EXE", "MZ");
  pf.TypeKey('k');
  kov::ScreenSaverDialog(*k);
  EXPECT_TRUE(RefusalShown("C:\\DUKE3D\\SS\\KOVSS.EXE")) << pf.Dump();
}

TEST_F(DosProgramWithoutDisplay, SoDoTheNewYearSaverTheLogoAndADosCommandInterpreter) {
  k->startDate.month = 12;
  k->startDate.day = 31;
  pf.WriteHostFile("DUKE3D\\SS\\NEWYEAR.EXE", "MZ");
  pf.TypeKey('k');
  kov::ScreenSaverDialog(*k);
  EXPECT_TRUE(RefusalShown("ss\\newyear.exe")) << pf.Dump();

  // The frame and the reason are the same for each program, so the earlier box must leave the log
  // or it could satisfy the next check.
  log.clear();
  pf.WriteHostFile("DUKE3D\\LOGO.EXE", "MZ");
  pf.TypeKey('k');
  kov::LogoDialog(*k);
  EXPECT_TRUE(RefusalShown("logo.exe")) << pf.Dump();

  log.clear();
  pf.WriteHostFile("COMMAND.COM", "MZ");
  pf.TypeKey('k');
  kov::DosShellDialog(*k);
  EXPECT_TRUE(RefusalShown("C:\\Command.COM")) << pf.Dump();
}

TEST_F(DosProgramWithoutDisplay, AtStartUpOnNewYearsEveTheBoxTakesTheOneKey) {
  // StartUp calls NewYearSaver before CheckMachine fills startDate, so the clock is set here and
  // not startDate.
  pf.SetNow({1996, 12, 31, 2, 23, 0, 0, 0});
  pf.WriteHostFile("DUKE3D\\SS\\NEWYEAR.EXE", "MZ");
  pf.TypeKey('k');
  kov::NewYearSaver(*k);  // a second key read would run past the script
  EXPECT_TRUE(RefusalShown("ss\\newyear.exe")) << pf.Dump();
}

// The attempt is still recorded, but without a refusal text, and RunGameProgram then returns
// without a box. No key is typed because none may be read.
TEST_F(DosProgramWithoutDisplay, AMissingSaverIsStillPassedOverInSilence) {
  kovtest::Remove(pf, "DUKE3D\\SS\\KOVSS.EXE");
  kov::ScreenSaverDialog(*k);
  EXPECT_FALSE(Wrote(" Error "));
  EXPECT_EQ(Started(), Strings{"C:\\DUKE3D\\SS\\KOVSS.EXE| /$Oska"});
}

// ---- The change of directory ---------------------------------------------------

struct DirCase {
  const char* name;
  // Typed behind the start directory that already stands in the field; a last "k" after the CR
  // answers the error box.
  std::string keys;
  std::string startDir;  // afterwards
  const char* error;     // the error box's first line, or nullptr
  const char* refused;   // the directory it names
};

const std::string kClear(9, '\b');  // takes "C:\DUKE3D" out of the field

class ChangeDirectory : public GameTest, public ::testing::WithParamInterface<DirCase> {};

TEST_P(ChangeDirectory, EditsStartDirAndKeepsTheOldOneWhenItCannotChange) {
  const DirCase& c = GetParam();
  pf.TypeKeys(c.keys);
  kov::ChangeDirectoryDialog(*k);
  EXPECT_EQ(pf.KeysLeft(), 0u);
  EXPECT_EQ(k->startDir, c.startDir);
  EXPECT_EQ(pf.Fs().CurrentDir(), c.startDir);
  EXPECT_TRUE(FramedAt(12, 10, 68, 18, kovtest::kYellowOnBlue));
  // In the failing cases the error's first line is expected at this same cell, so both checks rely
  // on what was written, not on the final screen.
  EXPECT_TRUE(WroteAt("Current Directory", 14, 12, kovtest::kBlackOnRed));
  EXPECT_TRUE(WroteAt("- C:\\DUKE3D", 14, 13, kovtest::kBlackOnRed));
  EXPECT_TRUE(WroteAt("Enter New Directory", 14, 14, kovtest::kBlackOnRed));
  EXPECT_EQ(Wrote(" Error "), c.error != nullptr);
  if (c.error != nullptr) {
    EXPECT_TRUE(FramedAt(12, 10, 68, 16, kovtest::kBlackOnRed));
    EXPECT_TRUE(WroteAt(c.error, 14, 12, kovtest::kRedOnBlack));
    EXPECT_TRUE(WroteAt(c.refused, 14, 13, kovtest::kRedOnBlack));
  }
}

// Escape drops the edit and an emptied field changes nothing. A path without a drive or leading
// backslash counts from the current directory: "fonts" gives C:\DUKE3D\FONTS. The names become
// part of the test names, so they keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeDirectory,
    ::testing::Values(
        DirCase{"esc", "\\X\x1b", "C:\\DUKE3D", nullptr, nullptr},
        DirCase{"unchanged", "\r", "C:\\DUKE3D", nullptr, nullptr},
        DirCase{"emptied", kClear + "\r", "C:\\DUKE3D", nullptr, nullptr},
        DirCase{"lower_case", "\\dukedat\r", "C:\\DUKE3D\\DUKEDAT", nullptr, nullptr},
        DirCase{"drive_letter", kClear + "c:\\duke3d\\ss\r", "C:\\DUKE3D\\SS", nullptr, nullptr},
        DirCase{"relative", kClear + "fonts\r", "C:\\DUKE3D\\FONTS", nullptr, nullptr},
        DirCase{"missing_directory", "\\nope\rk", "C:\\DUKE3D", "Cannot find directory",
                "C:\\DUKE3D\\NOPE"},
        DirCase{"unmapped_drive", kClear + "q:\\games\rk", "C:\\DUKE3D", "Cannot find drive",
                "Q:\\GAMES"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DialogsTest, TheNewDirectoryHoldsForTheRestOfTheRun) {
  pf.TypeKeys("\\dukedat\r");
  kov::ChangeDirectoryDialog(*k);
  // Leaving the new directory first makes the last check prove that the redraw went back to it;
  // without this move it would pass even if DrawMainScreen did nothing.
  ASSERT_EQ(pf.Fs().ChDir("C:\\"), 0);
  kov::DrawMainScreen(*k);  // every redraw goes back to it
  EXPECT_EQ(pf.Fs().CurrentDir(), "C:\\DUKE3D\\DUKEDAT");
}

}  // namespace
