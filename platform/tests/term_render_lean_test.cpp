// The renderer as the terminal back end drives it: from the screen's own
// change marks, blanks drawn by their background alone, colour changes
// naming only what changed, a clear to the commonest blank, the cursor
// hidden only where it jumps. Each frame is played into libvterm and must
// show what a user would see of the screen.
#include <gtest/gtest.h>
#include <vterm.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/screen.h"
#include "platform/term/renderer.h"
#include "platform/testing/sample_screens.h"
#include "platform/testing/vterm_screen.h"

namespace platform {
namespace {

int PcColor(const VTermColor& c) {
  if (!VTERM_COLOR_IS_INDEXED(&c)) return -1;
  constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int idx = c.indexed.idx;
  if (idx < 8) return kPcOfAnsi[idx];
  if (idx < 16) return 8 + kPcOfAnsi[idx - 8];
  return -1;
}

bool BlankGlyph(char32_t g) {
  return g == 0 || g == U' ' || g == 0xA0;
}

class Emulator : public testing::VtermScreen {
 public:
  Emulator() : VtermScreen(25, 80) {}
  // Every cell as a user sees the frame: a blank by its background only.
  void ExpectSees(const TermFrame& f) const {
    int faults = 0;
    for (int row = 1; row <= f.rows && faults < 8; ++row) {
      for (int col = 1; col <= f.cols && faults < 8; ++col) {
        const Cell& want = f.At(col, row);
        const VTermScreenCell got = CellAt(col, row);
        const char32_t glyph = cp437::ToUnicode(want.ch);
        const bool blank = BlankGlyph(glyph);
        bool ok = PcColor(got.bg) == ((want.attr >> 4) & 7);
        if (blank) {
          ok = ok && BlankGlyph(got.chars[0]);
        } else {
          ok = ok && got.chars[0] == static_cast<std::uint32_t>(glyph) &&
               PcColor(got.fg) == (want.attr & 0x0F) &&
               (got.attrs.blink != 0) == ((want.attr & 0x80) != 0);
        }
        if (!ok) {
          ++faults;
          ADD_FAILURE() << "cell " << col << "," << row << ": want U+" << std::hex
                        << static_cast<unsigned>(glyph) << " attr 0x"
                        << static_cast<unsigned>(want.attr) << ", got U+" << got.chars[0]
                        << std::dec << " fg " << PcColor(got.fg) << " bg " << PcColor(got.bg)
                        << " blink " << got.attrs.blink;
        }
      }
    }
    EXPECT_EQ(Cursor(), std::make_pair(f.cursorCol, f.cursorRow));
  }
};

// A renderer as the terminal back end sets it up, drawing a screen from its
// change marks the way the back end's flush does.
struct Drawn {
  TermRenderer r;
  Emulator vt;
  Drawn() { r.SetLean(true, /*bce=*/true); }
  std::string Draw(Screen& s, std::optional<PointerCell> pointer = std::nullopt) {
    const std::string out = r.Render(s, pointer);
    s.ClearDirty();
    vt.Feed(out);
    vt.ExpectSees(ComposeFrame(s, pointer));
    return out;
  }
};

bool Has(const std::string& out, const std::string& part) {
  return out.find(part) != std::string::npos;
}

TEST(TermRenderLean, FullRepaintClearsToTheCommonestBlankAndWritesOnlyTheRest) {
  Screen s;
  testing::DrawFramedScreen(s);
  Drawn d;
  const std::string full = d.Draw(s);
  // The framed screen is blue blanks mostly: cleared in blue, then only
  // the cells that are not blue blanks are written.
  EXPECT_TRUE(Has(full, "\x1b[44m") || Has(full, ";44;") || Has(full, ";44m")) << full;
  int written = 0;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      const Cell c = s.At(col, row);
      if (!(c.ch == ' ' && (c.attr & 0x70) == 0x10)) ++written;
    }
  TermRenderer plain;
  EXPECT_LT(full.size(), plain.Render(ComposeFrame(s)).size());
  EXPECT_LT(full.size(), static_cast<std::size_t>(written) * 3 + 600) << written;
}

struct Step {
  const char* name;
  std::function<void(Screen&, std::optional<PointerCell>&)> change;
  std::function<void(const std::string&)> bytes;  // what the change may cost
};

// Before/after frames on a framed screen, each drawn from the marks the
// change left and checked in the emulator, and each with its cost.
TEST(TermRenderLean, ChangesCostOnlyWhatShows) {
  const std::vector<Step> steps = {
      {"nothing changed", [](Screen&, std::optional<PointerCell>&) {},
       [](const std::string& out) { EXPECT_EQ(out, ""); }},
      {"blanks rewritten in another foreground send nothing",
       [](Screen& s, std::optional<PointerCell>&) {
         s.TextColor(12);
         s.TextBackground(1);
         s.GotoXY(10, 11);
         s.Write("        ");
         s.GotoXY(40, 18);
       },
       [](const std::string& out) { EXPECT_EQ(out, "\x1b[18;40H"); }},
      {"blanks in a blinking foreground send nothing either",
       [](Screen& s, std::optional<PointerCell>&) {
         s.TextColor(12 + 16);
         s.TextBackground(1);
         s.GotoXY(10, 11);
         s.Write("    ");
       },
       [](const std::string& out) { EXPECT_FALSE(Has(out, "5m")) << out; }},
      {"an echo at the cursor is the glyph alone",
       [](Screen& s, std::optional<PointerCell>&) {
         s.TextColor(15);
         s.TextBackground(1);
         s.GotoXY(5, 12);
         s.ClearDirty();
       },
       nullptr},
      {"(the echo)", [](Screen& s, std::optional<PointerCell>&) { s.Write("k"); },
       [](const std::string& out) {
         EXPECT_FALSE(Has(out, "\x1b[?25l")) << out;
         EXPECT_LE(out.size(), 12u) << out;
       }},
      {"a new background alone names only the background",
       [](Screen& s, std::optional<PointerCell>&) {
         s.TextColor(15);
         s.TextBackground(4);
         s.GotoXY(30, 14);
         s.Write("x");
       },
       [](const std::string& out) {
         EXPECT_TRUE(Has(out, "\x1b[41m")) << out;
         EXPECT_FALSE(Has(out, "97")) << out;
       }},
      {"a jump away hides the cursor while drawing",
       [](Screen& s, std::optional<PointerCell>&) {
         s.TextColor(14);
         s.GotoXY(60, 3);
         s.Write("far");
         s.GotoXY(2, 22);
       },
       [](const std::string& out) {
         EXPECT_EQ(out.rfind("\x1b[?25l", 0), 0u) << out;
         EXPECT_TRUE(Has(out, "\x1b[?25h")) << out;
       }},
      {"the pointer appears",
       [](Screen&, std::optional<PointerCell>& p) {
         p = PointerCell{20, 20};
       },
       [](const std::string& out) { EXPECT_LT(out.size(), 40u) << out; }},
      {"the pointer moves on",
       [](Screen&, std::optional<PointerCell>& p) {
         p = PointerCell{21, 20};
       },
       [](const std::string& out) { EXPECT_LE(out.size(), 50u) << out; }},
      {"a change under the pointer keeps it shown",
       [](Screen& s, std::optional<PointerCell>&) {
         s.TextColor(10);
         s.GotoXY(20, 20);
         s.Write("ab");
       },
       nullptr},
      {"the pointer goes", [](Screen&, std::optional<PointerCell>& p) { p.reset(); }, nullptr},
      {"a window cleared in another colour",
       [](Screen& s, std::optional<PointerCell>&) {
         s.Window(10, 5, 30, 9);
         s.TextBackground(3);
         s.ClrScr();
         s.Window(1, 1, 80, 25);
       },
       nullptr},
      {"the edge column and the cell after it",
       [](Screen& s, std::optional<PointerCell>&) {
         s.GotoXY(80, 10);
         s.Write("E");
         s.GotoXY(1, 11);
         s.Write("F");
       },
       nullptr},
      {"a mode set again marks every cell",
       [](Screen& s, std::optional<PointerCell>&) {
         s.SetMode(TextMode{80, 25});
         s.TextBackground(2);
         s.ClrScr();
         s.Write("green");
       },
       nullptr},
  };
  Screen s;
  testing::DrawFramedScreen(s);
  std::optional<PointerCell> pointer;
  Drawn d;
  d.Draw(s);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(s, pointer);
    const std::string out = d.Draw(s, pointer);
    if (step.bytes) step.bytes(out);
  }
}

