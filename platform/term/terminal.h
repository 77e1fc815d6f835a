// The terminal back end: the PC's screen, keyboard and mouse in a real
// terminal (termios and escape sequences through /dev/tty).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

using ProgramEntry = std::function<int(Platform&, const std::vector<std::string>&)>;

// What a program's main() calls: sets up the terminal machine (drives from
// the environment, see DosFs::FromEnvironment), runs the program with its
// DOS parameters, and gives the terminal back in good order on every exit
// path (normal end, run-time error, signals), every mode reset.
//
// The terminal's description (TERM, terminfo) and the locale's charset say
// how the screen is drawn; one that terminfo does not know is drawn as the
// ANSI terminal. A terminal that cannot place the cursor (dumb) gets one
// line from a full-screen program, which then ends with exit code 1; a
// program of lines writes its text there as plain lines. When standard
// output is no
// terminal the text is written there as plain lines until the program first
// wants a key; from then on the screen is drawn on the controlling terminal.
// With no keyboard at all (no terminal, standard input closed or at its end)
// the key read ends the program with a message on standard error and exit
// code 1; a terminal that goes away ends it with 129, as a hang-up does.
//
// Ctrl+C ends the program at its next look at the keyboard or the clock
// (see Platform::OnInterrupt) with exit code 130; Ctrl+Z stops it as a
// shell's job, the terminal given back, and fg draws its screen again.
enum class ScreenUse { kFullScreen, kLines };
int RunOnTerminal(int argc, char** argv, const ProgramEntry& entry, TextMode mode = {},
                  ScreenUse use = ScreenUse::kFullScreen);

}  // namespace platform
