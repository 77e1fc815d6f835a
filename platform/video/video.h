// The VGA adapter: the BIOS video modes 03h (80x25 colour text) and 13h
// (320x200 in 256 colours), the frame of mode 13h at A000h, the 256 colour
// registers of 6 bits each, the vertical retrace of a 70 Hz display, the
// 30-row text mode of a reprogrammed CRT controller, and the BIOS display
// queries. The adapter keeps the state; a back end (VideoOutput) shows it:
// frames recorded with their virtual time (headless) or drawn in a
// terminal.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class Screen;

inline constexpr int kVgaWidth = 320;
inline constexpr int kVgaHeight = 200;
inline constexpr std::size_t kVgaFrameBytes = 64000;
inline constexpr std::size_t kVgaPaletteBytes = 768;
// One retrace every 1/70 s; the ticks of the retrace clock are counted in
// microseconds from the machine's start.
inline constexpr int kRetraceHz = 70;

using VgaFrame = std::array<std::uint8_t, kVgaFrameBytes>;
using VgaPalette = std::array<std::uint8_t, kVgaPaletteBytes>;  // r, g, b of 0-63 each

namespace bios {
inline constexpr int kText80x25 = 0x03;
inline constexpr int kVga320x200 = 0x13;
}  // namespace bios

// What a back end shows of the adapter.
class VideoOutput {
 public:
  virtual ~VideoOutput() = default;

  // The retrace clock: microseconds since the machine started, and a wait
  // until a moment of it.
  virtual std::int64_t NowUs() = 0;
  virtual void SleepUntilUs(std::int64_t us) = 0;

  // A BIOS mode set has happened (the frame and the palette as it leaves
  // them). Mode 03h: the text screen takes over again.
  virtual void ModeSet(int mode, const VgaFrame& frame, const VgaPalette& palette) = 0;
  // The colour registers were written at the retrace at atUs. late: the
  // next retrace has passed already, so the frame may be left undrawn until
  // Present (a back end that cannot keep up skips it).
  virtual void PaletteSet(const VgaFrame& frame, const VgaPalette& palette, std::int64_t atUs,
                          bool late) = 0;
  // A frame left undrawn is drawn now (the program waits, reads a key or
  // leaves the mode).
  virtual void Present() {}
  // The 30-row text mode was set (the terminal may be asked to grow).
  virtual void TextRows(int /*rows*/) {}

  // A colour display is attached (the display queries answer VGA).
  virtual bool ColourDisplay() = 0;
  // Input has arrived that the program has not read, while the graphics
  // mode is on (so that a key that stops a fade stays where it is for the
  // program that started this one).
  virtual bool InputWaiting() { return false; }
};

class Video {
 public:
  // The text screen that the text modes show.
  explicit Video(Screen& text);
  ~Video();
  Video(const Video&) = delete;
  Video& operator=(const Video&) = delete;

  // The back end; the machine starts with one that shows nothing.
  void SetOutput(std::unique_ptr<VideoOutput> out);
  // Called at every BIOS text-mode set, which also loads the ROM's
  // character set again.
  void OnTextModeSet(std::function<void()> fn) { onTextModeSet_ = std::move(fn); }
  VideoOutput& Output() { return *out_; }

  // BIOS video function 00h with 03h or 13h (other modes are ignored).
  // Mode 13h clears the frame to colour 0 and loads the default colours;
  // mode 03h clears the text screen at 80x25 and gives back the standard
  // colours.
  void SetMode(int mode);
  int Mode() const { return mode_; }
  // Back to the text mode with the text screen as it stands (a run-time
  // error report, or a program that ends in the graphics mode).
  void ShowText();
  bool Graphics() const { return mode_ == bios::kVga320x200; }

  // Video memory of mode 13h: row * 320 + column.
  std::uint8_t* Frame() { return frame_.data(); }
  const VgaFrame& FrameBytes() const { return frame_; }

  // Waits for the next vertical retrace (never the one that the previous
  // wait returned at). Right after a palette write that the back end was
  // slow to show, the retraces missed meanwhile (up to a quarter second)
  // come at once, so that a fade keeps its length however long drawing
  // takes.
  void WaitRetrace();
  // SetPalette: waits for a retrace, then writes all 256 colour registers
  // from index 0 (768 bytes of 0-63; higher values keep their low six bits).
  void SetPalette(const std::uint8_t* rgb768);
  const VgaPalette& Palette() const { return palette_; }
  // The retrace that the last wait returned at, in microseconds.
  std::int64_t LastRetraceUs() const;

  // The text mode of 80 columns and 30 rows that the CRT controller gives
  // at 480 lines (set after mode 03h): the text screen cleared at that size.
  void SetTextRows(int rows);

  // BIOS video function 1Ah, subfunction 00h: al is 1Ah when supported;
  // active and alternate are display codes (8: VGA with colour display).
  struct DisplayCombination {
    int al = 0;
    int active = 0xFF;
    int alternate = 0;
  };
  DisplayCombination ReadDisplayCombination();
  // BIOS video function 12h, BL = 10h: the EGA information. bx and cx are
  // the registers as set before the call; an adapter without EGA support
  // leaves them as they are.
  void EgaInformation(std::uint16_t& bx, std::uint16_t& cx);

  // See VideoOutput.
  void Present() { out_->Present(); }
  bool InputWaiting() { return Graphics() && out_->InputWaiting(); }

 private:
  std::function<void()> onTextModeSet_;
  Screen& text_;
  std::unique_ptr<VideoOutput> out_;
  int mode_ = bios::kText80x25;
  VgaFrame frame_{};
  VgaPalette palette_{};
  std::int64_t lastTick_ = -1;
  std::int64_t lastReturnUs_ = 0;  // when the last palette write was shown
};

// The standard VGA colours of mode 13h (the first 16 are the text colours).
VgaPalette DefaultVgaPalette();

}  // namespace platform
