// What the renderer writes, played into a real terminal emulator (libvterm):
// every cell's glyph, colours and blink must come out as the model has them.
#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/screen.h"
#include "platform/term/renderer.h"
#include "platform/term/vt_tokenizer.h"
#include "platform/testing/sample_screens.h"
#include "platform/testing/vterm_screen.h"

namespace platform {
namespace {

// A PC colour from a terminal colour index, or -1 for anything else.
int PcColor(const VTermColor& c) {
  if (!VTERM_COLOR_IS_INDEXED(&c) || VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c))
    return -1;
  // Terminal order red = 1, blue = 4; PC order blue = 1, red = 4.
  constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int idx = c.indexed.idx;
  if (idx < 8) return kPcOfAnsi[idx];
  if (idx < 16) return 8 + kPcOfAnsi[idx - 8];
  return -1;
}

class Emulator : public testing::VtermScreen {
 public:
  Emulator(int rows, int cols) : VtermScreen(rows, cols) {}

  // Every cell of the frame's area as the frame has it; the first few
  // differences are reported. The frame's (1,1) is the terminal's
  // (ox+1, oy+1).
  void ExpectShows(const TermFrame& f, int ox = 0, int oy = 0) const {
    int faults = 0;
    for (int row = 1; row <= f.rows && faults < 8; ++row) {
      for (int col = 1; col <= f.cols && faults < 8; ++col) {
        const Cell& want = f.At(col, row);
        const VTermScreenCell got = CellAt(col + ox, row + oy);
        const char32_t glyph = cp437::ToUnicode(want.ch);
        const int fg = PcColor(got.fg), bg = PcColor(got.bg);
        const bool ok = got.chars[0] == static_cast<std::uint32_t>(glyph) && got.width == 1 &&
                        fg == (want.attr & 0x0F) && bg == ((want.attr >> 4) & 0x07) &&
                        (got.attrs.blink != 0) == ((want.attr & 0x80) != 0);
        if (!ok) {
          ++faults;
          ADD_FAILURE() << "cell " << col << "," << row << ": want U+" << std::hex
                        << static_cast<unsigned>(glyph) << " attr 0x"
                        << static_cast<unsigned>(want.attr) << ", got U+" << got.chars[0]
                        << std::dec << " width " << got.width << " fg " << fg << " bg " << bg
                        << " blink " << got.attrs.blink;
        }
      }
    }
    EXPECT_EQ(Cursor(), std::make_pair(f.cursorCol + ox, f.cursorRow + oy));
  }
};

// A framed screen as the programs draw them.
Screen FramedScreen() {
  Screen s;
  testing::DrawFramedScreen(s);
  return s;
}

// All 16 colours on every background, plain and blinking, and all 256
// glyphs.
Screen PaletteScreen() {
  Screen s;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      s.TextColor(fg);
      s.TextBackground(bg);
      s.GotoXY(1 + fg * 3, 1 + bg);
      s.Write("X" + std::to_string(fg % 10));
      s.TextColor(fg + 16);
      s.GotoXY(50 + fg, 1 + bg);
      s.Write("B");
    }
  }
  s.TextColor(7);
  s.TextBackground(0);
  for (int b = 0; b < 256; ++b) {
    const int row = 10 + b / 32, col = 1 + (b % 32) * 2;
    s.GotoXY(col, row);
    // These four move the cursor or ring; GlyphsOfControlBytesInCells
    // shows their glyphs.
    if (b == 7 || b == 8 || b == 10 || b == 13) continue;
    s.WriteChar(static_cast<std::uint8_t>(b));
  }
  s.GotoXY(1, 25);
  s.Write("last row, last cell:");
  s.GotoXY(80, 24);
  s.Write("#");
  s.GotoXY(40, 18);
  return s;
}

// A fresh terminal that is given one render of the frame shows it.
void ExpectFirstRenderShows(const TermFrame& f) {
  TermRenderer r;
  Emulator vt(f.rows, f.cols);
  vt.Feed(r.Render(f));
  vt.ExpectShows(f);
}

TEST(TermRender, FramedScreenComesOutCellForCell) {
  ExpectFirstRenderShows(ComposeFrame(FramedScreen()));
}

