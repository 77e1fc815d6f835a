// The VGA adapter: mode sets, the retrace clock and its catching up, the
// display queries, the headless record, the terminal's replies and the
// picture as a terminal shows it.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/screen.h"
#include "platform/testing/picture_decode.h"
#include "platform/video/picture.h"
#include "platform/video/sixel.h"
#include "platform/video/terminal_video.h"
#include "platform/video/video.h"

namespace platform {
namespace {

constexpr double kFrameUs = 1e6 / 70;

TEST(Video, ModeSetsClearTheFrameAndTheTextScreen) {
  HeadlessPlatform pf;
  pf.Crt().Write("text");
  pf.Video().SetMode(bios::kVga320x200);
  EXPECT_TRUE(pf.Video().Graphics());
  EXPECT_EQ(pf.Video().Frame()[0], 0);
  pf.Video().Frame()[100] = 7;
  pf.Video().SetMode(bios::kVga320x200);
  EXPECT_EQ(pf.Video().Frame()[100], 0);  // cleared to colour 0 again
  pf.Crt().SetMode({80, 30});
  pf.Video().SetMode(bios::kText80x25);
  EXPECT_EQ(pf.Crt().Mode(), (TextMode{80, 25}));
  EXPECT_EQ(pf.Row(1), std::string(80, ' '));
  pf.Video().SetMode(0x12);  // not one of ours: nothing happens
  EXPECT_EQ(pf.Video().Mode(), bios::kText80x25);

  const auto& log = pf.VideoLog().Records();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].mode, bios::kVga320x200);
  EXPECT_EQ(log[2].mode, bios::kText80x25);
  // Colour 15 of the standard colours is white.
  EXPECT_EQ(log[0].Rgb(0, 0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(log[0].palette[15 * 3], 63);
}

TEST(Video, RunTimeErrorInTheGraphicsModeIsReportedInTextMode) {
  HeadlessPlatform pf;
  pf.Crt().WriteLn("banner");
  pf.Video().SetMode(bios::kVga320x200);
  EXPECT_THROW(pf.RunError(100), ProgramEnd);
  EXPECT_EQ(pf.Video().Mode(), bios::kText80x25);
  EXPECT_EQ(pf.Row(1).substr(0, 6), "banner");  // the text screen as it stood
  EXPECT_EQ(pf.Row(2).substr(0, 34), "Runtime error 100: Disk read error");
  EXPECT_EQ(pf.VideoLog().Records().back().mode, bios::kText80x25);
}

TEST(Video, PaletteWritesTakeOneRetraceEachOnTheVirtualClock) {
  HeadlessPlatform pf;
  pf.Delay(1000);
  pf.Video().SetMode(bios::kVga320x200);
  VgaPalette p{};
  for (int i = 0; i < 10; ++i) {
    p[0] = static_cast<std::uint8_t>(i);
    pf.Video().SetPalette(p.data());
  }
  p[3] = 0xFF;  // only the low six bits reach the register
  pf.Video().SetPalette(p.data());
  const auto sets = pf.VideoLog().PaletteSets();
  ASSERT_EQ(sets.size(), 11u);
  EXPECT_GE(sets[0]->atUs, 1000000);
  EXPECT_LT(sets[0]->atUs, 1000000 + kFrameUs);
  for (std::size_t k = 1; k < sets.size(); ++k)
    EXPECT_NEAR(static_cast<double>(sets[k]->atUs - sets[k - 1]->atUs), kFrameUs, 1);
  EXPECT_EQ(sets[9]->palette[0], 9);
  EXPECT_EQ(sets[10]->palette[3], 63);
  // The retrace waits are no pauses of the program.
  EXPECT_EQ(pf.Delays(), std::vector<int>{1000});
}

TEST(Video, DisplayQueriesAnswerVgaOnlyOnAColourDisplay) {
  for (bool colour : {true, false}) {
    HeadlessPlatform pf;
    pf.SetColourDisplay(colour);
    const Video::DisplayCombination dc = pf.Video().ReadDisplayCombination();
    std::uint16_t bx = 0x0010, cx = 0xFFFF;
    pf.Video().EgaInformation(bx, cx);
    if (colour) {
      EXPECT_EQ(dc.al, 0x1A);
      EXPECT_EQ(dc.active, 8);
      EXPECT_NE(cx, 0xFFFF);
    } else {
      EXPECT_NE(dc.al, 0x1A);
      EXPECT_EQ(cx, 0xFFFF);
      EXPECT_EQ(bx, 0x0010);
    }
  }
}

// A display that takes drawUs to show a frame and skips the frames that
// come late, as the terminal does.
class SlowDisplay final : public VideoOutput {
 public:
  explicit SlowDisplay(std::int64_t drawUs) : drawUs_(drawUs) {}
  std::int64_t NowUs() override { return now; }
  void SleepUntilUs(std::int64_t us) override { now = std::max(now, us); }
  void ModeSet(int, const VgaFrame&, const VgaPalette&) override {}
  void PaletteSet(const VgaFrame&, const VgaPalette& p, std::int64_t, bool late) override {
    last_ = &p;
    if (late) {
      pending_ = true;
      return;
    }
    Draw();
  }
  void Present() override {
    if (pending_) Draw();
  }
  bool ColourDisplay() override { return true; }

  std::int64_t now = 0;
  std::vector<int> shown;  // palette[0] of each frame drawn

 private:
  void Draw() {
    pending_ = false;
    shown.push_back((*last_)[0]);
    now += drawUs_;
  }
  std::int64_t drawUs_;
  const VgaPalette* last_ = nullptr;
  bool pending_ = false;
};

TEST(Video, SlowDisplayKeepsTheFadesLengthAndItsLastFrame) {
  Screen text;
  Video video(text);
  auto display = std::make_unique<SlowDisplay>(40000);  // 40 ms a frame
  SlowDisplay& d = *display;
  video.SetOutput(std::move(display));
  video.SetMode(bios::kVga320x200);
  d.now = 5000000;  // the program ran a while before
  VgaPalette p{};
  for (int j = 1; j <= 63; ++j) {
    p[0] = static_cast<std::uint8_t>(j);
    video.SetPalette(p.data());
  }
  video.Present();  // the hold's pause
  EXPECT_LT(d.shown.size(), 63u);
  EXPECT_GT(d.shown.size(), 10u);
  EXPECT_EQ(d.shown.back(), 63);
  // About 0.9 s, and not 63 times 40 ms.
  EXPECT_LT(d.now - 5000000, 1000000);
  EXPECT_GT(d.now - 5000000, 850000);

  // After a pause the next write waits for a retrace to come, not one
  // missed during the pause.
  d.now += 2000000;
  const std::int64_t before = d.now;
  video.SetPalette(p.data());
  EXPECT_GE(video.LastRetraceUs(), before);
}

TEST(TerminalReplies, ParsedFromTheBytesThatCameBack) {
  struct Case {
    const char* name;
    std::string bytes;
    bool answered, sixel, kitty;
    int cellW, cellH;
    int registers = 0;
  } cases[] = {
      {"xterm vt340", "\x1b[6;20;10t\x1b[?63;1;2;4;6;9;15;22c", true, true, false, 10, 20},
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[6;18;9t\x1b[?62;c", true, false, true, 9, 18},
      {"kitty refuses", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c", true, false, false, 0, 0},
      {"tmux", "\x1b[?1;2c", true, false, false, 0, 0},
      {"sixel only as a later parameter", "\x1b[?4;1c", true, false, false, 0, 0},
      {"nothing", "", false, false, false, 0, 0},
      {"a key before the reply", "x\x1b[?62;4c", true, true, false, 0, 0},
      {"cut off", "\x1b[?62;4", false, false, false, 0, 0},
      {"bad cell size", "\x1b[6;0;9t\x1b[?1c", true, false, false, 0, 0},
      {"colour registers", "\x1b[?1;0;1024S\x1b[?63;4c", true, true, false, 0, 0, 1024},
      {"sixteen registers", "\x1b[?1;0;16S\x1b[?63;4c", true, true, false, 0, 0, 16},
      {"registers not told", "\x1b[?1;3;0S\x1b[?63;4c", true, true, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const TerminalGraphics g = ParseGraphicsReplies(c.bytes);
    EXPECT_EQ(g.answered, c.answered) << c.name;
    EXPECT_EQ(g.sixel, c.sixel) << c.name;
    EXPECT_EQ(g.kitty, c.kitty) << c.name;
    EXPECT_EQ(g.cellW, c.cellW) << c.name;
    EXPECT_EQ(g.cellH, c.cellH) << c.name;
    EXPECT_EQ(g.colourRegisters, c.registers) << c.name;
    // Sixels from the indices want a register for every palette entry.
    EXPECT_EQ(EncoderFor(g), c.registers > 0 && c.registers < 256 ? PictureEncoder::kChafa
                                                                  : PictureEncoder::kIndexed)
        << c.name;
  }
}

TEST(TerminalReplies, FormFromTheAnswersElseFromTheTerminalsName) {
  char xterm[] = "TERM=xterm-256color";
  char tmux[] = "TERM=tmux-256color";
  char kitty[] = "TERM=xterm-kitty";
  char truecolour[] = "COLORTERM=truecolor";
  char* envXterm[] = {xterm, nullptr};
  char* envTmux[] = {tmux, nullptr};
  char* envTmuxTrue[] = {tmux, truecolour, nullptr};
  char* envKitty[] = {kitty, nullptr};
  TerminalGraphics sixel{true, true, false};
  TerminalGraphics none{true, false, false};
  TerminalGraphics silent{};
  EXPECT_EQ(ChooseForm(sixel, envTmux), PictureForm::kSixel);
  EXPECT_EQ(ChooseForm(none, envKitty), PictureForm::kSymbolsTrueColour);  // it said no
  EXPECT_EQ(ChooseForm(silent, envKitty), PictureForm::kKitty);
  EXPECT_EQ(ChooseForm(none, envTmux), PictureForm::kSymbols256);
  EXPECT_EQ(ChooseForm(none, envTmuxTrue), PictureForm::kSymbolsTrueColour);
  EXPECT_EQ(ChooseForm(none, envXterm), PictureForm::kSymbolsTrueColour);
  EXPECT_EQ(GraphicsQueries().substr(GraphicsQueries().size() - 3), "\x1b[c");
}

TEST(Picture, FillsTheTextAreaAtFourToThreeCentred) {
  struct Case {
    int cellW, cellH;
    PictureBox want;
  } cases[] = {
      {8, 16, {7, 1, 67, 25}},   // a wide area: full height
      {10, 20, {7, 1, 67, 25}},  // the same shape
      {8, 8, {24, 1, 33, 25}},   // square cells
      {8, 40, {1, 7, 80, 12}},   // tall cells: full width
  };
  for (const Case& c : cases) {
    const PictureBox b = FitPicture(c.cellW, c.cellH);
    EXPECT_EQ(b.col, c.want.col) << c.cellW << "x" << c.cellH;
    EXPECT_EQ(b.row, c.want.row) << c.cellW << "x" << c.cellH;
    EXPECT_EQ(b.cols, c.want.cols) << c.cellW << "x" << c.cellH;
    EXPECT_EQ(b.rows, c.want.rows) << c.cellW << "x" << c.cellH;
  }
}

// The four quarters of the frame in four colours.
VgaFrame Quarters() {
  VgaFrame f{};
  for (int y = 0; y < kVgaHeight; ++y)
    for (int x = 0; x < kVgaWidth; ++x)
      f[static_cast<std::size_t>(y * kVgaWidth + x)] =
          static_cast<std::uint8_t>(1 + (x >= 160) + 2 * (y >= 100));
  return f;
}
VgaPalette QuarterColours() {
  VgaPalette p{};
  const int c[5][3] = {{0, 0, 0}, {63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 0}};
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 3; ++k)
      p[static_cast<std::size_t>(i * 3 + k)] = static_cast<std::uint8_t>(c[i][k]);
  return p;
}

// The colour a cell shows over most of its area, as r, g, b.
std::array<int, 3> Shown(VTermScreen* screen, int col, int row) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &cell);
  VTermColor c = cell.chars[0] == 0x2588 ? cell.fg : cell.bg;
  vterm_screen_convert_color_to_rgb(screen, &c);
  return {c.rgb.red, c.rgb.green, c.rgb.blue};
}

TEST(Picture, SymbolsShowTheFramesColoursInTheirPlaces) {
  for (PictureForm form : {PictureForm::kSymbolsTrueColour, PictureForm::kSymbols256}) {
    SCOPED_TRACE(std::string(PictureFormName(form)));
    PictureRenderer r(form, 8, 16);
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt(vterm_new(25, 80), vterm_free);
    vterm_set_utf8(vt.get(), 1);
    VTermScreen* screen = vterm_obtain_screen(vt.get());
    vterm_screen_reset(screen, 1);
    const std::string bytes = r.Blackout() + r.Render(Quarters(), QuarterColours());
    EXPECT_EQ(bytes.find('\n'), std::string::npos);  // rows are placed, never fed
    vterm_input_write(vt.get(), bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen);
    auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
      for (int k = 0; k < 3; ++k)
        if (std::abs(got[static_cast<std::size_t>(k)] - want[static_cast<std::size_t>(k)]) > 40)
          return false;
      return true;
    };
    // The picture stands in columns 7 to 73; black around it.
    EXPECT_TRUE(near(Shown(screen, 20, 6), {255, 0, 0}));
    EXPECT_TRUE(near(Shown(screen, 60, 6), {0, 255, 0}));
    EXPECT_TRUE(near(Shown(screen, 20, 20), {0, 0, 255}));
    EXPECT_TRUE(near(Shown(screen, 60, 20), {255, 255, 0}));
    for (int row : {1, 13, 25}) {
      EXPECT_TRUE(near(Shown(screen, 3, row), {0, 0, 0})) << row;
      EXPECT_TRUE(near(Shown(screen, 78, row), {0, 0, 0})) << row;
    }
  }
}

// A frame of blocks of 4x8 pixels, one a cell of 10x24 pixels: the upper
// half in index `top`, the lower quarters in `lowerLeft` and `lowerRight`.
VgaFrame Blocks(std::uint8_t top, std::uint8_t lowerLeft, std::uint8_t lowerRight) {
  VgaFrame f{};
  for (int y = 0; y < kVgaHeight; ++y)
    for (int x = 0; x < kVgaWidth; ++x)
      f[static_cast<std::size_t>(y * kVgaWidth + x)] =
          y % 8 < 4 ? top : (x % 4 < 2 ? lowerLeft : lowerRight);
  return f;
}

// What a cell of the terminal shows in its upper half, lower left and lower
// right quarter (r, g, b each), read from its character and colours.
struct CellView {
  char32_t symbol;
  std::array<int, 3> top, lowerLeft, lowerRight;
};
CellView ViewCell(VTermScreen* screen, int col, int row) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &cell);
  VTermColor fg = cell.fg, bg = cell.bg;
  vterm_screen_convert_color_to_rgb(screen, &fg);
  vterm_screen_convert_color_to_rgb(screen, &bg);
  const auto rgb = [](const VTermColor& c) {
    return std::array<int, 3>{c.rgb.red, c.rgb.green, c.rgb.blue};
  };
  // Which of the three parts each symbol that can show them covers.
  struct Parts {
    char32_t symbol;
    bool top, lowerLeft, lowerRight;
  };
  constexpr Parts kParts[] = {{U' ', false, false, false},     {U'\u2588', true, true, true},
                              {U'\u2580', true, false, false}, {U'\u2584', false, true, true},
                              {U'\u2597', false, false, true}, {U'\u259B', true, true, false},
                              {U'\u2596', false, true, false}, {U'\u259C', true, false, true}};
  const char32_t symbol = cell.chars[0] == 0 ? U' ' : cell.chars[0];
  for (const Parts& p : kParts)
    if (p.symbol == symbol)
      return {symbol, rgb(p.top ? fg : bg), rgb(p.lowerLeft ? fg : bg),
              rgb(p.lowerRight ? fg : bg)};
  return {symbol, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
}

TEST(Picture, SymbolsAreChosenForEachPictureAndColouredForEachPalette) {
  // Cells of 10x24 pixels: 80x25 cells, each over 4x8 pixels of the frame.
  constexpr std::uint8_t kDark = 10, kLight = 200, kLighter = 210;
  VgaPalette black{}, greys{}, greys2{};
  const auto set = [](VgaPalette& p, std::uint8_t i, int v) {
    for (std::size_t k = 0; k < 3; ++k) p[i * std::size_t{3} + k] = static_cast<std::uint8_t>(v);
  };
  set(greys, kDark, 0);  // black above, white and nearly white below
  set(greys, kLight, 63);
  set(greys, kLighter, 60);
  set(greys2, kLight, 1);  // nearly black but for the lower right quarters
  set(greys2, kLighter, 63);
  const std::array<int, 3> kBlack{0, 0, 0}, kWhite{255, 255, 255}, kMiddle{130, 130, 130};
  struct Step {
    const char* what;
    VgaFrame frame;
    const VgaPalette* palette;
    // The symbol each cell shows, in either of its two forms (the same
    // shape in the colours swapped), and its three parts.
    char32_t symbol, inverse;
    std::array<int, 3> top, lowerLeft, lowerRight;
  };
  const VgaFrame halves = Blocks(kDark, kLight, kLighter);
  const Step steps[] = {
      // The first frame of a fade in from black: all black, but the
      // symbols follow the indices.
      {"in black", halves, &black, 0, 0, kBlack, kBlack, kBlack},
      // The lower halves light: the symbols kept, the colours the
      // palette's (the middle of white and nearly white below).
      {"lit", halves, &greys, U'\u2584', U'\u2580', kBlack, {249, 249, 249}, {249, 249, 249}},
      // Only the colours change: the same symbols (not the lower right
      // quarters that these colours alone would have); below, the middle
      // of nearly black and white.
      {"colours only", halves, &greys2, U'\u2584', U'\u2580', kBlack, kMiddle, kMiddle},
      // A new picture: its symbols chosen anew, for the lower right quarter.
      {"a new picture", Blocks(kDark, kDark, kLighter), &greys2, U'\u2597', U'\u259B', kBlack,
       kBlack, kWhite},
  };
  for (PictureForm form : {PictureForm::kSymbolsTrueColour, PictureForm::kSymbols256}) {
    SCOPED_TRACE(std::string(PictureFormName(form)));
    PictureRenderer r(form, 10, 24);
    ASSERT_EQ(r.Box().cols, 80);
    ASSERT_EQ(r.Box().rows, 25);
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt(vterm_new(25, 80), vterm_free);
    vterm_set_utf8(vt.get(), 1);
    VTermScreen* screen = vterm_obtain_screen(vt.get());
    vterm_screen_reset(screen, 1);
    // The nearest of the 256 colours.
    const int tolerance = form == PictureForm::kSymbols256 ? 8 : 1;
    const auto near = [tolerance](std::array<int, 3> got, std::array<int, 3> want) {
      for (std::size_t k = 0; k < 3; ++k)
        if (std::abs(got[k] - want[k]) > tolerance) return false;
      return true;
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      const std::string bytes = r.Render(s.frame, *s.palette);
      vterm_input_write(vt.get(), bytes.data(), bytes.size());
      vterm_screen_flush_damage(screen);
      int wrong = 0;
      for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
          const CellView v = ViewCell(screen, col, row);
          const bool symbol = s.symbol == 0 || v.symbol == s.symbol || v.symbol == s.inverse;
          if (!symbol || !near(v.top, s.top) || !near(v.lowerLeft, s.lowerLeft) ||
              !near(v.lowerRight, s.lowerRight)) {
            if (wrong++ == 0)
              ADD_FAILURE() << "cell " << col << "," << row << " shows U+" << std::hex
                            << static_cast<std::uint32_t>(v.symbol) << std::dec << " " << v.top[0]
                            << " " << v.lowerLeft[0] << " " << v.lowerRight[0];
          }
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(Picture, ImageFormsPlaceOnePictureAndKittyRemovesItAgain) {
  for (PictureEncoder encoder : {PictureEncoder::kIndexed, PictureEncoder::kChafa}) {
    SCOPED_TRACE(encoder == PictureEncoder::kChafa ? "chafa" : "indexed");
    PictureRenderer sixel(PictureForm::kSixel, 10, 20, 1, 1, encoder);
    const std::string s = sixel.Render(Quarters(), QuarterColours());
    // Off the last row (a picture ending there scrolls the screen), the
    // cursor left beside it, at the box's corner.
    EXPECT_EQ(sixel.Box().rows, 24);
    EXPECT_EQ(sixel.Box().col, 9);
    EXPECT_NE(s.find("\x1b[?8452h\x1b[1;9H\x1bP"), std::string::npos);
    EXPECT_EQ(sixel.Remove(), "\x1b[?8452l");
    PictureRenderer kitty(PictureForm::kKitty, 10, 20, 1, 1, encoder);
    const std::string k = kitty.Render(Quarters(), QuarterColours());
    EXPECT_LT(k.find("\x1b[1;7H"), k.rfind("\x1b_G"));  // the whole 25 rows
    EXPECT_NE(kitty.Remove().find("a=d"), std::string::npos);
    if (encoder == PictureEncoder::kChafa) {
      EXPECT_EQ(k.find(kitty.Remove()), k.find("\x1b_G"));  // the old picture goes first
    } else {
      // The frame itself takes the old one's place: no delete, the same
      // image and placement every time, and the delete names that image.
      EXPECT_EQ(k.find("a=d"), std::string::npos);
      EXPECT_NE(k.find("i=1313,p=1"), std::string::npos);
      EXPECT_NE(kitty.Remove().find("i=1313"), std::string::npos);
    }
  }
}

// Frames of all 256 indices in a pattern that shows a pixel out of place,
// and palettes of every 6-bit value.
VgaFrame Pattern(int seed) {
  VgaFrame f{};
  for (int y = 0; y < kVgaHeight; ++y)
    for (int x = 0; x < kVgaWidth; ++x)
      f[static_cast<std::size_t>(y * kVgaWidth + x)] =
          static_cast<std::uint8_t>((x / 3 + y * 7 + (x * y) % 5 + seed) & 0xFF);
  return f;
}
VgaPalette Colours(int seed) {
  VgaPalette p{};
  for (std::size_t i = 0; i < p.size(); ++i)
    p[i] = static_cast<std::uint8_t>((i * 37 + static_cast<std::size_t>(seed) * 11) % 64);
  return p;
}

// The frame's index under each pixel of a w x h picture (nearest neighbour).
int IndexUnder(const VgaFrame& f, int x, int y, int w, int h) {
  return f[static_cast<std::size_t>((y * kVgaHeight / h) * kVgaWidth + x * kVgaWidth / w)];
}

// The sixel sequence without its register definitions.
std::string WithoutRegisters(std::string s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t semi = s.find_first_not_of("0123456789", i + 1);
    if (s[i] == '#' && semi != std::string::npos && s.compare(semi, 3, ";2;") == 0) {
      i = s.find_first_of("#!$-?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
                          semi + 3);
      continue;
    }
    out.push_back(s[i++]);
  }
  return out;
}

TEST(Picture, SixelsShowEachPixelInThePaletteRegisterOfItsIndex) {
  struct Case {
    int cellW, cellH;
  } cases[] = {{8, 16}, {10, 20}, {7, 15}, {4, 6}, {12, 26}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cellW) + "x" + std::to_string(c.cellH));
    PictureRenderer r(PictureForm::kSixel, c.cellW, c.cellH);
    const int w = r.Box().cols * c.cellW, h = r.Box().rows * c.cellH;
    const VgaFrame frames[] = {Pattern(0), Pattern(0), Pattern(5)};
    std::string previous;
    for (int step = 0; step < 3; ++step) {
      const VgaFrame& frame = frames[step];
      const VgaPalette palette = Colours(step);
      const std::string bytes = r.Render(frame, palette);
      const std::optional<testing::SixelImage> img = testing::DecodeSixel(bytes);
      ASSERT_TRUE(img.has_value()) << step;
      ASSERT_EQ(img->width, w);
      ASSERT_EQ(img->height, h);
      for (int i = 0; i < 256; ++i)
        for (std::size_t k = 0; k < 3; ++k)
          ASSERT_EQ(VgaFromSixelPercent(img->registers[static_cast<std::size_t>(i)][k]),
                    palette[static_cast<std::size_t>(i) * 3 + k])
              << "register " << i << " step " << step;
      int wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) wrong += img->At(x, y) != IndexUnder(frame, x, y, w, h);
      EXPECT_EQ(wrong, 0) << "step " << step;
      // The second frame changes only the colours: the same data follows
      // the new registers.
      if (step == 1) {
        EXPECT_EQ(WithoutRegisters(bytes), WithoutRegisters(previous));
      } else if (step == 2) {
        EXPECT_NE(WithoutRegisters(bytes), WithoutRegisters(previous));
      }
      previous = bytes;
    }
  }
  for (int v = 0; v < 64; ++v) EXPECT_EQ(VgaFromSixelPercent(SixelPercent(v)), v);
}

