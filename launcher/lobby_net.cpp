// The lobby's real links: a client of the IPX network's tunnel server on a
// UDP socket of its own, and a cable's TCP port, both polled without
// waiting.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <thread>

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

// A port of this machine that nobody listens on can be met by the very
// socket that asks.
bool SelfConnected(int fd, const sockaddr_in& to) {
  sockaddr_in mine{};
  socklen_t len = sizeof mine;
  return ::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &len) == 0 &&
         mine.sin_port == to.sin_port && mine.sin_addr.s_addr == to.sin_addr.s_addr;
}

// The state of a plain DOSBox's lines as its null modem sends it: the byte
// 0xFF, then either 0xFF (for that byte) or the state.
struct LineState {
  std::optional<std::uint8_t> last;
  bool escaped = false;
  void Feed(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) {
      if (escaped) {
        escaped = false;
        if (b != 0xFF) last = b;
      } else if (b == 0xFF) {
        escaped = true;
      }
    }
  }
};

// A plain DOSBox's cable joined to this side's DOSBox, which listens on
// `port` once the game has started: until it is there only the other's
// last line state is kept, as a cable plugged in late carries what is
// sent from then on. Ends when either side closes.
class Splice : public Handover {
 public:
  Splice(Socket remote, LineState lines, int port)
      : remote_(std::move(remote)), lines_(lines), port_(port) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // no way to stop it: no cable
    stop_ = Socket(fds[0]);
    wake_ = Socket(fds[1]);
    thread_ = std::thread([this] {
      Run();
      remote_.Close();  // the other side hears that the game has ended
    });
  }
  ~Splice() override {
    if (!thread_.joinable()) return;
    const char x = 0;
    [[maybe_unused]] const ssize_t n = ::write(wake_.fd(), &x, 1);
    thread_.join();
  }

 private:
  static constexpr std::size_t kRoom = 64 * 1024;

  // Reads what `from` has into `into` while there is room; false once it
  // is closed.
  static bool Take(int from, Bytes& into) {
    std::uint8_t buffer[4096];
    while (into.size() < kRoom) {
      const ssize_t n = ::recv(from, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0) return false;
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      into.insert(into.end(), buffer, buffer + n);
    }
    return true;
  }
  // Sends what it can of `bytes`; false once `to` is closed.
  static bool Give(int to, Bytes& bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(to, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      bytes.erase(bytes.begin(), bytes.begin() + n);
    }
    return true;
  }

  void Run() {
    using Clock = std::chrono::steady_clock;
    constexpr auto kTry = std::chrono::milliseconds(100);
    const sockaddr_in to = Ipv4("127.0.0.1", port_);
    Socket local;
    bool connecting = false;
    Clock::time_point tried = Clock::now() - kTry;
    for (;;) {
      if (!local.ok() && Clock::now() - tried >= kTry) {
        tried = Clock::now();
        local = Socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        connecting = local.ok() && (::connect(local.fd(), reinterpret_cast<const sockaddr*>(&to),
                                              sizeof to) == 0 ||
                                    errno == EINPROGRESS);
        if (!connecting) local.Close();
      }
      const bool joined = local.ok() && !connecting;
      pollfd p[3] = {{stop_.fd(), POLLIN, 0}, {remote_.fd(), 0, 0}, {-1, 0, 0}};
      if (toLocal_.size() < kRoom) p[1].events |= POLLIN;
      if (!toRemote_.empty()) p[1].events |= POLLOUT;
      if (local.ok()) {
        p[2].fd = local.fd();
        if (connecting) p[2].events = POLLOUT;
        if (joined && toRemote_.size() < kRoom) p[2].events |= POLLIN;
        if (joined && !toLocal_.empty()) p[2].events |= POLLOUT;
      }
      if (::poll(p, 3, 100) < 0 && errno != EINTR) return;
      if (p[0].revents != 0) return;
      if (connecting && p[2].revents != 0) {
        int error = 0;
        socklen_t len = sizeof error;
        ::getsockopt(local.fd(), SOL_SOCKET, SO_ERROR, &error, &len);
        connecting = false;
        if (error != 0 || SelfConnected(local.fd(), to)) local.Close();
        continue;
      }
      if (p[1].revents != 0) {
        if (!joined) {
          // Nobody to tell yet: only the lines' state counts.
          Bytes early;
          if (!Take(remote_.fd(), early)) return;
          lines_.Feed(early);
        } else if (!Take(remote_.fd(), toLocal_) || !Give(remote_.fd(), toRemote_)) {
          return;
        }
      }
      if (joined) {
        if (lines_.last) toLocal_.insert(toLocal_.begin(), {0xFF, *lines_.last});
        if (lines_.escaped) toLocal_.insert(toLocal_.begin() + (lines_.last ? 2 : 0), 0xFF);
        lines_ = {};
        if (!Give(local.fd(), toLocal_) || !Take(local.fd(), toRemote_) ||
            !Give(remote_.fd(), toRemote_))
          return;
      }
    }
  }
  Socket remote_, stop_, wake_;
  LineState lines_;
  int port_;
  Bytes toLocal_, toRemote_;
  std::thread thread_;
};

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
      const std::span<const std::uint8_t> got(buffer, static_cast<std::size_t>(n));
      lines_.Feed(got);
      if (!reader_.Add(got)) return Got::kForeign;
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

  // A plain DOSBox's cable kept for this side's game: what it sends meanwhile
  // goes nowhere but the state of its lines; false once it has closed.
  bool Hold() {
    std::uint8_t buffer[512];
    for (;;) {
      const ssize_t n = ::recv(socket_.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0) return false;
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      lines_.Feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    }
  }
  // The held cable, for this side's game.
  std::unique_ptr<Handover> SpliceTo(int port) {
    return std::make_unique<Splice>(std::move(socket_), lines_, port);
  }

 private:
  Socket socket_;
  std::string address_;
  StreamReader reader_;
  LineState lines_;
};

