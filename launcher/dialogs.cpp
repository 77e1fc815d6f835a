// The small dialogs of the main screen that start a program or change a
// setting: the DOS prompt, the logo, the screen saver and the change of
// directory.
#include <string>

#include "launcher/kov.h"
#include "launcher/start.h"
#include "launcher/steps.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "textui/boxes.h"
#include "textui/lineedit.h"
#include "textui/suite.h"

namespace kov {

namespace {

// The logo viewer's settings file and the hold time it starts with.
constexpr const char* kLogoSettings = "$1.VOX";
constexpr const char* kLogoHoldTime = "2000";

// The most characters a new directory may have.
constexpr int kDirectoryMax = 50;

void BlackScreen(Kov& k) {
  auto& crt = k.pf.Crt();
  crt.Window(1, 1, 80, 25);
  crt.TextBackground(0);
  crt.TextColor(0);
  crt.ClrScr();
}

bool CanOpen(Kov& k, const std::string& name) {
  platform::TextFile f(k.pf, name);
  if (f.TryReset() != 0) return false;
  f.Close();
  return true;
}

// The error box of the change of directory: wide enough for the directory
// it names, which the suite's error box has no room for.
void DirectoryErrorBox(Kov& k, const std::string& what, const std::string& dir) {
  textui::FrameBox(k.pf, 12, 10, 68, 16, 0, 4, 0, " Error ", " Press a Key ");
  textui::PutText(k.pf, 3, 3, 4, 0, what);
  textui::PutText(k.pf, 3, 4, 4, 0, dir);
  textui::PutText(k.pf, 4, 5, 4, 0, textui::AbortLineBox());
  k.pf.ReadKey();
}

// "\GAMES" or "D:\GAMES": a path that leads to the same directory from
// wherever it is used.
bool IsAbsolute(const std::string& dir) {
  if (!dir.empty() && dir[0] == '\\') return true;
  return dir.size() >= 3 && dir[1] == ':' && dir[2] == '\\';
}

}  // namespace

void DosShellDialog(Kov& k) {
  WaitBox(k, " Dos Prompt ", "Launching...");
  k.pf.Delay(500);
  ClearForProgram(k);
  RunGameProgram(k, "C:\\Command.COM", "");
}

void LogoDialog(Kov& k) {
  WaitBox(k, " Logo ", "Launching...");
  k.pf.Delay(500);
  BlackScreen(k);
  if (!CanOpen(k, kLogoSettings)) {
    // The logo runs all the same, with its own default hold time.
    if (WriteWholeTextFile(k, kLogoSettings, {kLogoHoldTime}) != 0) {
      textui::ErrorBox(k.pf, 19, 10, 51, 16, "Cannot create '$1.VOX'");
      BlackScreen(k);
    }
  }
  RunGameProgram(k, "logo.exe", "$1$1$1.pcx");
}

void ScreenSaverDialog(Kov& k) {
  WaitBox(k, " ScreenSaver ", "Calculating...");
  k.pf.Delay(500);
  if (k.startDate.month == 12 && k.startDate.day == 31)
    RunGameProgram(k, "ss\\newyear.exe", "");
  else
    RunGameProgram(k, k.ini[7], " /$Oska");
}

void ChangeDirectoryDialog(Kov& k) {
  auto& crt = k.pf.Crt();
  textui::FrameBox(k.pf, 12, 10, 68, 18, 14, 1, 4, " Change Directory ", " Type In Directory ");
  crt.TextColor(0);
  crt.TextBackground(4);
  WriteAt(k, 3, 3, "Current Directory");
  crt.WriteLn();
  WriteAt(k, 3, 4, "- " + k.startDir);
  crt.WriteLn();
  const std::string old = k.startDir;
  WriteAt(k, 3, 5, "Enter New Directory");
  crt.WriteLn();
  WriteAt(k, 3, 6, "- ");
  textui::EditLine(k.pf, 4, 6, k.startDir, kDirectoryMax);
  if (k.startDir.empty()) k.startDir = old;

  // A directory the launcher cannot change into is named and the old one
  // kept: the launcher needs a StartDir it can always go back to.
  const int code = k.pf.Fs().ChDir(k.startDir);
  if (code == 0) {
    // A relative path is kept as the directory it led to, so that every
    // later return to StartDir finds the same directory.
    if (!IsAbsolute(k.startDir)) k.startDir = k.pf.Fs().CurrentDir();
    return;
  }
  const std::string refused = k.startDir;
  k.startDir = old;
  k.pf.Fs().ChDir(old);
  DirectoryErrorBox(
      k, code == platform::err::kInvalidDrive ? "Cannot find drive" : "Cannot find directory",
      refused);
}

}  // namespace kov
