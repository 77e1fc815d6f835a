// The DOS clock's reading, as the machine and its back ends' clocks give it.
#pragma once

namespace platform {

struct DateTime {
  int year = 1996, month = 1, day = 1;
  int dayOfWeek = 1;  // 0 = Sunday
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The host's local time now, to the hundredth, as the DOS clock gives it.
DateTime LocalDateTime();

}  // namespace platform
