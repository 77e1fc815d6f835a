// One machine on an IPXNET server over a UDP socket of its own, as DOSBox
// is one: it registers, sends IPX packets, and answers the server's pings
// while it waits for packets.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "ipxrelay/ipxnet.h"

namespace ipxnet {

class Peer {
 public:
  // Registers with the server, sending again every second as the answer
  // does not come, until the time is up: nothing then.
  static std::unique_ptr<Peer> Join(const Address& server, std::chrono::milliseconds timeout);
  // The socket to the server, with one registration sent and no wait: a
  // caller that polls sends Registration() again now and then until
  // Joined() (the answer comes through Receive); nothing when no socket.
  static std::unique_ptr<Peer> Open(const Address& server);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  const Node& Self() const { return ipx_.Self(); }
  bool Joined() const { return ipx_.Joined(); }
  // A packet from this machine (Client::To's form, or any bytes at all).
  bool Send(const Bytes& packet);
  Bytes To(const Node& dest, std::uint16_t socket, const Bytes& payload) const {
    return ipx_.To(dest, socket, payload);
  }
  // The next IPX packet from the server within the time, pings answered
  // meanwhile; nothing when none came.
  std::optional<Bytes> Receive(std::chrono::milliseconds timeout);

 private:
  explicit Peer(int fd) : fd_(fd) {}
  int fd_;
  Client ipx_;
};

}  // namespace ipxnet
