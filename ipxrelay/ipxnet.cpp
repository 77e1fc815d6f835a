/*
 * Turns IPX headers and tunnel addresses into bytes and text and back, and plays one machine's
 * side of the protocol. ReadHeader and Packet mirror each other over fixed big-endian offsets, so
 * a change to the layout has to be made in both. The registration, answer and ping builders all
 * start from EchoHeader and end in Packet, and the Is... predicates tell their results apart by
 * destination socket and node. State lives in Client alone: Take learns the machine's node from
 * the registration answer, and To then stamps that node as the source of what it sends.
 */
#include "ipxrelay/ipxnet.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdio>

namespace ipxnet {

namespace {

// No bounds check here or in the three helpers below: the caller makes sure that the bytes from
// `at` on exist.
std::uint16_t Get16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}
std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at) {
  // Widened before the shift, since a byte of 0x80 or more moved up 24 bits would not fit a signed
  // int.
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Both nodes stay zero, which by itself is already a registration; the other builders fill in the
// nodes they need.
Header EchoHeader() {
  Header h;
  h.destSocket = kEchoSocket;
  h.srcSocket = kEchoSocket;
  return h;
}

}  // namespace

std::string Text(const Address& a) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", a.host >> 24, (a.host >> 16) & 0xFF,
                (a.host >> 8) & 0xFF, a.host & 0xFF, a.port);
  return text;
}

std::optional<std::uint32_t> ParseHost(const std::string& dotted) {
  in_addr in{};
  if (::inet_pton(AF_INET, dotted.c_str(), &in) != 1) return std::nullopt;
  return ntohl(in.s_addr);
}

std::optional<std::uint16_t> ParsePort(const std::string& digits) {
  // Five digits at most keep std::stoi within 99999, so it cannot throw; leading zeros pass, and
  // 00213 gives 213.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  // Taken as unsigned char because isdigit is undefined for negative values, which a plain char
  // may hold.
  for (unsigned char c : digits)
    if (!std::isdigit(c)) return std::nullopt;
  const int port = std::stoi(digits);
  if (port < 1 || port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

// Port 34567 is 0x8707, so it fills the last two bytes as 87 07. AddressOf undoes this exactly.
Node NodeOf(const Address& a) {
  return {static_cast<std::uint8_t>(a.host >> 24), static_cast<std::uint8_t>(a.host >> 16),
          static_cast<std::uint8_t>(a.host >> 8),  static_cast<std::uint8_t>(a.host),
          static_cast<std::uint8_t>(a.port >> 8),  static_cast<std::uint8_t>(a.port)};
}

Address AddressOf(const Node& n) {
  return {static_cast<std::uint32_t>(n[0]) << 24 | static_cast<std::uint32_t>(n[1]) << 16 |
              static_cast<std::uint32_t>(n[2]) << 8 | n[3],
          static_cast<std::uint16_t>(n[4] << 8 | n[5])};
}

std::string Text(const Node& n) {
  char text[24];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", n[0], n[1], n[2], n[3], n[4],
                n[5]);
  return text;
}

// Checks only that 30 bytes are there. The length field is returned as read, and Client::Take is
// what compares it with the datagram's real size.
std::optional<Header> ReadHeader(std::span<const std::uint8_t> d) {
  if (d.size() < kHeaderSize) return std::nullopt;
  Header h;
  h.checksum = Get16(d, 0);
  h.length = Get16(d, 2);
  h.transport = d[4];
  h.type = d[5];
  h.destNetwork = Get32(d, 6);
  for (std::size_t i = 0; i < 6; ++i) h.destNode[i] = d[10 + i];
  h.destSocket = Get16(d, 16);
  h.srcNetwork = Get32(d, 18);
  for (std::size_t i = 0; i < 6; ++i) h.srcNode[i] = d[22 + i];
  h.srcSocket = Get16(d, 28);
  return h;
}

Bytes Packet(Header h, std::span<const std::uint8_t> payload) {
  Bytes b(kHeaderSize + payload.size());
  // `h` is a copy, so whatever length the caller left in it is replaced and the caller's header
  // stays as it was.
  h.length = static_cast<std::uint16_t>(b.size());
  Put16(b, 0, h.checksum);
  Put16(b, 2, h.length);
  b[4] = h.transport;
  b[5] = h.type;
  Put32(b, 6, h.destNetwork);
  for (std::size_t i = 0; i < 6; ++i) b[10 + i] = h.destNode[i];
  Put16(b, 16, h.destSocket);
  Put32(b, 18, h.srcNetwork);
  for (std::size_t i = 0; i < 6; ++i) b[22 + i] = h.srcNode[i];
  Put16(b, 28, h.srcSocket);
  for (std::size_t i = 0; i < payload.size(); ++i) b[kHeaderSize + i] = payload[i];
  return b;
}

// The last two bytes don't count: FF FF FF FF 00 D5 is a broadcast too, though not a ping, which
// needs all six bytes FF.
bool IsBroadcast(const Node& dest) {
  return dest[0] == 0xFF && dest[1] == 0xFF && dest[2] == 0xFF && dest[3] == 0xFF;
}

bool IsRegistration(const Header& h) {
  // The host alone decides, so a destination with host 0 and a nonzero port still registers.
  return h.destSocket == kEchoSocket && AddressOf(h.destNode).host == 0;
}

bool IsPing(const Header& h) {
  return h.destSocket == kEchoSocket && h.destNode == kBroadcastNode;
}

Bytes Registration() {
  return Packet(EchoHeader());
}

Bytes RegistrationAnswer(const Address& client, const Address& server) {
  Header h = EchoHeader();
  h.destNode = NodeOf(client);
  h.srcNetwork = 1;
  h.srcNode = NodeOf(server);
  return Packet(h);
}

Bytes Ping(const Node& from) {
  Header h = EchoHeader();
  h.destNode = kBroadcastNode;
  h.srcNode = from;
  return Packet(h);
}

Bytes PingAnswer(const Node& to, const Node& self) {
  Header h = EchoHeader();
  h.destNode = to;
  h.srcNode = self;
  return Packet(h);
}

// Writes `reply` only when it returns kAnswered; in the other cases the caller's buffer is left as
// it was.
Client::Got Client::Take(std::span<const std::uint8_t> datagram, Bytes& reply) {
  const std::optional<Header> h = ReadHeader(datagram);
  if (!h || h->length != datagram.size()) return Got::kNothing;
  if (!joined_) {
    // The answer to our registration: DOSBox takes the first packet that
    // comes; ours only the one that has the answer's form.
    if (datagram.size() != kHeaderSize || h->destSocket != kEchoSocket || IsPing(*h) ||
        IsBroadcast(h->destNode))
      return Got::kNothing;
    // The destination is our address as the server sees it, which we have no other way to learn
    // from the protocol.
    self_ = h->destNode;
    joined_ = true;
    return Got::kJoined;
  }
  if (IsPing(*h)) {
    reply = PingAnswer(h->srcNode, self_);
    return Got::kAnswered;
  }
  return Got::kPacket;
}

// Before the join `self_` is all zero, and so is the source node of the packet; join first if
// answers are to find their way back.
Bytes Client::To(const Node& dest, std::uint16_t socket, std::span<const std::uint8_t> payload,
                 std::uint8_t type) const {
  Header h;
  h.type = type;
  h.destNode = dest;
  h.destSocket = socket;
  h.srcNode = self_;
  h.srcSocket = socket;
  return Packet(h, payload);
}

}  // namespace ipxnet