TEST(TermRenderLean, RandomChangesFromTheMarksStayInStep) {
  Screen s;
  testing::DrawFramedScreen(s);
  Drawn d;
  d.Draw(s);
  std::mt19937 rng(1997);
  std::optional<PointerCell> pointer;
  for (int frame = 0; frame < 60; ++frame) {
    const int changes = 1 + static_cast<int>(rng() % 20);
    for (int i = 0; i < changes; ++i) {
      s.SetTextAttr(static_cast<std::uint8_t>(rng() % 256));
      const int row = 1 + static_cast<int>(rng() % 24);
      const int col = (rng() % 4 == 0) ? 80 : 1 + static_cast<int>(rng() % 80);
      s.GotoXY(col, row);
      // Blanks half the time: their colours must still come out right.
      const std::uint8_t ch =
          rng() % 2 ? std::uint8_t{' '} : static_cast<std::uint8_t>(0x21 + rng() % 0xDE);
      s.WriteChar(ch);
    }
    if (rng() % 3 == 0)
      pointer = PointerCell{1 + static_cast<int>(rng() % 80), 1 + static_cast<int>(rng() % 25)};
    else if (rng() % 5 == 0)
      pointer.reset();
    s.GotoXY(1 + static_cast<int>(rng() % 80), 1 + static_cast<int>(rng() % 25));
    SCOPED_TRACE("frame " + std::to_string(frame));
    d.Draw(s, pointer);
  }
}

