/*
 * Checks how terminal input bytes become key, mouse and reply events. Feed returns the events that
 * are complete and holds back an unfinished rest, which Expire settles when no more bytes come.
 * Most tests are tables whose rows go through ExpectEvents: it feeds the same bytes in different
 * pieces to fresh parsers and compares the events as text made by Describe. Tests that look at
 * Pending or need Expire between two feeds hold a parser of their own.
 */
#include "platform/term/input_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"

namespace platform {
namespace {

using Events = std::vector<InputEvent>;

InputEvent K(int code) {
  return InputEvent::Key(code);
}
InputEvent X(int scan) {
  return InputEvent::Extended(scan);
}
InputEvent M(int col, int row, int buttons) {
  return InputEvent::Mouse(col, row, buttons);
}

// Gives two event lists a form that can be compared and read in a failure: K('a') becomes key(97
// ). The cast makes 0xE1 print as 225, not -31 where char is signed. A reply is shown without its
// first byte, the raw Esc.
std::string Describe(const Events& events) {
  std::string s;
  for (const InputEvent& e : events) {
    if (e.kind == InputEvent::Kind::kReply) {
      s += "reply(" + e.key.substr(1) + ") ";
    } else if (e.kind == InputEvent::Kind::kMouse) {
      s += "mouse(" + std::to_string(e.mouse.col) + "," + std::to_string(e.mouse.row) + "," +
           std::to_string(e.mouse.buttons) + ") ";
    } else {
      s += "key(";
      for (char c : e.key) s += std::to_string(static_cast<unsigned char>(c)) + " ";
      s += ") ";
    }
  }
  return s;
}

// Blanks are escaped as well, so that they can be seen in a failure message.
std::string Hex(std::string_view bytes) {
  std::string s;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x21 && b < 0x7F) {
      s += static_cast<char>(b);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      s += buf;
    }
  }
  return s;
}

// Feeds the parts in turn to a fresh parser and lets a pending Esc time out
// at the end.
Events FeedParts(const std::vector<std::string_view>& parts, bool lfIsEnter = false) {
  InputParser p(lfIsEnter);
  Events out;
  for (std::string_view part : parts) {
    const Events got = p.Feed(part);
    out.insert(out.end(), got.begin(), got.end());
  }
  // The time-out comes only after the last part, so an Esc cut off from its [A still joins it.
  const Events rest = p.Expire();
  out.insert(out.end(), rest.begin(), rest.end());
  EXPECT_FALSE(p.Pending());
  return out;
}

// Whole, split in two at every byte, and one byte at a time: the same
// events every time.
void ExpectEvents(std::string_view bytes, const Events& want) {
  SCOPED_TRACE("input " + Hex(bytes));
  EXPECT_EQ(Describe(FeedParts({bytes})), Describe(want)) << "whole";
  // A read from a terminal can end at any byte, so no cut may change the events.
  for (std::size_t cut = 1; cut < bytes.size(); ++cut)
    EXPECT_EQ(Describe(FeedParts({bytes.substr(0, cut), bytes.substr(cut)})), Describe(want))
        << "split at " << cut;
  std::vector<std::string_view> single;
  for (std::size_t i = 0; i < bytes.size(); ++i) single.push_back(bytes.substr(i, 1));
  EXPECT_EQ(Describe(FeedParts(single)), Describe(want)) << "byte by byte";
}

struct Case {
  // A std::string and not a C string, since one input is a NUL byte.
  std::string bytes;
  Events want;
};

// Builds the older mouse report: three raw bytes after Esc [ M, each raised by 32 to keep clear of
// control codes. X10(0, 19, 17) ends in the bytes 32, 51, 49; the largest coordinate a byte can
// hold is 223.
std::string X10(int code, int col, int row) {
  return std::string("\x1b[M") + static_cast<char>(32 + code) + static_cast<char>(32 + col) +
         static_cast<char>(32 + row);
}

// Terminals differ in sending 0x7F or 0x08 for Backspace, so both are taken. A line feed stays 10
// because lfIsEnter is off here.
TEST(InputParser, PlainAndControlKeys) {
  const std::vector<Case> cases = {
      {"a", {K('a')}},
      {"Zz9 ~", {K('Z'), K('z'), K('9'), K(' '), K('~')}},
      {"\r", {K(key::kEnter)}},
      {"\x7f", {K(key::kBackspace)}},
      {"\x08", {K(key::kBackspace)}},
      {"\t", {K(key::kTab)}},
      {"\x01\x03\x11\x13\x1a", {K(1), K(3), K(key::kCtrlQ), K(key::kCtrlS), K(key::kCtrlZ)}},
      {"\n", {K(10)}},
      {std::string(1, '\0'), {X(3)}},
  };
  for (const Case& c : cases) ExpectEvents(c.bytes, c.want);
}

