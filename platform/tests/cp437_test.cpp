/*
 * Holds the code page's conversions to each other and to literal text. One test takes all 256
 * bytes to Unicode and back, reading the UTF-8 form with a decoder of its own; the others pin
 * chosen glyphs, so a mistake made alike in both directions still shows.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace platform::cp437 {
namespace {

// Decodes one UTF-8 character; -1 when the bytes are no single character.
long DecodeOne(std::string_view s) {
  if (s.empty()) return -1;
  const auto b0 = static_cast<unsigned char>(s[0]);
  // The lead byte sets the length and gives the top bits, each later byte six more: E2 95 90
  // starts as 2, becomes 0x95, then 0x2550.
  std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  if (s.size() != len) return -1;
  long cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp;
}

TEST(Cp437, EveryByteShowsOneGlyphAndTypesBackToItself) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const char32_t cp = ToUnicode(byte);
    EXPECT_EQ(DecodeOne(ToUtf8(byte)), static_cast<long>(cp)) << "byte " << b;
    // Skipped only after the UTF-8 check, which holds for byte 0 too; its blank would collide in
    // the set with that of 0x20.
    if (b == 0) continue;  // shows as a blank, which types as 0x20
    EXPECT_TRUE(seen.insert(cp).second) << "glyph of byte " << b << " twice";
    const auto back = FromUnicode(cp);
    ASSERT_TRUE(back.has_value()) << "byte " << b;
    EXPECT_EQ(*back, byte) << "byte " << b;
  }
  EXPECT_EQ(ToUtf8(0x00), " ");
}

TEST(Cp437, PicturesOfTheControlCodes) {
  std::string low;
  for (int b = 1; b < 0x20; ++b) low += ToUtf8(static_cast<std::uint8_t>(b));
  EXPECT_EQ(low, "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  EXPECT_EQ(ToUtf8(0x7F), "⌂");
}

TEST(Cp437, LettersBoxesAndSymbols) {
  EXPECT_EQ(BytesToUtf8("\xC9\xCD\xBB\xBA\xC8\xBC"), "╔═╗║╚╝");
  EXPECT_EQ(BytesToUtf8("\xDA\xC4\xBF\xB3\xC0\xD9\xC3\xB4\xC2\xC1\xC5"), "┌─┐│└┘├┤┬┴┼");
  EXPECT_EQ(BytesToUtf8("\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF\xFE"), "░▒▓█▄▌▐▀■");
  EXPECT_EQ(BytesToUtf8("\x80\x81\x82\x8E\x99\x9A\xA4\xE1"), "ÇüéÄÖÜñß");
  EXPECT_EQ(BytesToUtf8("\xAF\x92\xF8\xFB\xE6"), "»Æ°√µ");
  EXPECT_EQ(BytesToUtf8("Abc 1"), "Abc 1");
}

TEST(Cp437, TypedCharacters) {
  EXPECT_EQ(FromUnicode(U'ß'), 0xE1);
  EXPECT_EQ(FromUnicode(U'β'), 0xE1);  // the look-alike
  EXPECT_EQ(FromUnicode(U'é'), 0x82);
  EXPECT_EQ(FromUnicode(U'╔'), 0xC9);
  EXPECT_EQ(FromUnicode(U'\u00A0'), 0xFF);
  // Control characters type as themselves as well as by their pictures: U+0001 and ☺ both give
  // byte 1.
  for (char32_t c = 0; c < 0x80; ++c) EXPECT_EQ(FromUnicode(c), static_cast<std::uint8_t>(c));
  EXPECT_FALSE(FromUnicode(U'€').has_value());
  EXPECT_FALSE(FromUnicode(U'ł').has_value());
  EXPECT_FALSE(FromUnicode(0x1F600).has_value());
}

TEST(Cp437, AppendUtf8CoversEveryLength) {
  // One string takes all four, so each call must also keep what is already there.
  std::string s;
  AppendUtf8(s, U'A');
  AppendUtf8(s, U'é');
  AppendUtf8(s, U'═');
  AppendUtf8(s, 0x1F600);
  EXPECT_EQ(s, "Aé═\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace platform::cp437