TEST(Picture, KittyFramesAreDeflatedPixelsInThePalettesColours) {
  PictureRenderer r(PictureForm::kKitty, 8, 16);
  for (int step = 0; step < 2; ++step) {
    const VgaFrame frame = Pattern(step * 3);
    const VgaPalette palette = Colours(step);
    const std::string bytes = r.Render(frame, palette);
    const std::optional<testing::KittyImage> img = testing::DecodeLastKittyImage(bytes);
    ASSERT_TRUE(img.has_value());
    EXPECT_NE(img->keys.find("o=z"), std::string::npos);
    EXPECT_NE(img->keys.find("f=24,s=320,v=200"), std::string::npos);
    EXPECT_NE(img->keys.find("c=67,r=25"), std::string::npos);
    ASSERT_EQ(img->pixels.size(), kVgaFrameBytes * 3);
    int wrong = 0;
    for (std::size_t p = 0; p < kVgaFrameBytes; ++p)
      for (std::size_t k = 0; k < 3; ++k)
        wrong += static_cast<unsigned char>(img->pixels[p * 3 + k]) !=
                 palette[frame[p] * std::size_t{3} + k] * 255 / 63;
    EXPECT_EQ(wrong, 0);
    // Each command carries at most 4096 bytes of payload.
    for (std::size_t at = bytes.find("\x1b_G"); at != std::string::npos;
         at = bytes.find("\x1b_G", at + 1)) {
      const std::size_t semi = bytes.find(';', at), end = bytes.find("\x1b\\", at);
      EXPECT_LE(end - semi - 1, 4096u);
    }
  }
}

}  // namespace
}  // namespace platform
