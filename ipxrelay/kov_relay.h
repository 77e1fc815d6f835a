// kov-relay: the IPX tunnel server for DOSBox's IPXNET on a host of its
// own, which the players' machines all dial out to.
//
//   kov-relay [--port PORT] [--bind ADDRESS]
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ipxrelay/server.h"

namespace kovrelay {

struct Options {
  ipxrelay::Address bind{0, ipxnet::kDefaultPort};
};

// The command line's words after the program's name: the options, or what
// is wrong with them, for the user.
struct Parsed {
  Options options;
  std::string error;
};
Parsed ParseOptions(const std::vector<std::string>& args);

// Why a relay cannot listen at the address (an errno value from Open), in
// the user's words.
std::string ListenFault(const ipxrelay::Address& bind, int error);

// Serves until `stop` can be read, logging each line. The exit status: 0,
// or 1 when the socket could not be had, and *fault says why.
int Run(const Options& options, int stop, const ipxrelay::LogLine& log, std::string* fault);

}  // namespace kovrelay
