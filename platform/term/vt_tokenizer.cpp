#include "platform/term/vt_tokenizer.h"

#include <algorithm>
#include <iterator>

namespace platform::term {

namespace {

struct Range {
  char32_t first, last;
};

// The characters libvterm 0.1.4 puts on the glyph before them (its table of
// non-spacing characters, Unicode 5.0), and those of them it also counts as
// wide.
constexpr Range kMarks[] = {
    {0x0300, 0x036F},   {0x0483, 0x0486},   {0x0488, 0x0489},   {0x0591, 0x05BD},
    {0x05BF, 0x05BF},   {0x05C1, 0x05C2},   {0x05C4, 0x05C5},   {0x05C7, 0x05C7},
    {0x0600, 0x0603},   {0x0610, 0x0615},   {0x064B, 0x065E},   {0x0670, 0x0670},
    {0x06D6, 0x06E4},   {0x06E7, 0x06E8},   {0x06EA, 0x06ED},   {0x070F, 0x070F},
    {0x0711, 0x0711},   {0x0730, 0x074A},   {0x07A6, 0x07B0},   {0x07EB, 0x07F3},
    {0x0901, 0x0902},   {0x093C, 0x093C},   {0x0941, 0x0948},   {0x094D, 0x094D},
    {0x0951, 0x0954},   {0x0962, 0x0963},   {0x0981, 0x0981},   {0x09BC, 0x09BC},
    {0x09C1, 0x09C4},   {0x09CD, 0x09CD},   {0x09E2, 0x09E3},   {0x0A01, 0x0A02},
    {0x0A3C, 0x0A3C},   {0x0A41, 0x0A42},   {0x0A47, 0x0A48},   {0x0A4B, 0x0A4D},
    {0x0A70, 0x0A71},   {0x0A81, 0x0A82},   {0x0ABC, 0x0ABC},   {0x0AC1, 0x0AC5},
    {0x0AC7, 0x0AC8},   {0x0ACD, 0x0ACD},   {0x0AE2, 0x0AE3},   {0x0B01, 0x0B01},
    {0x0B3C, 0x0B3C},   {0x0B3F, 0x0B3F},   {0x0B41, 0x0B43},   {0x0B4D, 0x0B4D},
    {0x0B56, 0x0B56},   {0x0B82, 0x0B82},   {0x0BC0, 0x0BC0},   {0x0BCD, 0x0BCD},
    {0x0C3E, 0x0C40},   {0x0C46, 0x0C48},   {0x0C4A, 0x0C4D},   {0x0C55, 0x0C56},
    {0x0CBC, 0x0CBC},   {0x0CBF, 0x0CBF},   {0x0CC6, 0x0CC6},   {0x0CCC, 0x0CCD},
    {0x0CE2, 0x0CE3},   {0x0D41, 0x0D43},   {0x0D4D, 0x0D4D},   {0x0DCA, 0x0DCA},
    {0x0DD2, 0x0DD4},   {0x0DD6, 0x0DD6},   {0x0E31, 0x0E31},   {0x0E34, 0x0E3A},
    {0x0E47, 0x0E4E},   {0x0EB1, 0x0EB1},   {0x0EB4, 0x0EB9},   {0x0EBB, 0x0EBC},
    {0x0EC8, 0x0ECD},   {0x0F18, 0x0F19},   {0x0F35, 0x0F35},   {0x0F37, 0x0F37},
    {0x0F39, 0x0F39},   {0x0F71, 0x0F7E},   {0x0F80, 0x0F84},   {0x0F86, 0x0F87},
    {0x0F90, 0x0F97},   {0x0F99, 0x0FBC},   {0x0FC6, 0x0FC6},   {0x102D, 0x1030},
    {0x1032, 0x1032},   {0x1036, 0x1037},   {0x1039, 0x1039},   {0x1058, 0x1059},
    {0x1160, 0x11FF},   {0x135F, 0x135F},   {0x1712, 0x1714},   {0x1732, 0x1734},
    {0x1752, 0x1753},   {0x1772, 0x1773},   {0x17B4, 0x17B5},   {0x17B7, 0x17BD},
    {0x17C6, 0x17C6},   {0x17C9, 0x17D3},   {0x17DD, 0x17DD},   {0x180B, 0x180D},
    {0x18A9, 0x18A9},   {0x1920, 0x1922},   {0x1927, 0x1928},   {0x1932, 0x1932},
    {0x1939, 0x193B},   {0x1A17, 0x1A18},   {0x1B00, 0x1B03},   {0x1B34, 0x1B34},
    {0x1B36, 0x1B3A},   {0x1B3C, 0x1B3C},   {0x1B42, 0x1B42},   {0x1B6B, 0x1B73},
    {0x1DC0, 0x1DCA},   {0x1DFE, 0x1DFF},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2063},   {0x206A, 0x206F},   {0x20D0, 0x20EF},   {0x302A, 0x302F},
    {0x3099, 0x309A},   {0xA806, 0xA806},   {0xA80B, 0xA80B},   {0xA825, 0xA826},
    {0xFB1E, 0xFB1E},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE23},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},   {0x10A01, 0x10A03}, {0x10A05, 0x10A06}, {0x10A0C, 0x10A0F},
    {0x10A38, 0x10A3A}, {0x10A3F, 0x10A3F}, {0x1D167, 0x1D169}, {0x1D173, 0x1D182},
    {0x1D185, 0x1D18B}, {0x1D1AA, 0x1D1AD}, {0x1D242, 0x1D244}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
};
constexpr Range kWideMarks[] = {{0x302A, 0x302F}, {0x3099, 0x309A}};
// The characters it gives two cells (its table of wide ones and those of
// its wcwidth).
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3040, 0xA4CF},   {0xA960, 0xA97C},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
    {0x16FE0, 0x16FE0}, {0x17000, 0x187EC}, {0x18800, 0x18AF2}, {0x1B000, 0x1B001},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A},
    {0x1F200, 0x1F202}, {0x1F210, 0x1F23B}, {0x1F240, 0x1F248}, {0x1F250, 0x1F251},
    {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393},
    {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4},
    {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D},
    {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC},
    {0x1F6D0, 0x1F6D2}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6F6}, {0x1F910, 0x1F91E},
    {0x1F920, 0x1F927}, {0x1F930, 0x1F930}, {0x1F933, 0x1F93E}, {0x1F940, 0x1F94B},
    {0x1F950, 0x1F95E}, {0x1F980, 0x1F991}, {0x1F9C0, 0x1F9C0}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool In(const Range (&table)[N], char32_t cp) {
  const Range* r = std::upper_bound(std::begin(table), std::end(table), cp,
                                    [](char32_t c, const Range& x) { return c < x.first; });
  return r != std::begin(table) && cp <= (r - 1)->last;
}

