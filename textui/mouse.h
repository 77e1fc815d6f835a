// The mouse operations on top of the driver (interrupt 0x33).
#pragma once

#include "platform/platform.h"

namespace textui {

// What the program keeps of the mouse: the left button at the last
// MouseReadButtons.
struct MouseState {
  bool left = false;  // MouseLeft
};

bool MouseReset(platform::Platform& pf);  // true if a driver answers
void MouseStart(platform::Platform& pf);  // reset, pointer to (0,0), show
void MouseShow(platform::Platform& pf);
void MouseHide(platform::Platform& pf);
// Samples the driver (one poll) and takes bit 0 into m.left; a button
// state above 7 leaves the flag as it was.
void MouseReadButtons(platform::Platform& pf, MouseState& m);
void MouseGetPos(platform::Platform& pf, int& x, int& y);
// X range 0 .. 2*maxX-1, Y range 0 .. 2*maxY-1.
void MouseSetRange(platform::Platform& pf, int maxX, int maxY);

}  // namespace textui