// The side that listens: it waits on the cable's port itself, answers a
// launcher that speaks first, and lets a DOSBox (which sends its line's
// state at once) go; at the start it frees the port before it says so.
class ListenLink : public Link {
 public:
  ListenLink(Socket listener, int port) : listener_(std::move(listener)), port_(port) {}

  void Poll(Lobby& lobby, Millis now) override {
    // One cable, one other side: the next waits until this one is done
    // (a launcher without the lobby tries the port, then its DOSBox comes).
    if (!cable_.Open()) {
      Socket s(::accept4(listener_.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (s.ok()) cable_ = Cable(std::move(s));
    }
    if (!cable_.Open()) return;
    const std::string from = cable_.Address();
    if (held_) {
      if (!cable_.Hold()) {
        lobby.Gone(from);
        cable_.Close();
        held_ = false;
      }
      return;
    }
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
        // Kept: this side's game takes it over ("G").
        lobby.Silent(from, now, "does not speak the lobby");
        held_ = true;
        return;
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
    if (cable_.Open() && cable_.Spoke() && !held_) cable_.Send(message);
  }
  std::string Status() const override {
    if (started_) return "The other side has started its game";
    return cable_.Open() ? "" : "Waiting for the other side on TCP port " + std::to_string(port_);
  }
  void Start(const Bytes& message, const std::function<bool()>&) override {
    // The port is DOSBox's before anyone hears of the start.
    listener_.Close();
    if (held_) {
      handover_ = cable_.SpliceTo(port_);
      held_ = false;
      return;
    }
    Send(message);
    cable_.Close();
  }
  std::unique_ptr<Handover> HandOver() override { return std::move(handover_); }
  void Leave(const Bytes& message) override {
    listener_.Close();
    Send(message);
    cable_.Close();
    held_ = false;
  }

 private:
  Socket listener_;
  int port_;
  Cable cable_;
  bool started_ = false;
  bool held_ = false;  // a plain DOSBox's cable, for this side's game
  std::unique_ptr<Handover> handover_;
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
  bool OwnPort(int fd) const { return SelfConnected(fd, Ipv4(host_, port_)); }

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
