// A saver's run: the screen taken as found, the drawing and the font
// chosen from the files beside it, frames until a key or the mouse wakes
// it, the screen given back.
#include "savers/saver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/dos/drives.h"
#include "savers/strokes.h"

namespace savers {

namespace {

constexpr std::size_t kMaxChrBytes = 64 * 1024;
constexpr std::size_t kMaxBgiBytes = 4096;
constexpr const char* kSubFolder = "SS\\";

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Refuses by nullopt whatever fails to resolve, open or read, or runs past maxBytes; a file of
// exactly maxBytes still passes, and an empty file gives an empty string, which counts as read.
std::optional<std::string> ReadWhole(Platform& pf, const std::string& dosPath,
                                     std::size_t maxBytes) {
  const platform::ResolvedPath path = pf.Fs().Resolve(dosPath);
  if (path.error != 0 || path.parts.empty()) return std::nullopt;
  platform::dos::Fd fd;
  // O_NONBLOCK keeps the open from waiting for a writer when the name turns out to be a FIFO.
  if (pf.Fs().Open(path, O_RDONLY | O_NONBLOCK, 0, fd) != 0) return std::nullopt;
  std::string bytes;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) return std::nullopt;  // a folder, or a read error
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    // Tested after each block, so an endless source is given up at most one 4096-byte buffer past
    // the limit.
    if (bytes.size() > maxBytes) return std::nullopt;
  }
  return bytes;
}

// The caption of a saver started by hand.
void Caption(SaverRun& r) {
  const std::string text = " " + std::string(SaverName(r.id)) + " " +
                           std::string(SaverTitle(r.id)) + " - a key or a mouse move ends it ";
  // Centred on 80 columns: a text of 40 characters starts at 41 - 20 = 21 and ends at column 60.
  r.canvas.Label(41 - static_cast<int>(text.size()) / 2, 25, text, 0x70);
  if (!r.notes.empty()) {
    const std::string note = " " + r.notes.front() + " ";
    r.canvas.Label(41 - static_cast<int>(note.size()) / 2, 24, note, 0x0E);
  }
}

// Keeps the promise to give the screen back on every way out.
struct ScreenKeeper {
  SaverRun& r;
  ~ScreenKeeper() { RestoreScreen(r); }
};

}  // namespace

int Run(Platform& pf, const std::vector<std::string>& args, SaverId id, const DisplayCaps& caps,
        std::string_view home) {
  SaverRun r(pf, id, caps);
  ReadCommandLine(r, args);
  FindDataFolders(r, home);
  SaveScreen(r);
  // Made after SaveScreen, since before it there are no saved rows to put back, and after r, so
  // that it is destroyed while r still exists.
  ScreenKeeper keeper{r};
  // Drivers are looked for before the font, so a driver's note comes first in notes and is the one
  // the caption shows.
  ChooseDrawing(r);
  LoadFont(r);
  StartMouse(r);
  StartSurface(r);
  StartLook(r);
  Animate(r);
  EndSurface(r);
  TakeWakingKeys(r);
  // The keeper's destructor calls this again on the way out and finds restored already set.
  RestoreScreen(r);
  return 0;
}

void ReadCommandLine(SaverRun& r, const std::vector<std::string>& args) {
  // The launcher starts NEWYEAR.EXE with an empty command line: for it no
  // words are as good as the switch.
  r.fromLauncher = (!args.empty() && args.front() == kLauncherSwitch) || r.id == SaverId::kNewYear;
}

void FindDataFolders(SaverRun& r, std::string_view home) {
  r.dataFolders.clear();
  if (!home.empty()) {
    std::string folder(home);
    // "C:\KOV\SS" becomes "C:\KOV\SS\", because file names are appended to the folder as they are.
    if (folder.back() != '\\') folder.push_back('\\');
    r.dataFolders.push_back(folder);
  }
  r.dataFolders.push_back("");
  r.dataFolders.push_back(kSubFolder);
}

void SaveScreen(SaverRun& r) {
  const platform::Screen& s = r.pf.Crt();
  r.savedRows.clear();
  for (int row = 1; row <= s.Rows(); ++row) {
    std::vector<platform::Cell> line;
    for (int col = 1; col <= s.Cols(); ++col) line.push_back(s.At(col, row));
    r.savedRows.push_back(std::move(line));
  }
  r.savedWin[0] = s.WinLeft();
  r.savedWin[1] = s.WinTop();
  r.savedWin[2] = s.WinRight();
  r.savedWin[3] = s.WinBottom();
  r.savedX = s.WhereX();
  r.savedY = s.WhereY();
  r.savedAttr = s.TextAttr();
  r.savedCursor = s.CursorVisible();
  r.restored = false;
}

