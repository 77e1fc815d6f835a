/*
 * Runs the graphics side of the viewer on one shared Lumen: banner, memory check and mode switch,
 * loading and drawing a picture, both fades, and the return to text. ShowPcx measures the file,
 * loads it into kit.load, takes kit.palette from its tail and draws the pixels while the colours
 * are black, so that FadeIn reveals them. FadeOut then counts that same kit.palette down, so it
 * needs ShowPcx to have filled it. Failures with a message go through StopInTextMode, which ends
 * the program.
 */
#include "logo/lumen/lumen.h"

#include <algorithm>

#include "logo/lumen/pcx.h"
#include "platform/dos/files.h"

namespace lumen {

namespace {

// Keeps the first 12 characters: "LONGPICTURE.PCX" becomes "LONGPICTURE.", both for opening and in
// messages.
std::string CutName(std::string_view name) {
  return std::string(name.substr(0, std::min(name.size(), kMaxName)));
}

// Back in the text mode, a message and the end of the program.
[[noreturn]] void StopInTextMode(Lumen& kit, const std::vector<std::string>& lines,
                                 bool abortLine) {
  // The mode comes first, so that the lines are written to a text screen even when the failure
  // comes during graphics.
  kit.pf.Video().SetMode(platform::bios::kText80x25);
  for (const std::string& l : lines) kit.pf.Crt().WriteLn(l);
  if (abortLine) kit.pf.Crt().WriteLn(AbortLine());
  platform::Halt(platform::kFailedRun);
}

[[noreturn]] void NoSuchFile(Lumen& kit, std::string_view name) {
  StopInTextMode(kit, {"File " + CutName(name) + " Does not exist"}, false);
}

}  // namespace

std::string AbortLine() {
  // Two literals, because a "b" straight after \x92 would be read as another hex digit of the
  // escape.
  return std::string(" \xAF \x92") + "borting...";
}

void InitLumen(Lumen& kit) {
  platform::Screen& crt = kit.pf.Crt();
  crt.ClrScr();
  crt.WriteLn("Lumen: Lumen Animation package  v" + std::string(kVersion));
  crt.Write("Initialising: ");
  kit.pf.Delay(100);
  for (int dot = 1; dot <= 15; ++dot) {
    crt.Write(".");
    if (dot < 15) kit.pf.Delay(10);
  }
  crt.WriteLn();
}

void CreateVirtualPages(Lumen& kit) {
  const long long largest = kit.pf.MaxAvailKb() * 1024LL;
  // The pages need 128000 bytes, exactly 125 KB. With 125 to 188 KB the pages fit but the load
  // buffer does not, which ends in run error 203 below; from 189 KB all three fit.
  if (largest < static_cast<long long>(2 * kPageBytes)) {
    StopInTextMode(kit, {"Out of Memory", "Error occured during virtual page creation."}, false);
  }
  kit.page1.assign(kPageBytes, 0);
  kit.page2.assign(kPageBytes, 0);
  // The load buffer was not part of the check: short of it, the heap
  // overflows.
  if (largest < static_cast<long long>(2 * kPageBytes + kLoadBufferBytes)) kit.pf.RunError(203);
  kit.load.assign(kLoadBufferBytes, 0);
  kit.pf.Video().SetMode(platform::bios::kVga320x200);
}

void SetPalette(Lumen& kit, const platform::VgaPalette& colours) {
  kit.pf.Video().SetPalette(colours.data());
}

std::int64_t FileLength(Lumen& kit, std::string_view name) {
  platform::ByteFile f(kit.pf, CutName(name));
  if (f.TryReset() != 0) NoSuchFile(kit, name);
  const std::int64_t length = f.Size();
  f.Close();
  return length;
}

void LoadFile(Lumen& kit, std::string_view name, std::int64_t length) {
  platform::ByteFile f(kit.pf, CutName(name));
  if (f.TryReset() != 0) NoSuchFile(kit, name);
  // A picture longer than the buffer is loaded whole all the same.
  kit.load.resize(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
  const std::size_t got = f.BlockRead(kit.load.data(), kit.load.size());
  kit.load.resize(got);  // a file that shrank meanwhile: only what was read
  f.Close();
}

void ShowPcx(Lumen& kit, std::string_view name) {
  // Black before anything is drawn, or the pixels would show at once in the colours set before.
  kit.palette.fill(0);
  SetPalette(kit, kit.palette);
  const std::int64_t length = FileLength(kit, name);
  if (length < static_cast<std::int64_t>(kPcxMinBytes))
    StopInTextMode(kit, {"File " + CutName(name) + " is too short for a PCX picture"}, true);
  if (length > static_cast<std::int64_t>(kPcxMaxBytes))
    StopInTextMode(kit, {"File " + CutName(name) + " is too large for a PCX picture"}, true);
  LoadFile(kit, name, length);
  // Checked again because the file may have shrunk since it was measured; the subtraction below
  // would wrap around on a load shorter than the palette.
  if (kit.load.size() < kPcxMinBytes)
    StopInTextMode(kit, {"File " + CutName(name) + " is too short for a PCX picture"}, true);
  const std::size_t at = kit.load.size() - kPcxPaletteBytes;
  // The file's 8-bit levels become 6-bit ones: 255 gives 63.
  for (std::size_t i = 0; i < kPcxPaletteBytes; ++i)
    kit.palette[i] = static_cast<std::uint8_t>(kit.load[at + i] >> 2);
  DrawPcx(kit.pf.Video().Frame(), 0, 0, kit.load);
  FadeIn(kit, kit.palette);
}

// Each level is the target less what remains of 63 steps, not below 0. A target of 40 stays 0 up
// to j = 23, is 1 at j = 24 and reaches 40 at j = 63, so bright colours appear first. A key leaves
// the picture at the step reached.
void FadeIn(Lumen& kit, const platform::VgaPalette& target) {
  platform::VgaPalette step{};
  for (int j = 1; j <= 63; ++j) {
    if (kit.pf.KeyPressed()) return;
    for (std::size_t i = 0; i < step.size(); ++i)
      step[i] = static_cast<std::uint8_t>(std::max(0, target[i] - (63 - j)));
    SetPalette(kit, step);
  }
}

// Lowers kit.palette itself, so the picture's colours are lost. Levels are at most 63, so 63 steps
// reach black unless a key ends the fade early.
void FadeOut(Lumen& kit) {
  for (int j = 1; j <= 63; ++j) {
    if (kit.pf.KeyPressed()) return;
    for (std::uint8_t& v : kit.palette) v = v > 0 ? static_cast<std::uint8_t>(v - 1) : 0;
    SetPalette(kit, kit.palette);
  }
}

void CloseLumen(Lumen& kit) {
  kit.pf.Video().SetMode(platform::bios::kText80x25);
  kit.page1 = {};
  kit.page2 = {};
  kit.load = {};
}

}  // namespace lumen
