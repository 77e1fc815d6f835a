/*
 * Computes each pause's deadline from the one before, held in last_.
 */
#include "platform/term/pause_clock.h"

#include <algorithm>

namespace platform::term {

std::int64_t PauseClock::Begin(std::int64_t nowNs, int ms) {
  const std::int64_t length = static_cast<std::int64_t>(std::max(0, ms)) * 1'000'000;
  const bool carry = chained_ && nowNs >= last_ && nowNs - last_ <= kCarryNs;
  // With last_ at 100 ms and now 103, 20 ms ends at 120; 1 ms gives 103, not 101.
  const std::int64_t deadline = std::max(nowNs, (carry ? last_ : nowNs) + length);
  last_ = deadline;
  chained_ = true;
  return deadline;
}

}  // namespace platform::term
