#include <gtest/gtest.h>

#include <numeric>

#include "fixture.h"
#include "logo/lumen/lumen.h"

namespace logotest {
namespace {

using platform::bios::kText80x25;
using platform::bios::kVga320x200;
using Kind = platform::VideoRecord::Kind;

const std::string kAbort =
    " \xAF \x92"
    "borting...";
const std::string kBanner = "Lumen: Lumen Animation package  v1.06";
const std::string kDots = "Initialising: ...............";

TEST_F(LogoTest, BannerAndDotsArePacedBeforeAnythingElse) {
  EXPECT_EQ(RunLogo({}, ""), 1);
  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], kBanner);
  EXPECT_EQ(lines[1], kDots);
  std::vector<int> pauses = {100};
  pauses.insert(pauses.end(), 14, 10);
  EXPECT_EQ(pf.Delays(), pauses);
  EXPECT_TRUE(pf.VideoLog().Records().empty());
}

struct Stop {
  const char* name;
  std::string hold;  // $1.VOX, none when empty
  std::vector<std::string> args;
  std::vector<std::string> lines;  // below the banner, or from row 1 when cleared
  int code = 1;                    // a failed run; a run-time error gives its number
  bool cleared = false;            // the text mode was set again, so the banner is gone
  long maxKb = 560;
};