TEST(TermRenderLean, WithoutBceEveryCellIsWrittenAfterTheClear) {
  Screen s;
  testing::DrawFramedScreen(s);
  TermRenderer r;
  r.SetLean(true, /*bce=*/false);
  Emulator vt;
  vt.Feed("\x1b[45m");  // a terminal whose erase would leave this colour
  const std::string out = r.Render(s);
  s.ClearDirty();
  vt.Feed(out);
  vt.ExpectSees(ComposeFrame(s));
}

TEST(TermRenderLean, ColourChangesNameOnlyWhatChanged) {
  struct Case {
    int from;
    int to;
    int colors;
    const char* want;
  };
  const std::vector<Case> cases = {
      {-1, 0x1E, 16, "\x1b[93;44;25m"},  // unknown pen: all of it
      {0x1F, 0x1E, 16, "\x1b[93m"},
      {0x1E, 0x4E, 16, "\x1b[41m"},
      {0x1E, 0x9E, 16, "\x1b[5m"},
      {0x9E, 0x1E, 16, "\x1b[25m"},
      {0x07, 0xF0, 16, "\x1b[30;47;5m"},
      {0x07, 0x0F, 8, "\x1b[1;37m"},  // brighter: bold, and the colour
      {0x0F, 0x0E, 8, "\x1b[33m"},    // still bright: no bold again
      {0x0E, 0x02, 8, "\x1b[22;32m"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SgrChange(c.from, static_cast<std::uint8_t>(c.to), c.colors), c.want)
        << std::hex << c.from << " to " << c.to;
}

}  // namespace
}  // namespace platform
