/*
 * Turns the DOS_IPX and DOS_COM settings into a Links value, then derives from it DOSBox's
 * configuration text, the messages for the user and the sockets to probe or serve. Parse checks
 * the syntax, resolves host names and stops at the first fault; the functions that format a Links
 * rely on ports and addresses having been checked there. CheckListenPorts and WaitForListeners
 * test the TCP ports of the serial links, while ServedNetwork owns the relay behind the UDP port
 * and keeps it between calls. Faults travel as an optional string: a text says what is wrong,
 * nothing means success.
 */
#include "platform/exec/links.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "ipxrelay/ipxnet.h"
#include "ipxrelay/server.h"

namespace platform::links {

namespace {

// Where this machine's DOSBox joins the network it serves.
constexpr const char* kServedHost = "127.0.0.1";

// A null modem's bytes: DOSBox gathers what the program sends for txdelay
// ms before it sends it (12 of its own, which made a cable's round trip
// 26 ms; 1 is what its modem gathers, so the two take as long, and a
// program's packet still goes in a few pieces rather than one per byte),
// and keeps what has come while the program does not read for up to
// rxdelay ms (20 of its own: a program busy for a moment lost the rest of
// a burst) before it reads it away.
constexpr const char* kCable = " txdelay:1 rxdelay:1000";

// tolower is undefined for a negative char other than EOF, which a byte above 0x7F can be where
// char is signed, so the byte goes through unsigned char first.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Keeps empty parts and gives at least one, so callers may read parts[0] unchecked: "modem:"
// becomes "modem" and "", and an empty string becomes one empty part.
std::vector<std::string> Split(const std::string& v) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = v.find(':', start);
    // Without a further colon the count is a huge number, which substr clips to the end of the
    // string.
    parts.push_back(v.substr(start, colon - start));
    if (colon == std::string::npos) return parts;
    start = colon + 1;
  }
}

std::optional<int> Port(const std::string& s) {
  if (const std::optional<std::uint16_t> port = ipxnet::ParsePort(s)) return *port;
  return std::nullopt;
}

// A host name or a dotted IPv4 address as DNS spells them: labels of
// letters, digits and inner hyphens.
bool HostSyntax(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = host.find('.', start);
    // The last label ends at the string's end, which is also what ends the loop. A trailing dot is
    // refused: after "a." start is 2, the string's size, and the label left is empty.
    if (dot == std::string::npos) dot = host.size();
    const std::string label = host.substr(start, dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
      return false;
    for (unsigned char c : label)
      if (!std::isalnum(c) && c != '-') return false;
    if (dot == host.size()) return true;
    start = dot + 1;
  }
}

// Gives the fault, or nothing once out is filled. On a fault out may already hold a port, so the
// caller must drop it. Without a port part out.port keeps its default: "serve" stays on 213,
// "serve:5000" takes 5000.
std::optional<std::string> ParseIpx(const std::string& v, const Resolver& resolve, Ipx& out) {
  const std::string shown = "DOS_IPX=" + Shown(v, 16);
  const std::vector<std::string> parts = Split(v);
  if (parts.size() > 2 || parts[0].empty()) return shown + ": not serve[:PORT] or HOST[:PORT]";
  if (parts.size() == 2) {
    const std::optional<int> port = Port(parts[1]);
    if (!port) return "DOS_IPX: port " + Shown(parts[1], 8) + " is not 1 to 65535";
    out.port = *port;
  }
  // Tested before the host syntax, which "serve" would pass as well; a host of that bare name
  // therefore cannot be joined.
  if (Lower(parts[0]) == "serve") {
    out.serve = true;
    return std::nullopt;
  }
  if (!HostSyntax(parts[0])) return shown + ": not serve[:PORT] or HOST[:PORT]";
  const std::optional<std::string> address = resolve(parts[0]);
  if (!address) return "DOS_IPX: cannot find the host " + Shown(parts[0], 24);
  // The address is what DOSBox connects to; the name as typed is kept for messages.
  out.host = *address;
  out.name = parts[0];
  return std::nullopt;
}

