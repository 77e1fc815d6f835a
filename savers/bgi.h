// Display drivers (.BGI): small text files that say what kind of display a
// driver draws on and what the terminal must be able to show for it. A saver
// reads the drivers beside it and draws with the richest one that the
// terminal can show and that this build can drive.
//
// File format: text, lines ended by LF or CR LF, at most 4096 bytes:
//
//   KOV-BGI 1                 first line, exactly
//   name EGAVGA               the driver's name, letters and digits
//   kind halfblocks           the drawing (see DrawKind)
//   colors 16                 fewest colours the terminal must report
//   utf8 yes                  whether the terminal must take UTF-8 (yes/no)
//   about 16-colour half blocks, 80x50 dots
//
// Lines may come in any order; unknown keys are passed over; "name",
// "kind", "colors" and "utf8" must each be there once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace savers {

// What a terminal can show, as its back end reports it.
struct DisplayCaps {
  int colors = 16;   // colours the terminal reports (0 when none are known)
  bool utf8 = true;  // it takes UTF-8, so the block and dot glyphs show
  // Its font has the braille patterns (the Linux console's has not).
  bool braille = true;
  bool operator==(const DisplayCaps&) const = default;
};

// The drawings, richest last. The first seven draw on the text screen (the
// braille ones with a character set of their own), the last two in the
// 320x200 mode.
enum class DrawKind {
  kText,        // plain characters in colour: any terminal
  kMonoBlocks,  // one glyph per dot, 80x25, light grey shades
  kMonoHalf,    // half blocks, 80x50, light grey
  kCgaBlocks,   // full blocks, 80x25, the four CGA colours
  kHalfBlocks,  // half blocks, 80x50, 16 colours
  kBraille,     // braille dots, 160x100, one colour
  kBraille16,   // braille dots, 160x100, 16 colours
  kVga256,      // the 320x200 mode in 256 colours
  kTrueColour,  // the 320x200 mode in true colour
};

struct DriverInfo {
  std::string name;
  DrawKind kind = DrawKind::kText;
  int minColors = 0;
  bool needsUtf8 = false;
  std::string about;
  bool operator==(const DriverInfo&) const = default;
};

std::string_view KindName(DrawKind kind);
std::optional<DrawKind> KindFromName(std::string_view name);

// Whether this build can draw a kind.
bool CanDraw(DrawKind kind);
// Whether a terminal with these capabilities can show what a driver draws.
bool Fits(const DriverInfo& d, const DisplayCaps& caps);

std::string EncodeBgi(const DriverInfo& d);
std::optional<DriverInfo> ParseBgi(std::string_view bytes, std::string* why = nullptr);

// The nine drivers that ship, by DOS file name without extension.
const std::vector<DriverInfo>& ShippedDrivers();

// The driver to draw with: of those given, the richest kind that fits the
// terminal and can be drawn; on a tie the first given. The built-in text
// driver when none does.
DriverInfo ChooseDriver(const std::vector<DriverInfo>& present, const DisplayCaps& caps);
// The text drawing that needs no driver file.
DriverInfo BuiltInTextDriver();

}  // namespace savers
