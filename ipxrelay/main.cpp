// kov-relay: the IPX tunnel server, on standard error its log.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "ipxrelay/kov_relay.h"

namespace {

const host::Usage kUsage{
    "kov-relay",
    "[--port PORT] [--bind ADDRESS]",
    "The IPX tunnel server of DOSBox's IPXNET, for network games between homes: run it\n"
    "on a host with a public address, and every player's DOSBox (DOS_IPX=HOST:PORT for\n"
    "the launcher) dials out to it. It pings every machine so that home routers keep\n"
    "their way open, drops machines that stay silent, and logs each join and leave\n"
    "on standard error. SIGTERM or SIGINT ends it.\n",
    "",
    {},
    "  --port PORT      the UDP port to serve on (213, which needs root or\n"
    "                   CAP_NET_BIND_SERVICE)\n"
    "  --bind ADDRESS   the IPv4 address to serve on (all of this host's)\n",
};

// The newline is joined on first, so a line normally leaves in one call; the loop is for a write
// that took only part of it.
void WriteLine(const std::string& text) {
  std::string line = text + "\n";
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    // With SIGPIPE ignored in main, a reader that has gone shows up here as EPIPE: the rest of the
    // line is given up and the caller is not told.
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A value here is already the exit status, so the options are not parsed at all.
  if (const auto answered = host::AnswerHostOptions(argc, argv, kUsage)) return *answered;
  const kovrelay::Parsed parsed =
      kovrelay::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    WriteLine("kov-relay: " + parsed.error + "\nTry 'kov-relay --help'.");
    // 2 is for a command line that cannot be used; a failure after that gives 1.
    return 2;
  }
  // The signals that end it are read as data, between two packets.
  sigset_t ending;
  ::sigemptyset(&ending);
  // They must be blocked for the signalfd to get them: left unblocked, they would end the process
  // by their default action and Run would not log its last line.
  for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaddset(&ending, s);
  ::sigprocmask(SIG_BLOCK, &ending, nullptr);
  const int stop = ::signalfd(-1, &ending, SFD_CLOEXEC);
  if (stop < 0) {
    WriteLine("kov-relay: no signal descriptor");
    return 1;
  }
  // A reader of the log that went away is no reason to stop serving.
  ::signal(SIGPIPE, SIG_IGN);
  std::string fault;
  const int status = kovrelay::Run(parsed.options, stop, WriteLine, &fault);
  if (status != 0) WriteLine("kov-relay: " + fault);
  return status;
}
