// The VGA picture on a terminal that takes 100 KB a second: a
// pseudo-terminal whose other side reads at that rate and answers the
// graphics queries as a sixel, a kitty or a text terminal does. The fade
// keeps its time on the real clock, the terminal gets fewer frames than
// the fade has, and the last one it gets is the fade's last.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen.h"
#include "platform/testing/picture_decode.h"
#include "platform/testing/vterm_screen.h"
#include "platform/video/sixel.h"
#include "platform/video/terminal_video.h"
#include "platform/video/video.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

enum class Kind { kSixel, kKitty, kText };

// The other side of the pseudo-terminal: reads no faster than the rate
// and answers the queries in the order they come, as the terminal reads
// them.
class SlowTerminal {
 public:
  SlowTerminal(Kind kind, int bytesPerSecond) : kind_(kind), rate_(bytesPerSecond) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ws.ws_xpixel = 640;  // cells of 8x16
    ws.ws_ypixel = 400;
    ok_ = ::openpty(&master_, &slave_, nullptr, nullptr, &ws) == 0;
    if (!ok_) return;
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    reader_ = std::thread([this] { Read(); });
  }
  ~SlowTerminal() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (ok_) {
      ::close(master_);
      ::close(slave_);
    }
  }
  bool Ok() const { return ok_; }
  int Slave() const { return slave_; }
  std::string Got() {
    std::lock_guard<std::mutex> lock(m_);
    return got_;
  }

 private:
  void Read() {
    const auto start = Clock::now();
    std::size_t total = 0, scanned = 0;
    while (!stop_) {
      // No more than the rate allows so far.
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      const double allowed = elapsed * rate_ - static_cast<double>(total);
      if (allowed < 1) {
        ::poll(nullptr, 0, 1);
        continue;
      }
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      char buf[1024];
      const ssize_t n =
          ::read(master_, buf, std::min(sizeof buf, static_cast<std::size_t>(allowed)));
      if (n <= 0) continue;
      total += static_cast<std::size_t>(n);
      std::string answers;
      {
        std::lock_guard<std::mutex> lock(m_);
        got_.append(buf, static_cast<std::size_t>(n));
        // The queries that have come in whole, in order.
        for (;;) {
          const std::size_t da1 = got_.find("\x1b[c", scanned);
          const std::size_t regs = got_.find("\x1b[?1;1;0S", scanned);
          const std::size_t kitty = got_.find("\x1b_Gi=31,", scanned);
          const std::size_t first = std::min({da1, regs, kitty});
          if (first == std::string::npos) break;
          if (first == da1) {
            answers += kind_ == Kind::kSixel ? "\x1b[?62;4c" : "\x1b[?62c";
            scanned = da1 + 3;
          } else if (first == regs) {
            if (kind_ == Kind::kSixel) answers += "\x1b[?1;0;256S";
            scanned = regs + 9;
          } else {
            if (kind_ == Kind::kKitty) answers += "\x1b_Gi=31;OK\x1b\\";
            scanned = kitty + 8;
          }
        }
      }
      if (!answers.empty() && ::write(master_, answers.data(), answers.size()) < 0) return;
    }
  }

  Kind kind_;
  double rate_;
  int master_ = -1, slave_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::mutex m_;
  std::string got_;
};

// Blocks of many colours over four quarters: frames of tens of KB, more
// than the terminal takes in a quarter second.
VgaFrame Sky() {
  VgaFrame f{};
  for (int y = 0; y < kVgaHeight; ++y)
    for (int x = 0; x < kVgaWidth; ++x) {
      const std::uint32_t block = static_cast<std::uint32_t>(y / 4 * 80 + x / 4);
      f[static_cast<std::size_t>(y * kVgaWidth + x)] = static_cast<std::uint8_t>(
          y < 100 ? 16 + (block * 2654435761u >> 16) % 200 : 1 + (x >= 160) + 2 * (y >= 150));
    }
  return f;
}
VgaPalette SkyColours() {
  VgaPalette p{};
  for (std::size_t i = 0; i < 256; ++i) {
    p[i * 3] = static_cast<std::uint8_t>((i * 5) % 64);
    p[i * 3 + 1] = static_cast<std::uint8_t>((i * 3) % 64);
    p[i * 3 + 2] = static_cast<std::uint8_t>(63 - i % 64);
  }
  const int c[5][3] = {{0, 0, 0}, {63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 0}};
  for (std::size_t i = 0; i < 5; ++i)
    for (std::size_t k = 0; k < 3; ++k) p[i * 3 + k] = static_cast<std::uint8_t>(c[i][k]);
  return p;
}

