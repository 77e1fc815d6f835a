/*
 * Decides what the tunnel server sends and logs, appending both to the caller's Out. Receive gives
 * an address a place in clients_, and the place is confirmed once a packet comes back addressed to
 * the token its ping carried; only then are its packets forwarded. Tick does what depends on time
 * alone: keepalives, repeated pings, removals and the dropped counts. The caller runs it when
 * NextTick's time has come, as both work from the same deadlines.
 */
#include "ipxrelay/relay.h"

#include <algorithm>

namespace ipxrelay {

namespace {

// With the default limits, a machine that registers and then sends nothing is pinged 6 s and 8 s
// after it joined and loses its place at 10 s.
constexpr int kUnconfirmedPings = 2;
constexpr Millis kCountsEvery{60'000};

std::string OnCount(std::size_t n) {
  return std::to_string(n) + " on";
}

}  // namespace

const char* DropName(Drop d) {
  switch (d) {
    case Drop::kShort:
      return "short";
    case Drop::kOversized:
      return "oversized";
    case Drop::kLength:
      return "with a wrong length";
    case Drop::kChecksum:
      return "with a checksum";
    case Drop::kSpoofed:
      return "from a forged source";
    case Drop::kUnknown:
      return "from no machine on";
    case Drop::kRate:
      return "over a machine's rate";
    case Drop::kFull:
      return "registrations with every place taken";
    case Drop::kUndeliverable:
      return "to no machine on";
    case Drop::kUnconfirmed:
      return "registrations never confirmed";
  }
  return "?";
}

// The `| 1` keeps the state from being 0, which xorshift would never leave.
Relay::Relay(Address self, Limits limits, std::uint64_t seed)
    : self_(self), limits_(limits), random_(seed | 1) {}

Node Relay::Token() {
  // xorshift64*: no number need be hard to guess for anyone but a machine
  // that never sees the ping it was sent.
  for (;;) {
    random_ ^= random_ >> 12;
    random_ ^= random_ << 25;
    random_ ^= random_ >> 27;
    const std::uint64_t r = random_ * 0x2545F4914F6CDD1DULL;
    Node n;
    for (std::size_t i = 0; i < n.size(); ++i) n[i] = static_cast<std::uint8_t>(r >> (8 * i));
    // Never a broadcast, a registration's or a machine's own node.
    const Address a = ipxnet::AddressOf(n);
    if (ipxnet::IsBroadcast(n) || a.host == 0 || clients_.contains(a)) continue;
    return n;
  }
}

// total_ runs for the relay's whole life, for Dropped and Finish; sinceLog_ is zeroed each time
// Tick logs it.
void Relay::Count(Drop d) {
  ++total_[static_cast<std::size_t>(d)];
  ++sinceLog_[static_cast<std::size_t>(d)];
}

// One token bucket for packets and one for bytes. At 500 packets a second, an empty bucket is
// worth 50 packets after 100 ms and is full after a second; a longer silence saves up no more.
bool Relay::WithinRate(Client& c, std::size_t size, Millis now) {
  // Each bucket holds a second's worth and fills at its rate.
  auto fill = [&](Bucket& b, double rate) {
    const double seconds = std::chrono::duration<double>(now - b.at).count();
    b.level = std::min(rate, b.level + std::max(0.0, seconds) * rate);
    b.at = now;
  };
  fill(c.packets, limits_.packetsPerSecond);
  fill(c.bytes, limits_.bytesPerSecond);
  const double cost = static_cast<double>(size);
  // Both are tested before either is charged, so a packet refused for one costs nothing in the
  // other.
  if (c.packets.level < 1 || c.bytes.level < cost) return false;
  c.packets.level -= 1;
  c.bytes.level -= cost;
  return true;
}

std::size_t Relay::On() const {
  return static_cast<std::size_t>(std::count_if(clients_.begin(), clients_.end(),
                                                [](const auto& e) { return e.second.confirmed; }));
}

void Relay::SendPing(const Address& to, Client& c, Millis now, Out& out) {
  out.send.push_back({to, ipxnet::Ping(c.token)});
  c.pinged = now;
  ++c.pings;
}

// Confirmed before On() counts, so the number logged includes this machine.
void Relay::Join(const Address& a, Client& c, Out& out) {
  c.confirmed = true;
  out.log.push_back("join " + ipxnet::Text(a) + " node " + ipxnet::Text(ipxnet::NodeOf(a)) + ", " +
                    OnCount(On()));
}

void Relay::Forward(const Address& from, std::span<const std::uint8_t> datagram, const Node& dest,
                    Out& out) {
  const Bytes bytes(datagram.begin(), datagram.end());
  if (ipxnet::IsBroadcast(dest)) {
    // Each copy counts as forwarded: with 16 on, one broadcast adds 15.
    for (const auto& [a, c] : clients_) {
      if (c.confirmed && a != from) {
        out.send.push_back({a, bytes});
        ++forwarded_;
      }
    }
    return;
  }
  // Only broadcasts leave out the sender: a packet to its own node goes back to it.
  const auto it = clients_.find(ipxnet::AddressOf(dest));
  if (it == clients_.end() || !it->second.confirmed) {
    Count(Drop::kUndeliverable);
    return;
  }
  out.send.push_back({it->first, bytes});
  ++forwarded_;
}

void Relay::Receive(const Address& from, std::span<const std::uint8_t> datagram, Millis now,
                    Out& out) {
  if (datagram.size() < ipxnet::kHeaderSize) return Count(Drop::kShort);
  if (datagram.size() > ipxnet::kMaxPacket) return Count(Drop::kOversized);
  // Dereferenced unchecked, which rests on the size having been tested above.
  const ipxnet::Header h = *ipxnet::ReadHeader(datagram);
  if (h.length != datagram.size()) return Count(Drop::kLength);
  if (h.checksum != ipxnet::kNoChecksum) return Count(Drop::kChecksum);

  auto it = clients_.find(from);
  const bool registration = ipxnet::IsRegistration(h);
  if (it == clients_.end()) {
    // A registration, or a machine that had joined before (dropped while
    // silent, or on a relay since restarted) naming itself: it gets a place
    // and, once it answers a ping, is on again.
    if (!registration && h.srcNode != ipxnet::NodeOf(from)) return Count(Drop::kUnknown);
    if (clients_.size() >= limits_.clients)
      return Count(registration ? Drop::kFull : Drop::kUnknown);
    Client c;
    c.token = Token();
    c.joined = c.heard = now;
    c.packets.level = limits_.packetsPerSecond;
    c.bytes.level = limits_.bytesPerSecond;
    c.packets.at = c.bytes.at = now;
    it = clients_.emplace(from, c).first;
  }
  Client& c = it->second;
  // Charged before the packet is looked at further, so registrations and forged sources use up the
  // address's rate too.
  if (!WithinRate(c, datagram.size(), now)) return Count(Drop::kRate);

  if (registration) {
    // Answered every time, as DOSBox's server does (the answer is no
    // larger than the registration); the place stays as it was.
    c.heard = now;
    out.send.push_back({from, ipxnet::RegistrationAnswer(from, self_)});
    return;
  }
  // Tested before `heard` is set, so packets naming another node are no sign of life.
  if (h.srcNode != ipxnet::NodeOf(from)) return Count(Drop::kSpoofed);
  c.heard = now;
  // The token stays the same for as long as the place does, so a late answer to an earlier ping
  // counts as well.
  if (h.destSocket == ipxnet::kEchoSocket && h.destNode == c.token) {
    // The answer to our ping.
    c.pings = 0;
    if (!c.confirmed) Join(from, c, out);
    return;
  }
  // Until it is confirmed, its packets are neither forwarded nor counted as dropped.
  if (!c.confirmed) {
    // It has its registration's answer, since it sends: a ping now.
    if (!c.talked && c.pings == 0) SendPing(from, c, now, out);
    c.talked = true;
    return;
  }
  Forward(from, datagram, h.destNode, out);
}

void Relay::Tick(Millis now, Out& out) {
  for (auto it = clients_.begin(); it != clients_.end();) {
    const Address& a = it->first;
    Client& c = it->second;
    if (c.confirmed && now - c.heard >= limits_.silence) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - c.heard);
      // Written out before the erase, which destroys the key that `a` refers to.
      const std::string who = ipxnet::Text(a) + " node " + ipxnet::Text(ipxnet::NodeOf(a));
      it = clients_.erase(it);
      out.log.push_back("leave " + who + " (silent for " + std::to_string(seconds.count()) +
                        " s), " + OnCount(On()));
      continue;
    }
    // Tested before the pings below, or a third ping would go out instead of the removal.
    if (!c.confirmed && c.pings >= kUnconfirmedPings && now - c.pinged >= limits_.retry) {
      it = clients_.erase(it);
      Count(Drop::kUnconfirmed);
      continue;
    }
    if (c.confirmed) {
      // Measured from the later of the two, or an unanswered ping would be repeated on every Tick.
      // By default a machine last heard at 0 is pinged at 10, 20 and 30 s and dropped at 40 s.
      if (now - std::max(c.heard, c.pinged) >= limits_.keepalive) SendPing(a, c, now, out);
    } else if (c.pings == 0 ? now - c.joined >= limits_.firstPing
                            : now - c.pinged >= limits_.retry) {
      SendPing(a, c, now, out);
    }
    ++it;
  }
  if (now - lastCounts_ >= kCountsEvery) {
    std::string counts;
    for (std::size_t d = 0; d < kDropKinds; ++d) {
      if (sinceLog_[d] == 0) continue;
      counts += (counts.empty() ? "" : ", ") + std::to_string(sinceLog_[d]) + " " +
                DropName(static_cast<Drop>(d));
      sinceLog_[d] = 0;
    }
    if (!counts.empty()) out.log.push_back("dropped: " + counts);
    // Moved on even when nothing was dropped: otherwise NextTick would stay in the past and
    // Server::Run would loop without waiting.
    lastCounts_ = now;
  }
}

// Mirrors the conditions in Tick and has to change with them: a time too early wakes the caller
// for nothing, one too late delays a ping or a removal.
Millis Relay::NextTick() const {
  Millis next = lastCounts_ + kCountsEvery;
  for (const auto& [a, c] : clients_) {
    if (c.confirmed) {
      next = std::min(
          {next, c.heard + limits_.silence, std::max(c.heard, c.pinged) + limits_.keepalive});
    } else if (c.pings == 0) {
      next = std::min(next, c.joined + limits_.firstPing);
    } else {
      next = std::min(next, c.pinged + limits_.retry);
    }
  }
  return next;
}

void Relay::Finish(Out& out) {
  std::string counts;
  for (std::size_t d = 0; d < kDropKinds; ++d) {
    if (total_[d] == 0) continue;
    // 4 short and 1 oversized come out as "; dropped: 4 short, 1 oversized", and no drops as
    // nothing at all.
    counts += (counts.empty() ? "; dropped: " : ", ") + std::to_string(total_[d]) + " " +
              DropName(static_cast<Drop>(d));
  }
  out.log.push_back("ending with " + OnCount(On()) +
                    "; packets forwarded: " + std::to_string(forwarded_) + counts);
}

}  // namespace ipxrelay
