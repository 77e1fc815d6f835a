// The terminal's mouse on the DOS screen, which a larger terminal shows
// centred: positions relative to the screen, the pointer pinned at the
// nearest edge cell outside it, and a press outside it no click.
#pragma once

#include "platform/mouse.h"

namespace platform::term {

class MouseMap {
 public:
  // A terminal cell and the buttons held there, for a screen of cols x
  // rows whose cell (1,1) is the terminal's (ox+1, oy+1). A button
  // pressed outside the screen counts as up until it is released.
  MouseInput Map(const MouseInput& terminal, int ox, int oy, int cols, int rows);
  // Nothing held any more (another program had the mouse meanwhile).
  void Forget() { lastRaw_ = outside_ = 0; }

 private:
  int lastRaw_ = 0;
  int outside_ = 0;  // buttons pressed outside the screen, still held
};

}  // namespace platform::term