TEST(TermRender, AllColoursBlinkAndGlyphs) {
  ExpectFirstRenderShows(ComposeFrame(PaletteScreen()));
}

TEST(TermRender, GlyphsOfControlBytesInCells) {
  // The bytes Write treats as controls still have glyphs when a cell holds
  // them (a program can put them there through a frame).
  TermFrame f;
  f.cells.assign(80 * 25, Cell{' ', 0x07});
  const std::uint8_t bytes[] = {0x00, 0x07, 0x08, 0x0A, 0x0D, 0x1B, 0x7F, 0xFF};
  for (std::size_t i = 0; i < std::size(bytes); ++i) f.cells[i] = Cell{bytes[i], 0x1E};
  ExpectFirstRenderShows(f);
}

TEST(TermRender, OneChangedCellWritesLittleAndLandsRight) {
  Screen s = FramedScreen();
  TermRenderer r;
  Emulator vt(25, 80);
  vt.Feed(r.Render(ComposeFrame(s)));

  EXPECT_EQ(r.Render(ComposeFrame(s)), "") << "nothing changed, nothing written";

  s.TextColor(12);
  s.TextBackground(2);
  s.GotoXY(40, 7);
  s.Write("\x03");
  const TermFrame f = ComposeFrame(s);
  const std::string diff = r.Render(f);
  EXPECT_LT(diff.size(), 50u) << diff;
  EXPECT_EQ(diff.find("\x1b[2J"), std::string::npos);
  vt.Feed(diff);
  vt.ExpectShows(f);

  // Only the cursor moves: only a cursor move is written.
  s.GotoXY(3, 3);
  const std::string move = r.Render(ComposeFrame(s));
  EXPECT_EQ(move, "\x1b[3;3H");
  vt.Feed(move);
  vt.ExpectShows(ComposeFrame(s));
}

TEST(TermRender, RandomChangesOverManyFramesStayInStep) {
  Screen s = PaletteScreen();
  TermRenderer r;
  Emulator vt(25, 80);
  vt.Feed(r.Render(ComposeFrame(s)));
  std::mt19937 rng(1996);
  for (int frame = 0; frame < 40; ++frame) {
    const int changes = 1 + static_cast<int>(rng() % 30);
    for (int i = 0; i < changes; ++i) {
      s.SetTextAttr(static_cast<std::uint8_t>(rng() % 256));
      const int row = 1 + static_cast<int>(rng() % 25);
      // Runs that end at the right edge and ones near each other on a row.
      const int col = (rng() % 4 == 0) ? 80 : 1 + static_cast<int>(rng() % 80);
      s.GotoXY(col, row);
      if (row == 25 && col == 80) continue;  // writing there would scroll
      s.WriteChar(static_cast<std::uint8_t>(0x20 + rng() % 0xE0));
    }
    s.GotoXY(1 + static_cast<int>(rng() % 80), 1 + static_cast<int>(rng() % 25));
    const TermFrame f = ComposeFrame(s);
    vt.Feed(r.Render(f));
    SCOPED_TRACE("frame " + std::to_string(frame));
    vt.ExpectShows(f);
  }
}

TEST(TermRender, PointerIsTheDosDriversDefaultTextPointer) {
  // Screen mask 0x77FF, cursor mask 0x7700: visible on every attribute.
  const std::vector<std::pair<int, int>> cases = {
      {0x00, 0x77}, {0x07, 0x70}, {0x70, 0x07}, {0x1F, 0x60},
      {0x77, 0x00}, {0xC7, 0x30}, {0x8E, 0x71}, {0x4E, 0x31},
  };
  for (const auto& [attr, want] : cases) {
    EXPECT_EQ(PointerAttr(static_cast<std::uint8_t>(attr)), want) << std::hex << attr;
    EXPECT_NE(PointerAttr(static_cast<std::uint8_t>(attr)), attr & 0x77) << std::hex << attr;
  }
}

