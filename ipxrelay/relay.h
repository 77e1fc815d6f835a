// The tunnel server's decisions, without a socket or a clock of its own:
// each datagram that comes in (from an address, at a time) gives the
// datagrams to send and the lines to log, and so does the passing of time.
//
// Beyond what DOSBox's own server does:
// - Every machine hears from the relay at least every `keepalive`, so that a
//   home router keeps its mapping: a ping, which DOSBox answers. One that
//   stays silent for `silence` is dropped.
// - Nothing is sent to a machine before it has answered a ping: the answer
//   carries back a number only the machine at that address was sent, so an
//   address that a registration only named (someone else's, forged) gets
//   nothing but the registration's answer and at most two pings, each no
//   larger than the packet that came in.
// - A packet whose source node is not the address it came from is dropped,
//   so is a malformed one (short, oversized, a length or checksum field
//   DOSBox never writes), one from an address that did not register, and
//   one past its sender's rate of packets or bytes; the relay keeps at most
//   `clients` machines. Each is counted, and the counts are logged at most
//   once a minute.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "ipxrelay/ipxnet.h"

namespace ipxrelay {

using ipxnet::Address;
using ipxnet::Bytes;
using ipxnet::Node;
// Time since any fixed start, as the caller's clock gives it.
using Millis = std::chrono::milliseconds;

struct Limits {
  std::size_t clients = 32;
  Millis keepalive{10'000};
  Millis silence{40'000};
  // A machine that has joined but sent nothing is first pinged this late:
  // one whose registration's answer was lost still waits for it (DOSBox
  // waits 5 s) and would take the ping for it.
  Millis firstPing{6'000};
  // Between the pings to a machine that has not answered one yet.
  Millis retry{2'000};
  // Per machine, over any second.
  double packetsPerSecond = 500;
  double bytesPerSecond = 256 * 1024;
};

enum class Drop {
  kShort,          // less than an IPX header
  kOversized,      // more than DOSBox takes
  kLength,         // the length field is not the datagram's size
  kChecksum,       // the checksum field is not FFFF
  kSpoofed,        // its source node is not the address it came from
  kUnknown,        // from an address that has not joined
  kRate,           // past its sender's packets or bytes a second
  kFull,           // a registration when all places are taken
  kUndeliverable,  // to a node that is not on the network
  kUnconfirmed,    // a registration never confirmed by an answer to a ping
};
inline constexpr std::size_t kDropKinds = 10;
const char* DropName(Drop d);

struct Datagram {
  Address to;
  Bytes bytes;
  bool operator==(const Datagram&) const = default;
};

// What one step of the relay gives: the datagrams to send and the lines
// for the log.
struct Out {
  std::vector<Datagram> send;
  std::vector<std::string> log;
};

class Relay {
 public:
  // `self`: where the relay is (its node in its registration answers);
  // `seed`: for the numbers that its pings carry.
  Relay(Address self, Limits limits, std::uint64_t seed);

  void Receive(const Address& from, std::span<const std::uint8_t> datagram, Millis now, Out& out);
  // Keepalives due, silent machines dropped, the counts logged.
  void Tick(Millis now, Out& out);
  // When Tick has something to do next.
  Millis NextTick() const;
  // The last line: how many are on, and the counts since the last line.
  void Finish(Out& out);

  // Machines that have answered a ping.
  std::size_t On() const;
  bool IsOn(const Address& a) const {
    const auto it = clients_.find(a);
    return it != clients_.end() && it->second.confirmed;
  }
  std::size_t Places() const { return clients_.size(); }
  std::uint64_t Dropped(Drop d) const { return total_[static_cast<std::size_t>(d)]; }
  std::uint64_t Forwarded() const { return forwarded_; }

 private:
  struct Bucket {
    double level = 0;
    Millis at{0};
  };
  struct Client {
    Node token{};  // the source node of our pings, which its answers name
    Millis joined{0}, heard{0}, pinged{0};
    int pings = 0;  // sent and not answered
    bool confirmed = false;
    bool talked = false;  // has sent something since it registered
    Bucket packets, bytes;
  };

  void Count(Drop d);
  bool WithinRate(Client& c, std::size_t size, Millis now);
  void SendPing(const Address& to, Client& c, Millis now, Out& out);
  void Join(const Address& a, Client& c, Out& out);
  void Forward(const Address& from, std::span<const std::uint8_t> datagram, const Node& dest,
               Out& out);
  Node Token();

  Address self_;
  Limits limits_;
  std::uint64_t random_;
  std::map<Address, Client> clients_;
  std::uint64_t total_[kDropKinds] = {};
  std::uint64_t sinceLog_[kDropKinds] = {};
  std::uint64_t forwarded_ = 0;
  Millis lastCounts_{0};
};

}  // namespace ipxrelay
