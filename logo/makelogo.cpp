// makelogo FILE: draws the suite's logo, a 320x200 picture in 256 colours,
// and writes it as a PCX file (the "$1$1$1.pcx" that the launcher shows).
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "logo/lumen/pcx.h"

namespace {

// Draws a 320x200 picture in palette indices and writes it as a PCX file. The palette and the
// drawing meet only in the colour ranges below: MakePalette fills each one as a ramp, and Draw
// picks a base plus an offset, so a changed range must change in both. Painting goes from back to
// front, since a later Set overwrites an earlier one.
constexpr int kW = 320, kH = 200;

// Colour ranges of the palette.
constexpr int kSky = 1;      // 1-63: night sky, navy to violet
constexpr int kSun = 64;     // 64-127: the sun, deep red to yellow
constexpr int kSteel = 128;  // 128-191: the letters, dark to light steel
constexpr int kGrid = 192;   // 192-255: the floor's glow, dark to bright cyan

struct Picture {
  std::vector<std::uint8_t> px = std::vector<std::uint8_t>(kW * kH, 0);
  // Entry 0 stays black, as the ranges start at 1.
  std::array<std::uint8_t, 768> pal{};
  void Set(int x, int y, int c) {
    // Points off the picture are dropped, which the floor's slanting lines rely on. The colour is
    // not checked, so callers keep it within 0-255.
    if (x >= 0 && y >= 0 && x < kW && y < kH)
      px[static_cast<std::size_t>(y * kW + x)] = static_cast<std::uint8_t>(c);
  }
  // Takes fractions of 0-1 and rounds them to bytes: 0.5 gives 128.
  void Colour(int i, double r, double g, double b) {
    pal[static_cast<std::size_t>(i) * 3] = static_cast<std::uint8_t>(std::lround(r * 255));
    pal[static_cast<std::size_t>(i) * 3 + 1] = static_cast<std::uint8_t>(std::lround(g * 255));
    pal[static_cast<std::size_t>(i) * 3 + 2] = static_cast<std::uint8_t>(std::lround(b * 255));
  }
};

double Mix(double a, double b, double t) {
  return a + (b - a) * t;
}

void MakePalette(Picture& p) {
  for (int i = 0; i < 63; ++i) {
    // 63 entries, so dividing by 62 brings the last one to exactly 1.
    const double t = i / 62.0;
    p.Colour(kSky + i, Mix(0.02, 0.30, t), Mix(0.02, 0.05, t), Mix(0.12, 0.38, t));
  }
  for (int i = 0; i < 64; ++i) {
    const double t = i / 63.0;
    // Squaring t holds green back: halfway up it is 0.23, not 0.46, and the lower half stays red.
    p.Colour(kSun + i, Mix(0.55, 1.0, t), Mix(0.0, 0.92, t * t), Mix(0.25, 0.2, t));
  }
  for (int i = 0; i < 64; ++i) {
    const double t = i / 63.0;
    p.Colour(kSteel + i, Mix(0.08, 0.95, t), Mix(0.10, 0.97, t), Mix(0.18, 1.0, t));
  }
  for (int i = 0; i < 64; ++i) {
    const double t = i / 63.0;
    p.Colour(kGrid + i, Mix(0.0, 0.4, t), Mix(0.05, 1.0, t), Mix(0.1, 1.0, t));
  }
}

// 5x7 letters of the wordmark.
constexpr const char* kGlyphK[7] = {"X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"};
constexpr const char* kGlyphO[7] = {".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."};
constexpr const char* kGlyphV[7] = {"X...X", "X...X", "X...X", "X...X", ".X.X.", ".X.X.", "..X.."};
constexpr const char* kGlyph2[7] = {".XXX.", "X...X", "....X", "...X.", "..X..", ".X...", "XXXXX"};
constexpr const char* kGlyph0[7] = {".XXX.", "X..XX", "X.X.X", "X.X.X", "X.X.X", "XX..X", ".XXX."};
constexpr const char* kGlyphDot[7] = {".....", ".....", ".....", ".....",
                                      ".....", ".XX..", ".XX.."};
constexpr const char* kGlyphv[7] = {".....", ".....", "X...X", "X...X", ".X.X.", ".X.X.", "..X.."};

bool Ink(const char* const* g, int gx, int gy) {
  // The bounds come first because Letter asks for cells outside the glyph.
  return gx >= 0 && gy >= 0 && gx < 5 && gy < 7 && g[gy][gx] == 'X';
}

// A letter scaled by s with its top-left at x, y: a steel face lit from
// above and a dark edge around it.
void Letter(Picture& p, const char* const* g, int x, int y, int s, bool shaded) {
  // Starts and ends two pixels outside the letter, to leave room for the edge.
  for (int py = -2; py < 7 * s + 2; ++py) {
    for (int px = -2; px < 5 * s + 2; ++px) {
      // Division truncates towards zero, so -1 / s would give cell 0 and smear the ink outwards;
      // negative pixels get cell -1 instead.
      const int gx = px >= 0 ? px / s : -1, gy = py >= 0 ? py / s : -1;
      if (Ink(g, gx, gy)) {
        // Darkens downwards: at s = 10 the top row gets 191 and the last, py = 69, gets 191 - 47 =
        // 144.
        const int c = shaded ? kSteel + 63 - py * 48 / (7 * s) : kSteel + 63;
        p.Set(x + px, y + py, c);
        continue;
      }
      // The edge: any inked cell within two pixels.
      bool near = false;
      for (int dy = -2; dy <= 2 && !near; ++dy)
        for (int dx = -2; dx <= 2 && !near; ++dx) {
          const int qx = px + dx, qy = py + dy;
          near = qx >= 0 && qy >= 0 && Ink(g, qx / s, qy / s);
        }
      // Pixels with no ink near them are left alone, so the background shows through.
      if (near) p.Set(x + px, y + py, kSteel + 2);
    }
  }
}

void Draw(Picture& p) {
  const int horizon = 140;
  // The sky, and stars in it.
  for (int y = 0; y < horizon; ++y)
    for (int x = 0; x < kW; ++x) p.Set(x, y, kSky + y * 62 / (horizon - 1));
  // A fixed seed gives the same stars on every run.
  std::uint32_t seed = 1997;
  for (int i = 0; i < 90; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly, so the position is taken from above them.
    const int x = static_cast<int>((seed >> 8) % kW);
    seed = seed * 1103515245u + 12345u;
    // Keeps the stars in rows 0-99, clear of the horizon.
    const int y = static_cast<int>((seed >> 8) % (horizon - 40));
    p.Set(x, y, kSteel + 40 + static_cast<int>(seed % 24));
  }
  // The sun on the horizon, striped towards its foot.
  const int cx = 160, cy = 112, r = 64;
  for (int y = cy - r; y < horizon; ++y) {
    const int band = (y - (cy - 10)) / 6;
    // Skipped rows let the sky through. From row 108 a gap opens every 6 rows and widens
    // downwards: one row at 108, two at 114, three at 126.
    if (y > cy - 10 && (y - (cy - 10)) % 6 < 1 + band / 2) continue;
    for (int x = cx - r; x <= cx + r; ++x) {
      const int dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy <= r * r)
        p.Set(x, y, kSun + 63 - (y - (cy - r)) * 56 / (horizon - (cy - r)));
    }
  }
  // The floor: a glowing grid running to the horizon.
  for (int y = horizon; y < kH; ++y) {
    // Runs from 1/60 at the horizon to 1 on the bottom row.
    const double depth = (y - horizon + 1) / static_cast<double>(kH - horizon);
    for (int x = 0; x < kW; ++x) p.Set(x, y, kGrid + static_cast<int>(depth * 10));
    const int row = static_cast<int>(std::lround(std::pow(depth, 0.5) * 12));
    const bool line = std::abs(std::pow(depth, 0.5) * 12 - row) < 0.08 + depth * 0.05;
    if (line)
      for (int x = 0; x < kW; ++x) p.Set(x, y, kGrid + 40 + static_cast<int>(depth * 23));
    for (int k = -12; k <= 12; ++k) {
      // The lines fan out from the middle, about 2.6 pixels apart at the horizon and 30 at the
      // bottom, where the outer ones leave the picture.
      const double x = 160 + k * 14 * (0.15 + depth * 2.0);
      p.Set(static_cast<int>(x), y, kGrid + 40 + static_cast<int>(depth * 23));
    }
  }
  // Drawn after the floor, whose first row would otherwise cover it.
  for (int x = 0; x < kW; ++x) p.Set(x, horizon, kGrid + 63);
  // The wordmark, and the version under it.
  const int s = 10, gap = 14, width = 3 * 5 * s + 2 * gap;
  // The width is 178, so x0 is 71 and the margins are equal.
  const int x0 = (kW - width) / 2, y0 = 36;
  Letter(p, kGlyphK, x0, y0, s, true);
  Letter(p, kGlyphO, x0 + 5 * s + gap, y0, s, true);
  Letter(p, kGlyphV, x0 + 2 * (5 * s + gap), y0, s, true);
  const char* const* version[] = {kGlyphv, kGlyph2, kGlyphDot, kGlyph0};
  // Each is 14 pixels wide with its edges, so at a step of 13 only the dark edges overlap.
  for (int i = 0; i < 4; ++i) Letter(p, version[i], 262 + i * 13, 178, 2, false);
}

const host::Usage kUsage{
    "makelogo",
    "FILE.PCX",
    "Draws the suite's logo, a 320x200 picture in 256 colours, and writes it as a PCX\n"
    "file (the $1$1$1.PCX of an installation). The file is written whole.\n",
    "",
    {},
};

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = host::AnswerHostOptions(argc, argv, kUsage)) return *answered;
  if (argc != 2) {
    std::fprintf(stderr, "usage: makelogo FILE.PCX\n");
    return 2;
  }
  Picture p;
  MakePalette(p);
  Draw(p);
  const std::string bytes = lumen::EncodePcx(kW, kH, p.px, p.pal);
  // The temporary file stands beside the target, so the rename stays within one directory.
  const std::string target = argv[1], temp = target + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out a late write error, and also catches a failed open. The block then
    // closes the file before it is renamed.
    if (!out.flush()) {
      std::fprintf(stderr, "makelogo: cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    std::perror("makelogo");
    return 1;
  }
  return 0;
}
