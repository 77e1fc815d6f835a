// video_bench: what showing a picture costs, in one run on the same
// pictures:
//  - our PCX decode of a 320x200 picture (palette and pixels into the
//    frame), against netpbm's pcxtoppm on the same file, whose cost per
//    picture is taken without its process start (the run on the picture
//    less the run on a 1x1 picture);
//  - one frame of a fade as each terminal form draws it (symbols in true
//    colour and in 256 colours, sixel, kitty), against the 14.3 ms between
//    two retraces: the way it is drawn now beside the way through chafa
//    from true colour (the one before sixels came from the palette
//    indices and kitty frames were deflated), with the ratio of the two;
//  - for the symbol forms, the error of what the terminal shows against
//    the true frame: the mean distance in 8-bit RGB of each pixel's colour
//    on the terminal (its cell's foreground or background, as the cell's
//    symbol covers it; the bytes played into libvterm) from the colour of
//    the frame's pixel under it, over the 63 frames;
//  - the same for frames whose pixels change each time (a saver's), where
//    nothing of the frame before can be kept.
//
//   video_bench [LOGO.PCX]     (default: kovlogo.pcx beside this program)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vterm.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logo/lumen/pcx.h"
#include "platform/video/picture.h"
#include "platform/video/symbols.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Our decode, as ShowPcx does it: palette, then pixels.
void Decode(const std::string& file, platform::VgaFrame& frame, platform::VgaPalette& palette) {
  const auto* d = reinterpret_cast<const std::uint8_t*>(file.data());
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = static_cast<std::uint8_t>(d[file.size() - 768 + i] >> 2);
  lumen::DrawPcx(frame.data(), 0, 0, std::span<const std::uint8_t>(d, file.size()));
}

double OursPerPicture(const std::string& file) {
  platform::VgaFrame frame{};
  platform::VgaPalette palette{};
  int n = 0;
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::milliseconds(300) || n < 50) {
    Decode(file, frame, palette);
    ++n;
  }
  return Seconds(Clock::now() - start) / n;
}

// Runs pcxtoppm on a file n times (no shell; output to /dev/null); the
// seconds it took, or a negative number when it cannot be run.
double RunPcxtoppm(const fs::path& file, int n) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::string prog = "pcxtoppm", arg = file.string();
  char* argv[] = {prog.data(), arg.data(), nullptr};
  const auto start = Clock::now();
  for (int i = 0; i < n; ++i) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "pcxtoppm", &fa, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  return Seconds(Clock::now() - start);
}

