// The text screen handed from a program to the program it starts, as the
// video memory of a PC stays what it was when one program starts another:
// the started program finds the screen as its caller left it (a screen
// saver that puts back what it found puts back the caller's screen).
#pragma once

#include "platform/screen.h"

namespace platform::term {

// The environment variable that names the handle of the handed screen.
inline constexpr const char* kScreenHandoffVariable = "KOV_SCREEN";

// A handle (inherited by a started program) holding the screen's cells and
// cursor; -1 when none could be made. The caller closes it.
int WriteScreenHandoff(const Screen& screen);

// Loads the handed screen into screen when it is of the same text mode;
// false (screen untouched) for anything else.
bool ReadScreenHandoff(int fd, Screen& screen);

// The program's own start: takes the screen named by the environment (and
// closes its handle and drops the variable, so that it is not handed on by
// mistake).
void TakeHandedScreen(Screen& screen);

}  // namespace platform::term
