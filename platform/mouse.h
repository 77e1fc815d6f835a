// The mouse as the driver reports it and as its back ends see it.
#pragma once

namespace platform {

// What the mouse driver's function 3 reports.
struct MouseStatus {
  int buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
  int x = 0, y = 0;
};

// The physical mouse as a back end sees it: a cell and the buttons held.
struct MouseInput {
  int col = 1, row = 1;  // 1-based screen cell
  int buttons = 0;
};

}  // namespace platform
