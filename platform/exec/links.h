// A DOS machine's links to other machines, from the user's settings: the
// IPX network that DOSBox tunnels over UDP (DOS_IPX) and the serial ports
// COM1 to COM4 (DOS_COM1 to DOS_COM4), each a null-modem cable carried over
// TCP or a Hayes modem whose calls are TCP connections.
//
//   DOS_IPX=serve[:PORT]        serve an IPX network on UDP PORT (213) and join it
//   DOS_IPX=HOST[:PORT]         join the server at HOST
//   DOS_COMn=nullmodem:listen:PORT   wait for the other side on TCP PORT
//   DOS_COMn=nullmodem:HOST:PORT     connect to it
//   DOS_COMn=modem[:PORT]       a modem that dials TCP (and answers on PORT)
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ipxrelay {
class Background;
}

namespace platform::links {

inline constexpr int kIpxPort = 213;
inline constexpr int kComPorts = 4;

struct Serial {
  enum class Kind { kListen, kConnect, kModem };
  Kind kind = Kind::kModem;
  int port = 0;      // TCP: listened on, connected to, answered on (0: a modem that only dials)
  std::string host;  // kConnect: the other side's IPv4 address
  std::string name;  // kConnect: the host as the setting names it
  bool operator==(const Serial&) const = default;
};

struct Ipx {
  bool serve = false;
  int port = kIpxPort;  // UDP
  std::string host;     // joining: the server's IPv4 address
  std::string name;     // joining: the server as the setting names it
  bool operator==(const Ipx&) const = default;
};

struct Links {
  std::optional<Ipx> ipx;
  std::array<std::optional<Serial>, kComPorts> com;  // COM1 to COM4
  bool Any() const;
  bool HasModem() const;
  bool operator==(const Links&) const = default;
};

// A setting of the host's environment (nothing: unset).
using Lookup = std::function<std::optional<std::string>(const std::string& name)>;
// A host's IPv4 address in dotted form (DOSBox speaks IPv4 only), nothing
// when it has none.
using Resolver = std::function<std::optional<std::string>(const std::string& host)>;
Resolver SystemResolver();

// The links that the settings ask for, or, in error, what is wrong with the
// first one that is wrong: its variable and the fault, for the user.
struct Parsed {
  Links links;
  std::string error;
};
Parsed Parse(const Lookup& env, const Resolver& resolve);

// DOSBox's configuration for the links: the [serial] and [ipx] sections
// (nothing for what is unset, so DOSBox's own defaults stay).
std::string ConfigSections(const Links& links);
// The autoexec's lines that put a DOSBox started by hand, alone, on the
// IPX network ("ipxnet connect 10.0.0.2 213"): the network this machine
// serves is then DOSBox's own server's ("ipxnet startserver 213"), since no
// launcher runs the relay. Empty without DOS_IPX.
std::string ByHandIpxLines(const Links& links);
// The command tail of IPXNET with which this machine joins a server
// ("connect 10.0.0.2 213"; the network it serves itself at 127.0.0.1), and
// what to show while the server is not there yet; empty when the machine
// is on no IPX network.
std::string IpxJoinTail(const Links& links);
std::string IpxWaitMessage(const Links& links);

// Why a TCP port this machine is to listen on cannot be had (another
// program holds it), or nothing.
std::optional<std::string> CheckListenPorts(const Links& links);

// The IPX network that DOS_IPX=serve asks for: the IPX relay (kov-relay's)
// on its UDP port, served for as long as the object lives, so that every
// DOS program of a run, the game's setup and the game alike, is on the one
// network, and players who joined it stay on between them.
class ServedNetwork {
 public:
  ServedNetwork();
  ~ServedNetwork();
  ServedNetwork(const ServedNetwork&) = delete;
  ServedNetwork& operator=(const ServedNetwork&) = delete;

  // Serves the network the links ask for (the relay that serves it already
  // stays), its joins and leaves logged into `log`; why it cannot, or
  // nothing. Links without a network to serve change nothing.
  std::optional<std::string> Serve(const Links& links, const std::filesystem::path& log);
  // The UDP port served on; 0 for none.
  int Port() const { return port_; }
  // Serves no more: the port is free again.
  void Stop();

 private:
  std::unique_ptr<ipxrelay::Background> relay_;
  int port_ = 0;
};

// Tells the user what the start waits for; false once the user gives up.
using Status = std::function<bool(const std::string& text)>;
// Waits until the other side of each null-modem cable that connects is
// there (DOSBox tries it once only, when it starts), or until the user gives
// up, and gives which of the two.
bool WaitForListeners(const Links& links, const Status& status);
// Whether a TCP connection to an IPv4 address and port can be made within
// the time; it is closed again at once.
bool Reachable(const std::string& host, int port, int timeoutMs);

// One line that tells the user what links the DOS machine has.
std::string Summary(const Links& links);

// A setting's value as a message shows it: a control character in caret
// form ("^M" for CR, "^J" for a newline), and cut to `max` characters with
// "..." where it would crowd the line.
std::string Shown(const std::string& value, std::size_t max);

}  // namespace platform::links
