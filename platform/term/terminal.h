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
// how the screen is drawn; one that cannot place the cursor (dumb, unknown)
// gets the program's text as plain lines. When standard output is no
// terminal the text is written there as plain lines until the program first
// wants a key; from then on the screen is drawn on the controlling terminal.
// With no keyboard at all (no terminal, standard input closed or at its end)
// the key read ends the program with a message on standard error and exit
// code 1; a terminal that goes away ends it with 129, as a hang-up does.
int RunOnTerminal(int argc, char** argv, const ProgramEntry& entry, TextMode mode = {});

}  // namespace platform
