// What the fuzzer feeds any bytes into, shared with the test that replays
// every input that ever failed: the relay's decisions driven by a script of
// datagrams from eight addresses and the passing of time, the machines at
// those addresses answering pings as DOSBox does when the script says so.
// What must hold whatever comes in:
// - nothing goes to an address that never sent anything;
// - an address that is not on gets only 30-byte answers and pings, and no
//   more bytes for a datagram than that datagram had;
// - what is forwarded is the very datagram that came in;
// - never more places than the bound.
//
// The script, step by step: a byte `op`, then
//   op < 0x80:  a datagram from address op % 8 after (op / 8 % 4) * 250 ms:
//               a byte n, then n * 8 + the next byte's low 3 bits bytes of it
//               (as far as the input goes); with op / 32 odd the datagram
//               is instead well formed from that machine's own node, the
//               byte n choosing the destination (broadcast, a machine, the
//               relay's registration) and the payload's size
//   op >= 0x80: (op - 0x80) * 500 ms pass; with op & 1, the machine that
//               the next byte names starts or stops answering pings
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>

#include "ipxrelay/relay.h"

namespace relayfuzz {

inline void Check(bool holds) {
  if (!holds) __builtin_trap();
}

inline void RunScript(const std::uint8_t* data, std::size_t size) {
  using ipxnet::Address;
  ipxrelay::Limits limits;
  limits.clients = 4;
  limits.packetsPerSecond = 20;
  limits.bytesPerSecond = 4000;
  constexpr Address kSelf{0xC0000201, 213};
  ipxrelay::Relay relay(kSelf, limits, 1);
  std::array<Address, 8> at;
  for (std::uint32_t i = 0; i < at.size(); ++i)
    at[i] = {0x0A000001 + (i % 5), static_cast<std::uint16_t>(1000 + i)};
  std::array<ipxnet::Client, 8> machine;
  std::array<bool, 8> answers;
  answers.fill(true);
  std::set<Address> spoke;
  ipxrelay::Millis now{1'000'000};

  std::span<const std::uint8_t> in(data, size);
  auto next = [&]() -> std::uint8_t {
    if (in.empty()) return 0;
    const std::uint8_t b = in.front();
    in = in.subspan(1);
    return b;
  };

  // Each datagram out checked, then delivered; answers to pings go back
  // in. `came` is the datagram that `from` sent (empty for a tick).
  auto deliver = [&](auto& self, ipxrelay::Out& out, std::span<const std::uint8_t> came,
                     const Address& from) -> void {
    Check(relay.Places() <= limits.clients && relay.On() <= relay.Places());
    for (const ipxrelay::Datagram& d : out.send) {
      Check(spoke.contains(d.to));
      const std::optional<ipxnet::Header> h = ipxnet::ReadHeader(d.bytes);
      const bool echo =
          d.bytes.size() == ipxnet::kHeaderSize && h && h->destSocket == ipxnet::kEchoSocket;
      const bool forwarded = std::equal(d.bytes.begin(), d.bytes.end(), came.begin(), came.end());
      // What the relay makes itself is an answer or a ping, and a datagram
      // is answered only to its sender, with no more bytes than it had.
      if (!forwarded) {
        Check(echo);
        if (!came.empty()) Check(d.to == from && came.size() >= d.bytes.size());
      }
      if (!relay.IsOn(d.to)) {
        Check(echo);
        if (!came.empty()) Check(d.to == from && came.size() >= d.bytes.size());
      }
      for (std::size_t i = 0; i < at.size(); ++i) {
        if (at[i] != d.to) continue;
        ipxnet::Bytes reply;
        if (machine[i].Take(d.bytes, reply) == ipxnet::Client::Got::kAnswered && answers[i]) {
          ipxrelay::Out more;
          relay.Receive(at[i], reply, now, more);
          self(self, more, reply, at[i]);
        }
      }
    }
  };

  while (!in.empty()) {
    const std::uint8_t op = next();
    ipxrelay::Out out;
    if (op >= 0x80) {
      now += ipxrelay::Millis(500 * (op - 0x80));
      if (op & 1) {
        const std::size_t m = next() % at.size();
        answers[m] = !answers[m];
      }
      relay.Tick(now, out);
      deliver(deliver, out, {}, Address{});
      Check(relay.NextTick() > now);
      continue;
    }
    const std::size_t m = op % at.size();
    now += ipxrelay::Millis(250 * (op / 8 % 4));
    const std::uint8_t n = next();
    ipxnet::Bytes datagram;
    if (op / 32 % 2 == 1) {
      const std::size_t payload = (n >> 3) * 40;
      switch (n % 4) {
        case 0:
          datagram = ipxnet::Registration();
          break;
        case 1:
          datagram = machine[m].To(ipxnet::kBroadcastNode, 0x4949,
                                   ipxnet::Bytes(payload, static_cast<std::uint8_t>(n)));
          break;
        default:
          datagram = machine[m].To(ipxnet::NodeOf(at[(n >> 2) % at.size()]), 0x4949,
                                   ipxnet::Bytes(payload, 0));
          break;
      }
    } else {
      const std::size_t length = n * 8u + (next() & 7u);
      const std::size_t take = std::min(length, in.size());
      datagram.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(take));
      in = in.subspan(take);
    }
    spoke.insert(at[m]);
    relay.Receive(at[m], datagram, now, out);
    deliver(deliver, out, datagram, at[m]);
  }
  ipxrelay::Out out;
  relay.Finish(out);
  Check(out.send.empty() && out.log.size() == 1);
}

}  // namespace relayfuzz
