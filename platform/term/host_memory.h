// The host's available memory, as the terminal machine tells a DOS
// program how much it has.
#pragma once

#include <string_view>

namespace platform::term {

// MemAvailable from the text of /proc/meminfo, in KB, at most capKb; capKb
// when the text does not say.
long AvailableKbIn(std::string_view meminfo, long capKb);
// The same from the host's /proc/meminfo.
long HostAvailableKb(long capKb);

}  // namespace platform::term