TEST(TermRender, MousePointerShowsAndLeavesNoTrace) {
  const Screen s = FramedScreen();
  TermRenderer r;
  Emulator vt(25, 80);
  vt.Feed(r.Render(ComposeFrame(s)));

  const std::uint8_t under = s.At(10, 20).attr;
  const TermFrame withPointer = ComposeFrame(s, PointerCell{10, 20});
  EXPECT_EQ(withPointer.At(10, 20).attr, PointerAttr(s.At(10, 20).attr));
  vt.Feed(r.Render(withPointer));
  vt.ExpectShows(withPointer);
  EXPECT_EQ(s.At(10, 20).attr, under) << "the model keeps its attribute";

  const TermFrame moved = ComposeFrame(s, PointerCell{11, 20});
  vt.Feed(r.Render(moved));
  vt.ExpectShows(moved);
  const TermFrame hidden = ComposeFrame(s);
  vt.Feed(r.Render(hidden));
  vt.ExpectShows(hidden);
}

TEST(TermRender, ModeChangeRedrawsWholeAndInvalidateToo) {
  Screen s = FramedScreen();
  TermRenderer r;
  Emulator vt(30, 80);
  vt.Feed(r.Render(ComposeFrame(s)));
  s.SetMode(TextMode{80, 30});
  s.TextColor(14);
  s.TextBackground(4);
  s.GotoXY(1, 30);
  s.Write("row thirty");
  const TermFrame tall = ComposeFrame(s);
  vt.Feed(r.Render(tall));
  vt.ExpectShows(tall);

  // Someone else drew over the terminal: after Invalidate all comes back.
  vt.Feed("\x1b[0m\x1b[2Jgarbage");
  r.Invalidate();
  vt.Feed(r.Render(tall));
  vt.ExpectShows(tall);
}

TEST(TermRender, FullRedrawFiguresStayModest) {
  TermRenderer r;
  const std::string full = r.Render(ComposeFrame(FramedScreen()));
  // 2000 cells, most of them one byte; the frame's glyphs three bytes each.
  EXPECT_LT(full.size(), 2000u + 2u * 200u + 25u * 10u + 300u);
}

TEST(TermRender, EnlargeNoticeIsCentred) {
  Emulator vt(20, 60);
  vt.Feed(EnlargeNotice(60, 20, TextMode{80, 25}));
  const std::string text = "Please enlarge the terminal to 80x25";
  const int start = (60 - static_cast<int>(text.size())) / 2 + 1;
  for (std::size_t i = 0; i < text.size(); ++i)
    EXPECT_EQ(vt.CellAt(start + static_cast<int>(i), 10).chars[0],
              static_cast<std::uint32_t>(text[i]));
  EXPECT_EQ(vt.CellAt(start - 1, 10).chars[0], 0u);
}

TEST(TermRender, ColourNumbers) {
  // PC order black, blue, green, cyan, red, magenta, brown, grey.
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(AnsiFromPc(c), ansi[c]);
    EXPECT_EQ(PcFromAnsi(ansi[c]), c);
  }
  EXPECT_EQ(SgrFor(0x1E), "\x1b[93;44;25m");
  EXPECT_EQ(SgrFor(0xC7 & 0xFF), "\x1b[37;41;5m");
  EXPECT_EQ(SgrFor(0x08), "\x1b[90;40;25m");
  // Eight colours: bright foregrounds in bold.
  EXPECT_EQ(SgrFor(0x1E, 8), "\x1b[1;33;44;25m");
  EXPECT_EQ(SgrFor(0x07, 8), "\x1b[22;37;40;25m");
  EXPECT_EQ(SgrFor(0x1E, 256), "\x1b[93;44;25m");
}

TEST(TermRender, EightColourTerminalShowsBrightAsBold) {
  const Screen s = PaletteScreen();
  TermRenderer r;
  r.SetLook(8, nullptr);
  Emulator vt(25, 80);
  vt.Feed(r.Render(ComposeFrame(s)));
  const VTermScreenCell yellow = vt.CellAt(1 + 14 * 3, 1);
  EXPECT_EQ(yellow.attrs.bold, 1u);
  EXPECT_EQ(PcColor(yellow.fg), 6);  // brown, made bright by bold
  EXPECT_EQ(vt.CellAt(1 + 6 * 3, 1).attrs.bold, 0u);
}

