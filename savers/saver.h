// The screen savers SS1.EXE to SS5.EXE and NEWYEAR.EXE: each takes over the
// text screen as it finds it, animates it until a key or a mouse move, then
// gives the screen back as it was. The key that woke it is read and goes no
// further. The launcher starts a saver with the command line " /$Oska";
// started without it (by hand) a saver runs all the same and shows on its
// last row how to end it. NEWYEAR.EXE, which the launcher starts with an
// empty command line, never shows that row.
//
// A saver draws with the richest driver (.BGI) beside it that the terminal
// can show, falling back to plain characters, and writes its big letters
// with a stroked font (.CHR), falling back to plain text. It looks for both
// in its own folder first (when it knows it), then in the current directory,
// then in an "SS" folder below that.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "savers/bgi.h"
#include "savers/canvas.h"
#include "savers/chr.h"

namespace savers {

using platform::Platform;

enum class SaverId { kSs1, kSs2, kSs3, kSs4, kSs5, kNewYear };

// One frame every 66 ms: about 15 a second.
inline constexpr int kFrameMs = 66;
// The switch the launcher starts a saver with.
inline constexpr std::string_view kLauncherSwitch = "/$Oska";

// A moving dot of the savers' animations, in 1/16 dots.
struct Mote {
  int x = 0, y = 0, z = 0;
  int vx = 0, vy = 0;
  int colour = 15;
  int life = 0;
};

// Everything one run keeps.
struct SaverRun {
  SaverRun(Platform& p, SaverId i, DisplayCaps c) : pf(p), id(i), caps(c) {}
  Platform& pf;
  SaverId id;
  DisplayCaps caps;
  bool fromLauncher = false;             // started with " /$Oska" (or NEWYEAR)
  std::vector<std::string> dataFolders;  // where drivers and fonts are looked for, in order
  DriverInfo driver;
  Canvas canvas;
  std::optional<StrokeFont> font;
  // What fell back and why ("TRIP.CHR not found"); a saver started by hand
  // shows the first above its caption.
  std::vector<std::string> notes;
  // The screen as found.
  std::vector<std::vector<platform::Cell>> savedRows;
  int savedWin[4] = {1, 1, 80, 25};
  int savedX = 1, savedY = 1;
  std::uint8_t savedAttr = 0x07;
  bool savedCursor = true;  // the cursor was shown
  bool restored = false;
  // The character set in force when the braille set was put in force.
  std::optional<platform::GlyphTable> savedFont;
  bool videoMode = false;  // the 320x200 mode is set
  // The letters of labels drawn as dots (braille and the 320x200 mode).
  std::optional<StrokeFont> labelFont;
  // Waking.
  bool mouse = false;
  platform::MouseStatus mouseAtStart;
  // The animation.
  int frame = 0;
  std::vector<Mote> motes;
  Mote logo;  // the moving letters
  int year = 0;
};

// The program's entry, as each saver's main() runs it: home is the DOS
// folder that holds the program ("C:\KOV\SS"), empty when not known.
int Run(Platform& pf, const std::vector<std::string>& args, SaverId id, const DisplayCaps& caps,
        std::string_view home = {});

// ---- The run, in order ------------------------------------------------------
void ReadCommandLine(SaverRun& r, const std::vector<std::string>& args);
void FindDataFolders(SaverRun& r, std::string_view home);
void SaveScreen(SaverRun& r);
void ChooseDrawing(SaverRun& r);
void LoadFont(SaverRun& r);
void StartMouse(SaverRun& r);
void StartSurface(SaverRun& r);  // the braille set or the 320x200 mode
void StartLook(SaverRun& r);
void Animate(SaverRun& r);     // until woken
void EndSurface(SaverRun& r);  // the text mode and the set found, back
void TakeWakingKeys(SaverRun& r);
void RestoreScreen(SaverRun& r);

// ---- Parts ----------------------------------------------------------------------
// Whether a key or the mouse wakes the saver now.
bool Woken(SaverRun& r);
// One frame of the saver's look, drawn on the cleared canvas.
void DrawFrame(SaverRun& r);
// The frame shown: on the text screen, or into the 320x200 mode.
void ShowFrame(SaverRun& r);

// A data file by its DOS name from the first of the folders ("" the current
// directory, else ending in a backslash) that has it; nullopt when none has,
// or it cannot be read, is no plain file or is longer than maxBytes.
std::optional<std::string> ReadDataFile(Platform& pf, const std::vector<std::string>& folders,
                                        std::string_view name, std::size_t maxBytes);
// The display driver descriptions (*.BGI) in the folders (a name found in
// two counts once, the first). Each file that cannot be read or is damaged
// adds a line to notes.
std::vector<DriverInfo> FindDrivers(Platform& pf, const std::vector<std::string>& folders,
                                    std::vector<std::string>* notes = nullptr);

// The saver's DOS name ("SS1", "NEWYEAR"), its title and its font file.
std::string_view SaverName(SaverId id);
std::string_view SaverTitle(SaverId id);
std::string_view SaverFont(SaverId id);

// The year NEWYEAR.EXE celebrates: the one that has just begun in January,
// else the coming one.
int CelebratedYear(const platform::DateTime& t);

// Big letters with the run's font, or plain text in the middle of their
// place when there is no font. Gives the width in dots.
int BigTextWidth(const SaverRun& r, std::string_view text, int height);
void BigText(SaverRun& r, std::string_view text, int x, int y, int height, std::uint8_t colour);
// The largest height up to maxHeight at which a text is no wider than
// maxWidth.
int FitHeight(const SaverRun& r, std::string_view text, int maxWidth, int maxHeight);

}  // namespace savers
