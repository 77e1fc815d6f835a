/*
 * Turns the time of day into one count of milliseconds, adds the pause and splits the sum again;
 * whole days left over step the date.
 */
#include "platform/headless/virtual_clock.h"

namespace platform::headless {

namespace {

int DaysInMonth(int year, int month) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 1900 has no leap day, 2000 has one.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && leap) return 29;
  return month >= 1 && month <= 12 ? kDays[month - 1] : 31;
}

}  // namespace

void VirtualClock::Advance(int ms) {
  // The clock counts every millisecond, also those of pauses shorter than
  // a hundredth, and the date turns at midnight.
  constexpr long long kDayMs = 24LL * 60 * 60 * 1000;
  // At 23:59:59.99 with 9 ms carried, a pause of 1 ms gives 86400000: one day, time 0:00.
  long long t = ((now_.hour * 60LL + now_.minute) * 60 + now_.second) * 1000 +
                now_.hundredths * 10LL + subHundredthMs_ + ms;
  long long days = t / kDayMs;
  t %= kDayMs;
  // Carried to the next call; without it, ten pauses of 1 ms would add no hundredth.
  subHundredthMs_ = static_cast<int>(t % 10);
  now_.hundredths = static_cast<int>(t / 10 % 100);
  now_.second = static_cast<int>(t / 1000 % 60);
  now_.minute = static_cast<int>(t / 60000 % 60);
  now_.hour = static_cast<int>(t / 3600000);
  for (; days > 0; --days) {
    now_.dayOfWeek = (now_.dayOfWeek + 1) % 7;
    if (++now_.day > DaysInMonth(now_.year, now_.month)) {
      now_.day = 1;
      if (++now_.month > 12) {
        now_.month = 1;
        ++now_.year;
      }
    }
  }
}

}  // namespace platform::headless
