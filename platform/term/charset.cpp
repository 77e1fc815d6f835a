/*
 * Translates between code page 437 and the terminal's charset in both directions. Going out,
 * GlyphsFor builds a table of bytes for each glyph, through iconv or, where that fails, StandIn.
 * Coming in, HighBytesOf builds the table in which ToPcText looks up high bytes when the text is
 * not UTF-8, and DosEnvironment passes each string it keeps through ToPcText. Nothing is held
 * between calls: each iconv descriptor is closed by the function that opened it.
 */
#include "platform/term/charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/cp437.h"
#include "platform/font/font_file.h"

namespace platform::term {

namespace {

std::string Normal(std::string_view codeset) {
  std::string s;
  for (char c : codeset)
    if (c != '-' && c != '_') s += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}

// One conversion of a whole input; false when iconv could not do it.
bool Convert(iconv_t cd, std::string_view in, std::string& out) {
  // One descriptor serves many conversions, so the iconv call with null arguments first puts it
  // back in its initial state; an earlier input that failed could otherwise affect this one.
  out.clear();
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buf[64];
  char* src = const_cast<char*>(in.data());
  std::size_t left = in.size();
  while (left > 0) {
    char* dst = buf;
    std::size_t room = sizeof buf;
    const std::size_t r = ::iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<std::size_t>(dst - buf));
    // E2BIG only means that buf is full: its bytes are already in out and the loop goes on. Bad or
    // cut-off input returns false, with out perhaps partly filled.
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
  }
  char* dst = buf;
  std::size_t room = sizeof buf;
  // A charset with shift states may need closing bytes to return to its initial state; this call
  // writes them.
  if (::iconv(cd, nullptr, nullptr, &dst, &room) == static_cast<std::size_t>(-1)) return false;
  out.append(buf, static_cast<std::size_t>(dst - buf));
  return true;
}

}  // namespace

bool IsUtf8(std::string_view codeset) {
  return Normal(codeset) == "UTF8";
}

char StandIn(char32_t cp) {
  switch (cp) {
    case 0x2500:
    case 0x2550:
    case 0x2501:
    case 0x25AC:  // horizontal lines
      return '-';
    case 0x2502:
    case 0x2551:
    case 0x2503:  // vertical lines
      return '|';
    case 0x2191:
    case 0x25B2:
    case 0x2195:
      return '^';
    case 0x2193:
    case 0x25BC:
      return 'v';
    case 0x2192:
    case 0x25BA:
      return '>';
    case 0x2190:
    case 0x25C4:
      return '<';
    case 0x2194:
      return '-';
    case 0x263A:
    case 0x263B:
    case 0x25CB:
    case 0x25D9:
    case 0x25D8:
    case 0x2022:
    case 0x2219:
    case 0x00B7:
      return 'o';
    case 0x00A0:
      return ' ';
    default:
      break;
  }
  // The switch has already taken the straight lines, so 0x2550 gave '-', while the corner 0x2554
  // gets here and gives '+'.
  if (cp >= 0x2500 && cp <= 0x257F) return '+';  // corners, tees and crosses
  if (cp >= 0x2580 && cp <= 0x259F) return '#';  // blocks and shades
  if (cp == 0x25A0) return '#';
  return '?';
}

GlyphTable GlyphsFor(std::string_view codeset) {
  GlyphTable t;
  const bool utf8 = IsUtf8(codeset);
  // The value -1 stands for no converter, either for UTF-8, which needs none, or for a charset
  // iconv does not know, whose non-ASCII glyphs then all come from StandIn.
  iconv_t exact =
      utf8 ? reinterpret_cast<iconv_t>(-1) : ::iconv_open(std::string(codeset).c_str(), "UTF-8");
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const std::string_view glyph = cp437::ToUtf8(byte);
    if (utf8) {
      t[b] = std::string(glyph);
      continue;
    }
    const char32_t cp = cp437::ToUnicode(byte);
    if (cp < 0x80) {
      t[b] = std::string(1, static_cast<char>(cp));
      continue;
    }
    std::string out;
    if (exact != reinterpret_cast<iconv_t>(-1) && Convert(exact, glyph, out) && !out.empty()) {
      t[b] = out;
    } else {
      t[b] = std::string(1, StandIn(cp));
    }
  }
  if (exact != reinterpret_cast<iconv_t>(-1)) ::iconv_close(exact);
  return t;
}

HighBytes HighBytesOf(std::string_view codeset) {
  HighBytes h{};
  if (IsUtf8(codeset)) return h;
  iconv_t cd = ::iconv_open("UTF-32LE", std::string(codeset).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return h;
  for (int b = 0x80; b < 0x100; ++b) {
    const char in = static_cast<char>(b);
    std::string out;
    // Four bytes are exactly one UTF-32 character; a byte that fails or gives another length keeps
    // 0.
    if (Convert(cd, std::string_view(&in, 1), out) && out.size() == 4) {
      char32_t cp = 0;
      // The lowest byte comes first, so they are joined from the last one back: E4 00 00 00 gives
      // 0xE4.
      for (int i = 3; i >= 0; --i) cp = (cp << 8) | static_cast<unsigned char>(out[i]);
      h[b - 0x80] = cp;
    }
  }
  ::iconv_close(cd);
  return h;
}

std::string ToPcText(std::string_view text, bool utf8, const HighBytes& high) {
  std::string out;
  const auto put = [&](char32_t cp) {
    const std::optional<std::uint8_t> b = cp437::FromUnicode(cp);
    out.push_back(b ? static_cast<char>(*b) : '?');
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (!utf8) {
      put(high[b - 0x80]);
      ++i;
      continue;
    }
    // One UTF-8 sequence: its length from the lead byte, each follower
    // 10xxxxxx, and no overlong or surrogate forms.
    const int len = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    // The lead byte's payload bits, to which each follower adds six: C3 A4 gives 3, then 3 * 64 +
    // 0x24 = 0xE4.
    char32_t cp = len == 4 ? b & 0x07 : len == 3 ? b & 0x0F : b & 0x1F;
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= text.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto c = static_cast<std::uint8_t>(text[i + static_cast<std::size_t>(k)]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    ok = ok && !(len == 3 && cp < 0x800) && !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) &&
         !(cp >= 0xD800 && cp <= 0xDFFF);
    if (ok) {
      put(cp);
      i += static_cast<std::size_t>(len);
    } else {
      // Only one byte is passed over, so a good character after a broken sequence survives: C3 41
      // gives "?A".
      out.push_back('?');
      ++i;
    }
  }
  return out;
}

std::vector<std::string> DosEnvironment(const std::vector<std::string>& host, bool utf8,
                                        const HighBytes& high) {
  // The "=" keeps a variable whose longer name merely starts with this one from being dropped.
  const std::string own = std::string(kTerminalVariable) + "=";
  std::vector<std::string> env;
  for (const std::string& e : host)
    if (!e.starts_with(own)) env.push_back(ToPcText(e, utf8, high));
  return env;
}

}  // namespace platform::term