constexpr unsigned char kReplacement[] = {0xEF, 0xBF, 0xBD};  // U+FFFD

}  // namespace

int CombiningWidth(char32_t cp) {
  if (cp < 0x300 || !In(kMarks, cp)) return -1;
  return In(kWideMarks, cp) ? 2 : 0;
}

int GlyphWidth(char32_t cp) {
  return cp >= 0x1100 && In(kWide, cp) ? 2 : 1;
}

std::optional<std::vector<int>> CsiNumbers(std::string_view params) {
  std::vector<int> out;
  int v = 0, digits = 0;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      if (++digits > VtTokenizer::kMaxDigits) return std::nullopt;
      v = v * 10 + (c - '0');
    } else if (c == ';') {
      if (static_cast<int>(out.size()) + 1 >= VtToken::kMaxParams) return std::nullopt;
      out.push_back(v);
      v = digits = 0;
    } else {
      return std::nullopt;
    }
  }
  out.push_back(v);
  return out;
}

void VtTokenizer::Feed(std::string_view bytes, const Take& take) {
  take_ = &take;
  const auto printable = [](char c) { return c >= 0x20 && c < 0x7F; };
  for (std::size_t i = 0; i < bytes.size();) {
    if (state_ != State::kGround || need_ > 0 || !printable(bytes[i])) {
      Byte(static_cast<unsigned char>(bytes[i++]));
      continue;
    }
    // A run of ASCII glyphs, as TextUnit takes them one by one: each a
    // glyph read apart, the pieces no longer than kTextPiece.
    std::size_t end = i;
    while (end < bytes.size() && printable(bytes[end])) ++end;
    while (i < end) {
      if (apartBase_ > 0 || text_.size() >= kTextPiece) FlushText();
      const std::size_t n = std::min(end - i, kTextPiece - text_.size());
      text_.append(bytes.substr(i, n));
      i += n;
    }
    marks_ = 0;
    glyph_.assign(1, bytes[end - 1]);
    glyphApart_ = true;
    shifted_ = false;
    glyphJustBefore_ = true;
  }
  FlushText();
  take_ = nullptr;
}

