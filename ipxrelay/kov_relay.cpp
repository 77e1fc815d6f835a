/*
 * Reads the relay's command line, opens the server on the chosen address and runs it, wording each
 * failure for the user. ParseOptions hands its values to ipxnet::ParsePort and to Host, which asks
 * the resolver only when the text is not a dotted address. The resulting options go to Run, which
 * turns a failed open into text through ListenFault.
 */
#include "ipxrelay/kov_relay.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace kovrelay {

namespace {

// A word of the command line as a message quotes it: cut, and no byte the
// terminal would act on.
std::string Quoted(const std::string& word) {
  std::string shown;
  for (unsigned char c : word.substr(0, 40)) {
    if (c < 0x20 || c == 0x7F) {
      shown += '^';
      // Caret notation: escape, 0x1B, becomes ^[ and delete, 0x7F, becomes ^?.
      shown += static_cast<char>(c ^ 0x40);
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown + (word.size() > 40 ? "..." : "");
}

// An IPv4 address of this host, or a name it has one for.
std::optional<std::uint32_t> Host(const std::string& s) {
  if (s.empty()) return std::nullopt;
  // Tried first so that a dotted address needs no name lookup.
  if (const std::optional<std::uint32_t> dotted = ipxnet::ParseHost(s)) return dotted;
  addrinfo hints{};
  // With IPv4 alone asked for, the result can be read as a sockaddr_in below.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(s.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
    return std::nullopt;
  // The first address found is taken, and copied out before the list that holds it is freed.
  const std::uint32_t host =
      ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(found);
  return host;
}

}  // namespace

// Takes both --port=213 and --port 213. Stops at the first error, with options read before it
// already set, so look at `error` before using them. A repeated option overrides the earlier one.
Parsed ParseOptions(const std::vector<std::string>& args) {
  Parsed p;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string word = args[i], value;
    bool hasValue = false;
    if (const std::size_t eq = word.find('='); word.starts_with("--") && eq != std::string::npos) {
      value = word.substr(eq + 1);
      word = word.substr(0, eq);
      // Kept apart from `value` so that "--port=" counts as an empty value, which is refused, and
      // does not swallow the next word.
      hasValue = true;
    }
    if (word != "--port" && word != "--bind") {
      p.error = "unknown option " + Quoted(args[i]);
      return p;
    }
    if (!hasValue) {
      if (i + 1 == args.size()) {
        p.error = word + " wants a value";
        return p;
      }
      // The next word is taken whatever it looks like, so "--port --bind" fails with --bind as a
      // bad port.
      value = args[++i];
    }
    if (word == "--port") {
      const std::optional<std::uint16_t> port = ipxnet::ParsePort(value);
      if (!port) {
        p.error = "--port " + Quoted(value) + " is not 1 to 65535";
        return p;
      }
      p.options.bind.port = *port;
    } else {
      const std::optional<std::uint32_t> host = Host(value);
      if (!host) {
        p.error = "--bind " + Quoted(value) + " is no IPv4 address of this host";
        return p;
      }
      p.options.bind.host = *host;
    }
  }
  return p;
}

std::string ListenFault(const ipxrelay::Address& bind, int error) {
  const std::string what = "UDP port " + std::to_string(bind.port);
  if (error == EADDRINUSE) return what + " is in use";
  if (error == EACCES) return what + " needs root; take one above 1023";
  if (error == EADDRNOTAVAIL)
    return "cannot listen on " + ipxnet::Text(bind) + ": no such address here";
  return "cannot listen on " + what + " (" + std::strerror(error) + ")";
}

// Returns 1 with `*fault` set when the server cannot be opened; otherwise 0 once the server's Run
// returns, leaving `*fault` alone.
int Run(const Options& options, int stop, const ipxrelay::LogLine& log, std::string* fault) {
  int error = 0;
  const std::unique_ptr<ipxrelay::Server> server =
      ipxrelay::Server::Open(options.bind, ipxrelay::Limits{}, &error);
  if (!server) {
    *fault = ListenFault(options.bind, error);
    return 1;
  }
  server->Run(stop, log);
  return 0;
}

}  // namespace kovrelay
