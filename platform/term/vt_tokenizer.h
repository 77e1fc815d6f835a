// What a program writes to a terminal, cut into the pieces of the terminal's
// grammar as a VT500-style terminal reads it: text, C0 controls, escape
// sequences, control sequences (CSI), and the strings OSC, DCS, APC, PM and
// SOS; C1 controls count as single bytes in a single-byte charset and as
// characters in UTF-8. Each piece is handed on whole, in 7-bit form, once it
// is complete, and only within limits a screen model is known to keep (the
// parameters of libvterm 0.1.4, a few combining marks on a glyph, a string
// no longer than a picture); a piece beyond them is read to its end and
// dropped. Text comes as whole characters, bad UTF-8 as U+FFFD, each mark
// in the same piece as its glyph (one with no glyph just before it, in the
// same write, is left out). Whatever comes, the time taken is linear in
// the bytes and the memory held bounded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::term {

struct VtToken {
  enum class Kind : std::uint8_t {
    kText,     // characters to show: whole, clean UTF-8 or single bytes
    kControl,  // one C0 control (BEL, BS, HT, LF, VT, FF, CR, SO, SI ...)
    kEscape,   // ESC, intermediates, a final byte ("ESC 7", "ESC ( B", "ESC D")
    kCsi,      // ESC [, a leader, parameters, intermediates, a final byte
    kString,   // ESC and an opener (] P _ ^ X), its body, BEL or ESC backslash
  };
  static constexpr int kMaxParams = 16;

  Kind kind = Kind::kText;
  // The whole piece as it may be passed on.
  std::string_view bytes;
  // kEscape and kCsi: the intermediates and the final byte; kString: the
  // opener in final.
  std::string_view inter;
  char final = 0;
  // kCsi: the leader ('<', '=', '>', '?' or 0) and the parameters: count
  // fields, each -1 when empty; bit i of sub set when field i follows a
  // colon (a sub-parameter).
  char leader = 0;
  int count = 0;
  std::array<int, kMaxParams> param{};
  std::uint32_t sub = 0;
  std::string_view params;  // as written ("1;2:3")
  // kString: what stands between the opener and the terminator.
  std::string_view body;
  // kText: when not 0, the piece is one glyph and its marks, and this many
  // bytes of it are the glyph, which libvterm reads apart from them (an
  // ASCII one, or one after a single shift) and puts them on only where it
  // has not just filled the row's last column.
  std::size_t apartBase = 0;
  // kCsi REP (CSI n b): the glyph written just before it, with its marks;
  // empty when something else came between, when there is nothing to
  // repeat.
  std::string_view glyph;

  // Field i, or dflt where it is missing or empty.
  int Param(int i, int dflt) const { return i < count && param[i] >= 0 ? param[i] : dflt; }
};

// How much room a combining mark takes on the glyph before it in libvterm
// 0.1.4 (0 for most, 2 for the few that libvterm also counts as wide), or
// -1 for a character that is no mark and stands in a cell of its own.
int CombiningWidth(char32_t cp);

// How many cells libvterm 0.1.4 gives a character that is no mark: 2 for
// the wide ones, else 1.
int GlyphWidth(char32_t cp);

// The numbers of a parameter string ("8;30;80"), an empty field as 0, or
// nothing when it holds anything but digits and semicolons, more than
// VtToken::kMaxParams fields or a number longer than VtTokenizer allows.
std::optional<std::vector<int>> CsiNumbers(std::string_view params);

class VtTokenizer {
 public:
  // The limits of what is passed on.
  static constexpr int kMaxDigits = 9;         // of one parameter
  static constexpr int kMaxIntermediates = 2;  // of an escape or control sequence
  static constexpr int kMaxMarks = 5;          // combining marks on one glyph
  // A string is kept whole until it ends: a picture's frame comes so.
  static constexpr std::size_t kMaxString = std::size_t{16} << 20;
  // Text is handed on at the latest when this much has come (and the
  // marks on its last glyph).
  static constexpr std::size_t kTextPiece = 2048;

  // utf8: the bytes are UTF-8; otherwise single bytes, 0x80-0x9F the C1
  // controls.
  explicit VtTokenizer(bool utf8) : utf8_(utf8) {}

  using Take = std::function<void(const VtToken&)>;
  // Reads bytes and hands each piece they complete to take, in order (the
  // views are valid during the call only). An unfinished sequence is kept
  // for the next call.
  void Feed(std::string_view bytes, const Take& take);

  // Whether a sequence (or a character) is waiting for its rest.
  bool Pending() const { return state_ != State::kGround || need_ > 0; }
  // How many sequences were dropped so far: beyond a limit, malformed, or
  // cut off by another.
  std::size_t Dropped() const { return dropped_; }

 private:
  enum class State : std::uint8_t { kGround, kEscape, kCsi, kString, kStringEsc };

  void Byte(unsigned char b);
  void Unit(char32_t cp, const unsigned char* raw, int len);
  void TextUnit(char32_t cp, const unsigned char* raw, int len);
  void EscapeUnit(char32_t cp, const unsigned char* raw, int len);
  void CsiUnit(char32_t cp, const unsigned char* raw, int len);
  void StringUnit(char32_t cp, const unsigned char* raw, int len);
  void StartEscape();
  void SingleShift();
  void StartString(char opener);
  void EndString(std::string_view terminator);
  void DropString();
  void EndCsi(char fin);
  void Control(char c);
  void FlushText();
  void Give(const VtToken& t);

  bool utf8_;
  const Take* take_ = nullptr;
  State state_ = State::kGround;
  // A UTF-8 character under way: the bytes still wanted, its bits so far,
  // the range its next byte must lie in, its bytes.
  int need_ = 0;
  char32_t cp_ = 0;
  unsigned char lo_ = 0x80, hi_ = 0xBF;
  std::array<unsigned char, 4> raw_{};
  int rawLen_ = 0;
  // Text not handed on yet.
  std::string text_;
  // An escape or control sequence under way, and whether it went beyond a
  // limit (it is then read to its end and dropped).
  std::string seq_;
  bool invalid_ = false;
  int inter_ = 0;
  char leader_ = 0;
  bool paramsSeen_ = false;
  int fields_ = 1;
  int digits_ = 0;
  int value_ = -1;
  std::array<int, VtToken::kMaxParams> param_{};
  std::uint32_t sub_ = 0;
  // A string under way ("ESC ]" and the body so far) and its opener.
  std::string str_;
  char opener_ = 0;
  bool overlong_ = false;
  // The last glyph written and its marks, and whether it came just before.
  std::string glyph_;
  bool glyphJustBefore_ = false;
  int marks_ = 0;              // marks passed on since the last glyph of its own
  bool glyphApart_ = false;    // libvterm reads the last glyph apart from its marks
  bool shifted_ = false;       // a single shift waits for its glyph
  std::size_t apartBase_ = 0;  // text_ is such a glyph with its marks, this long
  std::size_t dropped_ = 0;
};

}  // namespace platform::term
