// The launcher's start-up: the New Year surprise, the switches, and the
// scrolling report that checks the machine and the installation.
#include <array>
#include <string>

#include "launcher/kov.h"
#include "platform/dos/files.h"
#include "textui/boxes.h"
#include "textui/mouse.h"
#include "textui/start_folder.h"
#include "textui/suite.h"

namespace kov {

namespace {

using platform::Halt;
using platform::TextFile;

constexpr std::array<const char*, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

platform::Screen& Crt(Kov& k) {
  return k.pf.Crt();
}

// Writes a check's closing lines and ends the program as a failed run.
[[noreturn]] void Refuse(Kov& k, std::initializer_list<std::string> lines) {
  for (const auto& line : lines) Crt(k).WriteLn(line);
  Halt(platform::kFailedRun);
}

// A file of the installation is not there: "Not Found" and the abort line,
// and, when the launcher was started outside drive C's folder (and so looked
// in C:\), a line that says so. For KOV.INI, the first file it looks for,
// also where it looked and where the suite is installed from.
[[noreturn]] void NotFound(Kov& k, const std::string& abortLine,
                           const std::string& firstFile = {}) {
  Crt(k).WriteLn("Not Found");
  Crt(k).WriteLn(abortLine);
  if (!firstFile.empty())
    textui::WriteNotFoundLines(k.pf, firstFile);
  else if (const std::string outside = textui::OutsideDriveCLine(k.pf); !outside.empty())
    Crt(k).WriteLn(outside);
  Halt(platform::kFailedRun);
}

// A check of a file: the label, a pause, then the file is opened. Gives
// whether it could be.
bool Locate(Kov& k, const std::string& label, TextFile& f) {
  Crt(k).Write(label);
  k.pf.Delay(100);
  return f.TryReset() == 0;
}

// A file the start-up cannot go on without: "Not Found" and the abort line
// end the program; otherwise "Found" and a pause.
void LocateOrRefuse(Kov& k, const std::string& label, TextFile& f, const std::string& abortLine,
                    const std::string& firstFile = {}) {
  if (!Locate(k, label, f)) NotFound(k, abortLine, firstFile);
  Crt(k).WriteLn("Found");
  k.pf.Delay(100);
}

// ---- Switches ---------------------------------------------------------------

void SkipPasswordSwitch(Kov& k) {
  k.skipPassword = true;
}

void PasswordScreenSwitch(Kov& k) {
  Halt(ShowPasswordScreen(k) ? 0 : platform::kFailedRun);
}

void ChangePasswordSwitch(Kov& k) {
  Halt(ChangePasswordScreen(k) ? 0 : platform::kFailedRun);
}

struct Switch {
  const char* word;
  void (*action)(Kov&);
};

// In the order they are tested; each word is matched exactly.
constexpr std::array<Switch, 14> kSwitches = {{
    {"/$XqPux", XqPuxSwitch},
    {"/$Byqqy", PrinterCheckSwitch},
    {"$RTUH", HiddenHelpSwitch},
    {"$LNPD", SkipPasswordSwitch},
    {"$KILH", PasswordScreenSwitch},
    {"/n_password", ChangePasswordSwitch},
    {"/N_PASSWORD", ChangePasswordSwitch},
    {"/?", HelpSwitch},
    {"/CREDITS", CreditsSwitch},
    {"/credits", CreditsSwitch},
    {"/ABOUT", AboutSwitch},
    {"/about", AboutSwitch},
    {"/NOFONT", ClearFontProgram},
    {"/nofont", ClearFontProgram},
}};

void WormsSwitch(Kov& k) {
  if (FirstParam(k) != "/$Rgxf_Pf") return;
  Crt(k).TextColor(12);
  Crt(k).TextBackground(2);
  WormsTitle(k);
  k.worms = true;
}

void DispatchSwitches(Kov& k) {
  const std::string first = FirstParam(k);
  for (const Switch& s : kSwitches) {
    if (first == s.word) {
      s.action(k);
      return;
    }
  }
}

// ---- The report ---------------------------------------------------------------

void TitleBar(Kov& k) {
  auto& crt = Crt(k);
  k.dos = k.pf.GetDosVersion();
  crt.TextColor(7);
  crt.TextBackground(0);
  crt.ClrScr();
  crt.TextBackground(4);
  crt.Write(std::string(80, ' '));
  if (k.worms) {
    textui::PutText(k.pf, 29, 1, 2, 4, "-=");
    textui::PutText(k.pf, 49, 1, 2, 4, "=-");
    textui::PutText(k.pf, 1, 1, 2, 4, "Worms");
    textui::PutText(k.pf, 76, 1, 2, 4, "Worms");
  }
  textui::PutText(k.pf, 32, 1, 0, 4, "KOV v2.0 StartUp");
  crt.TextColor(7);
  crt.TextBackground(0);
}

void CheckMachine(Kov& k) {
  auto& crt = Crt(k);
  crt.GotoXY(1, 3);
  crt.Write("Initializing : ");
  k.pf.Delay(100);
  k.startDir = k.pf.Fs().CurrentDir();
  k.startDate = k.pf.Now();
  if (k.pf.ProcessorClass() < 286) Refuse(k, {"You need a 80286-Compatible system to run KOV"});
  crt.WriteLn("Found 80286-Compatible system");
  const platform::DateTime& d = k.startDate;
  crt.WriteLn("Found " + k.startDir + " / " + std::to_string(k.dos.major) + "." +
              std::to_string(k.dos.minor) + " / " +
              kDayNames[static_cast<std::size_t>(d.dayOfWeek % 7)] + ", " +
              std::to_string(d.month) + "/" + std::to_string(d.day) + "/" + std::to_string(d.year));
  k.pf.Delay(100);
  crt.WriteLn("Memory Available : " + std::to_string(k.pf.MemAvailKb()) + "Kb Memory For Use");
  crt.WriteLn("Largest Free Block : " + std::to_string(k.pf.MaxAvailKb()) + "Kb Memory For Use");
}

void LoadKovIni(Kov& k) {
  auto& crt = Crt(k);
  TextFile ini(k.pf, "KOV.INI");
  LocateOrRefuse(k, "Locating 'KOV.INI' : ", ini, textui::AbortLine(), "KOV.INI");
  crt.Write("Loading : ");
  k.pf.Delay(100);
  for (auto& line : k.ini) line = ini.ReadLn();
  crt.WriteLn("Done");
  k.pf.Delay(100);
  ini.Close();
}

void Verify(Kov& k) {
  Crt(k).GotoXY(1, 14);
  Crt(k).Write("Verifying : ");
  k.pf.Delay(100);
  PasswordGate(k);
}

void LocateKovTxt(Kov& k) {
  auto& crt = Crt(k);
  crt.TextColor(7);
  TextFile txt(k.pf, "KOV.TXT");
  if (!Locate(k, "Locating 'KOV.TXT' : ", txt)) {
    crt.WriteLn("Not Found");
    k.pf.Delay(100);
    return;
  }
  crt.WriteLn("Found");
  txt.Close();
}

// Lines 2 to 6 of KOV.INI name files of the installation; the file of line
// 3 names the data directory.
void CheckInstallation(Kov& k) {
  auto& crt = Crt(k);
  TextFile dirFile(k.pf, k.ini[2]);
  for (std::size_t line = 1; line <= 5; ++line) {
    const std::string label = "Locating '" + k.startDir + "\\" + k.ini[line] + "' : ";
    if (line == 2) {
      LocateOrRefuse(k, label, dirFile, textui::AbortLine());
    } else {
      TextFile f(k.pf, k.ini[line]);
      LocateOrRefuse(k, label, f, textui::AbortLine());
      f.Close();
    }
  }

  crt.Write("Checking Directory Structure : ");
  k.pf.Delay(100);
  k.dataDir = dirFile.ReadLn();
  if (k.dataDir.empty()) Refuse(k, {"Error", "Invalid directory", textui::AbortLine()});
  dirFile.Close();
  if (k.pf.Fs().ChDir(k.dataDir) != 0)
    Refuse(k, {"Error", "Cannot find directory '" + k.dataDir + "'", textui::AbortLine()});
  crt.WriteLn("Complete");
  if (const int code = k.pf.Fs().ChDir(k.startDir); code != 0) k.pf.RunError(code);
  k.pf.Delay(100);
}

// Empties the option files $0000.dat to $0008.dat; the player name in
// $0009.dat is kept (and the file made when it is missing).
void ClearDataFiles(Kov& k) {
  auto& crt = Crt(k);
  crt.Write("Clearing Data Files : ");
  k.pf.Delay(100);
  crt.TextColor(12);
  crt.Write("O ");
  crt.TextColor(11);
  for (int digit = 0; digit <= 8; ++digit) {
    TextFile f(k.pf, OptionFilePath(k, digit));
    f.Rewrite();
    k.pf.Delay(100);
    crt.Write("\xAF");
    f.Close();
  }
  TextFile name(k.pf, OptionFilePath(k, 9));
  if (name.TryReset() != 0)
    name.Rewrite();
  else
    k.menu.playerName = name.ReadLn();
  k.pf.Delay(100);
  crt.Write("\xAF ");
  name.Close();
  k.pf.Delay(100);
  crt.TextColor(12);
  crt.WriteLn("C");
  crt.TextColor(7);
}

// One separator line or one three-line entry. The table keeps the first
// kModemCapacity entries; the file is read to its end all the same.
void ReadModemRecord(Kov& k, TextFile& f) {
  std::string name = f.ReadLn();
  if (name == ";") return;
  ModemEntry entry{std::move(name), f.ReadLn(), f.ReadLn()};
  if (k.modemCount < kModemCapacity) k.modems[static_cast<std::size_t>(k.modemCount++)] = entry;
}

void LoadModems(Kov& k) {
  auto& crt = Crt(k);
  TextFile f(k.pf, "MODEMS.VOX");
  if (!Locate(k, "Reading Modem File : ", f)) NotFound(k, textui::AbortLineAlt());
  k.modemCount = 0;
  crt.Write(".");
  k.pf.Delay(10);
  while (!f.Eof()) {
    const bool full = k.modemCount == kModemCapacity;
    ReadModemRecord(k, f);
    // Past the stored entries the rest of the file is only read through.
    if (full) continue;
    crt.Write(".");
    k.pf.Delay(10);
  }
  f.Close();
  crt.WriteLn();
  crt.WriteLn("Modem Configurations Found : " + std::to_string(k.modemCount));
  crt.WriteLn("Checking Modems : ");
}

void FlashModems(Kov& k) {
  auto& crt = Crt(k);
  for (std::size_t i = 0; i < 49; ++i) {
    crt.GotoXY(1, 25);
    crt.Write(k.modems[i].name);
    k.pf.Delay(50);
    crt.DelLine();
  }
  crt.GotoXY(19, 24);
  crt.WriteLn("Done");
}

void StartMouse(Kov& k) {
  Crt(k).Write("Initializing Mouse : ");
  if (!textui::MouseReset(k.pf))
    Refuse(k, {"Error", "Please Check Your Mouse Driver", textui::AbortLineAlt()});
  textui::MouseStart(k.pf);
  Crt(k).WriteLn("Done");
}

void ClosingNote(Kov& k) {
  auto& crt = Crt(k);
  crt.WriteLn("& the Font...");
  RunFontProgram(k);
  crt.WriteLn(" \xAF\xAF Complete...");
  crt.WriteLn(" \xAF\xAF Press a Key...");
  crt.WriteLn("Note:");
  crt.WriteLn("Please read the file 'KOV.TXT' for information");
  crt.WriteLn("regarding KOV.  Yer can read it now.");
  crt.WriteLn("Just press [Ctrl + Q] to quit.");
  if (k.pf.ReadKey() == platform::key::kCtrlQ) {
    k.pf.RestoreStartMode();
    Halt(0);
  }
  crt.ClrScr();
}

// The scrolling report from the title bar to the closing note.
void StartupLog(Kov& k) {
  TitleBar(k);
  CheckMachine(k);
  LoadKovIni(k);
  Verify(k);
  LocateKovTxt(k);
  CheckInstallation(k);
  ClearDataFiles(k);
  LoadModems(k);
  FlashModems(k);
  StartMouse(k);
  ClosingNote(k);
}

}  // namespace

void ClearFontProgram(Kov& k) {
  auto& crt = Crt(k);
  // "Uses normal fonts": also when an earlier font program's set is still
  // in the terminal (a run that never got to its text mode set).
  k.pf.Font().LoadRomFont();
  TextFile in(k.pf, "KOV.INI");
  if (in.TryReset() != 0) {
    crt.WriteLn("Cannot find 'KOV.INI'");
    crt.WriteLn(textui::AbortLine());
    return;
  }
  std::array<std::string, 9> lines;
  for (auto& line : lines) line = in.ReadLn();
  in.Close();

  TextFile out(k.pf, "KOV.INI");
  out.Rewrite();
  for (std::size_t i = 0; i < 6; ++i) out.WriteLn(lines[i]);
  out.WriteLn();
  out.WriteLn(lines[7]);
  out.WriteLn(lines[8]);
  out.WriteLn(textui::MakerNotice());
  out.Close();
}

void StartUp(Kov& k) {
  OpenPrinter(k);
  NewYearSaver(k);
  WormsSwitch(k);
  Crt(k).TextColor(7);
  Crt(k).TextBackground(0);
  Crt(k).ClrScr();
  DispatchSwitches(k);
  StartupLog(k);
}

}  // namespace kov
