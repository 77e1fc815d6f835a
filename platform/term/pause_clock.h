// When a pause ends. Pauses that follow one another with nothing but
// drawing between them keep to absolute deadlines on a monotonic clock:
// each ends its length after the one before it ended, not after whenever
// the sleep began, so the sleeper's lateness and the drawing between never
// add up over a run of pauses (a title typed letter by letter keeps its
// beat). A longer spell between two pauses (waiting for a key, a program
// started) begins the chain anew from now, as does Break.
#pragma once

#include <cstdint>

namespace platform::term {

class PauseClock {
 public:
  // Up to this much time between the end of one pause and the start of the
  // next is taken as no time spent elsewhere.
  static constexpr std::int64_t kCarryNs = 10'000'000;

  // The deadline (monotonic nanoseconds) of a pause of ms that starts at
  // nowNs; never before nowNs.
  std::int64_t Begin(std::int64_t nowNs, int ms);
  // The program did something else: the next pause counts from its start.
  void Break() { chained_ = false; }

 private:
  bool chained_ = false;
  std::int64_t last_ = 0;  // the deadline of the pause before
};

}  // namespace platform::term
