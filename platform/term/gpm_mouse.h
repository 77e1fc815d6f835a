// The mouse on the Linux console, from the gpm daemon (libgpm) when it
// runs.
#pragma once

#include <vector>

#include "platform/mouse.h"

namespace platform::term {

// The mouse driver's button bits (1 left, 2 right, 4 middle) of gpm's
// (4 left, 2 middle, 1 right); the fourth button and the wheel count not.
int ButtonsFromGpm(int gpmButtons);

class GpmMouse {
 public:
  GpmMouse() = default;
  ~GpmMouse();
  GpmMouse(const GpmMouse&) = delete;
  GpmMouse& operator=(const GpmMouse&) = delete;

  // Connects to gpm; false when it does not run or this is no console.
  bool Open();
  bool IsOpen() const { return open_; }
  int Fd() const;  // to poll for events; -1 when not open
  // The events that wait: each the cell under the pointer (1-based) and
  // the buttons held after it.
  std::vector<MouseInput> Read();

 private:
  bool open_ = false;
  int held_ = 0;
};

}  // namespace platform::term
