// The game's own programs: its setup, the two play modes, its help text,
// the level editor and the art editor with the offer to extract the art.
#include <string>

#include "launcher/kov.h"
#include "launcher/start.h"
#include "launcher/steps.h"
#include "platform/dos/files.h"
#include "textui/boxes.h"

namespace kov {

namespace {

// Free bytes the extracted art files need on the current drive.
constexpr std::int64_t kArtSpaceNeeded = 15000000;

// Whether a file of the current directory can be opened.
bool CanOpen(Kov& k, const std::string& name) {
  platform::TextFile f(k.pf, name);
  if (f.TryReset() != 0) return false;
  f.Close();
  return true;
}

// The no-art box; true when the user wants the art extracted.
bool OfferExtraction(Kov& k) {
  textui::FrameBox(k.pf, 19, 10, 65, 19, 0, 4, 0, " Error ", " ( Y/N ) ");
  auto& crt = k.pf.Crt();
  crt.TextColor(4);
  crt.TextBackground(0);
  const char* const lines[] = {"Cannot find any Art files...",
                               "KOV can extract them.",
                               "Note:",
                               "'KEXTRACT.EXE' must be present",
                               "Yer need about 15Mb of free HardDrive space",
                               "Extract?"};
  int row = 3;
  for (const char* line : lines) {
    crt.GotoXY(3, row++);
    crt.WriteLn(line);
  }
  const int key = k.pf.ReadKey();
  return key == 'Y' || key == 'y';
}

// Checks for the extractor and the room it needs, then runs it.
void ExtractArt(Kov& k) {
  WaitBox(k, " EditArt ", "Checking...", " *.ART Files ");
  k.pf.Delay(500);
  if (!CanOpen(k, "KEXTRACT.EXE")) {
    textui::ErrorBox(k.pf, 19, 10, 50, 16, "Cannot find KEXTRACT.EXE");
    return;
  }
  if (k.pf.DiskFree() < kArtSpaceNeeded) {
    textui::ErrorBox(k.pf, 19, 10, 50, 16, "Need more HardDrive Space");
    return;
  }
  textui::PutText(k.pf, 3, 3, 0, 4, {});
  k.pf.Crt().WriteLn("Launching...");
  k.pf.Delay(500);
  ClearForProgram(k);
  RunGameProgram(k, "KEXTRACT.EXE", " duke3d.grp *.ART");
}

}  // namespace

void LaunchSetup(Kov& k) {
  WaitBox(k, " Setup ", "Launching Setup...");
  k.pf.Delay(500);
  ClearForProgram(k);
  RunGameProgram(k, k.ini[3], "");
  RunFontProgram(k);
}

void SelectMode(Kov& k) {
  textui::FrameBox(k.pf, 19, 10, 50, 16, 14, 1, 4, " Select Mode ", " ( 1/2 ) ");
  textui::PutText(k.pf, 3, 3, 0, 4, {});
  k.pf.Crt().WriteLn("1 = Single Player");
  k.pf.Crt().GotoXY(3, 4);
  k.pf.Crt().WriteLn("2 = Fake Multi Player");
  WriteAt(k, 3, 5, "- ");
  const int key = k.pf.ReadKey();
  if (key == '1') {
    WaitBox(k, " Single Player ", "Launching...");
    LaunchSinglePlayer(k);
  } else if (key == '2') {
    WaitBox(k, " Fake MultiPlayer ", "Launching...");
    LaunchFakeMulti(k);
  }
  RunFontProgram(k);
}

void GameHelp(Kov& k) {
  WaitBox(k, " Duke Nukem 3D Help ", "Launching...");
  k.pf.Delay(500);
  ClearForProgram(k);
  RunGameProgram(k, "duke3d.exe", " /?");
  k.pf.Crt().WriteLn();
  k.pf.Crt().WriteLn("Press a Key...");
  k.pf.ReadKey();
  RunFontProgram(k);
}

void LaunchBuild(Kov& k) {
  WaitBox(k, " Build ", "Using '" + k.menu.map + "'");
  k.pf.Delay(500);
  ClearForProgram(k);
  RunGameProgram(k, k.ini[4], " " + k.menu.map);
  RunFontProgram(k);
}

void LaunchEditArt(Kov& k) {
  WaitBox(k, " EditArt ", "Checking...");
  k.pf.Delay(500);
  if (!CanOpen(k, "tiles000.art") && OfferExtraction(k)) ExtractArt(k);
  // The launch box reads the same whether the art was there or not.
  WaitBox(k, " EditArt ", "Launching...", " No *.ART Files ");
  k.pf.Delay(500);
  ClearForProgram(k);
  RunGameProgram(k, k.ini[5], "");
  RunFontProgram(k);
}

}  // namespace kov
