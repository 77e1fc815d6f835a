// The terminal back end's parts that need no terminal: the mirror that keeps
// a started program's screen, the mouse on a centred screen, gpm's buttons,
// the glyphs in another charset, what terminfo tells, and the host's memory
// as a DOS program is told it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/screen.h"
#include "platform/term/capabilities.h"
#include "platform/term/charset.h"
#include "platform/term/gpm_mouse.h"
#include "platform/term/host_memory.h"
#include "platform/term/mirror.h"
#include "platform/term/mouse_map.h"
#include "platform/term/renderer.h"
#include "platform/testing/sample_screens.h"

namespace platform::term {
namespace {

TEST(ScreenMirror, CellsAndColoursComeBackAsTheNearestPcOnes) {
  ScreenMirror m(80, 25);
  m.Feed("plain \x1b[31mred\x1b[0m \x1b[1;34mbold blue\x1b[0m \x1b[94mbright\x1b[0m");
  m.Feed("\x1b[2;1H\x1b[38;5;226;48;5;21mY\x1b[38;2;250;250;250;48;2;170;0;0mW");
  m.Feed("\x1b[0;7mR\x1b[0;5mB\x1b[0m\xe2\x95\x94\xe2\x82\xac\xe4\xb8\x80x");
  struct Want {
    int col, row;
    char ch;
    int attr;
  };
  const std::vector<Want> wants = {
      {1, 1, 'p', 0x07},     // the terminal's default colours: light grey on black
      {7, 1, 'r', 0x04},     // ANSI red is the PC's red (4)
      {11, 1, 'b', 0x09},    // bold blue is light blue
      {21, 1, 'b', 0x09},    // bright blue (94)
      {1, 2, 'Y', 0x1E},     // 256 colours: yellow on blue, as near as can be
      {2, 2, 'W', 0x4F},     // true colour: white on red
      {3, 2, 'R', 0x70},     // reverse: black on grey
      {4, 2, 'B', 0x87},     // blink
      {5, 2, '\xC9', 0x07},  // a box corner is a CP437 byte again
      {6, 2, '?', 0x07},     // the euro sign is none: a stand-in
      {9, 2, 'x', 0x07},     // after a wide character (two cells)
  };
  for (const Want& w : wants) {
    const Cell c = m.CellAt(w.col, w.row);
    EXPECT_EQ(c.ch, static_cast<std::uint8_t>(w.ch)) << w.col << "," << w.row;
    EXPECT_EQ(c.attr, w.attr) << w.col << "," << w.row;
  }
}

TEST(ScreenMirror, CopyIntoTheModelTakesCellsAndCursorAtTheOffset) {
  // What our renderer drew, then a program's text on top: the model gets it
  // all back, and its cursor.
  Screen s;
  testing::DrawFramedScreen(s);
  TermRenderer r;
  r.Place(100, 30);
  ScreenMirror m(100, 30);
  m.Feed(r.Render(ComposeFrame(s)));
  m.Feed(CursorTo(13, 22) + "\x1b[0;32mgreen text" + CursorTo(11, 23) + "next");
  Screen copy;
  copy.Window(2, 2, 79, 24);
  m.CopyInto(copy, 10, 2);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (row == 20 && col >= 3 && col < 13) continue;
      if (row == 21 && col < 5) continue;
      ASSERT_EQ(copy.At(col, row), s.At(col, row)) << col << "," << row;
    }
  }
  EXPECT_EQ(copy.RowBytes(20).substr(2, 10), "green text");
  EXPECT_EQ(copy.At(3, 20).attr, 0x02);
  EXPECT_EQ(copy.RowBytes(21).substr(0, 4), "next");
  // The cursor at (5,21), kept inside the model's window.
  EXPECT_EQ(copy.CursorCol(), 5);
  EXPECT_EQ(copy.CursorRow(), 21);
  m.Feed("\x1b[H");
  m.CopyInto(copy, 10, 2);
  EXPECT_EQ(copy.CursorCol(), 2);
  EXPECT_EQ(copy.CursorRow(), 2);
}