// Modifiers are discarded: the 5 in \x1b[1;5A means Ctrl, yet the event is plain Up. A keypad key
// after Esc O is its character plus 0x40, so q, 0x71, stands for 0x31, the digit 1.
TEST(InputParser, CursorAndEditingKeys) {
  const std::vector<Case> cases = {
      {"\x1b[A", {X(key::kUp)}},      {"\x1b[B", {X(key::kDown)}},
      {"\x1b[C", {X(key::kRight)}},   {"\x1b[D", {X(key::kLeft)}},
      {"\x1bOA", {X(key::kUp)}},      {"\x1bOB", {X(key::kDown)}},
      {"\x1bOC", {X(key::kRight)}},   {"\x1bOD", {X(key::kLeft)}},
      {"\x1b[1;5A", {X(key::kUp)}},   {"\x1b[1;2D", {X(key::kLeft)}},
      {"\x1b[H", {X(key::kHome)}},    {"\x1bOH", {X(key::kHome)}},
      {"\x1b[1~", {X(key::kHome)}},   {"\x1b[7~", {X(key::kHome)}},
      {"\x1b[1;3H", {X(key::kHome)}}, {"\x1b[F", {X(key::kEnd)}},
      {"\x1bOF", {X(key::kEnd)}},     {"\x1b[4~", {X(key::kEnd)}},
      {"\x1b[8~", {X(key::kEnd)}},    {"\x1b[2~", {X(key::kIns)}},
      {"\x1b[3~", {X(key::kDel)}},    {"\x1b[3;5~", {X(key::kDel)}},
      {"\x1b[5~", {X(key::kPgUp)}},   {"\x1b[6~", {X(key::kPgDn)}},
      {"\x1b[6;2~", {X(key::kPgDn)}}, {"\x1b[Z", {X(15)}},
      {"\x1bOM", {K(key::kEnter)}},   {"\x1bOq\x1bOk", {K('1'), K('+')}},
  };
  for (const Case& c : cases) ExpectEvents(c.bytes, c.want);
}

// F1 to F10 are scan codes 59 to 68 without a gap, but the numbers before ~ skip 16: 15 gives 63
// and 17 gives 64, so one fixed offset will not do. In \x1b[[A the second [ would end an ordinary
// sequence and needs a case of its own.
TEST(InputParser, FunctionKeys) {
  const std::vector<Case> cases = {
      {"\x1bOP", {X(59)}},          {"\x1bOQ", {X(60)}},    {"\x1bOR", {X(61)}},
      {"\x1bOS", {X(62)}},          {"\x1b[11~", {X(59)}},  {"\x1b[12~", {X(60)}},
      {"\x1b[13~", {X(61)}},        {"\x1b[14~", {X(62)}},  {"\x1b[15~", {X(63)}},
      {"\x1b[17~", {X(64)}},        {"\x1b[18~", {X(65)}},  {"\x1b[19~", {X(66)}},
      {"\x1b[20~", {X(67)}},        {"\x1b[21~", {X(68)}},  {"\x1b[23~", {X(key::kF11)}},
      {"\x1b[24~", {X(key::kF12)}}, {"\x1b[1;2P", {X(59)}}, {"\x1b[15;5~", {X(63)}},
      {"\x1bO5S", {X(62)}},         {"\x1b[[A", {X(59)}},   {"\x1b[[E", {X(63)}},
  };
  for (const Case& c : cases) ExpectEvents(c.bytes, c.want);
}

// Input is read as UTF-8 and turned into code page 437, so C3 9F becomes 0xE1. The smiley and the
// heart are 0x01 and 0x03 there, the values of Ctrl+A and Ctrl+C.
TEST(InputParser, TypedCharactersThroughCodePage437) {
  const std::vector<Case> cases = {
      {"ß", {K(0xE1)}},
      {"é", {K(0x82)}},
      {"aßb", {K('a'), K(0xE1), K('b')}},
      {"╔", {K(0xC9)}},
      {"\u00A0", {K(0xFF)}},
      {"€x", {K('x')}},          // not on the PC: passed over
      {"\xF0\x9F\x98\x80", {}},  // nor is this
      {"☺♥", {}},                // pictures of control codes would read as Ctrl keys
      {"\xC3x", {K('x')}},       // a broken character is dropped, the next byte kept
      {"\xFFq", {K('q')}},
      {"\xE0\x80\x80", {}},  // overlong
  };
  for (const Case& c : cases) ExpectEvents(c.bytes, c.want);
}

