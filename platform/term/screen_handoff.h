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

// Set for a program of ours that a program of ours started on a terminal
// of its own: what it leaves unread there is read back by its caller.
inline constexpr const char* kRelayedVariable = "KOV_RELAYED";
// Whether the mark is set (and drops it, as above).
bool TakeRelayedMark();

// The keyboard buffer handed back: a program of ours writes the keys it
// has not read into the handle its caller named, and the caller reads them
// as its own next keys, as the BIOS keyboard buffer outlives a program.
inline constexpr const char* kKeysHandoffVariable = "KOV_KEYS";
// For the caller: an empty handle to name (-1 when none could be made),
// and what the started program left in it.
int MakeKeysHandoff();
std::string ReadKeysHandoff(int fd);
// For the started program: the handle its caller named (-1: none; the
// variable is dropped), and the keys written into it at the end.
int TakeKeysHandoff();
void WriteKeysHandoff(int fd, std::string_view keys);

}  // namespace platform::term
