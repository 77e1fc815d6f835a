// Code page 437, the PC's character set, and Unicode: the glyph each byte
// shows on screen and, backwards, the byte a typed character gives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::cp437 {

// The code point of the glyph a byte shows. The control bytes 0x01-0x1F
// and 0x7F show their pictures (0x01 is U+263A, 0x7F is U+2302); 0x00 shows
// as a blank.
char32_t ToUnicode(std::uint8_t byte);

// The same glyph as UTF-8 bytes.
std::string_view ToUtf8(std::uint8_t byte);

// The byte of a typed character: ASCII stays ASCII, every other glyph of the
// table gives its byte (U+00DF gives 0xE1), and a few look-alikes are taken
// too (U+03B2 also gives 0xE1). nullopt for a character the PC has not got.
std::optional<std::uint8_t> FromUnicode(char32_t cp);

// A run of CP437 bytes as UTF-8 text.
std::string BytesToUtf8(std::string_view bytes);

// Appends a code point as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace platform::cp437
