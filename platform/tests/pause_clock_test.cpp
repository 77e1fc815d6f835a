#include "platform/term/pause_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace platform::term {
namespace {

constexpr std::int64_t kMs = 1'000'000;

TEST(PauseClock, DeadlinesCarryFromPauseToPause) {
  struct Pause {
    std::int64_t startMs;  // when the program asks for it
    int ms;
    std::int64_t wantEndMs;
  };
  // Each sleep wakes a little late and the drawing between takes a little:
  // neither adds up while the pauses follow one another.
  const std::vector<Pause> run = {
      {0, 50, 50},      // the first counts from now
      {51, 50, 100},    // woke 1 ms late: the next still ends at 100
      {102, 50, 150},   // late again, and some drawing: 150
      {150, 0, 150},    // a pause of nothing
      {151, 200, 350},  //
      {380, 50, 430},   // 30 ms elsewhere (a key awaited): anew from now
      {431, 20, 450},   // and carried again from there
      {900, 10, 910},   // long after: anew
      {911, 5, 915},
  };
  PauseClock clock;
  for (const Pause& p : run)
    EXPECT_EQ(clock.Begin(p.startMs * kMs, p.ms), p.wantEndMs * kMs) << "pause at " << p.startMs;
}

TEST(PauseClock, BreakStartsAnewAndNoDeadlineLiesBehind) {
  PauseClock clock;
  EXPECT_EQ(clock.Begin(0, 100), 100 * kMs);
  clock.Break();
  EXPECT_EQ(clock.Begin(101 * kMs, 100), 201 * kMs) << "after a break: from its start";
  // Within the carry but with drawing that took longer than the pause:
  // the pause is over at once rather than in the past.
  EXPECT_EQ(clock.Begin(209 * kMs, 5), 209 * kMs);
  EXPECT_EQ(clock.Begin(209 * kMs, 5), 214 * kMs);
  // A clock reading before the last deadline (the pause was cut short):
  // from now.
  PauseClock early;
  early.Begin(0, 100);
  EXPECT_EQ(early.Begin(40 * kMs, 10), 50 * kMs);
  EXPECT_EQ(early.Begin(50 * kMs, -5), 50 * kMs);
}

}  // namespace
}  // namespace platform::term