// A form that matches neither branch falls through to the one message at the end, so
// "nullmodem:listen" without a port and "modem:1:2" are refused alike. The kind and "listen" are
// taken in either case of letters.
std::optional<std::string> ParseCom(const std::string& var, const std::string& v,
                                    const Resolver& resolve, Serial& out) {
  const std::vector<std::string> parts = Split(v);
  const std::string kind = Lower(parts[0]);
  auto port = [&](const std::string& text) -> std::optional<std::string> {
    const std::optional<int> p = Port(text);
    if (!p) return var + ": port " + Shown(text, 8) + " is not 1 to 65535";
    out.port = *p;
    return std::nullopt;
  };
  if (kind == "modem" && parts.size() <= 2) {
    // A modem without a port part leaves out.port at 0, which the rest of the code reads as a
    // modem that answers no calls.
    out.kind = Serial::Kind::kModem;
    return parts.size() == 2 ? port(parts[1]) : std::nullopt;
  }
  if (kind == "nullmodem" && parts.size() == 3) {
    // The port is checked before the host, so a bad number is reported without waiting for a name
    // lookup.
    if (std::optional<std::string> bad = port(parts[2])) return bad;
    if (Lower(parts[1]) == "listen") {
      out.kind = Serial::Kind::kListen;
      return std::nullopt;
    }
    if (HostSyntax(parts[1])) {
      const std::optional<std::string> address = resolve(parts[1]);
      if (!address) return var + ": cannot find the host " + Shown(parts[1], 24);
      out.kind = Serial::Kind::kConnect;
      out.host = *address;
      out.name = parts[1];
      return std::nullopt;
    }
  }
  return var + "=" + Shown(v, 16) + ": not a null modem or modem";
}

std::string ComName(std::size_t i) {
  return "COM" + std::to_string(i + 1);
}

// The name is cut to 40 characters but the port is added afterwards, so it stays whole however
// long the name is.
std::string HostPort(const std::string& name, int port) {
  return Shown(name, 40) + ":" + std::to_string(port);
}

// Whether this machine can listen on the port: a TCP port as DOSBox binds
// it (taken again at once after a connection of an earlier run), or a UDP
// port that no other program has.
int TryListen(int type, int port) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  // Not set for UDP: on Linux two UDP sockets that both set it can share a port, and the bind
  // would then not show that the port is taken. A TCP port that another socket listens on is
  // refused even with it.
  if (type == SOCK_STREAM) {
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  int error = 0;
  // errno is saved before the close, which may overwrite it. The socket is bound but does not
  // listen, so nobody can connect to the probe.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) error = errno;
  ::close(fd);
  return error;
}

// Why a port cannot be listened on, for the user.
std::string ListenFault(const std::string& var, int type, int port, int error) {
  const std::string what = (type == SOCK_STREAM ? "TCP port " : "UDP port ") + std::to_string(port);
  if (error == EADDRINUSE) return var + ": " + what + " is in use";
  if (error == EACCES) return var + ": " + what + " needs root; take one above 1023";
  return var + ": cannot listen on " + what + " (" + std::strerror(error) + ")";
}

std::optional<std::string> CheckListen(const std::string& var, int type, int port) {
  const int error = TryListen(type, port);
  if (error == 0) return std::nullopt;
  return ListenFault(var, type, port, error);
}

// The relay's log: each line after the time it was written.
ipxrelay::LogLine LogInto(const std::filesystem::path& file) {
  // "w" empties the log of an earlier relay; "e" closes the file on exec, so programs started
  // later do not inherit it.
  std::FILE* f = std::fopen(file.c_str(), "we");
  // A log that cannot be opened drops its lines instead of keeping the relay from starting.
  if (f == nullptr) return [](const std::string&) {};
  // Copies of the returned callable share the one file, and the last of them to go closes it.
  const std::shared_ptr<std::FILE> out(f, std::fclose);
  return [out](const std::string& line) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = "";
    if (::localtime_r(&now, &local) != nullptr)
      std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
    std::fprintf(out.get(), "%s%s\n", stamp, line.c_str());
    // Flushed after each line, so the file can be followed while the relay runs.
    std::fflush(out.get());
  };
}

}  // namespace

// Needs a max of at least 3, the room for the dots, since max - 3 is unsigned. With max 8,
// "12345678" is shown whole and "123456789" becomes "12345...".
std::string Shown(const std::string& value, std::size_t max) {
  auto shown = [](unsigned char c) {
    if (c >= 0x20 && c != 0x7F) return std::string(1, static_cast<char>(c));
    // Flipping bit 0x40 gives the caret letter: 0x0D becomes 0x4D, "M", and 0x7F becomes 0x3F,
    // "?".
    return std::string{'^', static_cast<char>(c ^ 0x40)};
  };
  std::string all;
  for (unsigned char c : value) all += shown(c);
  if (all.size() <= max) return all;
  // Cut piece by piece from the value rather than from the finished text, so a caret pair is not
  // split in two.
  std::string cut;
  for (unsigned char c : value) {
    const std::string piece = shown(c);
    if (cut.size() + piece.size() > max - 3) break;
    cut += piece;
  }
  return cut + "...";
}

bool Links::Any() const {
  if (ipx) return true;
  for (const std::optional<Serial>& c : com)
    if (c) return true;
  return false;
}

bool Links::HasModem() const {
  for (const std::optional<Serial>& c : com)
    if (c && c->kind == Serial::Kind::kModem) return true;
  return false;
}

