// logo: shows one 320x200 PCX picture in the 256-colour mode, faded in from
// black, held for the time that $1.VOX gives, and faded out again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace logo {

int Run(platform::Platform& pf, const std::vector<std::string>& args);

// The hold time from the bytes of $1.VOX: its first word as a decimal
// number (blanks and control characters before it skipped, Ctrl+Z ending
// the text, none at all giving 0), kept to 16 bits. nullopt when that word
// is no number.
std::optional<std::uint16_t> ParseHoldTime(std::string_view bytes);

// The text of a file-open error code that the viewer reports, or "" for a
// code it passes over.
std::string_view OpenErrorText(int code);

}  // namespace logo
