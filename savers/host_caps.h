// What the terminal that a saver runs in can show: the colours its terminfo
// entry reports (true colour when COLORTERM says so) and whether the
// character set of the locale is UTF-8.
#pragma once

#include "savers/bgi.h"

namespace savers {

DisplayCaps HostDisplayCaps();

}  // namespace savers
