// The mouse operations on top of the driver.
#include "textui/mouse.h"

namespace textui {

bool MouseReset(platform::Platform& pf) {
  return pf.MouseResetDriver() != 0;
}

void MouseStart(platform::Platform& pf) {
  // Without a driver the pointer is neither placed nor shown.
  if (!MouseReset(pf)) return;
  pf.MouseSetPosition(0, 0);
  pf.MouseShowPointer();
}

void MouseShow(platform::Platform& pf) {
  pf.MouseShowPointer();
}

void MouseHide(platform::Platform& pf) {
  pf.MouseHidePointer();
}

void MouseReadButtons(platform::Platform& pf, MouseState& m) {
  pf.MousePoll();
  const platform::MouseStatus status = pf.MouseGetStatus();
  if (status.buttons <= 7) m.left = (status.buttons & 1) != 0;
}

void MouseGetPos(platform::Platform& pf, int& x, int& y) {
  // Asks for the status without a poll of its own, unlike MouseReadButtons.
  const platform::MouseStatus status = pf.MouseGetStatus();
  x = status.x;
  y = status.y;
}

void MouseSetRange(platform::Platform& pf, int maxX, int maxY) {
  // The upper bound is inclusive: maxX = 80 gives 0 to 159, two steps for each unit of maxX.
  pf.MouseSetXRange(0, 2 * maxX - 1);
  pf.MouseSetYRange(0, 2 * maxY - 1);
}

}  // namespace textui