std::string Noise320x200() {
  std::vector<std::uint8_t> px(320 * 200);
  std::uint32_t s = 12345;
  for (auto& v : px) {
    s = s * 1103515245u + 12345u;
    v = static_cast<std::uint8_t>(s >> 24);
  }
  std::array<std::uint8_t, 768> pal{};
  for (std::size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<std::uint8_t>(i * 7);
  return lumen::EncodePcx(320, 200, px, pal);
}

constexpr platform::PictureForm kForms[] = {
    platform::PictureForm::kSymbolsTrueColour, platform::PictureForm::kSymbols256,
    platform::PictureForm::kSixel, platform::PictureForm::kKitty};

struct FormCost {
  double ms = 0;
  std::size_t bytes = 0;      // on average
  std::size_t lastBytes = 0;  // the last frame's, in the picture's full colours
  double error = -1;          // symbols: the mean distance from the true frame
  long unknown = 0;           // symbols: cells of a character that is no block symbol
};

bool IsSymbols(platform::PictureForm form) {
  return form == platform::PictureForm::kSymbolsTrueColour ||
         form == platform::PictureForm::kSymbols256;
}

// What a terminal of 80x25 shows of the frames it is sent.
class Terminal {
 public:
  Terminal() : vt_(vterm_new(25, 80), vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
  }
  void Take(const std::string& bytes) {
    vterm_input_write(vt_.get(), bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }
  // The summed distance of every pixel of the picture's box, in cells of
  // cellW x cellH, from the frame's colour under it; unknown counts the
  // cells whose character has no known shape (taken as blank).
  double Error(const platform::PictureBox& box, int cellW, int cellH,
               const platform::VgaFrame& frame, const platform::VgaPalette& palette,
               long& unknown) {
    const int w = box.cols * cellW, h = box.rows * cellH;
    double sum = 0;
    for (int cy = 0; cy < box.rows; ++cy) {
      for (int cx = 0; cx < box.cols; ++cx) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{box.row - 1 + cy, box.col - 1 + cx}, &cell);
        VTermColor fg = cell.fg, bg = cell.bg;
        vterm_screen_convert_color_to_rgb(screen_, &fg);
        vterm_screen_convert_color_to_rgb(screen_, &bg);
        if (cell.attrs.reverse) std::swap(fg, bg);
        std::optional<std::uint64_t> shape =
            platform::BlockShape(cell.chars[0] != 0 ? cell.chars[0] : U' ');
        if (!shape) {
          ++unknown;
          shape = 0;
        }
        for (int py = 0; py < cellH; ++py) {
          const int y = cy * cellH + py;
          for (int px = 0; px < cellW; ++px) {
            const int x = cx * cellW + px;
            const VTermColor& c = platform::ShapeCovers(*shape, px, py, cellW, cellH) ? fg : bg;
            const std::size_t i = frame[static_cast<std::size_t>((y * platform::kVgaHeight / h) *
                                                                     platform::kVgaWidth +
                                                                 x * platform::kVgaWidth / w)] *
                                  std::size_t{3};
            const double dr = c.rgb.red - palette[i] * 255 / 63;
            const double dg = c.rgb.green - palette[i + 1] * 255 / 63;
            const double db = c.rgb.blue - palette[i + 2] * 255 / 63;
            sum += std::sqrt(dr * dr + dg * dg + db * db);
          }
        }
      }
    }
    return sum;
  }

 private:
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_ = nullptr;
};

// The 63 frames of a fade in, drawn by one renderer: the time and bytes
// of a frame on average, and for symbols the error. moving: the picture is
// moved on by a pixel each frame, so that no frame's pixels are the last
// one's.
FormCost FadeCost(platform::PictureForm form, platform::PictureEncoder encoder,
                  const platform::VgaFrame& frame, const platform::VgaPalette& target,
                  bool moving) {
  const int cellW = 8, cellH = 16;
  platform::PictureRenderer r(form, cellW, cellH, 1, 1, encoder);
  std::vector<platform::VgaFrame> frames(moving ? 63 : 1, frame);
  if (moving)
    for (std::size_t j = 0; j < frames.size(); ++j)
      for (std::size_t p = 0; p < frame.size(); ++p) frames[j][p] = frame[(p + j) % frame.size()];
  Terminal term;
  std::size_t bytes = 0, last = 0;
  Clock::duration spent{};
  double error = 0;
  long unknown = 0;
  for (int j = 1; j <= 63; ++j) {
    platform::VgaPalette step{};
    for (std::size_t i = 0; i < step.size(); ++i)
      step[i] = static_cast<std::uint8_t>(std::max(0, target[i] - (63 - j)));
    const platform::VgaFrame& f = frames[moving ? static_cast<std::size_t>(j - 1) : 0];
    const auto start = Clock::now();
    const std::string shown = r.Render(f, step);
    spent += Clock::now() - start;
    last = shown.size();
    bytes += last;
    if (IsSymbols(form)) {
      term.Take(shown);
      error += term.Error(r.Box(), cellW, cellH, f, step, unknown);
    }
  }
  FormCost cost{Seconds(spent) / 63 * 1e3, bytes / 63, last};
  if (IsSymbols(form)) {
    cost.error = error / (63.0 * r.Box().cols * cellW * r.Box().rows * cellH);
    cost.unknown = unknown;
  }
  return cost;
}

// Bytes: a frame's on average, and the last frame's (full colours);
// error: the symbols' mean distance from the true frame (8-bit RGB).
void PrintHeader() {
  std::printf("  %-22s %9s %7s %7s %8s %6s | %9s %7s %7s %6s | %7s %7s\n", "form", "now", "bytes",
              "last", "of 14.3", "error", "chafa", "bytes", "last", "error", "time", "bytes");
}

