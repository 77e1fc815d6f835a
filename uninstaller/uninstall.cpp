// The uninstaller's run: two questions, then everything goes in a fixed
// order.
#include "uninstaller/uninstall.h"

#include <cstdint>

#include "platform/dos/files.h"
#include "textui/start_folder.h"
#include "textui/suite.h"

namespace uninstall {

namespace {

using platform::TextFile;

constexpr int kLightGrey = 7;
constexpr int kYellow = 14;
constexpr int kBlack = 0;
constexpr char kMark = '\xB2';
constexpr int kMarkPauseMs = 75;

// What the extractors put into the fonts and savers folders, deleted after
// the list in this order, each name appended to BaseDir.
constexpr const char* kFixedSet[] = {
    "\\fonts\\bloody.com",   "\\fonts\\greek.com", "\\fonts\\medieval.com", "\\fonts\\midevil.com",
    "\\fonts\\scribble.com", "\\ss\\ss1.exe",      "\\ss\\ss2.exe",         "\\ss\\ss3.exe",
    "\\ss\\ss4.exe",         "\\ss\\ss5.exe",      "\\ss\\newyear.exe",     "\\ss\\att.bgi",
    "\\ss\\bold.chr",        "\\ss\\cga.bgi",      "\\ss\\egavga.bgi",      "\\ss\\euro.chr",
    "\\ss\\goth.chr",        "\\ss\\herc.bgi",     "\\ss\\ibm8514.bgi",     "\\ss\\lcom.chr",
    "\\ss\\litt.chr",        "\\ss\\pc3270.bgi",   "\\ss\\sans.chr",        "\\ss\\screens.bgi",
    "\\ss\\scri.chr",        "\\ss\\simp.chr",     "\\ss\\trip.chr",        "\\ss\\tscr.chr",
    "\\ss\\vesa16.bgi",      "\\ss\\vga256.bgi",
};

struct CurrentDirFile {
  const char* name;
  const char* message;
};

// The files of the current directory that the launcher makes in use (the
// message of the first lacks its closing quote). The user's own DOSBox
// settings of the game (kovbox.conf) are not among them: they stay, and
// with them the directory.
constexpr CurrentDirFile kCurrentDirFiles[] = {
    {"gen3dl.dll", "Cannot find 'GEN3DL.DLL"},
    {"$1.vox", "Cannot find '$1.VOX'"},
    {"modems.vox", "Cannot find 'MODEMS.VOX'"},
};
// The list itself goes after every file it leads to, so that a removal cut
// short (a kill) is finished by the next run, which still finds it.
constexpr CurrentDirFile kList = {"deisvox.un", "Cannot find 'DEISVOX.UN'"};

// The directories removed at the end, in this order, under BaseDir.
constexpr const char* kDirectories[] = {"\\fonts", "\\ss", "\\dukedat", ""};

// The names under which an earlier installer made its copies before they
// took their places; one that a killed installation left is removed.
constexpr const char* kInstallerTemporaries = "~RULAN~.*";

platform::Screen& Crt(UnInstall& u) {
  return u.pf.Crt();
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperStr(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Upper(c);
  return r;
}

// Only the first character code of a key counts.
int AnswerKey(UnInstall& u) {
  return u.pf.ReadKey();
}

bool ReadOnly(UnInstall& u, const std::string& path) {
  platform::FindState search;
  platform::SearchRec rec;
  const std::uint8_t files = platform::attr::kReadOnly | platform::attr::kHidden |
                             platform::attr::kSystem | platform::attr::kArchive;
  if (u.pf.Fs().FindFirst(path, files, search, rec) != 0) return false;
  return (rec.attr & platform::attr::kReadOnly) != 0;
}

// The drive and the components of an absolute DOS path.
struct DosName {
  char drive = 'C';
  std::vector<std::string> parts;
};

bool IsSep(char c) {
  return c == '\\' || c == '/';
}

// Appends the components of rest to parts, "." and ".." worked out (".."
// at the root stays at the root).
void AddComponents(std::vector<std::string>& parts, std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSep(rest[i])) ++i;
    std::size_t j = i;
    while (j < rest.size() && !IsSep(rest[j])) ++j;
    const std::string part = UpperStr(rest.substr(i, j - i));
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j;
  }
}

DosName Absolute(const platform::DosFs& fs, std::string_view path) {
  DosName n;
  n.drive = fs.CurrentDrive();
  if (path.size() >= 2 && path[1] == ':') {
    n.drive = Upper(path[0]);
    path.remove_prefix(2);
  }
  if (path.empty() || !IsSep(path[0])) {
    const std::string cur = fs.CurrentDir(n.drive);  // "C:\GAMES\KOV"
    AddComponents(n.parts, std::string_view(cur).substr(cur.size() >= 2 ? 2 : 0));
  }
  AddComponents(n.parts, path);
  return n;
}

}  // namespace