TEST(ScreenMirror, NearestColours) {
  EXPECT_EQ(NearestPcColor(0, 0, 0), 0);
  EXPECT_EQ(NearestPcColor(255, 255, 255), 15);
  EXPECT_EQ(NearestPcColor(170, 85, 0), 6);
  EXPECT_EQ(NearestPcColor(255, 255, 0), 14);
  EXPECT_EQ(NearestPcColor(200, 20, 0, /*background=*/true), 4);
  EXPECT_EQ(NearestPcColor(85, 255, 255, true), 3);
  EXPECT_EQ(NearestPcColor(60, 60, 60, true), 0);
}

TEST(MouseMap, CentredScreenPinnedPointerAndNoClickOutside) {
  struct Step {
    MouseInput terminal;
    MouseInput want;
  };
  // An 80x25 screen at (21, 8) of a 120x40 terminal.
  const std::vector<Step> steps = {
      {{21, 8, 0}, {1, 1, 0}},    {{100, 32, 0}, {80, 25, 0}}, {{40, 20, 1}, {20, 13, 1}},
      {{40, 20, 0}, {20, 13, 0}}, {{5, 20, 1}, {1, 13, 0}},    // pressed outside: no click
      {{30, 20, 1}, {10, 13, 0}},                              // dragged in while held: still none
      {{30, 20, 0}, {10, 13, 0}}, {{30, 20, 1}, {10, 13, 1}},  // a new press inside
      {{110, 5, 3}, {80, 1, 1}},  // the right pressed outside, the left still held
      {{110, 5, 1}, {80, 1, 1}},  {{110, 5, 0}, {80, 1, 0}},
  };
  MouseMap map;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const MouseInput got = map.Map(steps[i].terminal, 20, 7, 80, 25);
    EXPECT_EQ(got.col, steps[i].want.col) << i;
    EXPECT_EQ(got.row, steps[i].want.row) << i;
    EXPECT_EQ(got.buttons, steps[i].want.buttons) << i;
  }
}

TEST(GpmMouse, ButtonsAreTheDriversBits) {
  EXPECT_EQ(ButtonsFromGpm(4), 1);  // left
  EXPECT_EQ(ButtonsFromGpm(1), 2);  // right
  EXPECT_EQ(ButtonsFromGpm(2), 4);  // middle
  EXPECT_EQ(ButtonsFromGpm(8), 0);  // fourth
  EXPECT_EQ(ButtonsFromGpm(4 | 1 | 16 | 32), 3);
}

TEST(Charset, GlyphsInAnotherCharsetWithPlainStandIns) {
  EXPECT_TRUE(IsUtf8("UTF-8"));
  EXPECT_TRUE(IsUtf8("utf8"));
  EXPECT_FALSE(IsUtf8("ISO-8859-1"));
  const GlyphTable utf8 = GlyphsFor("UTF-8");
  EXPECT_EQ(utf8[0xC9], "\xE2\x95\x94");
  const GlyphTable latin1 = GlyphsFor("ISO-8859-1");
  EXPECT_EQ(latin1['A'], "A");
  EXPECT_EQ(latin1[0x82], "\xE9");  // é is in Latin-1
  EXPECT_EQ(latin1[0xC9], "+");     // a corner is not
  EXPECT_EQ(latin1[0xCD], "-");
  EXPECT_EQ(latin1[0xBA], "|");
  EXPECT_EQ(latin1[0xB1], "#");
  EXPECT_EQ(latin1[0x18], "^");
  const GlyphTable ascii = GlyphsFor("ANSI_X3.4-1968");
  for (int b = 0; b < 256; ++b) {
    ASSERT_EQ(ascii[b].size(), 1u) << b;
    EXPECT_LT(static_cast<unsigned char>(ascii[b][0]), 0x80) << b;
  }
  const GlyphTable cp437 = GlyphsFor("CP437");
  EXPECT_EQ(cp437[0xC9], "\xC9");
  const HighBytes high = HighBytesOf("ISO-8859-1");
  EXPECT_EQ(high[0xE9 - 0x80], U'\u00E9');
  EXPECT_EQ(HighBytesOf("UTF-8")[0x69], 0u);
}