TEST(TermRender, LargerTerminalShowsTheScreenCentredOnBlack) {
  Screen s = FramedScreen();
  TermRenderer r;
  r.Place(120, 40);
  EXPECT_EQ(r.OffsetCol(80), 20);
  EXPECT_EQ(r.OffsetRow(25), 7);
  Emulator vt(40, 120);
  vt.Feed("\x1b[44m\x1b[2Jsomething of the terminal's own");
  vt.Feed(r.Render(ComposeFrame(s)));
  vt.ExpectShows(ComposeFrame(s), 20, 7);
  for (const auto& [col, row] : std::vector<std::pair<int, int>>{
           {1, 1}, {120, 1}, {20, 20}, {101, 20}, {1, 40}, {120, 40}, {60, 33}}) {
    const VTermScreenCell c = vt.CellAt(col, row);
    EXPECT_EQ(c.chars[0] == 0 || c.chars[0] == ' ', true) << col << "," << row;
    EXPECT_EQ(PcColor(c.bg), 0) << col << "," << row;
  }
  // Changes land at the offset too; a new size draws anew.
  s.GotoXY(5, 5);
  s.Write("changed");
  vt.Feed(r.Render(ComposeFrame(s)));
  vt.ExpectShows(ComposeFrame(s), 20, 7);
  r.Place(100, 30);
  Emulator small(30, 100);
  small.Feed(r.Render(ComposeFrame(s)));
  small.ExpectShows(ComposeFrame(s), 10, 2);
}

TEST(TermRender, ModesAreResetOnTheWayInAndOut) {
  Emulator vt(25, 80);
  // A program left a scroll region, origin mode, insert mode and no wrap.
  vt.Feed("\x1b[5;10r\x1b[?6h\x1b[4h\x1b[?7l\x1b[41m");
  TermRenderer r;
  const Screen s = FramedScreen();
  vt.Feed(EnterSequence(true));
  vt.Feed(r.Render(ComposeFrame(s)));
  vt.ExpectShows(ComposeFrame(s));
  const std::string out = LeaveSequence(true, 1, 25);
  for (const char* part :
       {"\x1b[?1049l", "\x1b[r", "\x1b[?6l", "\x1b[4l", "\x1b[?7h", "\x1b(B", "\x1b>", "\x1b[?1l",
        "\x1b[?1000l", "\x1b[?1003l", "\x1b[?1006l", "\x1b[0m", "\x1b[!p"})
    EXPECT_NE(out.find(part), std::string::npos) << part;
  EXPECT_EQ(ResetModesSequence(true).find("\x1b[!p"), std::string::npos) << "Linux console";
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The relay keeps the marks on a glyph within what libvterm keeps: its
// table of marks must be libvterm's own, character for character.
TEST(VtermMarks, TheRelaysTableOfMarksIsLibvtermsOwn) {
  testing::VtermScreen vt(1, 8);
  int faults = 0;
  for (char32_t cp = 0xA0; cp <= 0x10FFFF && faults < 8; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string bytes = "\ra";
    cp437::AppendUtf8(bytes, cp);
    vt.Feed(bytes);
    const VTermScreenCell first = vt.CellAt(1, 1);
    // A mark that widens the glyph makes it a glyph of two cells or more.
    const int mark =
        first.chars[1] == static_cast<std::uint32_t>(cp) ? (first.width > 1 ? 2 : 0) : -1;
    if (mark != term::CombiningWidth(cp)) {
      ++faults;
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp) << std::dec << ": libvterm "
                    << mark << ", the relay " << term::CombiningWidth(cp);
    }
  }
}

// And so must its widths of characters, by which a glyph written over half
// of a wide one is told from a wide one.
TEST(VtermMarks, TheRelaysWidthsOfCharactersAreLibvtermsOwn) {
  testing::VtermScreen vt(1, 8);
  int faults = 0;
  for (char32_t cp = 0x20; cp <= 0x10FFFF && faults < 8; ++cp) {
    if ((cp >= 0x7F && cp < 0xA0) || (cp >= 0xD800 && cp <= 0xDFFF) ||
        term::CombiningWidth(cp) >= 0)
      continue;
    std::string bytes = "\x1b[2K\r";
    cp437::AppendUtf8(bytes, cp);
    vt.Feed(bytes);
    if (vt.CellAt(1, 1).width != term::GlyphWidth(cp)) {
      ++faults;
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp) << std::dec << ": libvterm "
                    << vt.CellAt(1, 1).width << ", the relay " << term::GlyphWidth(cp);
    }
  }
}

}  // namespace
}  // namespace platform
