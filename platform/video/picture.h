// The frame of mode 13h as a terminal picture: in Unicode symbols (true
// colour or 256 colours, drawn with libchafa), as sixels or with the kitty
// graphics protocol. The picture fills the 80x25 text area at the 4:3
// shape of a VGA screen, centred.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/video/kitty.h"
#include "platform/video/sixel.h"
#include "platform/video/symbols.h"
#include "platform/video/video.h"

namespace platform {

enum class PictureForm { kSymbolsTrueColour, kSymbols256, kSixel, kKitty };
std::string_view PictureFormName(PictureForm form);

// How a form is made from the frame's palette indices (kIndexed): sixels
// with a colour register for each palette entry, kitty frames deflated,
// symbols chosen once for a picture and coloured again for each frame; or
// through chafa from the frame in true colour, each frame anew (kChafa),
// for a terminal with fewer colour registers than the 256 of the palette.
enum class PictureEncoder { kIndexed, kChafa };

// Where the picture stands, in text cells (1-based) of the 80x25 area.
struct PictureBox {
  int col = 1, row = 1;
  int cols = 80, rows = 25;
};
// The 4:3 box inside the top rows (25: all) of 80x25 cells of cellW x
// cellH pixels. A sixel picture keeps off the last row: a terminal scrolls
// the screen when one ends there.
PictureBox FitPicture(int cellW, int cellH, int rows = 25);

class PictureRenderer {
 public:
  // origin: where the 80x25 area's top-left cell stands on the terminal.
  PictureRenderer(PictureForm form, int cellW, int cellH, int originCol = 1, int originRow = 1,
                  PictureEncoder encoder = PictureEncoder::kIndexed);
  ~PictureRenderer();
  PictureRenderer(const PictureRenderer&) = delete;
  PictureRenderer& operator=(const PictureRenderer&) = delete;

  PictureForm Form() const { return form_; }
  PictureEncoder Encoder() const { return encoder_; }
  const PictureBox& Box() const { return box_; }
  // The bytes that show the frame in its colours (6-bit registers).
  std::string Render(const VgaFrame& frame, const VgaPalette& palette);
  // The bytes that paint the 80x25 area black.
  std::string Blackout() const;
  // The bytes that take the pictures off again before the text screen is
  // drawn anew (kitty: the delete command; sixel: the cursor's placement
  // after a picture as it was; the text screen is drawn whole over them).
  std::string Remove() const;

 private:
  struct Chafa;
  bool Symbols() const {
    return form_ == PictureForm::kSymbolsTrueColour || form_ == PictureForm::kSymbols256;
  }
  void StartChafa();
  std::string NoPicture() const;
  std::string RenderWithChafa(const VgaFrame& frame, const VgaPalette& palette);

  PictureForm form_;
  PictureEncoder encoder_;
  int cellW_, cellH_;
  int originCol_, originRow_;
  PictureBox box_;
  std::unique_ptr<Chafa> chafa_;
  std::unique_ptr<SixelPicture> sixel_;
  std::unique_ptr<KittyPicture> kitty_;
  std::unique_ptr<SymbolPicture> symbols_;
  std::string rgba_;
};

}  // namespace platform
