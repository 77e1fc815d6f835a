/*
 * Shows a text file and scrolls it by keys. Run carries one ReadmeRun through the steps in order:
 * the display is checked before the mode is set, README.VOX gives the name that the loading step
 * opens, and the key loop draws the text loaded there. A step that fails ends the run through Stop
 * instead of returning a status, so the next one can count on its result. ReadmeText records the
 * carriage returns once and cuts lines out of the bytes as each view is built.
 */
#include "readme/readme.h"

#include <algorithm>

#include "platform/dos/files.h"
#include "platform/keys.h"

namespace readme {

namespace {

// The viewer's state for one run.
struct ReadmeRun {
  explicit ReadmeRun(platform::Platform& p) : pf(p) {}
  platform::Platform& pf;
  std::string name;  // the text file, as README.VOX names it
  ReadmeText text;
  int top = 1, col = 1;
};

std::string AbortLine() {
  // The literal is split because a hex escape takes every hex digit after it: the b of "borting"
  // would otherwise be read as part of \x92.
  return std::string(" \xAF \x92") + "borting...";
}

[[noreturn]] void Stop(ReadmeRun& run, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) run.pf.Crt().WriteLn(l);
  platform::Halt(platform::kFailedRun);
}

// Step 1.
void AnnounceGraphics(ReadmeRun& run) {
  run.pf.Crt().ClrScr();
  run.pf.Crt().WriteLn("Loading Graphics...");
  run.pf.Delay(700);
}

// Step 2: a VGA-class display, by the display-combination and the
// EGA-information queries.
void CheckDisplay(ReadmeRun& run) {
  platform::Video& video = run.pf.Video();
  const platform::Video::DisplayCombination dc = video.ReadDisplayCombination();
  const bool vgaClass = dc.al == 0x1A && dc.active >= 7 && dc.active != 0xFF;
  // 0xFFFF marks cx as unanswered: EgaInformation leaves it alone without a colour display and
  // sets 0x0009 with one.
  std::uint16_t bx = 0x0010, cx = 0xFFFF;
  video.EgaInformation(bx, cx);
  if (!vgaClass || cx == 0xFFFF) Stop(run, {"Cannot load Graphics...", AbortLine()});
}

// Step 3: mode 03h, then the CRT controller set for 480 lines of 30 rows.
void SetThirtyRowMode(ReadmeRun& run) {
  run.pf.Video().SetMode(platform::bios::kText80x25);
  run.pf.Video().SetTextRows(30);
}

// Step 4.
void ReadReadmeVox(ReadmeRun& run) {
  platform::TextFile vox(run.pf, "README.VOX");
  if (vox.TryReset() != 0) Stop(run, {"Cannot find file 'README.VOX'", "Aborting..."});
  run.name = vox.ReadLn();
  vox.Close();
}

// Steps 5 to 9.
void LoadText(ReadmeRun& run) {
  run.pf.Crt().WriteLn("Loading file '" + run.name + "'");
  run.pf.Delay(1000);
  platform::ByteFile f(run.pf, run.name);
  if (f.TryReset() != 0) {
    run.pf.Sound(1000, 100);
    Stop(run, {"Cannot find file '" + run.name + "'", "Aborting..."});
  }
  run.pf.Crt().TextColor(14);
  run.pf.Crt().TextBackground(4);
  run.pf.Crt().ClrScr();
  const std::int64_t size = f.Size();
  std::string bytes(static_cast<std::size_t>(std::clamp<std::int64_t>(
                        size, 0, static_cast<std::int64_t>(kTextBufferBytes))),
                    '\0');
  // Cut to the count that BlockRead returns, so a short read leaves no zero bytes behind the text.
  bytes.resize(f.BlockRead(bytes.data(), bytes.size()));
  f.Close();
  run.text = ReadmeText(std::move(bytes));
}

void DrawView(ReadmeRun& run) {
  run.pf.Crt().GotoXY(1, 1);
  run.pf.Crt().Write(run.text.View(run.top, run.col));
}

// Steps 10 and 11.
void ShowText(ReadmeRun& run) {
  namespace key = platform::key;
  run.top = 1;
  run.col = 1;
  DrawView(run);
  for (;;) {
    const int k = run.pf.ReadKey();
    if (k == key::kEsc) platform::Halt(0);
    // A zero announces an extended key, whose scan code the next ReadKey returns.
    if (k != 0) continue;  // an ordinary key: nothing happens
    switch (run.pf.ReadKey()) {
      case key::kUp:
        --run.top;
        break;
      case key::kDown:
        ++run.top;
        break;
      case key::kPgUp:
        run.top -= kViewRows;
        break;
      case key::kPgDn:
        run.top += kViewRows;
        break;
      case key::kHome:
        run.top = 1, run.col = 1;
        break;
      case key::kEnd:
        run.top = run.text.MaxTop();
        break;
      case key::kLeft:
        --run.col;
        break;
      case key::kRight:
        ++run.col;
        break;
      default:
        break;  // drawn again all the same
    }
    run.col = std::clamp(run.col, 1, kMaxColumn);
    run.top = std::max(std::min(run.top, run.text.MaxTop()), 1);
    DrawView(run);
  }
}

}  // namespace

ReadmeText::ReadmeText(std::string bytes) : bytes_(std::move(bytes)) {
  for (std::size_t i = 0; i < bytes_.size(); ++i)
    if (bytes_[i] == '\r') crs_.push_back(i);
}

std::string_view ReadmeText::Line(int k) const {
  if (k < 1 || k > CrCount() + 1) return {};
  const std::size_t index = static_cast<std::size_t>(k) - 1;
  std::size_t start = k == 1 ? 0 : crs_[index - 1] + 2;  // past the CR and the byte after it
  const std::size_t end = index < crs_.size() ? crs_[index] : bytes_.size();
  start = std::min(start, end);
  return std::string_view(bytes_).substr(start, end - start);
}

int ReadmeText::MaxTop() const {
  // At this top the bottom row shows line CrCount(); a text with fewer CRs than the view has rows
  // stays at 1.
  return std::max(CrCount() - (kViewRows - 1), 1);
}

std::string ReadmeText::View(int top, int col) const {
  std::string out;
  out.reserve(kViewRows * kViewCols);
  for (int row = 0; row < kViewRows; ++row) {
    std::string_view line = Line(top + row);
    const std::size_t skip = static_cast<std::size_t>(std::max(col - 1, 0));
    line = skip < line.size() ? line.substr(skip) : std::string_view();
    line = line.substr(0, std::min<std::size_t>(line.size(), kViewCols));
    for (char c : line) {
      const auto b = static_cast<unsigned char>(c);
      out.push_back(b >= 7 && b <= 10 ? static_cast<char>(0xFE) : c);
    }
    // Full-width rows need no line breaks, and the blanks cover what the previous view left there.
    out.append(kViewCols - line.size(), ' ');
  }
  return out;
}

int Run(platform::Platform& pf, const std::vector<std::string>& /*args*/) {
  ReadmeRun run(pf);
  return platform::RunGuarded(pf, [&run] {
    AnnounceGraphics(run);
    CheckDisplay(run);
    SetThirtyRowMode(run);
    ReadReadmeVox(run);
    LoadText(run);
    ShowText(run);
  });
}

}  // namespace readme
