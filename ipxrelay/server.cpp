/*
 * Joins the relay to a real UDP socket. Server::Run is the whole loop: it lets relay_ do what time
 * has made due, sleeps until the next deadline, a datagram or the stop descriptor, passes on what
 * came, and sends and logs the result. Background runs the same loop on its own thread and ends it
 * through a pipe. Addresses are in host byte order here and are turned round only at the socket
 * calls.
 */
#include "ipxrelay/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace ipxrelay {

namespace {

Millis Now() {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

sockaddr_in SocketAddress(const Address& a) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_addr.s_addr = htonl(a.host);
  s.sin_port = htons(a.port);
  return s;
}

// When the device does not give all 8 bytes, the clock and the process id alone make the seed. The
// shift binds tighter than ^, so only the id is moved up 40 bits.
std::uint64_t Seed() {
  std::uint64_t seed = 0;
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    if (::read(fd, &seed, sizeof seed) != sizeof seed) seed = 0;
    ::close(fd);
  }
  return seed ^ static_cast<std::uint64_t>(Now().count()) ^
         static_cast<std::uint64_t>(::getpid()) << 40;
}

}  // namespace

Server::Server(int fd, const Address& bound, const Limits& limits)
    : fd_(fd), bound_(bound), relay_(bound, limits, Seed()) {}

Server::~Server() {
  ::close(fd_);
}

std::unique_ptr<Server> Server::Open(const Address& bind, const Limits& limits, int* error) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  sockaddr_in addr = SocketAddress(bind);
  socklen_t len = sizeof addr;
  // getsockname reads back the port the system picked when 0 was asked for. errno is saved before
  // the close, which may overwrite it.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    *error = errno;
    ::close(fd);
    return nullptr;
  }
  const Address bound{ntohl(addr.sin_addr.s_addr), ntohs(addr.sin_port)};
  return std::unique_ptr<Server>(new Server(fd, bound, limits));
}

void Server::Run(int stop, const LogLine& log) {
  // One more byte than DOSBox takes: a datagram cut to it is oversized.
  std::uint8_t buffer[ipxnet::kMaxPacket + 1];
  Out out;
  auto flush = [&] {
    for (const Datagram& d : out.send) {
      const sockaddr_in to = SocketAddress(d.to);
      // A datagram the socket has no room for is lost, as on any line.
      ::sendto(fd_, d.bytes.data(), d.bytes.size(), MSG_DONTWAIT,
               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    for (const std::string& line : out.log) log(line);
    out.send.clear();
    out.log.clear();
  };
  log("serving IPX on UDP " + ipxnet::Text(bound_));
  for (;;) {
    Millis now = Now();
    if (now >= relay_.NextTick()) relay_.Tick(now, out);
    flush();
    // A deadline already past gives 0; a negative wait would have no limit.
    const auto wait = std::clamp<Millis::rep>((relay_.NextTick() - now).count(), 0, 60'000);
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop, POLLIN, 0}};
    // An interrupted poll leaves both revents at 0, so the loop just comes round again.
    if (::poll(fds, 2, static_cast<int>(wait)) < 0 && errno != EINTR) break;
    // Any event will do, so a pipe whose writing end was closed also ends the loop.
    if (fds[1].revents != 0) break;
    if (fds[0].revents == 0) continue;
    // What has come, up to a bound, before the clock is read again.
    now = Now();
    // Without the bound a steady stream would hold off Tick and the stop descriptor; what is left
    // is taken on the next round.
    for (int i = 0; i < 256; ++i) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) break;
      relay_.Receive({ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)},
                     std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)), now, out);
      flush();
    }
  }
  relay_.Finish(out);
  flush();
}

std::unique_ptr<Background> Background::Start(const Address& bind, const Limits& limits,
                                              LogLine log, int* error) {
  std::unique_ptr<Server> server = Server::Open(bind, limits, error);
  if (!server) return nullptr;
  std::unique_ptr<Background> bg(new Background);
  if (::pipe2(bg->stop_, O_CLOEXEC) != 0) {
    *error = errno;
    return nullptr;
  }
  bg->server_ = std::move(server);
  // The thread is born with every signal blocked: they stay the program's.
  sigset_t all, old;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  Server* s = bg->server_.get();
  const int stop = bg->stop_[0];
  try {
    // The thread holds a bare pointer to the server, which lasts because the destructor joins
    // before server_ goes. The log is called on this thread, not on the caller's.
    bg->thread_ = std::thread([s, stop, log = std::move(log)] { s->Run(stop, log); });
  } catch (const std::system_error& e) {
    *error = e.code().value();
    bg.reset();
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return bg;
}

// The byte makes the pipe readable, which ends Run. The join comes before the closes, as the
// thread still polls the reading end. When Start failed there is no thread to end, and descriptors
// still at -1 are skipped.
Background::~Background() {
  if (thread_.joinable()) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t w = ::write(stop_[1], &byte, 1);
    thread_.join();
  }
  for (int fd : stop_)
    if (fd >= 0) ::close(fd);
}

}  // namespace ipxrelay
