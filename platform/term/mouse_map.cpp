/*
 * Finds new presses by comparing each report's buttons with the last raw ones, so reports must
 * come in order.
 */
#include "platform/term/mouse_map.h"

#include <algorithm>

namespace platform::term {

MouseInput MouseMap::Map(const MouseInput& t, int ox, int oy, int cols, int rows) {
  const int col = t.col - ox, row = t.row - oy;
  const bool inside = col >= 1 && col <= cols && row >= 1 && row <= rows;
  const int pressed = t.buttons & ~lastRaw_;
  if (!inside) outside_ |= pressed;
  // A released button drops out here, so its next press inside counts.
  outside_ &= t.buttons;
  lastRaw_ = t.buttons;
  return MouseInput{std::clamp(col, 1, std::max(1, cols)), std::clamp(row, 1, std::max(1, rows)),
                    t.buttons & ~outside_};
}

}  // namespace platform::term