class LogoStops : public LogoTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(LogoStops, EndWithTheirMessage) {
  const Stop& s = GetParam();
  pf.SetMemory(600, s.maxKb);
  const std::string pcx = Pattern(16, 8).Pcx();
  pf.WriteHostFile("PIC.PCX", pcx);
  pf.WriteHostFile("LONGNAME.PCXX", pcx);  // found as given, but cut to 12 by the kit
  pf.WriteHostFile("SHORT.PCX", pcx.substr(0, 895));
  pf.WriteHostFile("HUGE.PCX", std::string(lumen::kPcxMaxBytes + 1, '\x10'));
  EXPECT_EQ(RunLogo(s.args, s.hold), s.code);
  std::vector<std::string> want = s.lines;
  if (!s.cleared) want.insert(want.begin(), {kBanner, kDots});
  EXPECT_EQ(Lines(), want) << pf.Dump();
  EXPECT_EQ(pf.Video().Mode(), kText80x25);
  EXPECT_EQ(pf.Crt().Mode(), (platform::TextMode{80, 25}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogoStops,
    ::testing::Values(
        Stop{"NoHoldFile", "", {"PIC.PCX"}, {"Cannot find '$1.VOX'", kAbort}},
        Stop{"NoHoldFileNoWords", "", {}, {"Cannot find '$1.VOX'", kAbort}},
        Stop{"HoldNotANumber",
             "2s\r\n",
             {"PIC.PCX"},
             {"Runtime error 106: Invalid numeric format"},
             106},
        Stop{"TwoWords", "2000\r\n", {"PIC.PCX", "PIC.PCX"}, {"Only 1 PCX File.", kAbort}},
        Stop{"Usage",
             "2000\r\n",
             {},
             {"Usage:", "      $1LOGO.EXE [FileName.PCX]", "  Eg. $1LOGO.EXE OSKA.PCX", "",
              "Lumen logo viewer of the KOV suite - freeware"}},
        Stop{"NoPicture", "2000\r\n", {"nope.pcx"}, {"Cannot find nope.pcx", kAbort}},
        Stop{"PictureIsAFolder", "2000\r\n", {"."}, {"Cannot find .", kAbort}},
        Stop{"NoMemory",
             "2000\r\n",
             {"PIC.PCX"},
             {"Out of Memory", "Error occured during virtual page creation."},
             1,
             true,
             124},
        Stop{"NoMemoryForTheLoadBuffer",
             "2000\r\n",
             {"PIC.PCX"},
             {"Runtime error 203: Heap overflow error"},
             203,
             false,
             130},
        Stop{"CutNameMissing",
             "2000\r\n",
             {"LONGNAME.PCXX"},
             {"File LONGNAME.PCX Does not exist"},
             1,
             true},
        Stop{"TooShort",
             "2000\r\n",
             {"SHORT.PCX"},
             {"File SHORT.PCX is too short for a PCX picture", kAbort},
             1,
             true},
        Stop{"TooLarge",
             "2000\r\n",
             {"HUGE.PCX"},
             {"File HUGE.PCX is too large for a PCX picture", kAbort},
             1,
             true}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(HoldTime, FirstWordOfTheFile) {
  struct Case {
    std::string bytes;
    std::optional<std::uint16_t> want;
  } cases[] = {
      {"2000\r\n", 2000},
      {"  \t\r\n\x01 750 rest\r\n9", 750},
      {"", 0},
      {"\r\n\r\n", 0},
      {"\x1a"
       "123",
       0},
      {"65535", 65535},
      {"65536", 0},
      {"-1", 65535},
      {"+42", 42},
      {"12\x1a"
       "34",
       12},
      {"2147483648", std::nullopt},
      {"1x", std::nullopt},
      {"-", std::nullopt},
      {"abc 12", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(logo::ParseHoldTime(c.bytes), c.want) << c.bytes;
}

TEST(OpenErrors, TableHasItsTextsAndLeavesOthersOut) {
  EXPECT_EQ(logo::OpenErrorText(5), "File access denied");
  EXPECT_EQ(logo::OpenErrorText(150), "Disk is write protect");
  EXPECT_EQ(logo::OpenErrorText(162), "Hardware failure");
  for (int code : {0, 2, 3, 159, 200}) EXPECT_EQ(logo::OpenErrorText(code), "") << code;
}

// The colour registers a palette record holds for the picture's index i.
std::array<int, 3> Dac(const platform::VideoRecord& r, int i) {
  return {r.palette[static_cast<std::size_t>(i) * 3],
          r.palette[static_cast<std::size_t>(i) * 3 + 1],
          r.palette[static_cast<std::size_t>(i) * 3 + 2]};
}

TEST_F(LogoTest, PictureFadesInHoldsAndFadesOut) {
  const Picture p = Pattern(320, 200);
  pf.WriteHostFile("PIC.PCX", p.Pcx());
  EXPECT_EQ(RunLogo({"PIC.PCX"}, "1500\r\n"), 0);

  const auto& all = pf.VideoLog().Records();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all.front().kind, Kind::kModeSet);
  EXPECT_EQ(all.front().mode, kVga320x200);
  EXPECT_EQ(all.back().kind, Kind::kModeSet);
  EXPECT_EQ(all.back().mode, kText80x25);
  // Black first, then 63 steps in and 63 out.
  const auto sets = Palettes();
  ASSERT_EQ(sets.size(), 1u + 63 + 63);
  for (int i : {0, 1, 100, 255}) EXPECT_EQ(Dac(*sets[0], i), (std::array<int, 3>{0, 0, 0}));
  auto target = [&](int i, int c) { return p.palette[static_cast<std::size_t>(i * 3 + c)] >> 2; };
  for (int step : {1, 32, 63}) {
    for (int i : {1, 64, 200, 255}) {
      std::array<int, 3> want{};
      for (int c = 0; c < 3; ++c)
        want[static_cast<std::size_t>(c)] = std::max(0, target(i, c) - (63 - step));
      EXPECT_EQ(Dac(*sets[static_cast<std::size_t>(step)], i), want)
          << "step " << step << " colour " << i;
    }
  }
  // The fade-out: each step one lower, black at the end.
  for (int i : {1, 200}) {
    std::array<int, 3> want{};
    for (int c = 0; c < 3; ++c) want[static_cast<std::size_t>(c)] = std::max(0, target(i, c) - 10);
    EXPECT_EQ(Dac(*sets[63 + 10], i), want);
  }
  for (int i = 0; i < 256; ++i) EXPECT_EQ(Dac(*sets.back(), i), (std::array<int, 3>{0, 0, 0}));

  // Every step at its own retrace of 70 a second; the hold between the fades.
  for (std::size_t k = 2; k <= 63; ++k) {
    const auto gap = sets[k]->atUs - sets[k - 1]->atUs;
    EXPECT_GE(gap, 14285);
    EXPECT_LE(gap, 14286);
  }
  EXPECT_NEAR(static_cast<double>(sets[63]->atUs - sets[1]->atUs), 62 * 1e6 / 70, 100);
  EXPECT_GE(sets[64]->atUs - sets[63]->atUs, 1500 * 1000);
  EXPECT_LE(sets[64]->atUs - sets[63]->atUs, 1500 * 1000 + 14286);
  EXPECT_EQ(pf.Delays().back(), 1500);

  // The whole screen shows the picture, decoded exactly.
  const platform::VideoRecord& shown = *sets[63];
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(shown.Index(x, y), p.At(x, y)) << x << "," << y;
  // Back to a cleared text screen.
  EXPECT_EQ(Lines(), std::vector<std::string>{});
  EXPECT_EQ(pf.Crt().Mode(), (platform::TextMode{80, 25}));
}

TEST_F(LogoTest, LongNameIsLookedUpByItsFirst12Characters) {
  const Picture p = Pattern(40, 30);
  pf.WriteHostFile("LONGNAME.PCX", p.Pcx());
  pf.WriteHostFile("LONGNAME.PCXX", "found by the viewer, not by the kit");
  EXPECT_EQ(RunLogo({"LONGNAME.PCXX"}), 0);
  const auto sets = Palettes();
  ASSERT_EQ(sets.size(), 127u);
  EXPECT_EQ(sets[63]->Index(39, 29), p.At(39, 29));
}

TEST_F(LogoTest, HoldTimeZeroFadesOutAtOnce) {
  pf.WriteHostFile("PIC.PCX", Pattern(32, 20).Pcx());
  EXPECT_EQ(RunLogo({"PIC.PCX"}, "0"), 0);
  const auto sets = Palettes();
  ASSERT_EQ(sets.size(), 127u);
  EXPECT_LE(sets[64]->atUs - sets[63]->atUs, 14286);
}

TEST_F(LogoTest, KeyDuringFadeInStopsItAndSkipsTheFadeOut) {
  const Picture p = Pattern(64, 40);
  pf.WriteHostFile("PIC.PCX", p.Pcx());
  int sets = 0;
  pf.OnVideoRecord([&](const platform::VideoRecord& r) {
    if (r.kind == Kind::kPalette && ++sets == 1 + 10) pf.TypeKey('x');
  });
  EXPECT_EQ(RunLogo({"PIC.PCX"}), 0);
  const auto shown = Palettes();
  ASSERT_EQ(shown.size(), 1u + 10);
  // At the brightness of step 10.
  const int i = p.At(5, 5);
  EXPECT_EQ(Dac(*shown.back(), i)[0],
            std::max(0, (p.palette[static_cast<std::size_t>(i) * 3] >> 2) - 53));
  // The hold in full, then straight back to text; the key still waiting.
  EXPECT_EQ(pf.Delays().back(), 2000);
  EXPECT_EQ(pf.VideoLog().Records().back().mode, kText80x25);
  EXPECT_EQ(pf.KeysLeft(), 1u);
  EXPECT_EQ(pf.ReadKey(), 'x');
}

TEST_F(LogoTest, KeyAlreadyWaitingLeavesThePictureBlack) {
  pf.WriteHostFile("PIC.PCX", Pattern(64, 40).Pcx());
  pf.TypeExtended(72);
  EXPECT_EQ(RunLogo({"PIC.PCX"}), 0);
  const auto shown = Palettes();
  ASSERT_EQ(shown.size(), 1u);  // only the black of ShowPcx
  EXPECT_EQ(Dac(*shown[0], 1), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(pf.Delays().back(), 2000);
  EXPECT_EQ(pf.KeysLeft(), 2u);
}

TEST_F(LogoTest, SmallPictureStandsTopLeftOnBlack) {
  const Picture p = Pattern(17, 9);  // odd: ZSoft pads each row to 18
  pf.WriteHostFile("SMALL.PCX", p.Pcx());
  EXPECT_EQ(RunLogo({"SMALL.PCX"}), 0);
  const platform::VideoRecord& shown = *Palettes()[63];
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The pad byte of a ZSoft row is decoded as an 18th column.
      const int want = x < 17 && y < 9 ? p.At(x, y) : 0;
      ASSERT_EQ(shown.Index(x, y), want) << x << "," << y;
    }
  }
}

TEST_F(LogoTest, OddWidthsOfCommonEncodersDecodeAsZSoftPaddedOnes) {
  // 7x5 in eight colours, written by netpbm's ppmtopcx and by ImageMagick
  // (rows of 7 bytes), and by our writer as ZSoft pads them (8 bytes).
  constexpr std::array<std::array<int, 3>, 8> kColours = {{{255, 0, 0},
                                                           {0, 255, 0},
                                                           {0, 0, 255},
                                                           {255, 255, 0},
                                                           {0, 255, 255},
                                                           {255, 0, 255},
                                                           {255, 255, 255},
                                                           {10, 20, 30}}};
  Picture padded;
  padded.width = 7;
  padded.height = 5;
  for (int i = 0; i < 8; ++i)
    for (int c = 0; c < 3; ++c)
      padded.palette[static_cast<std::size_t>(i * 3 + c)] = static_cast<std::uint8_t>(
          kColours[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)]);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) padded.pixels.push_back(static_cast<std::uint8_t>((x + 2 * y) % 8));

  for (const std::string& file :
       {std::string("netpbm"), std::string("imagemagick"), std::string()}) {
    SCOPED_TRACE(file.empty() ? "ZSoft" : file);
    platform::HeadlessPlatform one;
    const std::string bytes =
        file.empty() ? padded.Pcx() : SourceFile("logo/tests/data/odd7x5-" + file + ".pcx");
    ASSERT_GT(bytes.size(), 896u);
    one.WriteHostFile("$1.VOX", "0");
    one.WriteHostFile("ODD.PCX", bytes);
    EXPECT_EQ(logo::Run(one, {"ODD.PCX"}), 0);
    const platform::VideoRecord& shown = *one.VideoLog().PaletteSets()[63];
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 9; ++x) {
        if (x < 7 && y < 5) {
          const auto& c = kColours[static_cast<std::size_t>((x + 2 * y) % 8)];
          EXPECT_EQ(shown.Rgb(x, y), (std::array<int, 3>{c[0] >> 2, c[1] >> 2, c[2] >> 2}))
              << x << "," << y;
        } else {
          // Black around it (and the ZSoft pad byte, 0, as an 8th column).
          EXPECT_EQ(shown.Index(x, y), 0) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(LogoTest, LargePicturesAreClippedNotWrapped) {
  // Wider and taller than the screen, with runs that cross the rows' ends
  // and the screen's edge, and longer than the 65,535-byte buffer.
  Picture p = Pattern(400, 260);
  for (std::uint8_t& v : p.pixels) v = static_cast<std::uint8_t>(v | 0xC0);  // every pixel a run
  const std::string bytes = p.Pcx();
  ASSERT_GT(bytes.size(), 65535u);
  pf.WriteHostFile("BIG.PCX", bytes);
  EXPECT_EQ(RunLogo({"BIG.PCX"}), 0);
  const platform::VideoRecord& shown = *Palettes()[63];
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(shown.Index(x, y), p.At(x, y)) << x << "," << y;
}

// A PCX header for a picture of width x rows (rows of width bytes, made
// even), drawn wherever a test puts it.
std::vector<std::uint8_t> PcxHeader(int width, int rows) {
  std::vector<std::uint8_t> d(128, 0);
  d[8] = static_cast<std::uint8_t>((width - 1) & 0xFF);
  d[9] = static_cast<std::uint8_t>((width - 1) >> 8);
  d[10] = static_cast<std::uint8_t>((rows - 1) & 0xFF);
  d[11] = static_cast<std::uint8_t>((rows - 1) >> 8);
  return d;
}

// Runs of value v that cover n bytes (at most 63 a run).
void Runs(std::vector<std::uint8_t>& d, int n, std::uint8_t v) {
  for (; n > 0; n -= 63) d.insert(d.end(), {static_cast<std::uint8_t>(192 + std::min(n, 63)), v});
}

TEST(Pcx, RunsPastTheRowEndGoOnInTheNextCellsUpToTheFramesEnd) {
  struct Case {
    const char* what;
    int column, row;  // where the picture is drawn
    std::vector<std::uint8_t> data;
    // Cells of the frame (offsets) and what they hold afterwards.
    std::vector<std::pair<int, int>> cells;
    int sum;  // of all the frame's bytes
  };
  std::vector<Case> cases;
  {
    // A 4x2 picture: a run of 6, two past the first row, then the second
    // row; the 5th and 6th pixels stand right of the picture's first row.
    auto d = PcxHeader(4, 2);
    d.insert(d.end(), {0xC6, 9, 1, 2, 3, 4});
    cases.push_back({"narrow",
                     0,
                     0,
                     d,
                     {{0, 9}, {5, 9}, {6, 0}, {320, 1}, {323, 4}, {324, 0}},
                     6 * 9 + 1 + 2 + 3 + 4});
  }
  {
    // A 320x100 picture whose last row overshoots by 5: they show at the
    // start of row 100.
    auto d = PcxHeader(320, 100);
    for (int y = 0; y < 99; ++y) Runs(d, 320, 1);
    Runs(d, 315, 2);
    d.insert(d.end(), {0xCA, 7});  // 10: 5 on the row, 5 past it
    cases.push_back({"screen-wide, shorter than the screen",
                     0,
                     0,
                     d,
                     {{99 * 320 + 314, 2},
                      {99 * 320 + 319, 7},
                      {100 * 320, 7},
                      {100 * 320 + 4, 7},
                      {100 * 320 + 5, 0}},
                     99 * 320 + 315 * 2 + 10 * 7});
  }
  {
    // Drawn at column 300: a run past the right edge goes on at the start
    // of the next screen row, which the next row of the picture does not
    // cover.
    auto d = PcxHeader(20, 2);
    d.insert(d.end(), {0xD9, 5});  // 25: the row and 5 more
    Runs(d, 20, 3);
    cases.push_back({"at the right edge",
                     300,
                     10,
                     d,
                     {{10 * 320 + 300, 5},
                      {11 * 320, 5},
                      {11 * 320 + 4, 5},
                      {11 * 320 + 5, 0},
                      {11 * 320 + 300, 3}},
                     25 * 5 + 20 * 3});
  }
  {
    // On the frame's last row nothing goes past the frame.
    auto d = PcxHeader(19, 1);
    for (int i = 0; i < 3; ++i) d.insert(d.end(), {0xFF, 7});  // runs of 63
    cases.push_back({"on the last row", 300, 199, d, {{199 * 320 + 300, 7}, {63999, 7}}, 20 * 7});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::VgaFrame frame{};
    lumen::DrawPcx(frame.data(), c.column, c.row, c.data);
    for (const auto& [at, value] : c.cells)
      EXPECT_EQ(frame[static_cast<std::size_t>(at)], value) << at / 320 << "," << at % 320;
    EXPECT_EQ(std::accumulate(frame.begin(), frame.end(), 0), c.sum);
  }
}

TEST(Pcx, RowLengthFromTheHeaderOnlyWhenPlausible) {
  struct Case {
    int xmax, bytesPerLine, want;
  } cases[] = {
      {6, 7, 7},   // odd width unpadded
      {6, 8, 8},   // padded to even
      {6, 6, 8},   // shorter than the width: width made even
      {6, 40, 8},  // far beyond the width
      {319, 320, 320}, {319, 0, 320}, {0, 1, 1}, {0, 2, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> d(128, 0);
    d[8] = static_cast<std::uint8_t>(c.xmax & 0xFF);
    d[9] = static_cast<std::uint8_t>(c.xmax >> 8);
    d[66] = static_cast<std::uint8_t>(c.bytesPerLine & 0xFF);
    d[67] = static_cast<std::uint8_t>(c.bytesPerLine >> 8);
    EXPECT_EQ(lumen::ReadPcxGeometry(d).rowBytes, c.want) << c.xmax << " " << c.bytesPerLine;
  }
}

TEST_F(LogoTest, TheSuitesOwnLogoIsAFullScreenPicture) {
  std::ifstream in(std::string(KOV_CONFIGURED_BIN_DIR) + "/kovlogo.pcx", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();
  ASSERT_GT(bytes.size(), 896u);
  pf.WriteHostFile("$1$1$1.pcx", bytes);
  EXPECT_EQ(RunLogo({"$1$1$1.pcx"}), 0);
  const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  const lumen::PcxGeometry g = lumen::ReadPcxGeometry(data);
  EXPECT_EQ(g.width, 320);
  EXPECT_EQ(g.rows, 200);
  // Many colours, every row drawn.
  const platform::VideoRecord& shown = *Palettes()[63];
  std::array<bool, 256> used{};
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) used[shown.Index(x, y)] = true;
  EXPECT_GT(std::count(used.begin(), used.end(), true), 150);
}

}  // namespace
}  // namespace logotest