void VtTokenizer::Byte(unsigned char b) {
  if (!utf8_) {
    Unit(b, &b, 1);
    return;
  }
  if (need_ > 0) {
    if (b >= lo_ && b <= hi_) {
      cp_ = (cp_ << 6) | (b & 0x3F);
      raw_[static_cast<std::size_t>(rawLen_++)] = b;
      lo_ = 0x80;
      hi_ = 0xBF;
      if (--need_ == 0) Unit(cp_, raw_.data(), rawLen_);
      return;
    }
    // Cut short: a replacement, then the byte as itself.
    need_ = 0;
    Unit(0xFFFD, kReplacement, 3);
  }
  if (b < 0x80) {
    Unit(b, &b, 1);
    return;
  }
  lo_ = 0x80;
  hi_ = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need_ = 1;
    cp_ = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need_ = 2;
    cp_ = b & 0x0F;
    if (b == 0xE0) lo_ = 0xA0;  // no overlong forms
    if (b == 0xED) hi_ = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need_ = 3;
    cp_ = b & 0x07;
    if (b == 0xF0) lo_ = 0x90;
    if (b == 0xF4) hi_ = 0x8F;  // nothing beyond U+10FFFF
  } else {
    Unit(0xFFFD, kReplacement, 3);
    return;
  }
  raw_[0] = b;
  rawLen_ = 1;
}

void VtTokenizer::Unit(char32_t cp, const unsigned char* raw, int len) {
  // NUL and DEL are nothing to a terminal, wherever they stand.
  if (cp == 0x00 || cp == 0x7F) return;
  if (state_ == State::kString || state_ == State::kStringEsc) {
    StringUnit(cp, raw, len);
    return;
  }
  if (cp == 0x1B) {
    StartEscape();
    return;
  }
  if (cp == 0x18 || cp == 0x1A) {  // CAN, SUB: a sequence under way is cut off
    if (state_ != State::kGround) ++dropped_;
    state_ = State::kGround;
    return;
  }
  if (cp < 0x20) {
    // Carried out at once, even in the middle of a sequence.
    Control(static_cast<char>(cp));
    return;
  }
  if (cp >= 0x80 && cp < 0xA0) {
    // A C1 control is ESC and its 7-bit final byte.
    StartEscape();
    const auto fe = static_cast<unsigned char>(cp - 0x40);
    EscapeUnit(fe, &fe, 1);
    return;
  }
  switch (state_) {
    case State::kGround:
      TextUnit(cp, raw, len);
      return;
    case State::kEscape:
      EscapeUnit(cp, raw, len);
      return;
    case State::kCsi:
      CsiUnit(cp, raw, len);
      return;
    default:
      return;
  }
}

void VtTokenizer::TextUnit(char32_t cp, const unsigned char* raw, int len) {
  const int mark = utf8_ ? CombiningWidth(cp) : -1;
  if (mark >= 0) {
    // A mark sits on the glyph just before it in the same piece, as many
    // as a cell keeps; one that would widen the glyph is left out, and so
    // is one with no glyph before it (libvterm would put it in a cell of
    // its own, over what stands there).
    if (mark > 0 || marks_ >= kMaxMarks || text_.empty()) return;
    if (marks_ == 0 && glyphApart_) {
      // A glyph that libvterm reads apart from its marks is a piece of its
      // own with them (see VtToken::apartBase).
      text_.resize(text_.size() - glyph_.size());
      FlushText();
      text_ = glyph_;
      apartBase_ = glyph_.size();
    }
    ++marks_;
    glyph_.append(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(len));
  } else {
    // Text is handed on in pieces, each glyph whole with its marks.
    if (apartBase_ > 0 || text_.size() >= kTextPiece) FlushText();
    marks_ = 0;
    glyph_.assign(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(len));
    // libvterm reads an ASCII glyph, and the one glyph after a single
    // shift, by itself.
    glyphApart_ = len == 1 || shifted_;
    shifted_ = false;
  }
  glyphJustBefore_ = true;
  text_.append(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(len));
}

