// The terminal's grammar as the relay reads a program's output: the pieces
// it hands on, in 7-bit form, and what it drops (beyond libvterm's limits,
// malformed, cut off), whatever the bytes and however they are split.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/term/vt_tokenizer.h"

namespace platform::term {
namespace {

using namespace std::string_literals;

// Bytes readable in a failure: ESC as ^[, other controls as ^X.
std::string Shown(std::string_view bytes) {
  std::string s;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0x1B) {
      s += "^[";
    } else if (c < 0x20) {
      s += '^';
      s += static_cast<char>(c + 0x40);
    } else {
      s += ch;
    }
  }
  return s;
}

// The pieces, one word each: text(...), ctl(...), esc(...), csi(...),
// str(...); text split by the reader is joined.
std::string Pieces(std::string_view bytes, bool utf8 = true, std::size_t step = 0,
                   std::size_t* dropped = nullptr) {
  VtTokenizer t(utf8);
  std::vector<std::pair<VtToken::Kind, std::string>> got;
  const auto take = [&](const VtToken& p) {
    if (p.kind == VtToken::Kind::kText && !got.empty() && got.back().first == p.kind) {
      got.back().second += p.bytes;
    } else {
      got.emplace_back(p.kind, std::string(p.bytes));
    }
  };
  if (step == 0) {
    t.Feed(bytes, take);
  } else {
    for (std::size_t at = 0; at < bytes.size(); at += step) t.Feed(bytes.substr(at, step), take);
  }
  if (dropped != nullptr) *dropped = t.Dropped();
  std::string out;
  for (const auto& [kind, b] : got) {
    static constexpr const char* kNames[] = {"text", "ctl", "esc", "csi", "str"};
    out += (out.empty() ? "" : " ") + std::string(kNames[static_cast<int>(kind)]) + "(" + Shown(b) +
           ")";
  }
  return out;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(VtTokenizer, CutsTheGrammarIntoWholePiecesInSevenBitForm) {
  struct Case {
    std::string bytes;
    bool utf8;
    std::string pieces;
  };
  const std::vector<Case> cases = {
      {"ab\r\ncd", true, "text(ab) ctl(^M) ctl(^J) text(cd)"},
      {"\x1b"
       "7\x1b(B\x1b#8\x1b=",
       true, "esc(^[7) esc(^[(B) esc(^[#8) esc(^[=)"},
      {"\x1b[1;31mX\x1b[?1049h\x1b[>4;2m\x1b[2 q\x1b[38:2:1:2:3m", true,
       "csi(^[[1;31m) text(X) csi(^[[?1049h) csi(^[[>4;2m) csi(^[[2 q) csi(^[[38:2:1:2:3m)"},
      // Strings end with BEL (OSC only) or ST; PM and SOS keep no body.
      {"\x1b]0;title\x07\x1bP1$r\x1b\\\x1b_Ga=q\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\", true,
       "str(^[]0;title^G) str(^[P1$r^[\\) str(^[_Ga=q^[\\) str(^[^^[\\) str(^[X^[\\)"},
      {"\x1bPq#0\x07~\x1b\\", true, "str(^[Pq#0^G~^[\\)"},  // BEL is a DCS's content
      // C1 controls as characters of UTF-8, and as bytes of a single-byte
      // charset, where the same bytes are no controls in UTF-8.
      {"\xc2\x9b"
       "5m\xc2\x9d"
       "2;t\xc2\x9c\xc2\x85",
       true, "csi(^[[5m) str(^[]2;t^[\\) esc(^[E)"},
      {"\x9b"
       "5m\x9d"
       "2;t\x9c\xe9\x85",
       false, "csi(^[[5m) str(^[]2;t^[\\) text(\xe9) esc(^[E)"},
      {"\x9b"
       "5m",
       true,
       "text(\xef\xbf\xbd"
       "5m)"},
      // C0 controls in a sequence are carried out at once; NUL and DEL are
      // nothing anywhere.
      {"\x1b[1\n2m", true, "ctl(^J) csi(^[[12m)"},
      {"a\0b\x7f\x1b[\x00"
       "1m"s,
       true, "text(ab) csi(^[[1m)"},
      // Cut off by another sequence, by CAN or SUB, by a character.
      {"\x1b[12\x1b[3m", true, "csi(^[[3m)"},
      {"\x1b[1\x18x\x1b]0;t\x1ay", true, "text(xy)"},
      {"\x1b]0;no end\x1b[m\x1bP1\xc2\x9b"
       "2m",
       true, "csi(^[[m) csi(^[[2m)"},
      {"\x1b[1\xc3\xa9m", true, "text(\xc3\xa9m)"},
      {"\x1b\xc3\xa9", true, "text(\xc3\xa9)"},
      // Malformed: read to its final byte and dropped whole.
      {"\x1b[1?2hX", true, "text(X)"},
      {"\x1b[ 1qX", true, "text(X)"},
      {"\x1b[??hX\x1b\\Y", true, "text(XY)"},
      // Bad UTF-8 is U+FFFD, a byte or a cut sequence each.
      {"\xc3(", true, "text(\xef\xbf\xbd()"},
      {"\xe2\x82\x1b[m", true, "text(\xef\xbf\xbd) csi(^[[m)"},
      {"\xed\xa0\x80", true, "text(\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd)"},
      {"\xf4\x90\x80\x80", true, Repeat("\xef\xbf\xbd", 4).insert(0, "text(") + ")"},
      {"\xc0\xaf\xff", true, Repeat("\xef\xbf\xbd", 3).insert(0, "text(") + ")"},
      {"\xf0\x9f\x98\x80", true, "text(\xf0\x9f\x98\x80)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.bytes));
    EXPECT_EQ(Pieces(c.bytes, c.utf8), c.pieces);
    // Split anywhere, the same pieces.
    EXPECT_EQ(Pieces(c.bytes, c.utf8, 1), c.pieces);
  }
}

TEST(VtTokenizer, MarksGoWithTheirGlyphAsManyAsACellKeeps) {
  struct Case {
    std::string bytes;
    std::string pieces;
  };
  const std::vector<Case> cases = {
      // An ASCII glyph with marks is a piece of its own.
      {"e" + Repeat("\xcc\x81", 7) + "x\xcc\x81y",
       "text(e" + Repeat("\xcc\x81", 5) + ") text(x\xcc\x81) text(y)"},
      {"\xc3\xa9\xcc\x81y", "text(\xc3\xa9\xcc\x81y)"},
      // None that would widen the glyph; none without a glyph just before.
      {"\xe3\x81\x8b\xe3\x82\x99!", "text(\xe3\x81\x8b!)"},
      {"a\x1b[m\xcc\x81\r\xcc\x81", "text(a) csi(^[[m) ctl(^M)"},
      // Text comes in pieces of whole glyphs, marks and all.
      {Repeat("a", 2047) + "\xc3\xa9\xcc\x81\xcc\x81" + "b",
       "text(" + Repeat("a", 2047) + "\xc3\xa9\xcc\x81\xcc\x81) text(b)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.bytes.substr(0, 20)));
    VtTokenizer t(true);
    std::string got;
    t.Feed(c.bytes, [&](const VtToken& p) {
      static constexpr const char* kNames[] = {"text", "ctl", "esc", "csi", "str"};
      got += (got.empty() ? "" : " ") + std::string(kNames[static_cast<int>(p.kind)]) + "(" +
             Shown(p.bytes) + ")";
    });
    EXPECT_EQ(got, c.pieces);
  }
  // A mark that comes in a later write than its glyph is left out: libvterm
  // would not always put it on that glyph.
  EXPECT_EQ(Pieces("e\xcc\x81", true, 1), "text(e)");
}

TEST(VtTokenizer, PassesOnlyWhatLibvtermKeeps) {
  struct Case {
    std::string bytes;
    bool passed;
  };
  const std::vector<Case> cases = {
      {"\x1b[" + Repeat("1;", 15) + "1m", true},  // 16 fields: libvterm's CSI_ARGS_MAX
      {"\x1b[" + Repeat("1;", 16) + "1m", false},
      {"\x1b[" + Repeat("1;", 39) + "1m", false},
      {"\x1b[" + Repeat(":", 15) + "m", true},
      {"\x1b[" + Repeat(":", 16) + "m", false},
      {"\x1b[123456789C", true},
      {"\x1b[1234567890C", false},
      {"\x1b[1 !q", true},
      {"\x1b[1 !#q", false},
      {"\x1b((B", true},
      {"\x1b(((B", false},
      // libvterm would open a sequence at these, intermediates or not.
      {"\x1b#[", false},
      {"\x1b(]", false},
      {"\x1b P", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.bytes));
    std::size_t dropped = 0;
    const std::string pieces = Pieces(c.bytes + "ok", true, 0, &dropped);
    EXPECT_EQ(pieces.starts_with("csi(") || pieces.starts_with("esc("), c.passed) << pieces;
    EXPECT_TRUE(pieces.ends_with("text(ok)")) << pieces;
    EXPECT_EQ(dropped, c.passed ? 0u : 1u);
  }
  // The fields of a control sequence, the sub-parameters marked.
  VtTokenizer t(true);
  std::vector<VtToken> csi;
  t.Feed("\x1b[>4;;38:5:200m", [&](const VtToken& p) { csi.push_back(p); });
  ASSERT_EQ(csi.size(), 1u);
  EXPECT_EQ(csi[0].leader, '>');
  EXPECT_EQ(csi[0].count, 5);
  EXPECT_EQ(csi[0].Param(0, -1), 4);
  EXPECT_EQ(csi[0].Param(1, -1), -1);
  EXPECT_EQ(csi[0].Param(4, -1), 200);
  EXPECT_EQ(csi[0].sub, 0b11000u);
}

TEST(VtTokenizer, HugeSequencesAreReadOnceAndHeldInBoundedRoom) {
  // An escape sequence of 8 MB of intermediates, a control sequence of 8
  // MB of parameters, a string longer than any picture: each read in small
  // writes, dropped, and what follows comes through.
  const std::size_t big = std::size_t{8} << 20;
  struct Case {
    std::string start;
    char fill;
    std::string end;
  };
  const std::vector<Case> cases = {
      {"\x1b", ' ', "0"},
      {"\x1b[", ';', "m"},
      {"\x1b]2;", 'x', "\x07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.start));
    VtTokenizer t(true);
    std::string shown;
    const auto take = [&](const VtToken& p) { shown += p.bytes; };
    t.Feed(c.start, take);
    const std::string chunk(4096, c.fill);
    const std::size_t size = c.fill == 'x' ? VtTokenizer::kMaxString + chunk.size() : big;
    for (std::size_t done = 0; done < size; done += chunk.size()) t.Feed(chunk, take);
    EXPECT_TRUE(t.Pending());
    t.Feed(c.end + "after", take);
    EXPECT_EQ(shown, "after");
    EXPECT_EQ(t.Dropped(), 1u);
    EXPECT_FALSE(t.Pending());
  }
}

TEST(VtTokenizer, CsiNumbersTakeOnlyPlainFieldsWithinTheLimits) {
  EXPECT_EQ(CsiNumbers("8;30;80"), (std::vector<int>{8, 30, 80}));
  EXPECT_EQ(CsiNumbers(""), (std::vector<int>{0}));
  EXPECT_EQ(CsiNumbers(";5"), (std::vector<int>{0, 5}));
  EXPECT_EQ(CsiNumbers("1:2"), std::nullopt);
  EXPECT_EQ(CsiNumbers("1234567890"), std::nullopt);
  EXPECT_EQ(CsiNumbers(Repeat("1;", 16) + "1"), std::nullopt);
}

}  // namespace
}  // namespace platform::term