void ChooseDrawing(SaverRun& r) {
  const std::vector<DriverInfo> drivers = FindDrivers(r.pf, r.dataFolders, &r.notes);
  if (drivers.empty()) r.notes.push_back("no display drivers: plain characters");
  r.driver = ChooseDriver(drivers, r.caps);
  // The canvas takes its size from the driver's kind, so the two must change together;
  // StartSurface does the same when it falls back.
  r.canvas = Canvas(SizeFor(r.driver.kind));
}

void LoadFont(SaverRun& r) {
  // The first sound copy of the font: a damaged one is noted and passed over.
  const std::string name(SaverFont(r.id));
  bool found = false;
  for (const std::string& folder : r.dataFolders) {
    // Folders are passed one at a time: given the whole list, ReadDataFile would stop at the first
    // readable copy, and a damaged one would hide a sound one further on.
    const std::optional<std::string> bytes = ReadDataFile(r.pf, {folder}, name, kMaxChrBytes);
    if (!bytes) continue;
    found = true;
    std::string why;
    r.font = ParseChr(*bytes, &why);
    if (r.font) return;
    r.notes.push_back(folder + name + " damaged (" + why + ")");
  }
  r.notes.push_back(name + (found ? " unusable" : " not found") + ": plain letters");
}

void StartMouse(SaverRun& r) {
  r.mouse = r.pf.MouseResetDriver() != 0;
  if (!r.mouse) return;
  r.pf.MousePoll();
  // The state to compare with is taken after a poll, so that a position left from before the start
  // does not wake the saver.
  r.mouseAtStart = r.pf.MouseGetStatus();
}

void StartSurface(SaverRun& r) {
  // A picture has no cursor: none shows over one drawn in text either.
  r.pf.Crt().SetCursorVisible(false);
  const DrawKind kind = r.driver.kind;
  if (IsBraille(kind) || IsVideo(kind)) r.labelFont = MakeFont("SIMP");
  if (IsBraille(kind)) {
    // The table is copied before the load replaces it, but kept in savedFont only when the load
    // succeeds, so EndSurface has nothing to undo after a failure.
    const platform::GlyphTable before = r.pf.Font().Table();
    if (r.pf.Font().LoadForProgram(BrailleGlyphs())) {
      r.savedFont = before;
    } else {
      r.notes.push_back("no braille characters: plain characters");
      r.driver = BuiltInTextDriver();
      r.canvas = Canvas(SizeFor(r.driver.kind));
    }
  } else if (IsVideo(kind)) {
    r.pf.Video().SetMode(platform::bios::kVga320x200);
    r.videoMode = true;
  }
}

void Animate(SaverRun& r) {
  for (r.frame = 0;; ++r.frame) {
    r.canvas.Clear();
    DrawFrame(r);
    if (!r.fromLauncher) Caption(r);
    ShowFrame(r);
    // The wait comes before the test, so at least one frame is shown even when a key is already
    // waiting.
    r.pf.Delay(kFrameMs);
    if (Woken(r)) return;
  }
}

void ShowFrame(SaverRun& r) {
  if (r.labelFont) LabelsToDots(r.canvas, *r.labelFont);
  if (!r.videoMode) {
    Present(r.canvas, r.driver.kind, r.pf.Crt());
    return;
  }
  PaintFrame(r.canvas, r.pf.Video());
  // The colours written at the next retrace show the new frame.
  static const platform::VgaPalette kColours = platform::DefaultVgaPalette();
  r.pf.Video().SetPalette(kColours.data());
}

// Each part clears its own mark once undone, so the second call, from RestoreScreen, changes
// nothing.
void EndSurface(SaverRun& r) {
  // The text mode set loads the standard character set, as the BIOS's does;
  // the braille set gives way to the set that was in force.
  if (r.videoMode) {
    r.videoMode = false;
    r.pf.Video().SetMode(platform::bios::kText80x25);
  }
  if (r.savedFont) {
    r.pf.Font().LoadForProgram(*r.savedFont);
    r.savedFont.reset();
  }
}

bool Woken(SaverRun& r) {
  if (r.pf.KeyPressed()) return true;
  if (!r.mouse) return false;
  r.pf.MousePoll();
  const platform::MouseStatus m = r.pf.MouseGetStatus();
  // Any difference from the start wakes it, so letting go of a button held down at the start
  // counts as well as a press.
  return m.x != r.mouseAtStart.x || m.y != r.mouseAtStart.y || m.buttons != r.mouseAtStart.buttons;
}