TEST(Charset, HostTextInThePcsCharacterSet) {
  const HighBytes latin1 = HighBytesOf("ISO-8859-1");
  struct Case {
    std::string_view text;
    bool utf8;
    std::string pc;
  } cases[] = {
      {"PATH=/bin", true, "PATH=/bin"},
      {"NAME=caf\xC3\xA9", true, "NAME=caf\x82"},  // e acute
      {"A=\xE2\x94\x80", true, "A=\xC4"},          // a box line
      {"A=\xE2\x82\xAC", true, "A=?"},             // the euro: not on a PC
      {"A=\xC3", true, "A=?"},                     // cut short
      {"A=\xC0\xAF", true, "A=??"},                // overlong
      {"A=\xED\xA0\x80", true, "A=???"},           // a surrogate
      {"NAME=caf\xE9", false, "NAME=caf\x82"},     // Latin-1 e acute
  };
  for (const Case& c : cases) EXPECT_EQ(ToPcText(c.text, c.utf8, latin1), c.pc) << c.text;
  // The environment a DOS program lists: converted, and without the name
  // our programs give their terminal.
  EXPECT_EQ(
      DosEnvironment({"PATH=/bin", "KOV_TERMINAL=pts-3", "NAME=caf\xC3\xA9", "KOV_TERMINALS=x"},
                     true, latin1),
      (std::vector<std::string>{"PATH=/bin", "NAME=caf\x82", "KOV_TERMINALS=x"}));
}

TEST(Capabilities, FromTheTerminalsDescriptionOrTheAnsiTerminal) {
  struct Case {
    const char* term;
    bool draws, mouse;
    int colors;
    bool xtermTitle;
  };
  // An emulator this machine has no description for, and none named, are
  // the ANSI terminal: 16 colours, the mouse in SGR reports, xterm's title.
  for (const Case& c : std::vector<Case>{{"xterm-256color", true, true, 256, true},
                                         {"xterm", true, true, 8, true},
                                         {"vt100", true, false, 8, false},
                                         {"linux", true, false, 8, false},
                                         {"dumb", false, false, 8, false},
                                         {"no-such-terminal", true, true, 16, true},
                                         {"", true, true, 16, true}}) {
    SCOPED_TRACE(c.term);
    const Capabilities caps = ReadCapabilities(c.term, -1);
    EXPECT_EQ(caps.Draws(), c.draws);
    EXPECT_EQ(caps.mouse, c.mouse);
    EXPECT_EQ(caps.colors, c.colors);
    EXPECT_EQ(caps.titleStart == "\x1b]2;", c.xtermTitle);
    EXPECT_EQ(caps.linuxConsole, std::string(c.term) == "linux");
  }
}

TEST(HostMemory, AvailableFromMeminfoAtMostTheCap) {
  struct Case {
    const char* name;
    const char* text;
    long want;
  } cases[] = {
      {"little", "MemTotal:  900 kB\nMemFree:  100 kB\nMemAvailable:  512 kB\n", 512},
      {"plenty", "MemTotal: 16000000 kB\nMemAvailable: 99999999999999999999 kB\n", 640},
      {"not said", "MemTotal: 900 kB\nMemFree: 100 kB\n", 640},
      {"only inside a longer name", "XMemAvailable: 10 kB\n", 640},
      {"no number", "MemAvailable: kB\n", 640},
      {"nothing", "", 640},
  };
  for (const Case& c : cases) EXPECT_EQ(AvailableKbIn(c.text, 640), c.want) << c.name;
  const long host = HostAvailableKb(640);
  EXPECT_GT(host, 0);
  EXPECT_LE(host, 640);
}

}  // namespace
}  // namespace platform::term