bool LiesBeneath(const platform::DosFs& fs, std::string_view path, std::string_view dir) {
  const DosName p = Absolute(fs, path), d = Absolute(fs, dir);
  if (p.drive != d.drive || p.parts.size() <= d.parts.size()) return false;
  for (std::size_t i = 0; i < d.parts.size(); ++i)
    if (p.parts[i] != d.parts[i]) return false;
  return true;
}

bool SameDirectory(const platform::DosFs& fs, std::string_view a, std::string_view b) {
  const DosName x = Absolute(fs, a), y = Absolute(fs, b);
  return x.drive == y.drive && x.parts == y.parts;
}

int Run(Platform& pf, const std::vector<std::string>& /*args*/) {
  UnInstall u(pf);
  return platform::RunGuarded(pf, [&u] {
    textui::StopOutsideDriveC(u.pf);
    ShowIntro(u);
    AskContinue(u);
    AskConfigTool(u);
    ReadList(u);
    DeleteListed(u);
    DeleteFixedSet(u);
    DeleteOptionFiles(u);
    DeleteCurrentDirFiles(u);
    RemoveDirectories(u);
    Finish(u);
  });
}

void ShowIntro(UnInstall& u) {
  auto& crt = Crt(u);
  crt.TextColor(kLightGrey);
  crt.TextBackground(kBlack);
  crt.ClrScr();
  crt.TextColor(kYellow);
  crt.WriteLn("KOV v2.0 UnInstall");
  crt.WriteLn();
  crt.TextColor(kLightGrey);
  crt.WriteLn("This program will UnInstall KOV v2.0");
  crt.WriteLn("If you tempered with the 'DEISVOX.UN' file,");
  crt.WriteLn("UnInstall may fail or delete the wrong files...");
  crt.WriteLn();
  crt.WriteLn("Continue?  (Y/N)");
}

void AskContinue(UnInstall& u) {
  const int key = AnswerKey(u);
  if (key == 'Y' || key == 'y') return;
  if (key == 'N' || key == 'n') {
    Crt(u).WriteLn(textui::AbortLine());
  } else {
    Crt(u).WriteLn();
    Crt(u).WriteLn("Complete...");
  }
  platform::Halt(0);
}

void AskConfigTool(UnInstall& u) {
  Crt(u).WriteLn("Did you run 'INSTKOV.EXE' before UnInstall?  (Y/N)");
  const int key = AnswerKey(u);
  u.configToolRun = key == 'Y' || key == 'y';
}

void ReadList(UnInstall& u) {
  Crt(u).Write("Locating 'DEISVOX.UN' : ");
  u.pf.Delay(100);
  TextFile f(u.pf, "deisvox.un");
  if (f.TryReset() != 0) {
    Crt(u).WriteLn();
    Crt(u).WriteLn("Cannot find 'DEISVOX.UN'");
    Crt(u).WriteLn(textui::AbortLine());
    textui::WriteNotFoundLines(u.pf, "DEISVOX.UN");
    platform::Halt(platform::kFailedRun);
  }
  Crt(u).WriteLn("Found");
  u.pf.Delay(100);
  std::size_t lines = 0;
  for (; lines < u.list.size() && !f.Eof(); ++lines) u.list[lines] = f.ReadLn();
  f.Close();
  // A list that the installer did not write whole names no installation
  // that could be removed safely: nothing is deleted.
  if (lines < u.list.size() || u.list[0].empty()) {
    Crt(u).WriteLn("'DEISVOX.UN' is damaged");
    Crt(u).WriteLn(textui::AbortLine());
    platform::Halt(platform::kFailedRun);
  }
  u.baseDir = u.list[0];
  // Only the list of the directory the uninstaller runs in is followed: a
  // list that names another directory (or none) is some other
  // installation's, or damaged, and nothing is deleted.
  u.hereDos = u.pf.Fs().CurrentDir();
  if (int e = u.here.Open(u.pf.Fs(), u.hereDos)) u.pf.RunError(e);
  if (!SameDirectory(u.pf.Fs(), u.baseDir, u.hereDos)) {
    Crt(u).WriteLn("'DEISVOX.UN' is not the list of " + u.hereDos);
    Crt(u).WriteLn("It lists '" + u.baseDir + "'");
    Crt(u).WriteLn(textui::AbortLine());
    platform::Halt(platform::kFailedRun);
  }
}

