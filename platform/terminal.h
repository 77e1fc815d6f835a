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
// path (normal end, run-time error, signals). When standard output is no
// terminal the program's text is written as plain lines.
int RunOnTerminal(int argc, char** argv, const ProgramEntry& entry, TextMode mode = {});

}  // namespace platform
