// The lobby's real links: a client of the IPX network's tunnel server on a
// UDP socket of its own, and a cable's TCP port, both polled without
// waiting.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "ipxrelay/peer.h"
#include "launcher/lobby.h"

namespace kov::lobby {

namespace {

// How often an IPX network's machines are asked who is there (a ping,
// which every DOSBox answers: those that never speak have no lobby).
constexpr Millis kPingEvery{2000};
// How long a connecting launcher listens before it speaks: a DOSBox that
// listens on the cable sends its line's state at once, and is then told
// nothing.
constexpr Millis kListenFirst{1000};
constexpr Millis kRetry{1000};

std::string HostPort(const std::string& name, int port) {
  return Printable(name) + ":" + std::to_string(port);
}

class IpxLink : public Link {
 public:
  IpxLink(std::unique_ptr<ipxnet::Peer> peer, std::string server)
      : peer_(std::move(peer)), server_(std::move(server)) {}

  void Poll(Lobby& lobby, Millis now) override {
    if (!peer_->Joined() && now - registered_ >= kRetry) {
      peer_->Send(ipxnet::Registration());
      registered_ = now;
    }
    while (const std::optional<ipxnet::Bytes> packet = peer_->Receive(Millis(0))) {
      const std::optional<ipxnet::Header> h = ipxnet::ReadHeader(*packet);
      if (!h || h->srcNode == peer_->Self()) continue;
      const std::string from = ipxnet::Text(ipxnet::AddressOf(h->srcNode));
      const std::span<const std::uint8_t> payload =
          std::span<const std::uint8_t>(*packet).subspan(ipxnet::kHeaderSize);
      if (h->destSocket == kIpxSocket)
        lobby.Heard(from, payload, now);
      else
        lobby.Silent(from, now);  // a ping's answer, or a game's packet
    }
    if (!peer_->Joined()) return;
    if (!joinedAt_) {
      // Joined: the ping (as the first thing it sends) has the relay
      // confirm this machine, which then hears the others; once it is
      // confirmed, the others hear of it at once.
      joinedAt_ = now;
      pinged_ = now - kPingEvery;
    }
    if (!toldAll_ && now - *joinedAt_ >= kConfirmed) {
      toldAll_ = true;
      lobby.AnnounceSoon();
    }
    if (now - pinged_ >= kPingEvery) {
      peer_->Send(ipxnet::Ping(peer_->Self()));
      pinged_ = now;
    }
  }
  void Send(const Bytes& message) override {
    if (peer_->Joined()) peer_->Send(peer_->To(ipxnet::kBroadcastNode, kIpxSocket, message));
  }
  std::string Status() const override {
    return peer_->Joined() ? "" : "Waiting for the IPX server at " + server_;
  }
  std::string SelfAddress() const override {
    return peer_->Joined() ? ipxnet::Text(ipxnet::AddressOf(peer_->Self())) : "";
  }
  void Start(const Bytes& message, const std::function<bool()>&) override {
    // Twice: a datagram may be lost.
    Send(message);
    Send(message);
  }
  void Leave(const Bytes& message) override {
    Send(message);
    Send(message);
  }