int Count(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(VideoPacing, SlowTerminalGetsFewerFramesTheFadeKeepsItsTimeAndEndsOnItsLastFrame) {
  constexpr int kRate = 100 * 1000;
  constexpr double kPlannedS = 63.0 / kRetraceHz;
  for (Kind kind : {Kind::kSixel, Kind::kKitty, Kind::kText}) {
    const char* name = kind == Kind::kSixel ? "sixel" : kind == Kind::kKitty ? "kitty" : "text";
    SCOPED_TRACE(name);
    SlowTerminal term(kind, kRate);
    ASSERT_TRUE(term.Ok());
    std::string keys;
    TerminalVideoHooks hooks;
    hooks.outFd = term.Slave();
    hooks.inFd = term.Slave();
    hooks.takeInput = [&keys](std::string_view b) { keys.append(b); };
    Screen text;
    Video video(text);
    video.SetOutput(MakeTerminalVideo(std::move(hooks)));
    video.SetMode(bios::kVga320x200);
    keys.clear();  // the answers to the queries about the terminal
    const VgaFrame sky = Sky();
    std::copy(sky.begin(), sky.end(), video.Frame());
    const VgaPalette target = SkyColours();

    // The fade in, as the logo viewer does it.
    const auto start = Clock::now();
    VgaPalette step{};
    for (int j = 1; j <= 63; ++j) {
      for (std::size_t i = 0; i < step.size(); ++i)
        step[i] = static_cast<std::uint8_t>(std::max(0, target[i] - (63 - j)));
      video.SetPalette(step.data());
    }
    const double fade = std::chrono::duration<double>(Clock::now() - start).count();
    video.Present();  // the hold: the last frame is drawn
    EXPECT_NEAR(fade, kPlannedS, kPlannedS * 0.1);

    const std::string got = term.Got();
    const std::size_t last = kind == Kind::kSixel   ? got.rfind("\x1bP")
                             : kind == Kind::kKitty ? got.rfind("\x1b_Ga=T")
                                                    : got.rfind("\x1b[?2026h");
    ASSERT_NE(last, std::string::npos);
    // Fewer frames than the fade has (the mode set's blackout is one more
    // synchronised update).
    const int frames = kind == Kind::kSixel   ? Count(got, "\x1bP")
                       : kind == Kind::kKitty ? Count(got, "\x1b_Ga=T")
                                              : Count(got, "\x1b[?2026h") - 1;
    EXPECT_GE(frames, 2);
    EXPECT_LT(frames, 63);
    std::printf("  %s: %d frames, %zu bytes, fade %.3f s\n", name, frames, got.size(), fade);

    // The last frame shows the fade's last colours.
    if (kind == Kind::kSixel) {
      const std::optional<testing::SixelImage> img = testing::DecodeSixel(got.substr(last));
      ASSERT_TRUE(img.has_value());
      for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t k = 0; k < 3; ++k)
          ASSERT_EQ(VgaFromSixelPercent(img->registers[i][k]), target[i * 3 + k]) << i;
      EXPECT_EQ(img->At(img->width - 1, img->height - 1), 4);
    } else if (kind == Kind::kKitty) {
      const std::optional<testing::KittyImage> img =
          testing::DecodeLastKittyImage(got.substr(last));
      ASSERT_TRUE(img.has_value());
      ASSERT_EQ(img->pixels.size(), kVgaFrameBytes * 3);
      for (std::size_t p : {std::size_t{0}, std::size_t{64000 - 1}, std::size_t{150 * 320 + 5}})
        for (std::size_t k = 0; k < 3; ++k)
          EXPECT_EQ(static_cast<unsigned char>(img->pixels[p * 3 + k]),
                    target[sky[p] * std::size_t{3} + k] * 255 / 63);
    } else {
      testing::VtermScreen screen(25, 80);
      screen.Feed(got);
      // The yellow quarter at the bottom right, in its full colour.
      const VTermScreenCell cell = screen.CellAt(60, 24);
      const VTermColor c = screen.Rgb(cell.chars[0] == 0x2588 ? cell.fg : cell.bg);
      EXPECT_GT(c.rgb.red, 200);
      EXPECT_GT(c.rgb.green, 200);
      EXPECT_LT(c.rgb.blue, 60);
    }
    EXPECT_EQ(keys.find('c'), std::string::npos) << "an answer went to the keyboard";
    video.SetMode(bios::kText80x25);
  }
}

}  // namespace
}  // namespace platform