std::string ErrorText(const FormCost& c) {
  if (c.error < 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f%s", c.error, c.unknown > 0 ? "?" : "");
  return buf;
}

void PrintRow(platform::PictureForm form, const FormCost& now, const FormCost& chafa) {
  std::printf("  %-22s %6.3f ms %7zu %7zu %7.1f%% %6s | %6.2f ms %7zu %7zu %6s | %6.3fx %6.3fx\n",
              std::string(platform::PictureFormName(form)).c_str(), now.ms, now.bytes,
              now.lastBytes, now.ms / (1000.0 / 70) * 100, ErrorText(now).c_str(), chafa.ms,
              chafa.bytes, chafa.lastBytes, ErrorText(chafa).c_str(), now.ms / chafa.ms,
              static_cast<double>(now.bytes) / static_cast<double>(chafa.bytes));
  if (now.unknown > 0 || chafa.unknown > 0)
    std::printf("  (?: %ld and %ld cells of a character that is no block symbol, taken as blank)\n",
                now.unknown, chafa.unknown);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path self = fs::canonical("/proc/self/exe").parent_path();
  const fs::path logo = argc > 1 ? fs::path(argv[1]) : self / "kovlogo.pcx";
  const fs::path work = fs::temp_directory_path() / ("video-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::vector<std::pair<std::string, std::string>> pictures = {{"suite logo", Slurp(logo)},
                                                               {"noise", Noise320x200()}};
  if (pictures[0].second.size() < 896) {
    std::fprintf(stderr, "video_bench: no picture at %s\n", logo.c_str());
    return 1;
  }
  std::array<std::uint8_t, 768> grey{};
  const std::vector<std::uint8_t> one = {0};
  const fs::path tiny = work / "tiny.pcx";
  std::ofstream(tiny, std::ios::binary) << lumen::EncodePcx(1, 1, one, grey);

  std::printf("PCX decode of a 320x200 picture, per picture\n");
  std::printf("  %-12s %9s %12s %12s %8s\n", "picture", "bytes", "ours", "pcxtoppm", "ratio");
  const int runs = 40;
  const double base = RunPcxtoppm(tiny, runs);
  for (const auto& [name, bytes] : pictures) {
    const fs::path file = work / (name == "noise" ? "noise.pcx" : "logo.pcx");
    std::ofstream(file, std::ios::binary) << bytes;
    const double ours = OursPerPicture(bytes);
    const double theirs = base < 0 ? -1 : (RunPcxtoppm(file, runs) - base) / runs;
    if (theirs < 0)
      std::printf("  %-12s %9zu %9.1f us %12s\n", name.c_str(), bytes.size(), ours * 1e6,
                  "(no pcxtoppm)");
    else
      std::printf("  %-12s %9zu %9.1f us %9.1f us %7.1fx\n", name.c_str(), bytes.size(), ours * 1e6,
                  theirs * 1e6, theirs / ours);
  }

  platform::VgaFrame frame{};
  platform::VgaPalette target{};
  Decode(pictures[0].second, frame, target);
  std::printf(
      "\nOne fade frame per terminal form (80x25 cells of 8x16; a retrace every 14.3 ms):\n"
      "now beside through chafa from true colour, and now / chafa\n");
  PrintHeader();
  for (platform::PictureForm form : kForms) {
    const FormCost chafa = FadeCost(form, platform::PictureEncoder::kChafa, frame, target, false);
    const FormCost now = FadeCost(form, platform::PictureEncoder::kIndexed, frame, target, false);
    PrintRow(form, now, chafa);
  }
  std::printf("\nA frame whose pixels change each time (the picture moved one pixel a frame)\n");
  PrintHeader();
  for (platform::PictureForm form : kForms) {
    const FormCost chafa = FadeCost(form, platform::PictureEncoder::kChafa, frame, target, true);
    const FormCost now = FadeCost(form, platform::PictureEncoder::kIndexed, frame, target, true);
    PrintRow(form, now, chafa);
  }
  fs::remove_all(work);
  return 0;
}