 private:
  // Time enough for the relay's ping and its answer.
  static constexpr Millis kConfirmed{200};
  std::unique_ptr<ipxnet::Peer> peer_;
  std::string server_;
  Millis registered_{0}, pinged_{0};
  std::optional<Millis> joinedAt_;
  bool toldAll_ = false;
};

// A TCP socket of the cable, closed with its object.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { Close(); }
  Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Socket& operator=(Socket&& o) noexcept {
    if (this != &o) {
      Close();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  int fd() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

sockaddr_in Ipv4(const std::string& host, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (host.empty())
    a.sin_addr.s_addr = htonl(INADDR_ANY);
  else
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  return a;
}

std::string PeerAddress(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return "";
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

// The cable's one connection: what comes is read as frames; what is sent
// goes whole or not at all (the messages are small).
class Cable {
 public:
  enum class Got { kNothing, kClosed, kForeign };
  Cable() = default;
  explicit Cable(Socket s) : socket_(std::move(s)), address_(PeerAddress(socket_.fd())) {}
  bool Open() const { return socket_.ok(); }
  const std::string& Address() const { return address_; }
  bool Spoke() const { return reader_.Any(); }

  Got Read(Lobby& lobby, Millis now) {
    std::uint8_t buffer[512];
    for (;;) {
      const ssize_t n = ::recv(socket_.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0) return Got::kClosed;
      if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Got::kNothing
                                                                         : Got::kClosed;
      if (!reader_.Add(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n))))
        return Got::kForeign;
      while (const std::optional<Bytes> m = reader_.Next()) lobby.Heard(address_, *m, now);
    }
  }
  void Send(const Bytes& message) {
    if (!socket_.ok()) return;
    const Bytes framed = Frame(message);
    ::send(socket_.fd(), framed.data(), framed.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  // Waits (as pause waits) until the other side has closed, or gives up.
  void AwaitClose(const std::function<bool()>& pause) {
    std::uint8_t buffer[512];
    while (socket_.ok()) {
      const ssize_t n = ::recv(socket_.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
      if (n < 0 && !pause()) break;
    }
  }
  void Close() { socket_.Close(); }

 private:
  Socket socket_;
  std::string address_;
  StreamReader reader_;
};

// The side that listens: it waits on the cable's port itself, answers a
// launcher that speaks first, and lets a DOSBox (which sends its line's
// state at once) go; at the start it frees the port before it says so.
class ListenLink : public Link {
 public:
  ListenLink(Socket listener, int port) : listener_(std::move(listener)), port_(port) {}

  void Poll(Lobby& lobby, Millis now) override {
    for (;;) {
      Socket s(::accept4(listener_.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (!s.ok()) break;
      // One cable, one other side: a second one is let go.
      if (!cable_.Open()) cable_ = Cable(std::move(s));
    }
    if (!cable_.Open()) return;
    const std::string from = cable_.Address();
    const Cable::Got got = cable_.Read(lobby, now);
    if (lobby.PeerStarted(from)) {
      // The other side has started (without this one, or this one follows
      // it): its DOSBox is not to find the lobby here.
      listener_.Close();
      cable_.Close();
      started_ = true;
      return;
    }
    switch (got) {
      case Cable::Got::kNothing:
        return;
      case Cable::Got::kForeign:
        lobby.Silent(from, now, "a DOSBox without the lobby: it must connect again after \"G\"");
        break;
      case Cable::Got::kClosed:
        // A try that said nothing (a launcher waiting for this side
        // without the lobby) is no one.
        if (cable_.Spoke()) lobby.Gone(from);
        break;
    }
    cable_.Close();
  }
  void Send(const Bytes& message) override {
    // Only to a launcher that has spoken: a DOSBox is told nothing.
    if (cable_.Open() && cable_.Spoke()) cable_.Send(message);
  }
  std::string Status() const override {
    if (started_) return "The other side has started its game";
    return cable_.Open() ? "" : "Waiting for the other side on TCP port " + std::to_string(port_);
  }
  void Start(const Bytes& message, const std::function<bool()>&) override {
    // The port is DOSBox's before anyone hears of the start.
    listener_.Close();
    Send(message);
    cable_.Close();
  }
  void Leave(const Bytes& message) override {
    listener_.Close();
    Send(message);
    cable_.Close();
  }

 private:
  Socket listener_;
  int port_;
  Cable cable_;
  bool started_ = false;
};

// The side that connects: it tries every second, listens before it speaks,
// and leaves a DOSBox that answers in peace.
class ConnectLink : public Link {
 public:
  ConnectLink(std::string host, std::string name, int port)
      : host_(std::move(host)), name_(std::move(name)), port_(port) {}

  void Poll(Lobby& lobby, Millis now) override {
    if (stopped_) return;
    if (!cable_.Open() && !pending_.ok() && now - tried_ >= kRetry) Try(now);
    if (pending_.ok()) {
      pollfd p{pending_.fd(), POLLOUT, 0};
      if (::poll(&p, 1, 0) == 1) {
        int error = 0;
        socklen_t len = sizeof error;
        ::getsockopt(pending_.fd(), SOL_SOCKET, SO_ERROR, &error, &len);
        if (error == 0 && !OwnPort(pending_.fd())) {
          cable_ = Cable(std::move(pending_));
          connected_ = now;
          spoken_ = false;
        }
        pending_.Close();
      }
    }
    if (!cable_.Open()) return;
    const std::string from = cable_.Address();
    const Cable::Got got = cable_.Read(lobby, now);
    if (got == Cable::Got::kForeign ||
        (got == Cable::Got::kNothing && cable_.Spoke() && !spoken_)) {
      // The other side spoke first: no launcher of ours does.
      lobby.Silent(from, now, "does not speak the lobby");
      cable_.Close();
      stopped_ = true;
      return;
    }
    if (got == Cable::Got::kClosed) {
      cable_.Close();
      if (lobby.PeerStarted(from)) {
        // Its DOSBox has the port now, or is about to.
        stopped_ = true;
        why_ = "The other side has started its game";
      } else {
        lobby.Gone(from);
      }
      tried_ = now;
      return;
    }
    if (!spoken_ && now - connected_ >= kListenFirst) {
      spoken_ = true;
      lobby.AnnounceSoon();
    }
  }
  void Send(const Bytes& message) override {
    if (cable_.Open() && spoken_) cable_.Send(message);
  }
  std::string Status() const override {
    if (stopped_) return why_;
    if (cable_.Open() && spoken_) return "";
    return "Waiting for the other side at " + HostPort(name_, port_);
  }
  void Start(const Bytes& message, const std::function<bool()>& pause) override {
    // The other side frees its port for its DOSBox and then closes: only
    // then may this side's DOSBox look for it there.
    if (cable_.Open() && spoken_) {
      cable_.Send(message);
      cable_.AwaitClose(pause);
    }
    cable_.Close();
    pending_.Close();
  }
  void Leave(const Bytes& message) override {
    Send(message);
    cable_.Close();
    pending_.Close();
  }

 private:
  void Try(Millis now) {
    tried_ = now;
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s.ok()) return;
    const sockaddr_in to = Ipv4(host_, port_);
    if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 ||
        errno == EINPROGRESS)
      pending_ = std::move(s);
  }
  // A port of this machine that nobody listens on can be met by the very
  // socket that asks.
  bool OwnPort(int fd) const {
    sockaddr_in mine{};
    socklen_t len = sizeof mine;
    const sockaddr_in to = Ipv4(host_, port_);
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &len) == 0 &&
           mine.sin_port == to.sin_port && mine.sin_addr.s_addr == to.sin_addr.s_addr;
  }

  std::string host_, name_;
  int port_;
  Socket pending_;
  Cable cable_;
  Millis tried_{-kRetry}, connected_{0};
  bool spoken_ = false;
  bool stopped_ = false;
  std::string why_;
};

}  // namespace

std::unique_ptr<Link> OpenLink(const Place& place) {
  switch (place.kind) {
    case Place::Kind::kIpx: {
      const std::optional<std::uint32_t> host = ipxnet::ParseHost(place.host);
      if (!host) return nullptr;
      std::unique_ptr<ipxnet::Peer> peer =
          ipxnet::Peer::Open({*host, static_cast<std::uint16_t>(place.port)});
      if (!peer) return nullptr;
      return std::make_unique<IpxLink>(std::move(peer), HostPort(place.name, place.port));
    }
    case Place::Kind::kListen: {
      Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      if (!s.ok()) return nullptr;
      // As DOSBox binds it: taken again at once after the lobby's.
      const int on = 1;
      ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      const sockaddr_in at = Ipv4("", place.port);
      if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
          ::listen(s.fd(), 4) != 0)
        return nullptr;
      return std::make_unique<ListenLink>(std::move(s), place.port);
    }
    case Place::Kind::kConnect:
      return std::make_unique<ConnectLink>(place.host, place.name, place.port);
  }
  return nullptr;
}

}  // namespace kov::lobby
