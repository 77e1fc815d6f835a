// What the host tells a saver: what the terminal it runs in can show (the
// colours its terminfo entry reports, those of the ANSI terminal for one
// without an entry, true colour when COLORTERM says so, whether the
// character set of the locale is UTF-8 and whether the terminal's font can
// show braille), and the DOS folder of the program itself.
#pragma once

#include <string>

#include "platform/dos/drives.h"
#include "savers/bgi.h"

namespace savers {

DisplayCaps HostDisplayCaps();
// "C:\KOV\SS" for a program file in the host folder that drive C's folder
// holds at KOV/SS (the deepest drive wins); empty when it lies on no drive.
std::string HostHomeFolder(const platform::DosFs& fs);

}  // namespace savers
