// The headless machine's clock: it moves on only by the pauses a program
// takes, to the millisecond, and turns the date at midnight. Nothing ever
// sleeps.
#pragma once

#include "platform/clock.h"

namespace platform::headless {

class VirtualClock {
 public:
  explicit VirtualClock(DateTime now) : now_(now) {}

  DateTime Now() const { return now_; }
  void Set(DateTime t) {
    now_ = t;
    subHundredthMs_ = 0;
  }
  // The clock after a pause of ms.
  void Advance(int ms);

 private:
  DateTime now_;
  int subHundredthMs_ = 0;  // milliseconds of the clock below its hundredths
};

}  // namespace platform::headless
