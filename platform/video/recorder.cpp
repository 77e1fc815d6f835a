/*
 * Records what a display would have shown. Mode sets and palette writes both end in Add, which
 * stores a record and passes it to the observer, and the queries read the records back. No call
 * sleeps: a wait only moves the clock that stamps the mode sets.
 */
#include "platform/video/recorder.h"

#include <algorithm>
#include <cstring>

namespace platform {

std::uint8_t VideoRecord::Index(int x, int y) const {
  // A record without pixels or a point off the frame reads as index 0, so Rgb gives the colour of
  // entry 0 there.
  if (!pixels || x < 0 || y < 0 || x >= kVgaWidth || y >= kVgaHeight) return 0;
  return (*pixels)[static_cast<std::size_t>(y) * kVgaWidth + static_cast<std::size_t>(x)];
}

std::array<int, 3> VideoRecord::Rgb(int x, int y) const {
  const std::size_t i = Index(x, y) * std::size_t{3};
  return {palette[i], palette[i + 1], palette[i + 2]};
}

void VideoRecorder::SleepUntilUs(std::int64_t us) {
  // A moment already past adds nothing, so the clock never runs back. At 5000, a wait until 19000
  // adds 14000.
  waitedUs_ += std::max<std::int64_t>(0, us - NowUs());
}

void VideoRecorder::ModeSet(int mode, const VgaFrame& frame, const VgaPalette& palette) {
  // Kept because later palette records take their mode from here.
  mode_ = mode;
  Add(VideoRecord::Kind::kModeSet, mode, frame, palette, NowUs());
}

void VideoRecorder::PaletteSet(const VgaFrame& frame, const VgaPalette& palette, std::int64_t atUs,
                               bool /*late*/) {
  Add(VideoRecord::Kind::kPalette, mode_, frame, palette, atUs);
}

void VideoRecorder::Add(VideoRecord::Kind kind, int mode, const VgaFrame& frame,
                        const VgaPalette& palette, std::int64_t atUs) {
  VideoRecord r;
  r.kind = kind;
  r.mode = mode;
  r.atUs = atUs;
  r.palette = palette;
  // Pixels are shared with the previous record while they stay the same
  // (a fade changes only the colours).
  if (!records_.empty() && records_.back().pixels &&
      std::memcmp(records_.back().pixels->data(), frame.data(), frame.size()) == 0)
    r.pixels = records_.back().pixels;
  else
    r.pixels = std::make_shared<const VgaFrame>(frame);
  records_.push_back(std::move(r));
  if (observer_) observer_(records_.back());
}

std::vector<const VideoRecord*> VideoRecorder::PaletteSets() const {
  std::vector<const VideoRecord*> out;
  // The pointers lead into records_ and hold only until the next record is added, which may move
  // them all.
  for (const VideoRecord& r : records_)
    if (r.kind == VideoRecord::Kind::kPalette) out.push_back(&r);
  return out;
}

}  // namespace platform
