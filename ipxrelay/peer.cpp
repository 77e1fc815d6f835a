/*
 * Plays one machine's side of the tunnel over a connected UDP socket. Open makes the socket and
 * sends the first registration; Join builds on it and repeats the registration until the answer
 * comes. Both Join and Receive hand what arrives to ipx_, whose verdict decides whether to return,
 * to reply or to wait on. Waits run against a steady-clock deadline, so datagrams handled
 * meanwhile do not lengthen them.
 */
#include "ipxrelay/peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ipxnet {

namespace {

using Clock = std::chrono::steady_clock;

// Rounded down to whole milliseconds: 0.7 ms left gives 0. It is never below 0, since poll takes a
// negative timeout as no limit.
int MsLeft(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

}  // namespace

std::unique_ptr<Peer> Peer::Open(const Address& server) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  // From here the Peer owns fd, so each return of nullptr below closes it through the destructor.
  std::unique_ptr<Peer> peer(new Peer(fd));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(server.host);
  to.sin_port = htons(server.port);
  // Connected: only the server's datagrams come in.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return nullptr;
  if (!peer->Send(Registration())) return nullptr;
  return peer;
}

std::unique_ptr<Peer> Peer::Join(const Address& server, std::chrono::milliseconds timeout) {
  std::unique_ptr<Peer> peer = Open(server);
  if (!peer) return nullptr;
  const int fd = peer->fd_;
  const auto until = Clock::now() + timeout;
  // Open has sent the first registration, so the first pass only listens. With a timeout of 2.5 s
  // the sends fall at about 0, 1 and 2 s, and the last wait is cut to half a second.
  for (bool first = true; Clock::now() < until; first = false) {
    if (!first && !peer->Send(Registration())) return nullptr;
    const auto again = std::min(until, Clock::now() + std::chrono::seconds(1));
    std::uint8_t buffer[kMaxPacket];
    while (Clock::now() < again) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, MsLeft(again)) <= 0) continue;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      // On a connected socket this can be the refusal of an earlier registration; recv clears it
      // and the wait goes on.
      if (n < 0) continue;
      Bytes reply;
      if (peer->ipx_.Take(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)),
                          reply) == Client::Got::kJoined)
        return peer;
    }
  }
  return nullptr;
}

Peer::~Peer() {
  ::close(fd_);
}

bool Peer::Send(const Bytes& packet) {
  for (;;) {
    const ssize_t n = ::send(fd_, packet.data(), packet.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    // A refusal that an earlier datagram drew (nobody at the port yet) is
    // no failure of this one.
    if (n < 0 && errno == ECONNREFUSED) continue;
    return n == static_cast<ssize_t>(packet.size());
  }
}

std::optional<Bytes> Peer::Receive(std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  std::uint8_t buffer[kMaxPacket];
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    // With a timeout of 0 this still picks up what has already arrived.
    if (::poll(&p, 1, MsLeft(until)) <= 0) return std::nullopt;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0) continue;
    const std::span<const std::uint8_t> d(buffer, static_cast<std::size_t>(n));
    Bytes reply;
    switch (ipx_.Take(d, reply)) {
      case Client::Got::kAnswered:
        Send(reply);
        break;
      case Client::Got::kPacket:
        return Bytes(d.begin(), d.end());
      default:
        break;
    }
  }
}

}  // namespace ipxnet