void DeleteListed(UnInstall& u) {
  Crt(u).WriteLn("UnInstalling, Please Stand By...");
  Crt(u).Write("Progress : ");
  const std::size_t last = u.configToolRun ? 13 : 12;
  for (std::size_t n = 2; n <= last; ++n) {
    const std::string& line = u.list[n - 1];
    // Only files of the installation: a list line that leads elsewhere on
    // the drive is reported and left alone (an empty one names nothing).
    if (!line.empty() && !LiesBeneath(u.pf.Fs(), line, u.baseDir))
      Crt(u).WriteLn("Outside " + u.baseDir + " : '" + line + "'");
    else
      DeleteFile(u, line, "Cannot find '" + line + "'");
    Crt(u).WriteChar(static_cast<std::uint8_t>(kMark));
    u.pf.Delay(kMarkPauseMs);
  }
}

void DeleteFixedSet(UnInstall& u) {
  for (const char* name : kFixedSet)
    DeleteFile(u, u.hereDos + name, "Cannot find " + u.baseDir + UpperStr(name) + "'");
}

void DeleteOptionFiles(UnInstall& u) {
  for (int digit = 0; digit <= 9; ++digit)
    DeleteFile(u, u.hereDos + "\\dukedat\\$000" + std::to_string(digit) + ".dat", {});
}

void DeleteCurrentDirFiles(UnInstall& u) {
  for (const CurrentDirFile& f : kCurrentDirFiles) DeleteFile(u, f.name, f.message);
  if (u.configToolRun) DeleteFile(u, "dirdat.dat", "Cannot find 'DIRDAT.DAT'");
  DeleteFile(u, kList.name, kList.message);
}

void RemoveDirectories(UnInstall& u) {
  auto& fs = u.pf.Fs();
  RemoveLeftovers(u);
  if (int e = fs.ChDir("c:\\")) u.pf.RunError(e);
  // One that is not empty, or still the current directory of its drive,
  // stays; a symbolic link in a folder's place goes, what it leads to
  // stays.
  std::vector<std::string> names;
  for (const char* dir : kDirectories) {
    if (*dir == '\0')
      fs.RmDir(u.hereDos);
    else if (u.here.Below(fs, u.hereDos + dir, names))
      u.here.RemoveDir(names);
  }
}

void Finish(UnInstall& u) {
  Crt(u).WriteLn();
  Crt(u).WriteLn("Complete...");
}

void RemoveLeftovers(UnInstall& u) {
  std::vector<std::string> names;
  for (const char* dir : kDirectories) {
    if (*dir != '\0' && !u.here.Below(u.pf.Fs(), u.hereDos + dir, names)) continue;
    if (*dir == '\0') names.clear();
    u.here.RemoveStaleTemporaries(names);
  }
  u.here.RemoveMatching({}, kInstallerTemporaries);
}

void DeleteFile(UnInstall& u, const std::string& path, const std::string& message) {
  using Kind = platform::FencedDir::Kind;
  auto refuse = [&] {
    if (!message.empty()) Crt(u).WriteLn(message);
  };
  std::vector<std::string> names;
  Kind kind{};
  if (!u.here.Below(u.pf.Fs(), path, names) || u.here.Look(names, kind) != 0) return refuse();
  if (kind == Kind::kLink) {
    if (int e = u.here.Erase(names)) u.pf.RunError(e);
    return;
  }
  if (kind != Kind::kFile || !u.here.Opens(names) || ReadOnly(u, path)) return refuse();
  if (int e = u.here.Erase(names)) u.pf.RunError(e);
}

}  // namespace uninstall
