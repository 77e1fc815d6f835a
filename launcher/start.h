// Starting the game's programs: RunProgram, and an error box when a start is
// refused for a reason the user can put right.
#pragma once

#include <string>
#include <string_view>

#include "launcher/kov.h"

namespace kov {

// Runs a program as RunProgram does. A program that is not there is passed
// over; one that is there but cannot be started as asked (a DOS program with
// no display for DOSBox, a command line longer than DOS takes) gets an error
// box that names the reason and the program and waits for a key. Gives
// whether that box was shown.
bool RunGameProgram(Kov& k, std::string_view program, std::string_view commandLine);
// That error box: the reason (lines split at "\n") and the program; waits
// for a key.
void RefusalBox(Kov& k, const std::string& why, const std::string& program);

}  // namespace kov
