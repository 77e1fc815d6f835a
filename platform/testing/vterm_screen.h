// A real terminal emulator (libvterm) for tests: bytes are played into it
// and its cells and cursor read back.
#pragma once

#include <vterm.h>

#include <memory>
#include <string_view>
#include <utility>

namespace platform::testing {

class VtermScreen {
 public:
  VtermScreen(int rows, int cols) : vt_(vterm_new(rows, cols), vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
  }

  void Feed(std::string_view bytes) {
    vterm_input_write(vt_.get(), bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }

  // 1-based, as the screen model counts.
  VTermScreenCell CellAt(int col, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    return cell;
  }

  // A cell's colour as red, green, blue.
  VTermColor Rgb(VTermColor c) const {
    vterm_screen_convert_color_to_rgb(screen_, &c);
    return c;
  }

  std::pair<int, int> Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
    return {pos.col + 1, pos.row + 1};
  }

 private:
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_ = nullptr;
};

}  // namespace platform::testing