void VtTokenizer::SingleShift() {
  shifted_ = true;
}

void VtTokenizer::StartEscape() {
  if (state_ == State::kEscape || state_ == State::kCsi) ++dropped_;  // cut off
  state_ = State::kEscape;
  seq_.assign(1, '\x1b');
  invalid_ = false;
  inter_ = 0;
}

void VtTokenizer::EscapeUnit(char32_t cp, const unsigned char* raw, int len) {
  if (cp >= 0x20 && cp <= 0x2F) {
    if (inter_ < kMaxIntermediates) {
      seq_ += static_cast<char>(cp);
    } else {
      invalid_ = true;
    }
    if (inter_ <= kMaxIntermediates) ++inter_;  // counted only as far as it matters
    return;
  }
  if (cp >= 0x30 && cp <= 0x7E) {
    state_ = State::kGround;
    if (inter_ == 0) {
      switch (cp) {
        case '[':
          state_ = State::kCsi;
          seq_ = "\x1b[";
          leader_ = 0;
          paramsSeen_ = false;
          fields_ = 1;
          digits_ = 0;
          value_ = -1;
          sub_ = 0;
          return;
        case ']':
        case 'P':
        case '_':
        case '^':
        case 'X':
          StartString(static_cast<char>(cp));
          return;
        case '\\':
          return;  // a string terminator with no string
        default:
          break;
      }
    }
    // libvterm opens a control sequence or a string at these whatever
    // came before them, and would read the text after them as its own.
    if (invalid_ || cp == '[' || cp == ']' || cp == 'P') {
      ++dropped_;
      return;
    }
    seq_ += static_cast<char>(cp);
    VtToken t;
    t.kind = VtToken::Kind::kEscape;
    t.bytes = seq_;
    t.inter = std::string_view(seq_).substr(1, seq_.size() - 2);
    t.final = static_cast<char>(cp);
    Give(t);
    // SS2, SS3: the next glyph comes from another set.
    if (t.inter.empty() && (cp == 'N' || cp == 'O')) SingleShift();
    return;
  }
  // A character beyond ASCII ends no escape sequence: it is text.
  state_ = State::kGround;
  ++dropped_;
  TextUnit(cp, raw, len);
}

void VtTokenizer::CsiUnit(char32_t cp, const unsigned char* raw, int len) {
  if (cp >= 0x30 && cp <= 0x3F) {
    if (inter_ > 0) {
      invalid_ = true;  // a parameter after an intermediate
      return;
    }
    if (cp >= 0x3C) {
      // A leader: one, first of all.
      if (paramsSeen_ || leader_ != 0) {
        invalid_ = true;
      } else {
        leader_ = static_cast<char>(cp);
        seq_ += leader_;
      }
      return;
    }
    paramsSeen_ = true;
    if (invalid_) return;
    if (cp <= '9') {
      if (digits_ >= kMaxDigits) {
        invalid_ = true;
        return;
      }
      value_ = (value_ < 0 ? 0 : value_ * 10) + static_cast<int>(cp - '0');
      ++digits_;
    } else {  // ';' or ':'
      if (fields_ >= VtToken::kMaxParams) {
        invalid_ = true;
        return;
      }
      param_[static_cast<std::size_t>(fields_ - 1)] = value_;
      if (cp == ':') sub_ |= 1u << fields_;
      ++fields_;
      value_ = -1;
      digits_ = 0;
    }
    seq_ += static_cast<char>(cp);
    return;
  }
  if (cp >= 0x20 && cp <= 0x2F) {
    if (inter_ >= kMaxIntermediates) {
      invalid_ = true;
    } else if (!invalid_) {
      seq_ += static_cast<char>(cp);
    }
    if (inter_ <= kMaxIntermediates) ++inter_;  // counted only as far as it matters
    return;
  }
  if (cp >= 0x40 && cp <= 0x7E) {
    state_ = State::kGround;
    if (invalid_) {
      ++dropped_;
    } else {
      EndCsi(static_cast<char>(cp));
    }
    return;
  }
  // A character beyond ASCII: no control sequence after all.
  state_ = State::kGround;
  ++dropped_;
  TextUnit(cp, raw, len);
}

