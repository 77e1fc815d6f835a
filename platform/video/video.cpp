#include "platform/video/video.h"

#include <algorithm>

#include "platform/screen.h"

namespace platform {

namespace {

// The display that shows nothing: a colour VGA on a clock that only moves
// when it is waited for.
class NoVideoOutput final : public VideoOutput {
 public:
  std::int64_t NowUs() override { return now_; }
  void SleepUntilUs(std::int64_t us) override { now_ = std::max(now_, us); }
  void ModeSet(int, const VgaFrame&, const VgaPalette&) override {}
  void PaletteSet(const VgaFrame&, const VgaPalette&, std::int64_t, bool) override {}
  bool ColourDisplay() override { return true; }

 private:
  std::int64_t now_ = 0;
};

// Microseconds of retrace k, and the first retrace at or after t.
std::int64_t TickUs(std::int64_t k) {
  return k * 1000000 / kRetraceHz;
}
std::int64_t TickAtOrAfter(std::int64_t us) {
  std::int64_t k = us * kRetraceHz / 1000000;
  while (TickUs(k) < us) ++k;
  return k;
}

// How far behind a program may fall and still be given the retraces it
// missed.
constexpr std::int64_t kCatchUpUs = 250000;

}  // namespace

Video::Video(Screen& text) : text_(text), out_(std::make_unique<NoVideoOutput>()) {}
Video::~Video() = default;

void Video::SetOutput(std::unique_ptr<VideoOutput> out) {
  out_ = out ? std::move(out) : std::make_unique<NoVideoOutput>();
}

void Video::SetMode(int mode) {
  if (mode != bios::kText80x25 && mode != bios::kVga320x200) return;
  out_->Present();
  mode_ = mode;
  frame_.fill(0);
  palette_ = DefaultVgaPalette();
  if (mode == bios::kText80x25) {
    text_.SetMode(TextMode{80, 25});
    if (onTextModeSet_) onTextModeSet_();
  }
  out_->ModeSet(mode, frame_, palette_);
}

void Video::ShowText() {
  if (!Graphics()) return;
  out_->Present();
  mode_ = bios::kText80x25;
  out_->ModeSet(mode_, frame_, palette_);
}

std::int64_t Video::LastRetraceUs() const {
  return lastTick_ < 0 ? 0 : TickUs(lastTick_);
}

void Video::WaitRetrace() {
  const std::int64_t now = out_->NowUs();
  std::int64_t k = std::max(lastTick_ + 1, TickAtOrAfter(now));
  // Straight after the previous palette write (the back end took long to
  // show it), the retraces missed meanwhile come at once.
  const bool inSequence = lastTick_ >= 0 && now - lastReturnUs_ < TickUs(1);
  if (inSequence && TickUs(lastTick_ + 1) >= now - kCatchUpUs) k = lastTick_ + 1;
  if (TickUs(k) > now) out_->SleepUntilUs(TickUs(k));
  lastTick_ = k;
}

void Video::SetPalette(const std::uint8_t* rgb768) {
  WaitRetrace();
  for (std::size_t i = 0; i < kVgaPaletteBytes; ++i)
    palette_[i] = static_cast<std::uint8_t>(rgb768[i] & 0x3F);
  const bool late = out_->NowUs() >= TickUs(lastTick_ + 1);
  out_->PaletteSet(frame_, palette_, TickUs(lastTick_), late);
  lastReturnUs_ = out_->NowUs();
}

void Video::SetTextRows(int rows) {
  text_.SetMode(TextMode{80, rows});
  if (onTextModeSet_) onTextModeSet_();
  out_->TextRows(rows);
}

Video::DisplayCombination Video::ReadDisplayCombination() {
  DisplayCombination dc;
  if (!out_->ColourDisplay()) return dc;  // function not supported
  dc.al = 0x1A;
  dc.active = 0x08;  // VGA, colour analog display
  dc.alternate = 0x00;
  return dc;
}

void Video::EgaInformation(std::uint16_t& bx, std::uint16_t& cx) {
  if (!out_->ColourDisplay()) return;
  bx = 0x0003;  // colour mode, 256 KB of video memory
  cx = 0x0009;  // feature bits 0, switches: enhanced colour display
}

VgaPalette DefaultVgaPalette() {
  VgaPalette p{};
  auto set = [&p](int i, int r, int g, int b) {
    p[static_cast<std::size_t>(i) * 3] = static_cast<std::uint8_t>(r);
    p[static_cast<std::size_t>(i) * 3 + 1] = static_cast<std::uint8_t>(g);
    p[static_cast<std::size_t>(i) * 3 + 2] = static_cast<std::uint8_t>(b);
  };
  // The 16 text colours.
  constexpr int kText[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) set(i, kText[i][0], kText[i][1], kText[i][2]);
  // A grey ramp.
  constexpr int kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) set(16 + i, kGrey[i], kGrey[i], kGrey[i]);
  // The colour wheel in 24 hues, at three saturations and three
  // brightnesses: 216 colours from index 32; 248 to 255 stay black.
  constexpr int kSat[3][2] = {{63, 0}, {63, 31}, {63, 45}};  // high and low component
  constexpr int kDim[3] = {4, 2, 1};                         // quarters of full brightness
  int index = 32;
  for (int dim : kDim) {
    for (const auto& sat : kSat) {
      const int hi = sat[0] * dim / 4, lo = sat[1] * dim / 4;
      for (int step = 0; step < 24; ++step, ++index) {
        const int pos = step % 4;
        const int up = lo + (hi - lo) * pos / 4, down = hi - (hi - lo) * pos / 4;
        constexpr int kR[6] = {2, 1, 0, 0, 3, 2}, kG[6] = {3, 2, 2, 1, 0, 0},
                      kB[6] = {0, 0, 3, 2, 2, 1};  // 0 lo, 1 down, 2 hi, 3 up
        const int pick[4] = {lo, down, hi, up};
        const int seg = step / 4;
        set(index, pick[kR[seg]], pick[kG[seg]], pick[kB[seg]]);
      }
    }
  }
  return p;  // 248 to 255 stay black
}

}  // namespace platform