void TakeWakingKeys(SaverRun& r) {
  // The key that woke the saver, with the scan code of an extended key,
  // and whatever was typed with it.
  while (r.pf.KeyPressed()) r.pf.ReadKey();
}

void RestoreScreen(SaverRun& r) {
  if (r.restored) return;
  // Set before the work, so a later call returns at once even if this one is cut short.
  r.restored = true;
  // The text mode has to be back before the cells are written to the text screen.
  EndSurface(r);
  platform::Screen& s = r.pf.Crt();
  for (std::size_t i = 0; i < r.savedRows.size(); ++i) {
    // Rows count from 1 on the screen and from 0 in savedRows; those below the present last row
    // are dropped, as when 50 were saved and 25 are left.
    if (static_cast<int>(i) < s.Rows()) s.PutCells(1, static_cast<int>(i) + 1, r.savedRows[i]);
  }
  // The window goes back before the cursor, as in a CRT unit setting a window homes the cursor and
  // GotoXY counts from the window's corner.
  s.Window(r.savedWin[0], r.savedWin[1], r.savedWin[2], r.savedWin[3]);
  s.GotoXY(r.savedX, r.savedY);
  s.SetTextAttr(r.savedAttr);
  s.SetCursorVisible(r.savedCursor);
  r.pf.Flush();
}

std::optional<std::string> ReadDataFile(Platform& pf, const std::vector<std::string>& folders,
                                        std::string_view name, std::size_t maxBytes) {
  for (const std::string& folder : folders) {
    if (auto bytes = ReadWhole(pf, folder + std::string(name), maxBytes)) return bytes;
  }
  return std::nullopt;
}

std::vector<DriverInfo> FindDrivers(Platform& pf, const std::vector<std::string>& folders,
                                    std::vector<std::string>* notes) {
  auto note = [&](std::string text) {
    // A text already in notes is not added twice: the same file damaged in the same way in two
    // folders gives one line.
    if (notes != nullptr && std::find(notes->begin(), notes->end(), text) == notes->end())
      notes->push_back(std::move(text));
  };
  std::vector<DriverInfo> drivers;
  std::vector<std::string> names;
  for (const std::string& folder : folders) {
    platform::FindState search;
    platform::SearchRec rec;
    const std::uint8_t files = platform::attr::kReadOnly | platform::attr::kArchive;
    for (int e = pf.Fs().FindFirst(folder + "*.BGI", files, search, rec); e == 0;
         e = pf.Fs().FindNext(search, rec)) {
      const std::string name = Upper(rec.name);
      // Names enter the list once their file has parsed, so a damaged copy in an early folder does
      // not keep a sound one in a later folder from being used.
      if (std::find(names.begin(), names.end(), name) != names.end()) continue;
      const std::optional<std::string> bytes = ReadWhole(pf, folder + name, kMaxBgiBytes);
      if (!bytes) {
        note(name + " cannot be read");
        continue;
      }
      std::string why;
      if (std::optional<DriverInfo> d = ParseBgi(*bytes, &why)) {
        names.push_back(name);
        drivers.push_back(std::move(*d));
      } else {
        note(name + " damaged (" + why + ")");
      }
    }
  }
  return drivers;
}

// January 2024 gives 2024, while February or December 2024 gives 2025.
int CelebratedYear(const platform::DateTime& t) {
  return t.month == 1 ? t.year : t.year + 1;
}

// Without a font the height plays no part: each character takes one text column's dots.
int BigTextWidth(const SaverRun& r, std::string_view text, int height) {
  if (r.font) return TextWidth(*r.font, text, height);
  return static_cast<int>(text.size()) * r.canvas.DotsPerCol();
}

void BigText(SaverRun& r, std::string_view text, int x, int y, int height, std::uint8_t colour) {
  if (r.font) {
    DrawText(r.canvas, *r.font, text, x, y, height, colour);
    return;
  }
  // Dots count from 0 and cells from 1: with 8 dots to a column and to a row, x = 20 gives column
  // 3, and y = 32 with height 32 has its middle at 48, in row 7.
  const int col = x / r.canvas.DotsPerCol() + 1;
  const int row = (y + height / 2) / r.canvas.DotsPerRow() + 1;
  r.canvas.Label(col, row, text, static_cast<std::uint8_t>(colour & 0x0F));
}

int FitHeight(const SaverRun& r, std::string_view text, int maxWidth, int maxHeight) {
  // Tries each height downwards and stops at 1 even if the text is still too wide; without a font
  // the width never shrinks, so a text that does not fit ends at 1.
  int h = std::max(1, maxHeight);
  while (h > 1 && BigTextWidth(r, text, h) > maxWidth) --h;
  return h;
}

}  // namespace savers
