/*
 * Turns gpm's events into mouse states with the driver's button bits, once Open has connected,
 * keeping the held buttons from one read to the next.
 */
#include "platform/term/gpm_mouse.h"

#include <gpm.h>
#include <poll.h>

namespace platform::term {

int ButtonsFromGpm(int gpmButtons) {
  int b = 0;
  if (gpmButtons & GPM_B_LEFT) b |= 1;
  if (gpmButtons & GPM_B_RIGHT) b |= 2;
  if (gpmButtons & GPM_B_MIDDLE) b |= 4;
  return b;
}

GpmMouse::~GpmMouse() {
  if (open_) ::Gpm_Close();
}

bool GpmMouse::Open() {
  if (open_) return true;
  Gpm_Connect conn{};
  conn.eventMask = static_cast<unsigned short>(~0);
  conn.defaultMask = 0;
  conn.minMod = 0;
  conn.maxMod = static_cast<unsigned short>(~0);
  // -2 means an xterm, whose reports come with the keys: not ours to use.
  const int fd = ::Gpm_Open(&conn, 0);
  if (fd < 0) {
    if (fd == -2) ::Gpm_Close();
    return false;
  }
  open_ = true;
  return true;
}

int GpmMouse::Fd() const {
  return open_ ? gpm_fd : -1;
}

std::vector<MouseInput> GpmMouse::Read() {
  std::vector<MouseInput> out;
  if (!open_) return out;
  for (;;) {
    pollfd p{gpm_fd, POLLIN, 0};
    // Looking with a zero timeout before each event keeps the loop from blocking once the queue is
    // drained.
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    Gpm_Event e{};
    if (::Gpm_GetEvent(&e) <= 0) break;
    const int buttons = ButtonsFromGpm(e.buttons);
    // A release names the buttons let go: with 3 held, releasing 1 leaves 2. A press or drag
    // replaces the whole set.
    if (e.type & GPM_UP) {
      held_ &= ~buttons;
    } else if (e.type & (GPM_DOWN | GPM_DRAG)) {
      held_ = buttons;
    }
    out.push_back(MouseInput{e.x, e.y, held_});
  }
  return out;
}

}  // namespace platform::term
