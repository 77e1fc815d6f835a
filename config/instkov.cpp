// The configuration tool's run: straight through, once.
#include "config/instkov.h"

#include <string_view>

#include "platform/dos/walk.h"
#include "textui/start_folder.h"
#include "textui/suite.h"

namespace instkov {

namespace {

using platform::TextFile;

platform::Screen& Crt(InstKov& k) {
  return k.pf.Crt();
}

// A directory change that must work: a failure ends the program with its
// run-time error.
void ChDirOrFail(InstKov& k, const std::string& dir) {
  if (int e = k.pf.Fs().ChDir(dir)) k.pf.RunError(e);
}

// KOV.INI opened for reading, or the stop: the message, the abort line and
// the end of the run.
void ResetIniOrStop(InstKov& k, TextFile& ini) {
  if (ini.TryReset() == 0) return;
  Crt(k).WriteLn("Cannot find 'KOV.INI'");
  Crt(k).WriteLn(textui::AbortLine());
  textui::WriteNotFoundLines(k.pf, "KOV.INI");
  platform::Halt(platform::kFailedRun);
}

// The ordinary files of the current directory that match the pattern, in
// the drive's find order, each followed by one blank, on one output line
// that the screen wraps; then the line is ended and the prompt written.
void ListAndPrompt(InstKov& k, const char* pattern) {
  platform::FindState search;
  platform::SearchRec rec;
  const std::uint8_t ordinary = platform::attr::kReadOnly | platform::attr::kArchive;
  for (int e = k.pf.Fs().FindFirst(pattern, ordinary, search, rec); e == 0;
       e = k.pf.Fs().FindNext(search, rec))
    Crt(k).Write(rec.name + " ");
  Crt(k).WriteLn();
  Crt(k).Write("- ");
}

// The answer from the command line's word, or a typed line.
std::string Answer(InstKov& k, std::size_t word) {
  if (word < k.args.size()) return k.args[word];
  return k.pf.ReadLine(255);
}

std::string Cut255(std::string s) {
  if (s.size() > 255) s.resize(255);
  return s;
}

// Milliseconds of the day on the machine's clock.
long long DayMs(const platform::DateTime& t) {
  return ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10LL;
}

// A walk that takes longer than a second shows how many directories it
// has listed, on the cursor's row from the cursor on, drawn over the
// screen and not written: it is no part of the program's output, and the
// cells it covered come back when the walk ends.
class WalkCount {
 public:
  explicit WalkCount(InstKov& k) : k_(k), start_(Now()) {}
  ~WalkCount() { Erase(); }
  WalkCount(const WalkCount&) = delete;
  WalkCount& operator=(const WalkCount&) = delete;

  void OneMore() {
    ++count_;
    if (count_ % kCheckEvery != 0) return;
    const long long now = Now();
    if (!shown_ && now - start_ < kShowAfterMs) return;
    if (shown_ && now - lastDrawn_ < kRedrawMs) return;
    Draw(now);
  }

  void Erase() {
    if (!shown_) return;
    Crt(k_).PutCells(col_, row_, saved_);
    shown_ = false;
    k_.pf.Flush();
  }

 private:
  static constexpr long kCheckEvery = 32;
  static constexpr long long kShowAfterMs = 1000;
  static constexpr long long kRedrawMs = 100;
  static constexpr long long kDayMs = 24LL * 60 * 60 * 1000;

  long long Now() {
    long long t = DayMs(k_.pf.Now());
    if (t < lastNow_) dayOffset_ += kDayMs;  // past midnight
    lastNow_ = t;
    return t + dayOffset_;
  }

  void Draw(long long now) {
    const platform::Screen& crt = Crt(k_);
    const std::string text = "Directories listed: " + std::to_string(count_);
    if (!shown_) {
      col_ = crt.CursorCol();
      row_ = crt.CursorRow();
      saved_.clear();
      for (int c = col_; c <= crt.Cols() && saved_.size() < kWidth; ++c)
        saved_.push_back(crt.At(c, row_));
      shown_ = true;
    }
    std::vector<platform::Cell> cells(saved_.size(), platform::Cell{' ', crt.TextAttr()});
    for (std::size_t i = 0; i < cells.size() && i < text.size(); ++i)
      cells[i].ch = static_cast<std::uint8_t>(text[i]);
    Crt(k_).PutCells(col_, row_, cells);
    lastDrawn_ = now;
    k_.pf.Flush();
  }

  static constexpr std::size_t kWidth = 40;

