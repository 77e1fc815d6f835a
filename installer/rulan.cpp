// rulan, the installer core: the start-up files and report, the two
// configuration files, the presence check, the install screen, the
// installation, the extraction of the fonts and screen savers and the
// closing lines.
#include "installer/rulan.h"

#include <optional>

#include "installer/extractor/sfx.h"
#include "platform/dos/files.h"
#include "textui/boxes.h"
#include "textui/lineedit.h"
#include "textui/start_folder.h"
#include "textui/suite.h"

namespace rulan {

namespace {

using platform::ByteFile;
using platform::TextFile;

constexpr int kReportPauseMs = 100;
constexpr int kStepPauseMs = 500;
constexpr int kExtractPauseMs = 1000;
constexpr int kCtrlQ = 17;
constexpr int kTargetMax = 59;
// The cells of a row of the install boxes from screen column 10 on, where
// their texts start: what is written there is cut to them, so that it never
// runs over a frame.
constexpr std::size_t kBoxRowCells = 61;
// The names of copies an earlier installer made before they took their
// places: one that a killed run left behind is removed.
constexpr const char* kOldCopies = "~RULAN~.*";
constexpr char kMark = '\xB2';

constexpr const char* kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

void Line(Rulan& r, std::string_view text = {}) {
  r.pf.Crt().WriteLn(text);
}
void Write(Rulan& r, std::string_view text) {
  r.pf.Crt().Write(text);
}
void At(Rulan& r, int col, int row, std::string_view text) {
  r.pf.Crt().GotoXY(col, row);
  r.pf.Crt().Write(text);
}
// At, for a text that starts at screen column 10 of an install box, cut to
// what the row holds.
void InBox(Rulan& r, int col, int row, std::string_view text) {
  At(r, col, row, text.substr(0, kBoxRowCells));
}
void Colours(Rulan& r, int text, int back) {
  r.pf.Crt().TextColor(text);
  r.pf.Crt().TextBackground(back);
}
void Pause(Rulan& r, int ms) {
  r.pf.Delay(ms);
}

// The whole screen as the window, light grey on black, cleared.
void PlainScreen(Rulan& r) {
  r.pf.Crt().Window(1, 1, 80, 25);
  Colours(r, 7, 0);
  r.pf.Crt().ClrScr();
}

// A message and an abort line, then the end of the run as a failed one.
// A file of the distribution that is not where rulan was started is
// followed by where it looked and where the distribution is.
[[noreturn]] void Refuse(Rulan& r, std::string_view message, const std::string& abortLine,
                         const std::string& missingFile = {}) {
  Line(r, message);
  Line(r, abortLine);
  if (!missingFile.empty()) textui::WriteNotFoundLines(r.pf, missingFile);
  platform::Halt(platform::kFailedRun);
}

std::string TwoDigits(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

// A number line of RULAN.DAT: a whole decimal number, blanks around it
// allowed; anything else is the run-time error "Invalid numeric format".
long NumberLine(Rulan& r, const std::string& line) {
  std::size_t a = line.find_first_not_of(" \t");
  std::size_t b = line.find_last_not_of(" \t");
  if (a == std::string::npos) r.pf.RunError(platform::err::kInvalidNumericFormat);
  const std::string word = line.substr(a, b - a + 1);
  std::size_t i = word[0] == '+' || word[0] == '-' ? 1 : 0;
  if (i == word.size() || word.size() - i > 9) r.pf.RunError(platform::err::kInvalidNumericFormat);
  for (std::size_t j = i; j < word.size(); ++j)
    if (word[j] < '0' || word[j] > '9') r.pf.RunError(platform::err::kInvalidNumericFormat);
  return std::stol(word);
}

void ChDirOrFail(Rulan& r, const std::string& dir) {
  if (int e = r.pf.Fs().ChDir(dir)) r.pf.RunError(e);
}

std::string InDir(const std::string& dir, const std::string& name) {
  return dir + "\\" + name;
}

// Makes TargetDir (or a folder in it) current. A relative TargetDir is
// taken from StartDir each time, so that the second folder is found after
// the first has been entered.
void EnterTarget(Rulan& r, const char* folder = nullptr) {
  ChDirOrFail(r, r.startDir);
  ChDirOrFail(r, folder != nullptr ? InDir(r.targetDir, folder) : r.targetDir);
}

std::string ShippedPath(const Rulan& r, int slot) {
  return InDir(r.sourceDir, r.shippedNames[static_cast<std::size_t>(slot)] +
                                Slots()[static_cast<std::size_t>(slot)].shipped);
}
std::string InstalledPath(const Rulan& r, int slot) {
  return InDir(r.targetDir, r.shippedNames[static_cast<std::size_t>(slot)] +
                                Slots()[static_cast<std::size_t>(slot)].installed);
}

// The name of a path's last component.
std::string BaseName(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The copies that an earlier, killed installer left in a folder.
void RemoveOldCopies(Rulan& r, const std::string& dir) {
  platform::FindState find;
  platform::SearchRec found;
  const std::uint8_t files = platform::attr::kAnyFile & ~platform::attr::kDirectory;
  for (int e = r.pf.Fs().FindFirst(InDir(dir, kOldCopies), files, find, found); e == 0;
       e = r.pf.Fs().FindNext(find, found))
    r.pf.Fs().Erase(InDir(dir, found.name));
}

// The extractor copy of this path is being deleted now (or left, when it
// cannot be): it is no longer one the end of the run removes.
void CopyHandled(Rulan& r, const std::string& path) {
  std::erase_if(r.extractorCopies, [&](const std::string& p) {
    return platform::DosUpper(p) == platform::DosUpper(path);
  });
}

// A copy that stopped short is named on the free row of the install box
// (or as a line on the report screen); the cursor is given back where it
// stood, so that the progress marks go on behind it.
void ReportShortCopy(Rulan& r, const std::string& destination, int code) {
  auto& crt = r.pf.Crt();
  std::string text = "Not copied in full: " + BaseName(destination) + " (" +
                     std::string(platform::ErrorText(code)) + ")";
  if (!r.installing) {
    if (crt.WhereX() != 1) crt.WriteLn();
    crt.WriteLn(text);
    return;
  }
  const int x = crt.WhereX(), y = crt.WhereY();
  text.resize(61, ' ');
  crt.GotoXY(3, 5);
  crt.Write(text);
  crt.GotoXY(x, y);
}

}  // namespace

const std::array<Slot, kSlots>& Slots() {
  static const std::array<Slot, kSlots> slots = {{{".pc_", ".pcx", "18%"},
                                                  {".exa", ".exe", "27%"},
                                                  {".i_i", ".ini", "36%"},
                                                  {".i_o", ".ico", "45%"},
                                                  {".txa", ".txt", "54%"},
                                                  {".exa", ".exe", "63%"},
                                                  {".exa", ".exe", "72%"},
                                                  {".vo_", ".vox", "81%"},
                                                  {".exa", ".exe", "90%"},
                                                  {".exa", ".exe", "100%"}}};
  return slots;
}

bool CopyBlocks(Rulan& r, const std::string& source, const std::string& destination) {
  // The copy goes into a file of its own beside the destination, which no
  // DOS name can meet, and takes the destination's place only once it is
  // whole: a disk that fills up never leaves a short file, nor costs the
  // one it replaces, and a run that ends meanwhile, whichever way, leaves
  // nothing of it.
  ByteFile in(r.pf, source);
  in.Reset();
  TextFile out(r.pf, destination);
  out.Rewrite();
  int error = 0;
  for (;;) {
    const std::size_t got = in.BlockRead(r.buffer.data(), r.buffer.size());
    if (got == 0) break;
    if ((error = out.TryWrite(std::string_view(r.buffer.data(), got))) != 0) break;
  }
  if (error == 0) error = out.TryClose();
  in.Close();
  if (error != 0) {
    r.shortCopies.push_back(destination);
    ReportShortCopy(r, destination, error);
    return false;
  }
  return true;
}

bool DeleteFile(Rulan& r, const std::string& path) {
  // Opened for reading and writing: a read-only file cannot be, so it
  // counts as not there.
  platform::FindState find;
  platform::SearchRec found;
  if (r.pf.Fs().FindFirst(path, platform::attr::kAnyFile & ~platform::attr::kDirectory, find,
                          found) == 0 &&
      (found.attr & platform::attr::kReadOnly) != 0)
    return false;
  ByteFile f(r.pf, path);
  if (f.TryReset() != 0) return false;
  f.Close();
  if (int e = r.pf.Fs().Erase(path)) r.pf.RunError(e);
  return true;
}

std::string KovTpRecord() {
  constexpr std::size_t kSlotSize = 256;
  const std::array<std::string, 5> texts = {"GRP", textui::MakerNotice(), "KOV.TP", "KOV", "v2.0"};
  std::string record(texts.size() * kSlotSize, '\0');
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string t = texts[i].substr(0, kSlotSize - 1);
    record[i * kSlotSize] = static_cast<char>(t.size());
    record.replace(i * kSlotSize + 1, t.size(), t);
  }
  return record;
}

// ---- The run ------------------------------------------------------------------

void SwitchTest(Rulan& r) {
  r.pf.Crt().ClrScr();
  if (r.args.empty() || r.args[0] != kSwitch)
    Refuse(r, "Use 'INSTALL.EXE'", textui::AbortLineAlt());
}

void CopyStartUpFiles(Rulan& r) {
  Colours(r, 7, 0);
  r.pf.Crt().ClrScr();
  Line(r, "Please Wait While Copying StartUp Files");
  Pause(r, kReportPauseMs);
  const std::string here = r.pf.Fs().CurrentDir();
  RemoveOldCopies(r, here);
  for (const char* name : {"_setup", "_ss"}) {
    if (CopyBlocks(r, std::string(name) + ".dll", std::string(name) + ".exe"))
      r.extractorCopies.push_back(InDir(here, std::string(name) + ".exe"));
  }
}

void StartUpReport(Rulan& r) {
  auto& crt = r.pf.Crt();
  crt.ClrScr();
  Line(r, "Rulan StartUp v1.03");
  Pause(r, kReportPauseMs);
  Write(r, "Initializing : ");
  r.date = r.pf.Now();
  const bool christmas = r.date.month == 12 && r.date.day == 25;
  const bool newYear = r.date.month == 1 && r.date.day == 1;
  if (christmas || newYear) {
    Line(r);
    Line(r, christmas ? "Merry Christmas" : "Happy New Year");
    Line(r, "from OskaMarle Productions.");
    Line(r, "Press a Key...");
    r.pf.ReadKey();
  }

  Colours(r, 7, 0);
  crt.ClrScr();
  Line(r, "Rulan StartUp v1.03");
  Pause(r, kReportPauseMs);
  Write(r, "Initializing : ");
  r.startDir = r.pf.Fs().CurrentDir();
  const platform::DateTime time = r.pf.Now();

  if (r.pf.ProcessorClass() < 286) {
    Line(r, "You need a 80286-Compatible system to run KOV");
    platform::Halt(platform::kFailedRun);
  }
  Line(r, "Found 80286-Compatible system");

  const platform::DosVersion dos = r.pf.GetDosVersion();
  const std::string version = std::to_string(dos.major) + "." + std::to_string(dos.minor);
  if (dos.major < 6) {
    Line(r);
    Line(r, "Found v" + version);
    Line(r, "Should be at least v6.0");
    platform::Halt(platform::kFailedRun);
  }
  Line(r, "Found " + r.startDir + " / Dos v" + version);
  Pause(r, kReportPauseMs);

  const std::string indent(15, ' ');
  Line(r, indent + "Found " + kDayNames[(r.date.dayOfWeek % 7 + 7) % 7] + ", " +
              std::to_string(r.date.month) + "/" + std::to_string(r.date.day) + "/" +
              std::to_string(r.date.year));
  Pause(r, kReportPauseMs);
  Line(r, indent + "Found " + TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" +
              TwoDigits(time.second) + "." + TwoDigits(time.hundredths));
  Pause(r, kReportPauseMs);
}

void ReadRulanDat(Rulan& r) {
  Write(r, "Locating 'RULAN.DAT' : ");
  Pause(r, kReportPauseMs);
  TextFile f(r.pf, "rulan.dat");
  if (f.TryReset() != 0) {
    Line(r);
    Refuse(r, "Cannot find 'RULAN.DAT'", textui::AbortLine(), "RULAN.DAT");
  }
  std::array<std::string, 16> lines;
  for (std::string& l : lines) l = f.ReadLn();
  f.Close();
  r.showLogo = NumberLine(r, lines[0]) == 1;
  r.defaultDir = lines[2];
  NumberLine(r, lines[4]);
  r.screenText = {lines[6], lines[8], lines[10], lines[12]};
  r.closingText = {lines[14], lines[15]};
  Line(r, "Found " + r.startDir + "\\RULAN.DAT");
  Pause(r, kReportPauseMs);
}

void ReadInstallCfg(Rulan& r) {
  Write(r, "Locating 'INSTALL.CFG' : ");
  Pause(r, kReportPauseMs);
  TextFile f(r.pf, "install.cfg");
  if (f.TryReset() != 0) {
    Line(r);
    Refuse(r, "Cannot find 'INSTALL.CFG'", textui::AbortLine(), "INSTALL.CFG");
  }
  r.sourceDir = f.ReadLn();
  for (std::string& name : r.shippedNames) name = f.ReadLn();
  f.Close();
  Line(r, "Found " + r.startDir + "\\INSTALL.CFG");
  Pause(r, kReportPauseMs);
}

void CheckFiles(Rulan& r) {
  Line(r, "Checking Files : ");
  Pause(r, kReportPauseMs);
  if (r.pf.Fs().ChDir(r.sourceDir) != 0)
    Refuse(r, "Cannot find directory '" + r.sourceDir + "'", textui::AbortLineAlt());
  ChDirOrFail(r, r.startDir);
  At(r, 19, 8, "9%");
  Pause(r, kReportPauseMs);
  for (int slot = 0; slot < kSlots; ++slot) {
    const std::string path = ShippedPath(r, slot);
    ByteFile f(r.pf, path);
    if (f.TryReset() != 0) {
      Write(r, "Cannot find '" + path + "'");
      Line(r);
      Line(r, textui::AbortLineAlt());
      platform::Halt(platform::kFailedRun);
    }
    f.Close();
    At(r, 19, 8, Slots()[static_cast<std::size_t>(slot)].percent);
    Pause(r, kReportPauseMs);
  }
  Line(r);
  Line(r);
  Line(r, " Complete...");
  Line(r, "  Press a Key...");
  r.pf.ReadKey();
}

void RunLogo(Rulan& r) {
  if (r.showLogo) r.pf.RunProgram("logo.exe", "");
}

bool InstallScreen(Rulan& r) {
  auto& crt = r.pf.Crt();
  Colours(r, 7, 0);
  crt.Write(std::string(1920, kMark));

  crt.GotoXY(1, 1);
  crt.Window(1, 1, 80, 1);
  crt.TextBackground(1);
  crt.ClrScr();
  crt.TextColor(7);
  crt.Write("\xAF Rulan v1.03 - " + textui::MakerNotice());

  textui::FrameBox(r.pf, 20, 5, 60, 15, 15, 1, 1, "", "");
  Colours(r, 7, 1);
  const int rows[4] = {2, 4, 6, 8};
  const int cols[4] = {12, 6, 6, 6};
  for (std::size_t i = 0; i < r.screenText.size(); ++i) {
    crt.GotoXY(cols[i], rows[i]);
    crt.WriteLn(r.screenText[i]);
  }

  textui::FrameBox(r.pf, 8, 19, 72, 24, 15, 1, 1, "", "");
  textui::FrameBox(r.pf, 9, 20, 71, 23, 4, 0, 0, "", "");
  Colours(r, 7, 0);
  InBox(r, 2, 2, "Enter Directory ( Default = " + r.defaultDir + " )");
  // The field shows what it can take.
  r.targetDir = r.defaultDir.substr(0, kTargetMax);
  for (;;) {
    textui::EditLine(r.pf, 2, 3, r.targetDir, kTargetMax, textui::EditColours::kInstaller);
    if (r.targetDir.empty()) r.targetDir = r.defaultDir;
    // A directory DOS could not name is refused on the prompt's line, and
    // the field is edited again as it was typed.
    const std::string bad = NonDosComponent(r.targetDir);
    if (bad.empty()) break;
    Colours(r, 12, 0);
    std::string refusal = "Not a DOS directory name: " + bad + " (no blank, 8.3 parts)";
    refusal.resize(kBoxRowCells, ' ');
    InBox(r, 2, 2, refusal);
    r.targetDir = r.targetDir.substr(0, kTargetMax);
  }

  textui::FrameBox(r.pf, 8, 19, 72, 24, 15, 1, 1, "", "");
  Colours(r, 7, 1);
  At(r, 3, 2, "Press any key to Continue... ( Ctrl-Q to Quit )");
  crt.GotoXY(3, 3);
  return r.pf.ReadKey() != kCtrlQ;
}

void QuitInstall(Rulan& r) {
  Write(r, "Quiting...");
  Pause(r, kReportPauseMs);
  CopyHandled(r, InDir(r.startDir, "_setup.exe"));
  if (!DeleteFile(r, InDir(r.startDir, "_setup.exe"))) Line(r, "An Error Occured With '_Setup'");
  CopyHandled(r, InDir(r.startDir, "_ss.exe"));
  if (!DeleteFile(r, InDir(r.startDir, "_ss.exe"))) Line(r, "An Error Occured With '_SS'");
  PlainScreen(r);
}

void Install(Rulan& r) {
  auto& fs = r.pf.Fs();
  InBox(r, 3, 4, "Checking " + r.targetDir);
  Pause(r, kStepPauseMs);
  // A directory that DOS could not name is refused as DOS refuses it, so
  // that no folder is made where the suite's DOS programs could not run.
  if (const std::string bad = NonDosComponent(r.targetDir); !bad.empty()) {
    InBox(r, 3, 5, "Not a DOS directory name: " + bad);
    r.pf.RunError(platform::err::kPathNotFound);
  }
  if (fs.ChDir(r.targetDir) != 0) {
    if (int e = fs.MkDir(r.targetDir)) r.pf.RunError(e);
    ChDirOrFail(r, r.targetDir);
  }
  Pause(r, kStepPauseMs);

  textui::FrameBox(r.pf, 8, 19, 72, 24, 15, 1, 1, "", "");
  r.pf.Crt().TextColor(7);
  RemoveOldCopies(r, fs.CurrentDir());
  ChDirOrFail(r, r.startDir);
  r.installing = true;
  At(r, 3, 2, "Installing, Please Stand by...");
  At(r, 3, 3, "Progress : ");
  auto mark = [&r](std::string_view m) {
    Write(r, m);
    Pause(r, kStepPauseMs);
  };
  for (int slot = 0; slot < kSlots; ++slot) {
    CopyBlocks(r, ShippedPath(r, slot), InstalledPath(r, slot));
    mark(std::string(1, kMark));
  }
  CopyBlocks(r, InDir(r.sourceDir, "modems.v_x"), InDir(r.targetDir, "modems.vox"));
  mark(std::string(1, kMark));
  mark(fs.MkDir(InDir(r.targetDir, "Fonts")) == 0 ? "D" : "-");
  mark(fs.MkDir(InDir(r.targetDir, "ss")) == 0 ? "D" : "-");

  TextFile tp(r.pf, InDir(r.targetDir, "KOV.TP"));
  tp.Rewrite();
  tp.Write(KovTpRecord());
  tp.Close();
  mark("$");

  TextFile un(r.pf, InDir(r.targetDir, "deisvox.un"));
  un.Rewrite();
  un.WriteLn(r.targetDir);
  for (int slot = 0; slot < kSlots; ++slot) un.WriteLn(InstalledPath(r, slot));
  un.WriteLn(InDir(r.targetDir, "KOV.TP"));
  un.WriteLn(InDir(r.targetDir, "DIRS.VLX"));
  un.Close();
  mark("U");

  At(r, 3, 4, "Complete...");
  Pause(r, kStepPauseMs);
  r.installing = false;
}

void ExtractFontsAndSavers(Rulan& r) {
  auto& crt = r.pf.Crt();
  PlainScreen(r);
  Line(r, "Please Wait...");
  Line(r, "Extracting Fonts And ScreenSavers");
  Pause(r, kExtractPauseMs);
  Line(r);
  crt.Window(1, 4, 80, 25);
  crt.ClrScr();

  struct Extractor {
    const char* folder;
    const char* program;
    const char* archive;
    const char* error;
  };
  constexpr Extractor kExtractors[2] = {
      {"fonts", "_setup.exe", "_setup.dll", "An Error Occured With '_Setup'"},
      {"ss", "_ss.exe", "_ss.dll", "An Error Occured With '_SS'"}};
  for (const Extractor& x : kExtractors) {
    EnterTarget(r, x.folder);
    const std::size_t index = r.pf.Starts().size();
    const int result = r.pf.RunProgram(InDir(r.startDir, x.program), "");
    const platform::StartRecord start = r.pf.Starts().at(index);
    crt.ClrScr();
    // Its end is read: one that failed has its files looked for.
    if (result != 0 || !start.started || start.exitCode.value_or(0) != 0)
      CheckExtraction(r, InDir(r.targetDir, x.folder), InDir(r.startDir, x.archive), start);
    CopyHandled(r, InDir(r.startDir, x.program));
    if (!DeleteFile(r, InDir(r.startDir, x.program))) {
      crt.ClrScr();
      Line(r, x.error);
      Line(r, "Press a Key...");
      r.pf.ReadKey();
      crt.ClrScr();
    }
  }
}

void ClosingLines(Rulan& r) {
  EnterTarget(r);
  PlainScreen(r);
  if (r.shortCopies.empty() && r.notExtracted.empty()) {
    Line(r, r.closingText[0]);
    Line(r, r.closingText[1]);
    return;
  }
  // The distribution's closing lines say that the suite is installed, which
  // it is not: they give way to what is missing.
  Line(r, "The installation is incomplete: the disk did not take these files in full:");
  for (const std::string& name : r.shortCopies) Line(r, "  " + name);
  for (const std::string& folder : r.notExtracted) Line(r, "  " + folder);
  platform::Halt(platform::kFailedRun);
}

void RemoveExtractorCopies(Rulan& r) {
  for (const std::string& path : r.extractorCopies) r.pf.Fs().Erase(path);
  r.extractorCopies.clear();
}

void CheckExtraction(Rulan& r, const std::string& shownFolder, const std::string& archive,
                     const platform::StartRecord& start) {
  const std::string why = !start.started ? "the extractor could not be started"
                          : start.exitCode
                              ? "the extractor ended with code " + std::to_string(*start.exitCode)
                              : "the extractor failed";
  // The files as the archive holds them.
  std::string bytes;
  ByteFile f(r.pf, archive);
  if (f.TryReset() == 0) {
    bytes.resize(static_cast<std::size_t>(f.Size()));
    bytes.resize(f.BlockRead(bytes.data(), bytes.size()));
    f.Close();
  }
  const std::optional<kovsfx::Span> span = kovsfx::FindAppended(bytes);
  const std::optional<std::vector<kovsfx::Listed>> listed =
      span ? kovsfx::List(bytes.data() + span->offset, span->size) : std::nullopt;
  if (!listed) {
    r.notExtracted.push_back(shownFolder + ": not checked, " + why);
    return;
  }
  std::string missing;
  for (const kovsfx::Listed& item : *listed) {
    if (item.folder) continue;
    std::string dosName = item.name;
    for (char& c : dosName)
      if (c == '/') c = '\\';
    ByteFile written(r.pf, dosName);
    std::string there;
    if (written.TryReset() == 0) {
      there.resize(static_cast<std::size_t>(written.Size()));
      there.resize(written.BlockRead(there.data(), there.size()));
      written.Close();
    }
    if (there != item.data) missing += " " + dosName;
  }
  if (!missing.empty()) r.notExtracted.push_back(shownFolder + ":" + missing);
}

std::string NonDosComponent(std::string_view dir) {
  if (dir.size() >= 2 && dir[1] == ':') dir.remove_prefix(2);
  while (!dir.empty()) {
    const std::size_t cut = dir.find_first_of("\\/");
    const std::string_view part = dir.substr(0, cut);
    if (!part.empty() && part != "." && part != ".." && !platform::IsDosName(part))
      return std::string(part);
    if (cut == std::string_view::npos) break;
    dir.remove_prefix(cut + 1);
  }
  return {};
}

int Run(Platform& pf, const std::vector<std::string>& args) {
  Rulan r(pf, args);
  const int code = platform::RunGuarded(pf, [&r] {
    textui::StopOutsideDriveC(r.pf);
    SwitchTest(r);
    CopyStartUpFiles(r);
    StartUpReport(r);
    ReadRulanDat(r);
    ReadInstallCfg(r);
    CheckFiles(r);
    RunLogo(r);
    if (!InstallScreen(r)) return QuitInstall(r);
    Install(r);
    ExtractFontsAndSavers(r);
    ClosingLines(r);
  });
  RemoveExtractorCopies(r);
  return code;
}

}  // namespace rulan
