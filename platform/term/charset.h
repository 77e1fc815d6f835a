// The glyphs of code page 437 in the terminal's own character set: UTF-8
// as it is, any other charset of the locale through iconv, with plain
// stand-ins ("+", "-", "|", "#", "?") for the glyphs that charset has not
// got; and, for a charset of single bytes, the character each typed byte
// stands for.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace platform::term {

// The bytes that show each CP437 byte's glyph.
using GlyphTable = std::array<std::string, 256>;

// True for "UTF-8", "utf8" and the like.
bool IsUtf8(std::string_view codeset);

// The glyphs in codeset (as nl_langinfo(CODESET) names it).
GlyphTable GlyphsFor(std::string_view codeset);

// The plain ASCII stand-in for a glyph: box lines and corners as "-", "|"
// and "+", blocks and shades as "#", arrows and triangles as "^ v < >",
// anything else as "?".
char StandIn(char32_t cp);

// For a charset of single bytes: the Unicode character of each byte from
// 0x80 up (0 where it has none). All zero for UTF-8 and for charsets iconv
// does not know.
using HighBytes = std::array<char32_t, 128>;
HighBytes HighBytesOf(std::string_view codeset);

// Host text (the terminal's charset: UTF-8, or single bytes as high gives
// them) in the PC's code page 437; what the PC has not got, or what is no
// valid UTF-8, becomes "?".
std::string ToPcText(std::string_view text, bool utf8, const HighBytes& high);

// The host's environment strings as a DOS program lists them: in the PC's
// character set, and without the name our programs give their terminal
// (kept in the host's environment for the programs they start).
std::vector<std::string> DosEnvironment(const std::vector<std::string>& host, bool utf8,
                                        const HighBytes& high);

}  // namespace platform::term
