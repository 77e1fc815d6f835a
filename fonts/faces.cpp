#include "fonts/fonts.h"

#include <array>
#include <utility>

namespace fonts {

namespace {

// 26 code points for A-Z or a-z.
using Alphabet = std::array<char32_t, 26>;

// A run of Unicode's mathematical letters, with the letters that Unicode
// keeps elsewhere (in the letterlike symbols) put in their places.
Alphabet Run26(char32_t first, std::initializer_list<std::pair<char, char32_t>> moved = {}) {
  Alphabet a{};
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = first + static_cast<char32_t>(i);
  for (const auto& [letter, cp] : moved) {
    const char base = letter >= 'a' ? 'a' : 'A';
    a[static_cast<std::size_t>(letter - base)] = cp;
  }
  return a;
}

struct Look {
  Alphabet capitals;
  Alphabet smalls;
};

Look LookOf(Face face) {
  switch (face) {
    case Face::kBloody:  // bold Fraktur
      return {Run26(0x1D56C), Run26(0x1D586)};
    case Face::kMedieval:  // Fraktur
      return {Run26(0x1D504,
                    {{'C', 0x212D}, {'H', 0x210C}, {'I', 0x2111}, {'R', 0x211C}, {'Z', 0x2128}}),
              Run26(0x1D51E)};
    case Face::kMidevil:  // double-struck, letters cut in stone
      return {Run26(0x1D538, {{'C', 0x2102},
                              {'H', 0x210D},
                              {'N', 0x2115},
                              {'P', 0x2119},
                              {'Q', 0x211A},
                              {'R', 0x211D},
                              {'Z', 0x2124}}),
              Run26(0x1D552)};
    case Face::kScribble:  // script
      return {Run26(0x1D49C, {{'B', 0x212C},
                              {'E', 0x2130},
                              {'F', 0x2131},
                              {'H', 0x210B},
                              {'I', 0x2110},
                              {'L', 0x2112},
                              {'M', 0x2133},
                              {'R', 0x211B}}),
              Run26(0x1D4B6, {{'e', 0x212F}, {'g', 0x210A}, {'o', 0x2134}})};
    case Face::kGreek:  // Latin letters written with Greek ones that look like them
      break;
  }
  return {{0x039B, 0x0392, 0x03F9, 0x0394, 0x03A3, 0x03DC, 0x050C, 0x0397, 0x0399,
           0x037F, 0x039A, 0x053C, 0x039C, 0x03A0, 0x0398, 0x03A1, 0x03D8, 0x042F,
           0x03DA, 0x03A4, 0x0426, 0x0474, 0x03A9, 0x039E, 0x03A8, 0x0396},
          {0x03B1, 0x03B2, 0x03F2, 0x03B4, 0x03B5, 0x03DD, 0x0260, 0x0266, 0x03B9,
           0x03F3, 0x03BA, 0x2113, 0x03FB, 0x03B7, 0x03C3, 0x03C1, 0x03D9, 0x0433,
           0x03C2, 0x03C4, 0x03C5, 0x03BD, 0x03C9, 0x03C7, 0x03B3, 0x03B6}};
}

}  // namespace

const char* ProgramName(Face face) {
  switch (face) {
    case Face::kBloody:
      return "BLOODY.COM";
    case Face::kGreek:
      return "GREEK.COM";
    case Face::kMedieval:
      return "MEDIEVAL.COM";
    case Face::kMidevil:
      return "MIDEVIL.COM";
    case Face::kScribble:
      return "SCRIBBLE.COM";
  }
  return "";
}

platform::GlyphTable Glyphs(Face face) {
  platform::GlyphTable t = platform::RomGlyphs();
  const Look look = LookOf(face);
  for (std::size_t i = 0; i < 26; ++i) {
    t['A' + i] = look.capitals[i];
    t['a' + i] = look.smalls[i];
  }
  // The bytes that the suite's texts use as letters: "\x92borting...",
  // "\x92\xE1orting...", and the name fields' decorated s.
  t[0x92] = look.capitals['A' - 'A'];
  t[0xE1] = look.smalls['b' - 'a'];
  t[0xE4] = look.smalls['s' - 'a'];
  return t;
}

int Run(platform::Platform& pf, const std::vector<std::string>& /*args*/, Face face) {
  if (!pf.Font().Load(Glyphs(face))) {
    pf.Crt().WriteLn("Cannot keep the screen font for this terminal");
    return platform::kFailedRun;
  }
  return 0;
}

}  // namespace fonts
