#include "platform/video/picture.h"

#include <algorithm>
#include <cstdint>

#include "platform/video/chafa_library.h"

namespace platform {

namespace {

std::string At(int col, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// Synchronised output: the terminals that know it show a frame whole.
constexpr std::string_view kBeginFrame = "\x1b[?2026h";
constexpr std::string_view kEndFrame = "\x1b[?2026l";
constexpr std::string_view kKittyDeleteAll = "\x1b_Ga=d,d=A,q=2\x1b\\";
constexpr std::string_view kSixelCursorBeside = "\x1b[?8452h";

}  // namespace

std::string_view PictureFormName(PictureForm form) {
  switch (form) {
    case PictureForm::kSymbolsTrueColour:
      return "symbols (true colour)";
    case PictureForm::kSymbols256:
      return "symbols (256 colours)";
    case PictureForm::kSixel:
      return "sixel";
    case PictureForm::kKitty:
      return "kitty";
  }
  return "?";
}

PictureBox FitPicture(int cellW, int cellH, int rows) {
  cellW = std::max(cellW, 1);
  cellH = std::max(cellH, 1);
  rows = std::clamp(rows, 1, 25);
  // In whole numbers (n / d to the nearest, halves up): the program needs
  // no maths library for it.
  const auto nearest = [](long n, long d) { return static_cast<int>((2 * n + d) / (2 * d)); };
  const long areaW = 80L * cellW, areaH = static_cast<long>(rows) * cellH;
  PictureBox b;
  if (areaW * 3 > areaH * 4) {
    b.cols = nearest(areaH * 4, 3L * cellW);
    b.rows = nearest(areaH, cellH);
  } else {
    b.cols = nearest(areaW, cellW);
    b.rows = nearest(areaW * 3, 4L * cellH);
  }
  b.cols = std::clamp(b.cols, 1, 80);
  b.rows = std::clamp(b.rows, 1, rows);
  b.col = 1 + (80 - b.cols) / 2;
  b.row = 1 + (rows - b.rows) / 2;
  return b;
}

struct PictureRenderer::Chafa {
  std::shared_ptr<const ChafaLibrary> lib;
  std::string why;  // why there is no library
  ChafaCanvasConfig* config = nullptr;
  ChafaSymbolMap* symbols = nullptr;
  ChafaCanvas* canvas = nullptr;
  ChafaTermInfo* term = nullptr;
  ~Chafa() {
    if (!lib) return;
    if (canvas) lib->canvasUnref(canvas);
    if (symbols) lib->symbolMapUnref(symbols);
    if (config) lib->canvasConfigUnref(config);
    if (term) lib->termInfoUnref(term);
  }
};

PictureRenderer::PictureRenderer(PictureForm form, int cellW, int cellH, int originCol,
                                 int originRow, PictureEncoder encoder)
    : form_(form),
      encoder_(encoder),
      cellW_(std::max(cellW, 1)),
      cellH_(std::max(cellH, 1)),
      originCol_(originCol),
      originRow_(originRow),
      box_(FitPicture(cellW, cellH, form == PictureForm::kSixel ? 24 : 25)) {
  if (encoder_ == PictureEncoder::kChafa) {
    StartChafa();
  } else if (form_ == PictureForm::kSixel) {
    sixel_ = std::make_unique<SixelPicture>(box_.cols * cellW_, box_.rows * cellH_);
  } else if (form_ == PictureForm::kKitty) {
    kitty_ = std::make_unique<KittyPicture>(box_.cols, box_.rows);
  } else {
    // chafa chooses the symbols.
    chafa_ = std::make_unique<Chafa>();
    chafa_->lib = ChafaLibrary::Load(&chafa_->why);
    if (chafa_->lib)
      symbols_ = std::make_unique<SymbolPicture>(chafa_->lib, box_.cols, box_.rows, cellW_, cellH_,
                                                 form_ == PictureForm::kSymbols256);
  }
}

void PictureRenderer::StartChafa() {
  chafa_ = std::make_unique<Chafa>();
  Chafa& c = *chafa_;
  c.lib = ChafaLibrary::Load(&c.why);
  if (!c.lib) return;
  const ChafaLibrary& lib = *c.lib;
  c.config = lib.canvasConfigNew();
  lib.setGeometry(c.config, box_.cols, box_.rows);
  if (form_ == PictureForm::kKitty) {
    // The terminal scales a kitty picture to its cells: sent at about the
    // frame's own 320x200 it is a fraction of the bytes.
    lib.setCellGeometry(c.config, (kVgaWidth + box_.cols - 1) / box_.cols,
                        (kVgaHeight + box_.rows - 1) / box_.rows);
  } else {
    lib.setCellGeometry(c.config, cellW_, cellH_);
  }
  switch (form_) {
    case PictureForm::kSymbolsTrueColour:
    case PictureForm::kSymbols256:
      lib.setPixelMode(c.config, CHAFA_PIXEL_MODE_SYMBOLS);
      lib.setCanvasMode(c.config, form_ == PictureForm::kSymbols256 ? CHAFA_CANVAS_MODE_INDEXED_240
                                                                    : CHAFA_CANVAS_MODE_TRUECOLOR);
      c.symbols = lib.BlockSymbols();
      lib.setSymbolMap(c.config, c.symbols);
      break;
    case PictureForm::kSixel:
      lib.setPixelMode(c.config, CHAFA_PIXEL_MODE_SIXELS);
      lib.setCanvasMode(c.config, CHAFA_CANVAS_MODE_TRUECOLOR);
      break;
    case PictureForm::kKitty:
      lib.setPixelMode(c.config, CHAFA_PIXEL_MODE_KITTY);
      lib.setCanvasMode(c.config, CHAFA_CANVAS_MODE_TRUECOLOR);
      break;
  }
  // A fade is 63 frames in 0.9 s: speed before the finest choice of symbol.
  lib.setWorkFactor(c.config, 0.2f);
  lib.setDitherMode(c.config, CHAFA_DITHER_MODE_NONE);
  c.canvas = lib.canvasNew(c.config);
  // The sequences of every form, whatever the terminal is called.
  c.term = lib.termDbGetFallbackInfo(lib.termDbGetDefault());
  rgba_.resize(static_cast<std::size_t>(kVgaWidth) * kVgaHeight * 4);
}

PictureRenderer::~PictureRenderer() = default;

std::string PictureRenderer::Render(const VgaFrame& frame, const VgaPalette& palette) {
  if (encoder_ == PictureEncoder::kChafa) return RenderWithChafa(frame, palette);
  if (Symbols() && !symbols_) return NoPicture();
  std::string bytes(kBeginFrame);
  if (symbols_) {
    symbols_->Append(frame, palette, originCol_ + box_.col - 1, originRow_ + box_.row - 1, bytes);
  } else {
    // A sixel picture leaves the cursor beside itself, not below, so that
    // one reaching the last row does not scroll the screen.
    if (sixel_) bytes += kSixelCursorBeside;
    bytes += At(originCol_ + box_.col - 1, originRow_ + box_.row - 1);
    if (sixel_)
      sixel_->Append(frame, palette, bytes);
    else
      kitty_->Append(frame, palette, bytes);  // in the place of the one before
  }
  bytes += "\x1b[0m";
  bytes += kEndFrame;
  return bytes;
}

std::string PictureRenderer::NoPicture() const {
  // No picture can be drawn: the area says why, in the middle.
  const std::string text = ("No picture: " + chafa_->why).substr(0, 78);
  return Blackout() + "\x1b[0m" +
         At(originCol_ + (80 - static_cast<int>(text.size())) / 2, originRow_ + 12) + text;
}

std::string PictureRenderer::RenderWithChafa(const VgaFrame& frame, const VgaPalette& palette) {
  if (!chafa_->lib) return NoPicture();
  // The colour registers as 8-bit colours, then the pixels through them.
  std::uint32_t lut[256];
  for (std::size_t i = 0; i < 256; ++i) {
    auto c8 = [&](std::size_t k) {
      return static_cast<std::uint32_t>((palette[i * 3 + k] & 0x3F) * 255 / 63);
    };
    lut[i] = c8(0) | (c8(1) << 8) | (c8(2) << 16) | 0xFF000000u;
  }
  auto* out = reinterpret_cast<unsigned char*>(rgba_.data());
  for (std::size_t p = 0; p < kVgaFrameBytes; ++p) {
    const std::uint32_t v = lut[frame[p]];
    out[p * 4] = static_cast<unsigned char>(v);
    out[p * 4 + 1] = static_cast<unsigned char>(v >> 8);
    out[p * 4 + 2] = static_cast<unsigned char>(v >> 16);
    out[p * 4 + 3] = 0xFF;
  }
  const ChafaLibrary& lib = *chafa_->lib;
  lib.drawAllPixels(chafa_->canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, out, kVgaWidth, kVgaHeight,
                    kVgaWidth * 4);
  GString* printed = lib.canvasPrint(chafa_->canvas, chafa_->term);
  const std::string_view text(printed->str, printed->len);
  std::string bytes(kBeginFrame);
  const int col = originCol_ + box_.col - 1, row = originRow_ + box_.row - 1;
  if (Symbols()) {
    // Row by row, each put in its place (never a line feed that could
    // scroll the terminal).
    std::size_t start = 0;
    for (int r = 0; r < box_.rows && start <= text.size(); ++r) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      bytes += At(col, row + r);
      bytes.append(text.substr(start, end - start));
      start = end + 1;
    }
  } else {
    if (form_ == PictureForm::kKitty) bytes += kKittyDeleteAll;
    // A sixel picture leaves the cursor beside itself, not below, so that
    // one reaching the last row does not scroll the screen.
    if (form_ == PictureForm::kSixel) bytes += kSixelCursorBeside;
    bytes += At(col, row);
    bytes.append(text);
  }
  bytes += "\x1b[0m";
  bytes += kEndFrame;
  lib.stringFree(printed, TRUE);
  return bytes;
}

std::string PictureRenderer::Blackout() const {
  std::string bytes(kBeginFrame);
  bytes += Remove();
  bytes += form_ == PictureForm::kSymbols256 ? "\x1b[0m\x1b[48;5;16m" : "\x1b[0m\x1b[48;2;0;0;0m";
  const std::string blank(80, ' ');
  for (int r = 0; r < 25; ++r) bytes += At(originCol_, originRow_ + r) + blank;
  bytes += "\x1b[0m";
  bytes += kEndFrame;
  return bytes;
}

std::string PictureRenderer::Remove() const {
  if (kitty_) return KittyPicture::Delete();
  if (form_ == PictureForm::kKitty) return std::string(kKittyDeleteAll);
  if (form_ == PictureForm::kSixel) return "\x1b[?8452l";  // the cursor as it was
  return {};
}

}  // namespace platform
