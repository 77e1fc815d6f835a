// Where on the host a program was started. A program started in a folder
// outside drive C's folder begins at C:\, which is no directory the user
// chose: the programs that write into or delete from their start directory
// stop instead, and the launcher says so when it finds nothing there.
#pragma once

#include <string>

#include "platform/platform.h"

namespace textui {

// "Started in /tmp/x, outside drive C's folder /home/u/dos (DOS_DRIVE_C)."
// when the program was started outside drive C's folder; "" otherwise.
std::string OutsideDriveCLine(platform::Platform& pf);

// Started outside drive C's folder: that line, what to do, the abort line,
// and the end of the run with exit code 1, before anything is touched.
void StopOutsideDriveC(platform::Platform& pf);

}  // namespace textui
