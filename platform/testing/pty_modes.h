// The modes a fresh pseudo-terminal starts in (cooked, echo), for programs
// started on one of ours.
#pragma once

#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace platform::testing {

inline termios FreshModes() {
  int master = -1, slave = -1;
  termios modes{};
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    ::tcgetattr(slave, &modes);
    ::close(master);
    ::close(slave);
  }
  return modes;
}

}  // namespace platform::testing
