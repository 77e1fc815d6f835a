// What the lobby's fuzzer runs on any bytes, and its regressions again: the
// bytes as messages (whole, and as a cable's stream cut where the input
// says) told to a lobby from a few machines, with what must hold whatever
// comes: a message read back is the one written again, and every line of
// the box is text the screen can draw, no wider than its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "launcher/lobby.h"

namespace lobbyfuzz {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

inline bool Drawable(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F || c == 0xFF) return false;
  return true;
}

inline void RunInput(const std::uint8_t* data, std::size_t size) {
  using namespace kov::lobby;
  const std::span<const std::uint8_t> in(data, size);
  // Whole, as one datagram.
  const Decoded d = Decode(in);
  if (d.read == Read::kOk) {
    const Decoded again = Decode(Encode(d.message));
    Check(again.read == Read::kOk && again.message == d.message);
  }
  // As a stream, cut at the places the first byte picks.
  StreamReader reader;
  Game self;
  self.name = "DUKE";
  self.players = "/q2";
  Lobby lobby(self, 2);
  const std::size_t step = size == 0 ? 1 : 1 + data[0] % 17;
  Millis now{0};
  for (std::size_t at = 0; at < size; at += step) {
    reader.Add(in.subspan(at, std::min(step, size - at)));
    while (const std::optional<Bytes> m = reader.Next()) {
      Check(m->size() <= kMaxMessage);
      lobby.Heard(std::to_string(at % 3), *m, now);
    }
    lobby.Heard("10.0.0.9:" + std::to_string(at % 5), in.subspan(at), now);
    now += Millis(50 * (data[at] % 40));
    lobby.Tick(now);
    for (const Row& r : lobby.Rows("", now)) {
      Check(Drawable(r.name) && Drawable(r.address) && Drawable(r.state));
      Check(r.name.size() <= kMaxName);
    }
    Check(Drawable(lobby.Summary(now)));
    lobby.Ready(now);
    const std::optional<int> start = lobby.StartNow(now);
    Check(!start || (*start >= 0 && *start <= 255));
  }
}

}  // namespace lobbyfuzz
