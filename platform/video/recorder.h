// The headless display: every mode set and every write of the colour
// registers is kept as a frame (pixels and colours) with the moment of the
// virtual clock at which it was shown, so that a test reads what the user
// saw when.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/video/video.h"

namespace platform {

struct VideoRecord {
  enum class Kind { kModeSet, kPalette } kind = Kind::kPalette;
  int mode = bios::kText80x25;
  std::int64_t atUs = 0;  // on the machine's virtual clock
  std::shared_ptr<const VgaFrame> pixels;
  VgaPalette palette{};

  // The colour (r, g, b of 0-63) that pixel (x, y) showed.
  std::array<int, 3> Rgb(int x, int y) const;
  std::uint8_t Index(int x, int y) const;
};

class VideoRecorder final : public VideoOutput {
 public:
  // elapsedMs: the machine's pauses so far; the retrace waits add to them.
  explicit VideoRecorder(std::function<std::int64_t()> elapsedMs)
      : elapsedMs_(std::move(elapsedMs)) {}

  std::int64_t NowUs() override { return elapsedMs_() * 1000 + waitedUs_; }
  void SleepUntilUs(std::int64_t us) override;
  void ModeSet(int mode, const VgaFrame& frame, const VgaPalette& palette) override;
  void PaletteSet(const VgaFrame& frame, const VgaPalette& palette, std::int64_t atUs,
                  bool late) override;
  void TextRows(int rows) override { textRows_.push_back(rows); }
  bool ColourDisplay() override { return colour_; }

  void SetColourDisplay(bool colour) { colour_ = colour; }
  // Called with each record as it is made (a test types a key at a chosen
  // frame).
  void SetObserver(std::function<void(const VideoRecord&)> fn) { observer_ = std::move(fn); }
  const std::vector<VideoRecord>& Records() const { return records_; }
  // The palette writes only, in order.
  std::vector<const VideoRecord*> PaletteSets() const;
  const std::vector<int>& TextRowRequests() const { return textRows_; }
  // Time spent waiting for retraces.
  std::int64_t RetraceWaitUs() const { return waitedUs_; }

 private:
  void Add(VideoRecord::Kind kind, int mode, const VgaFrame& frame, const VgaPalette& palette,
           std::int64_t atUs);

  std::function<std::int64_t()> elapsedMs_;
  std::int64_t waitedUs_ = 0;
  bool colour_ = true;
  int mode_ = bios::kText80x25;
  std::vector<VideoRecord> records_;
  std::vector<int> textRows_;
  std::function<void(const VideoRecord&)> observer_;
};

}  // namespace platform