Resolver SystemResolver() {
  return [](const std::string& host) -> std::optional<std::string> {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Asking for one socket type keeps getaddrinfo from listing the same address once per type;
    // the first entry is the one used.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
      return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // The address lies inside the list that getaddrinfo allocated, so it must be turned into text
    // before the list is freed.
    const bool ok = ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    if (!ok) return std::nullopt;
    return std::string(text);
  };
}

// Look at error before links: on a fault, links still holds the settings accepted before it. The
// order is IPX, COM1 to COM4, then port numbers that do not exist.
Parsed Parse(const Lookup& env, const Resolver& resolve) {
  Parsed p;
  auto value = [&](const std::string& name) {
    const std::optional<std::string> v = env(name);
    // A variable that is set but empty counts as unset.
    return v ? *v : std::string();
  };
  if (const std::string v = value("DOS_IPX"); !v.empty()) {
    Ipx ipx;
    if (std::optional<std::string> bad = ParseIpx(v, resolve, ipx)) {
      p.error = std::move(*bad);
      return p;
    }
    p.links.ipx = ipx;
  }
  for (std::size_t i = 0; i < p.links.com.size(); ++i) {
    const std::string var = "DOS_" + ComName(i);
    const std::string v = value(var);
    if (v.empty()) continue;
    Serial serial;
    if (std::optional<std::string> bad = ParseCom(var, v, resolve, serial)) {
      p.error = std::move(*bad);
      return p;
    }
    // Two ports of this machine cannot listen on one TCP port.
    for (std::size_t j = 0; j < i && serial.kind != Serial::Kind::kConnect && serial.port; ++j) {
      // Looking back at the earlier ports is enough, as later ones look back in turn. With
      // DOS_COM1=nullmodem:listen:5000 and DOS_COM2=modem:5000, COM2 is refused at j = 0. Port 0
      // and connecting cables listen on nothing and skip the loop.
      const std::optional<Serial>& other = p.links.com[j];
      if (other && other->kind != Serial::Kind::kConnect && other->port == serial.port) {
        p.error =
            var + ": TCP port " + std::to_string(serial.port) + " is DOS_" + ComName(j) + "'s too";
        return p;
      }
    }
    p.links.com[i] = serial;
  }
  // Looks for DOS_COM0 and DOS_COM5 to DOS_COM99, so a mistyped number stops the start with a
  // message instead of being ignored.
  for (int n = 0; n < 100; ++n) {
    if (n >= 1 && n <= kComPorts) continue;
    const std::string var = "DOS_COM" + std::to_string(n);
    if (!value(var).empty()) {
      p.error = var + ": DOS has COM1 to COM4 only";
      return p;
    }
  }
  return p;
}

std::string ConfigSections(const Links& links) {
  std::string conf;
  for (std::size_t i = 0; i < links.com.size(); ++i) {
    const std::optional<Serial>& c = links.com[i];
    if (!c) continue;
    if (conf.empty()) conf = "[serial]\n";
    conf += "serial" + std::to_string(i + 1) + "=";
    const std::string port = std::to_string(c->port);
    switch (c->kind) {
      case Serial::Kind::kListen:
        conf += "nullmodem port:" + port + kCable;
        break;
      case Serial::Kind::kConnect:
        conf += "nullmodem server:" + c->host + " port:" + port + kCable;
        break;
      case Serial::Kind::kModem:
        // Port 0: a modem that answers no calls (DOSBox's own default
        // would answer on port 23).
        conf += "modem listenport:" + port;
        break;
    }
    conf += "\n";
  }
  if (!conf.empty()) conf += "\n";
  if (links.ipx) conf += "[ipx]\nipx=true\n\n";
  return conf;
}

std::string ByHandIpxLines(const Links& links) {
  if (!links.ipx) return "";
  if (links.ipx->serve) return "ipxnet startserver " + std::to_string(links.ipx->port) + "\n";
  // The tail begins with its own space, so none is added here.
  return "ipxnet" + IpxJoinTail(links) + "\n";
}

std::string IpxJoinTail(const Links& links) {
  if (!links.ipx) return "";
  const std::string host = links.ipx->serve ? kServedHost : links.ipx->host;
  return " connect " + host + " " + std::to_string(links.ipx->port);
}

std::string IpxWaitMessage(const Links& links) {
  if (!links.ipx) return "";
  const std::string name = links.ipx->serve ? kServedHost : links.ipx->name;
  return "Waiting for the IPX server at " + HostPort(name, links.ipx->port) +
         " (Esc: play without it)";
}

// Covers the serial ports' TCP side; a UDP port that cannot be had shows when ServedNetwork::Serve
// starts the relay.
std::optional<std::string> CheckListenPorts(const Links& links) {
  for (std::size_t i = 0; i < links.com.size(); ++i) {
    const std::optional<Serial>& c = links.com[i];
    if (!c || c->kind == Serial::Kind::kConnect || c->port == 0) continue;
    if (std::optional<std::string> bad = CheckListen("DOS_" + ComName(i), SOCK_STREAM, c->port))
      return bad;
  }
  return std::nullopt;
}