void VtTokenizer::EndCsi(char fin) {
  param_[static_cast<std::size_t>(fields_ - 1)] = value_;
  seq_ += fin;
  VtToken t;
  t.kind = VtToken::Kind::kCsi;
  t.bytes = seq_;
  t.leader = leader_;
  t.final = fin;
  const std::size_t start = leader_ != 0 ? 3 : 2;
  const std::size_t interLen = static_cast<std::size_t>(inter_);
  t.params = std::string_view(seq_).substr(start, seq_.size() - 1 - interLen - start);
  t.inter = std::string_view(seq_).substr(seq_.size() - 1 - interLen, interLen);
  // No parameter at all is no field.
  t.count = paramsSeen_ ? fields_ : 0;
  t.param = param_;
  t.sub = sub_;
  const bool rep = fin == 'b' && leader_ == 0 && inter_ == 0;
  if (rep && glyphJustBefore_) t.glyph = glyph_;
  Give(t);
  // What a REP repeats is still the glyph before the next one.
  if (!t.glyph.empty()) glyphJustBefore_ = true;
}

void VtTokenizer::StartString(char opener) {
  state_ = State::kString;
  opener_ = opener;
  overlong_ = false;
  str_.assign({'\x1b', opener});
}

void VtTokenizer::StringUnit(char32_t cp, const unsigned char* raw, int len) {
  if (state_ == State::kStringEsc) {
    if (cp == '\\') {
      EndString("\x1b\\");
      return;
    }
    // Another sequence begins: the string is cut off there.
    ++dropped_;
    DropString();
    StartEscape();
    Unit(cp, raw, len);
    return;
  }
  if (cp == 0x1B) {
    state_ = State::kStringEsc;
    return;
  }
  if (cp == 0x07 && opener_ == ']') {
    EndString("\x07");
    return;
  }
  if (cp == 0x9C) {
    EndString("\x1b\\");
    return;
  }
  if (cp == 0x18 || cp == 0x1A || (cp >= 0x80 && cp < 0xA0)) {
    // Cut off: by CAN or SUB, or by another C1 control, which then counts.
    ++dropped_;
    DropString();
    if (cp >= 0x80) Unit(cp, raw, len);
    return;
  }
  // The bodies of PM and SOS are of no use to anyone.
  if (opener_ == '^' || opener_ == 'X' || overlong_) return;
  if (str_.size() + static_cast<std::size_t>(len) > kMaxString + 2) {
    DropString();
    state_ = State::kString;
    overlong_ = true;
    return;
  }
  str_.append(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(len));
}

void VtTokenizer::EndString(std::string_view terminator) {
  if (overlong_) {
    ++dropped_;
    DropString();
    return;
  }
  state_ = State::kGround;
  const std::size_t bodyLen = str_.size() - 2;
  str_.append(terminator);
  VtToken t;
  t.kind = VtToken::Kind::kString;
  t.bytes = str_;
  t.final = opener_;
  t.body = std::string_view(str_).substr(2, bodyLen);
  Give(t);
  DropString();
}

void VtTokenizer::Control(char c) {
  const char one[1] = {c};
  VtToken t;
  t.kind = VtToken::Kind::kControl;
  t.bytes = std::string_view(one, 1);
  Give(t);
}

void VtTokenizer::FlushText() {
  if (text_.empty()) return;
  VtToken t;
  t.kind = VtToken::Kind::kText;
  t.bytes = text_;
  t.apartBase = apartBase_;
  apartBase_ = 0;
  if (take_ != nullptr) (*take_)(t);
  text_.clear();
}

void VtTokenizer::Give(const VtToken& t) {
  FlushText();
  glyphJustBefore_ = false;
  if (take_ != nullptr) (*take_)(t);
}

void VtTokenizer::DropString() {
  state_ = State::kGround;
  // A picture's room is given back.
  if (str_.capacity() > kTextPiece) {
    std::string().swap(str_);
  } else {
    str_.clear();
  }
}

}  // namespace platform::term