// The second byte decides what becomes of a broken sequence: Esc [ is dropped when a new Esc
// arrives, while Esc O before Enter is given back as separate keys.
TEST(InputParser, EscapeOnItsOwnAndBeforeOtherKeys) {
  const std::vector<Case> cases = {
      {"\x1b", {K(key::kEsc)}},
      {"\x1b\x1b", {K(key::kEsc), K(key::kEsc)}},
      {"\x1b\x1b[A", {K(key::kEsc), X(key::kUp)}},
      {"\x1bx", {K(key::kEsc), K('x')}},
      {"a\x1b[Ab", {K('a'), X(key::kUp), K('b')}},
      {"\x1b[\x1b[B", {X(key::kDown)}},  // a cut-off sequence is dropped
      {"\x1bO\r", {K(key::kEsc), K('O'), K(key::kEnter)}},
  };
  for (const Case& c : cases) ExpectEvents(c.bytes, c.want);
}

TEST(InputParser, StatusAndAttributeRepliesAreNoKeys) {
  const InputEvent ready = InputEvent::Reply("\x1b[0n");
  const std::vector<Case> cases = {
      {"\x1b[0n", {ready}},
      {"a\x1b[0nb", {K('a'), ready, K('b')}},
      {"\x1b[<35;10;3M\x1b[0n", {M(10, 3, 0), ready}},
      {"\x1b[?62;22c", {InputEvent::Reply("\x1b[?62;22c")}},
      {"\x1b[6;16;8t", {InputEvent::Reply("\x1b[6;16;8t")}},
      {"\x1b_Gi=31;OK\x1b\\x", {InputEvent::Reply("\x1b_Gi=31;OK\x1b\\"), K('x')}},
      {"\x1b]11;rgb:0000/0000/0000\a", {InputEvent::Reply("\x1b]11;rgb:0000/0000/0000\a")}},
      {"\x1bP1+r436f=3235\x1b\\", {InputEvent::Reply("\x1bP1+r436f=3235\x1b\\")}},
  };
  for (const Case& c : cases) ExpectEvents(c.bytes, c.want);
}

// Paste marks vanish but the pasted x stays. Unlike a lone Esc, a sequence that got past its [
// gives no keys when it expires.
TEST(InputParser, RepliesAndUnknownSequencesAreDropped) {
  const std::vector<Case> cases = {
      {"\x1b[>0;276;0c", {}}, {"\x1b[200~x\x1b[201~", {K('x')}},
      {"\x1b[I\x1b[O", {}},   {"\x1b[99~", {}},
      {"\x1b[1 q", {}},       {"\x1b[1;5", {}},  // incomplete when the Esc timeout comes: dropped
  };
  for (const Case& c : cases) ExpectEvents(c.bytes, c.want);
}

// The low two bits of the first number name the button: 0 left, 1 middle, 2 right, 3 none. Events
// carry a mask instead, with left 1, right 2, middle 4. So 20 = 16 + 4 + 0 is left with two
// modifiers. A final m releases just the named button: with left and right the mask goes 1, 3, 2,
// 0.
TEST(InputParser, SgrMouseReports) {
  const std::vector<Case> cases = {
      {"\x1b[<0;19;17M", {M(19, 17, 1)}},
      {"\x1b[<0;19;17M\x1b[<0;19;17m", {M(19, 17, 1), M(19, 17, 0)}},
      {"\x1b[<2;80;25M\x1b[<2;80;25m", {M(80, 25, 2), M(80, 25, 0)}},
      {"\x1b[<1;3;4M", {M(3, 4, 4)}},
      // drag with the left button: motion reports carry bit 32
      {"\x1b[<0;5;5M\x1b[<32;6;5M\x1b[<32;7;6M\x1b[<0;7;6m",
       {M(5, 5, 1), M(6, 5, 1), M(7, 6, 1), M(7, 6, 0)}},
      // motion with no button down
      {"\x1b[<35;10;3M", {M(10, 3, 0)}},
      // both buttons: held state kept across reports
      {"\x1b[<0;1;1M\x1b[<2;1;1M\x1b[<0;1;1m\x1b[<2;1;1m",
       {M(1, 1, 1), M(1, 1, 3), M(1, 1, 2), M(1, 1, 0)}},
      // modifiers (shift 4, ctrl 16) do not change the buttons
      {"\x1b[<20;2;2M", {M(2, 2, 1)}},
      // the wheel is ignored
      {"\x1b[<64;1;1M\x1b[<65;1;1M", {}},
      // buttons 8 to 11 (128 and up) are no left, middle or right button,
      // pressed, dragged or released, and leave the held ones as they are
      {"\x1b[<128;4;4M\x1b[<128;4;4m", {}},
      {"\x1b[<129;4;4M\x1b[<130;4;4M\x1b[<131;4;4M", {}},
      {"\x1b[<160;5;4M\x1b[<148;4;4M", {}},
      {"\x1b[<0;1;1M\x1b[<128;2;2M\x1b[<128;2;2m\x1b[<32;3;3M", {M(1, 1, 1), M(3, 3, 1)}},
      {"\x1b[<0;200;60M", {M(200, 60, 1)}},
  };
  for (const Case& c : cases) ExpectEvents(c.bytes, c.want);
}