// Defined here, where ipxrelay::Background is a complete type: the header merely declares it, and
// unique_ptr needs the full type to delete it.
ServedNetwork::ServedNetwork() = default;
ServedNetwork::~ServedNetwork() = default;

std::optional<std::string> ServedNetwork::Serve(const Links& links,
                                                const std::filesystem::path& log) {
  if (!links.ipx || !links.ipx->serve) return std::nullopt;
  const int port = links.ipx->port;
  // Keeping the relay on an unchanged port is what lets joined players stay on from one program to
  // the next.
  if (relay_ && port_ == port) return std::nullopt;
  // The old relay goes before the new one starts, and port_ is 0 meanwhile, so after a failure
  // Port() reports that nothing is served.
  relay_.reset();
  port_ = 0;
  std::error_code ec;
  // The error is not looked at: without the folder the log cannot be opened, and the relay runs
  // unlogged.
  std::filesystem::create_directories(log.parent_path(), ec);
  int error = 0;
  relay_ = ipxrelay::Background::Start({INADDR_ANY, static_cast<std::uint16_t>(port)},
                                       ipxrelay::Limits{}, LogInto(log), &error);
  if (!relay_) return ListenFault("DOS_IPX", SOCK_DGRAM, port, error);
  port_ = port;
  return std::nullopt;
}

void ServedNetwork::Stop() {
  relay_.reset();
  port_ = 0;
}

bool Reachable(const std::string& host, int port, int timeoutMs) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  // Takes a dotted address, not a name; anything else gives false without a connection attempt.
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return false;
  // Non-blocking, so that connect returns at once and poll limits the wait to timeoutMs.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  if (!connected && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t len = sizeof error;
    // A socket turns writable when the attempt fails too, so SO_ERROR has to tell which it was. A
    // timeout or an interrupted poll counts as not connected.
    connected = ::poll(&p, 1, timeoutMs) == 1 &&
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
  }
  // A port of this machine that nobody listens on can be met by the very
  // socket that asks, when the kernel gave it that port: nobody is there.
  if (connected) {
    sockaddr_in mine{};
    socklen_t mineLen = sizeof mine;
    connected = ::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &mineLen) != 0 ||
                mine.sin_port != addr.sin_port || mine.sin_addr.s_addr != addr.sin_addr.s_addr;
  }
  ::close(fd);
  return connected;
}

bool WaitForListeners(const Links& links, const Status& status) {
  // A refused connection fails at once, so the pause keeps the loop to about four tries a second;
  // a silent host takes the full probe time. The user's answer is thus asked for about every 1.25
  // seconds at the slowest.
  constexpr int kProbeMs = 1000;
  constexpr int kPauseMs = 250;
  for (std::size_t i = 0; i < links.com.size(); ++i) {
    const std::optional<Serial>& c = links.com[i];
    if (!c || c->kind != Serial::Kind::kConnect) continue;
    const std::string where = HostPort(c->name, c->port);
    while (!Reachable(c->host, c->port, kProbeMs)) {
      // Called after a failed probe, so a side that is already there brings up no message.
      if (!status(ComName(i) + ": waiting for the other side at " + where +
                  " (Esc: play without it)"))
        return false;
      ::poll(nullptr, 0, kPauseMs);
    }
  }
  return true;
}

std::string Summary(const Links& links) {
  std::vector<std::string> parts;
  if (links.ipx) {
    if (links.ipx->serve)
      parts.push_back("IPX server on UDP port " + std::to_string(links.ipx->port));
    else
      parts.push_back("IPX through " + HostPort(links.ipx->name, links.ipx->port) +
                      " (DOSBox waits for its server)");
  }
  for (std::size_t i = 0; i < links.com.size(); ++i) {
    const std::optional<Serial>& c = links.com[i];
    if (!c) continue;
    const std::string port = std::to_string(c->port);
    switch (c->kind) {
      case Serial::Kind::kListen:
        parts.push_back(ComName(i) + " null modem on TCP port " + port);
        break;
      case Serial::Kind::kConnect:
        parts.push_back(ComName(i) + " null modem to " + HostPort(c->name, c->port));
        break;
      case Serial::Kind::kModem:
        parts.push_back(ComName(i) + " modem" + (c->port ? " answering on TCP port " + port : ""));
        break;
    }
  }
  std::string line;
  // The first part gets the heading and later ones a separator, so a machine without links yields
  // an empty line: "DOSBox links: COM1 null modem on TCP port 5000; COM2 modem".
  for (const std::string& part : parts) line += (line.empty() ? "DOSBox links: " : "; ") + part;
  return line;
}

}  // namespace platform::links
