// DOSBox's IPX tunnel (IPXNET) as it travels over UDP: each datagram is one
// IPX packet, its 30-byte header first. A machine's node number is the
// IPv4 address and UDP port the tunnel server sees it at (host, then port,
// both in network order); the network number is 0.
//
//   registration   to the server: destination socket 2, destination host 0
//   its answer     from the server: 30 bytes whose destination is the
//                  machine's own node (the first packet that comes back)
//   ping           destination socket 2, destination node FF..FF: every
//                  DOSBox answers it at once with a 30-byte packet to the
//                  ping's source node, through the server
//   any other      forwarded by the server to the machine whose node is the
//                  destination, or to all others for host FFFFFFFF
//
// DOSBox writes FFFF into the checksum field of every packet and the
// packet's size into its length field; it takes packets of at most 1424
// bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ipxnet {

inline constexpr std::size_t kHeaderSize = 30;
inline constexpr std::size_t kMaxPacket = 1424;
inline constexpr std::uint16_t kEchoSocket = 2;
inline constexpr std::uint16_t kNoChecksum = 0xFFFF;
inline constexpr int kDefaultPort = 213;

using Bytes = std::vector<std::uint8_t>;
using Node = std::array<std::uint8_t, 6>;
inline constexpr Node kBroadcastNode = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// An IPv4 address and UDP port, in host byte order.
struct Address {
  std::uint32_t host = 0;
  std::uint16_t port = 0;
  auto operator<=>(const Address&) const = default;
};
// "10.0.0.2:34567"
std::string Text(const Address& a);
// A dotted IPv4 address; nothing for anything else.
std::optional<std::uint32_t> ParseHost(const std::string& dotted);
// A port, 1 to 65535 in decimal digits; nothing for anything else.
std::optional<std::uint16_t> ParsePort(const std::string& digits);

// The node number of the machine the server sees at an address, and back.
Node NodeOf(const Address& a);
Address AddressOf(const Node& n);
// "0a:00:00:02:87:07"
std::string Text(const Node& n);

struct Header {
  std::uint16_t checksum = kNoChecksum;
  std::uint16_t length = kHeaderSize;
  std::uint8_t transport = 0;
  std::uint8_t type = 0;
  std::uint32_t destNetwork = 0;
  Node destNode{};
  std::uint16_t destSocket = 0;
  std::uint32_t srcNetwork = 0;
  Node srcNode{};
  std::uint16_t srcSocket = 0;
  bool operator==(const Header&) const = default;
};

// The header of a datagram; nothing when it is shorter than one.
std::optional<Header> ReadHeader(std::span<const std::uint8_t> datagram);
// A packet: the header (its length field set to the packet's size) and
// the payload.
Bytes Packet(Header h, std::span<const std::uint8_t> payload = {});

// A destination DOSBox's server sends to everyone: host FFFFFFFF.
bool IsBroadcast(const Node& dest);
bool IsRegistration(const Header& h);
bool IsPing(const Header& h);

// What a machine sends to join: socket 2 to socket 2, all addresses 0.
Bytes Registration();
// The server's answer: the machine's node as destination, the server's
// own as source (network 1, as DOSBox's server has it).
Bytes RegistrationAnswer(const Address& client, const Address& server);
// A ping from `from`, and a machine's answer to one.
Bytes Ping(const Node& from);
Bytes PingAnswer(const Node& to, const Node& self);

// One machine of the network as the launcher or a test plays it: the
// protocol without the socket. It sends Registration() to the server and
// takes every datagram that comes back through Take.
class Client {
 public:
  enum class Got {
    kNothing,   // not for us, or malformed: dropped
    kJoined,    // the server's answer: Self() holds our node from now on
    kAnswered,  // a ping: `reply` holds the answer to send to the server
    kPacket,    // an IPX packet for the program
  };
  Got Take(std::span<const std::uint8_t> datagram, Bytes& reply);
  bool Joined() const { return joined_; }
  const Node& Self() const { return self_; }
  // A packet to a node (kBroadcastNode: to everyone) from our socket.
  Bytes To(const Node& dest, std::uint16_t socket, std::span<const std::uint8_t> payload,
           std::uint8_t type = 4) const;

 private:
  bool joined_ = false;
  Node self_{};
};

}  // namespace ipxnet