// Code 3 is a release that names no button, and the mask goes to 0. Column 120 is sent as 152,
// 0x98, which would look like a piece of a UTF-8 character if the three bytes were not taken raw.
TEST(InputParser, X10MouseReports) {
  const std::vector<Case> cases = {
      {X10(0, 19, 17), {M(19, 17, 1)}},
      {X10(0, 19, 17) + X10(3, 19, 17), {M(19, 17, 1), M(19, 17, 0)}},
      {X10(2, 1, 1) + X10(34, 2, 1) + X10(3, 2, 1), {M(1, 1, 2), M(2, 1, 2), M(2, 1, 0)}},
      {X10(35, 40, 12), {M(40, 12, 0)}},
      {X10(64, 1, 1), {}},
      {X10(128, 1, 1) + X10(130, 1, 1), {}},
      // coordinates past 95 give bytes above 0x7F: no UTF-8 in reports
      {X10(0, 120, 30) + "a", {M(120, 30, 1), K('a')}},
  };
  for (const Case& c : cases) ExpectEvents(c.bytes, c.want);
}

// Pending stays true until the last byte of \x1b[1;5B, and half a UTF-8 character is held back the
// same way.
TEST(InputParser, PendingUntilTheRestComes) {
  InputParser p;
  EXPECT_TRUE(p.Feed("\x1b").empty());
  EXPECT_TRUE(p.Pending());
  EXPECT_TRUE(p.Feed("[1;").empty());
  EXPECT_TRUE(p.Pending());
  EXPECT_EQ(Describe(p.Feed("5B")), Describe({X(key::kDown)}));
  EXPECT_FALSE(p.Pending());
  EXPECT_TRUE(p.Feed("\xC3").empty());
  EXPECT_TRUE(p.Pending());
  EXPECT_EQ(Describe(p.Feed("\x9F")), Describe({K(0xE1)}));
}

// Once Expire has turned the Esc into a key nothing of it is remembered, so a late [A is two typed
// characters and not Up.
TEST(InputParser, EscTimeoutThenLateBytesAreKeys) {
  InputParser p;
  EXPECT_TRUE(p.Feed("\x1b").empty());
  EXPECT_EQ(Describe(p.Expire()), Describe({K(key::kEsc)}));
  EXPECT_FALSE(p.Pending());
  EXPECT_EQ(Describe(p.Feed("[A")), Describe({K('['), K('A')}));
  EXPECT_TRUE(p.Expire().empty());
}

TEST(InputParser, LineFeedIsEnterForKeysFromAFile) {
  EXPECT_EQ(Describe(FeedParts({"y\n"}, true)), Describe({K('y'), K(key::kEnter)}));
  EXPECT_EQ(Describe(FeedParts({"y\n"}, false)), Describe({K('y'), K(10)}));
}

// The parser gives up before a final byte comes. Were the junk still held, q would end the
// sequence and be swallowed with it.
TEST(InputParser, OverlongGarbageIsDroppedNotKept) {
  InputParser p;
  std::string junk = "\x1b[";
  junk += std::string(100, '1');
  EXPECT_TRUE(p.Feed(junk).empty());
  EXPECT_FALSE(p.Pending());
  EXPECT_EQ(Describe(p.Feed("q")), Describe({K('q')}));
}

}  // namespace
}  // namespace platform