  InstKov& k_;
  long long lastNow_ = 0, dayOffset_ = 0;
  long long start_;
  long long lastDrawn_ = 0;
  long count_ = 0;
  bool shown_ = false;
  int col_ = 1, row_ = 1;
  std::vector<platform::Cell> saved_;
};

}  // namespace

int Run(Platform& pf, const std::vector<std::string>& args) {
  InstKov k(pf, args);
  return platform::RunGuarded(pf, [&k] {
    textui::StopOutsideDriveC(k.pf);
    ReadStartDir(k);
    PrepareDataDir(k);
    PrepareDirDat(k);
    ChooseFont(k);
    WriteFontPass(k);
    ChooseSaver(k);
    WriteSaverPass(k);
    FindDrive(k);
    AppendDirectoryList(k);
  });
}

void ReadStartDir(InstKov& k) {
  k.startDir = Cut255(k.pf.Fs().CurrentDir());
}

void PrepareDataDir(InstKov& k) {
  const std::string dataDir = k.startDir + "\\dukedat";
  if (k.pf.Fs().ChDir(dataDir) != 0) {
    Crt(k).WriteLn("Creating Directory");
    if (int e = k.pf.Fs().MkDir(dataDir)) k.pf.RunError(e);
  }
  ChDirOrFail(k, k.startDir);
}

void PrepareDirDat(InstKov& k) {
  const std::string dataDir = k.startDir + "\\dukedat";
  TextFile f(k.pf, "dirdat.dat");
  if (f.TryReset() != 0) {
    Crt(k).WriteLn("Creating File");
    f.Rewrite();
    f.WriteLn(dataDir);
    f.Close();
    f.Reset();
    ChDirOrFail(k, k.startDir);
  }
  if (f.ReadLn().empty()) {
    f.Rewrite();
    f.WriteLn(dataDir);
  }
  f.Close();
}

void ChooseFont(InstKov& k) {
  ChDirOrFail(k, k.startDir + "\\fonts");
  Crt(k).WriteLn("Select Font");
  ListAndPrompt(k, "*.COM");
  k.fontAnswer = Cut255(Answer(k, 0));
}

void WriteFontPass(InstKov& k) {
  ChDirOrFail(k, k.startDir);
  TextFile f(k.pf, "kov.ini");
  ResetIniOrStop(k, f);
  for (std::string& line : k.ini) line = f.ReadLn();
  f.ReadLn();  // the old font line
  const std::string oldSaver = f.ReadLn();
  k.iniLine9 = f.ReadLn();
  f.Close();
  k.fontLine = Cut255(k.startDir + "\\fonts\\" + k.fontAnswer);
  // The old saver and line 9 stay where they stand, so that a run that
  // ends before the second pass (a stop, a kill) leaves a whole KOV.INI
  // with the new font and loses no line.
  f.Rewrite();
  for (const std::string& line : k.ini) f.WriteLn(line);
  f.WriteLn(k.fontLine);
  f.WriteLn(oldSaver);
  f.WriteLn(k.iniLine9);
  f.WriteLn(textui::MakerNotice());
  f.Close();
}

void ChooseSaver(InstKov& k) {
  ChDirOrFail(k, k.startDir);
  ChDirOrFail(k, k.startDir + "\\ss");
  Crt(k).WriteLn("Select ScreenSaver");
  ListAndPrompt(k, "*.EXE");
  k.saverAnswer = Cut255(Answer(k, 1));
}

void WriteSaverPass(InstKov& k) {
  ChDirOrFail(k, k.startDir);
  TextFile f(k.pf, "kov.ini");
  ResetIniOrStop(k, f);
  for (std::string& line : k.ini) line = f.ReadLn();
  k.fontLine = f.ReadLn();
  f.Close();
  f.Rewrite();
  for (const std::string& line : k.ini) f.WriteLn(line);
  f.WriteLn(k.fontLine);
  f.WriteLn(Cut255(k.startDir + "\\ss\\" + k.saverAnswer));
  f.WriteLn(k.iniLine9);
  f.WriteLn(textui::MakerNotice());
  f.Close();
}

void FindDrive(InstKov& k) {
  ChDirOrFail(k, k.startDir);
  ChDirOrFail(k, "\\");
  const std::string root = k.pf.Fs().CurrentDir();
  ChDirOrFail(k, k.startDir);
  char letter = root.empty() ? 'C' : root[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  k.drive = std::string(1, letter) + ":";
}

void AppendDirectoryList(InstKov& k) {
  TextFile f(k.pf, "dirs.vlx");
  if (f.TryAppend() != 0) {
    // Made empty under its name first, so that the list stands in it as
    // the walk goes.
    f.Rewrite();
    f.Close();
    f.Append();
  }
  WalkDirectories(k, k.drive, f);
  f.Close();
}

void WalkDirectories(InstKov& k, const std::string& p, TextFile& out) {
  WalkCount count(k);
  std::string line;
  const int e = platform::WalkDirectoryTree(k.pf.Fs(), p,
                                            [&](std::string_view dir, std::string_view lastName) {
                                              line.assign(dir).append(lastName);
                                              if (line.size() > 255) line.resize(255);
                                              out.WriteLn(line);
                                              count.OneMore();
                                            });
  count.Erase();
  if (e != 0) k.pf.RunError(e);
}

}  // namespace instkov
