// What a terminal shows, kept by libvterm: fed the same bytes as the real
// terminal while another program has it, so that afterwards the screen
// model can take the cells, colours and cursor that program left.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/screen.h"
#include "platform/term/charset.h"

struct VTerm;
struct VTermScreen;

namespace platform::term {

// The nearest of the PC's 16 colours to a colour given as red, green and
// blue (0-255 each); background: the nearest of the first 8.
int NearestPcColor(int r, int g, int b, bool background = false);

class ScreenMirror {
 public:
  // utf8: the bytes are UTF-8; otherwise single bytes, their high half
  // read through high (see HighBytesOf).
  ScreenMirror(int cols, int rows, bool utf8 = true, const HighBytes* high = nullptr);
  ~ScreenMirror();
  ScreenMirror(const ScreenMirror&) = delete;
  ScreenMirror& operator=(const ScreenMirror&) = delete;

  void Feed(std::string_view bytes);
  void Resize(int cols, int rows);
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }

  // The cell at a terminal cell (1-based) as the PC would show it: the
  // character in code page 437 ("?" for one it has not got), the colours
  // as close as its 16 allow, blink.
  Cell CellAt(int col, int row) const;
  // The terminal's cursor, 1-based.
  int CursorCol() const;
  int CursorRow() const;

  // Copies the terminal's cells from (ox+1, oy+1) on into the whole screen
  // model and puts the model's cursor where the terminal's stands.
  void CopyInto(Screen& screen, int ox, int oy) const;

 private:
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_ = nullptr;
  int cols_, rows_;
  bool utf8_;
  const HighBytes* high_;
};

}  // namespace platform::term
