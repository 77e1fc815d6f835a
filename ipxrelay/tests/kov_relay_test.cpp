// The real kov-relay on 127.0.0.1: sixteen machines on sockets of their own
// join it and hear each other's broadcasts, each join is a line of its log,
// SIGTERM ends it with its last line and status 0; a port that is taken and
// words it does not know end it at once with what is wrong.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "host/tests/run_binary.h"
#include "ipxrelay/peer.h"
#include "platform/testing/free_port.h"
#include "platform/testing/paths.h"
#include "platform/testing/scratch.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// kov-relay in a child process, its standard error read line by line.
class RelayProcess {
 public:
  explicit RelayProcess(const std::vector<std::string>& args) {
    int err[2];
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    std::vector<std::string> words = {(platform::testing::BinDir() / "kov-relay").string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(err[1], 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(err[1]);
    err_ = err[0];
  }
  ~RelayProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(err_);
  }
  // The next line of its log, or "" when none comes in time.
  std::string Line(std::chrono::seconds timeout = 10s) {
    const auto until = Clock::now() + timeout;
    for (;;) {
      if (const std::size_t nl = text_.find('\n'); nl != std::string::npos) {
        std::string line = text_.substr(0, nl);
        text_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      pollfd p{err_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char buf[512];
      const ssize_t n = ::read(err_, buf, sizeof buf);
      if (n <= 0) return "";
      text_.append(buf, static_cast<std::size_t>(n));
    }
  }
  // Its exit status after the signal.
  int End(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  std::string text_;
};

TEST(KovRelay, SixteenMachinesJoinAndHearEachOthersBroadcastsUntilSigterm) {
  const int port = platform::testing::FreePort(SOCK_DGRAM);
  const std::string where = "127.0.0.1:" + std::to_string(port);
  RelayProcess relay({"--port", std::to_string(port), "--bind", "127.0.0.1"});
  ASSERT_EQ(relay.Line(), "serving IPX on UDP " + where);

  const ipxnet::Address server{0x7F000001, static_cast<std::uint16_t>(port)};
  std::vector<std::unique_ptr<ipxnet::Peer>> peers;
  for (int i = 0; i < 16; ++i) {
    peers.push_back(ipxnet::Peer::Join(server, 5s));
    ASSERT_TRUE(peers.back()) << i;
  }
  // Each sends its number to everyone, again and again as a game does,
  // until it has heard all the others.
  std::vector<std::set<std::uint8_t>> heard(peers.size());
  auto everyoneHeardAll = [&] {
    for (const auto& h : heard)
      if (h.size() != peers.size() - 1) return false;
    return true;
  };
  const auto until = Clock::now() + 20s;
  while (!everyoneHeardAll() && Clock::now() < until) {
    for (std::size_t i = 0; i < peers.size(); ++i) {
      peers[i]->Send(peers[i]->To(ipxnet::kBroadcastNode, 0x4949, {static_cast<std::uint8_t>(i)}));
      while (const std::optional<ipxnet::Bytes> got = peers[i]->Receive(2ms)) {
        ASSERT_EQ(got->size(), ipxnet::kHeaderSize + 1);
        EXPECT_NE(got->back(), i);  // never its own
        heard[i].insert(got->back());
      }
    }
  }
  EXPECT_TRUE(everyoneHeardAll());

  // A join line for each, as they came, with its node and the count.
  std::set<std::string> joined;
  for (std::size_t n = 1; n <= peers.size(); ++n) {
    const std::string line = relay.Line();
    const std::string prefix = "join 127.0.0.1:";
    ASSERT_TRUE(line.starts_with(prefix)) << line;
    const int from = std::stoi(line.substr(prefix.size()));
    const ipxnet::Address at{0x7F000001, static_cast<std::uint16_t>(from)};
    EXPECT_EQ(line, "join " + ipxnet::Text(at) + " node " + ipxnet::Text(ipxnet::NodeOf(at)) +
                        ", " + std::to_string(n) + " on");
    joined.insert(line);
  }
  EXPECT_EQ(joined.size(), peers.size());

  EXPECT_EQ(relay.End(SIGTERM), 0);
  const std::string last = relay.Line();
  EXPECT_TRUE(last.starts_with("ending with 16 on; packets forwarded: ")) << last;
}

TEST(KovRelay, ATakenPortOrAWordItDoesNotKnowEndsItAtOnceWithTheFault) {
  const int port = platform::testing::FreePort(SOCK_DGRAM);
  RelayProcess first({"--port", std::to_string(port)});
  ASSERT_EQ(first.Line(), "serving IPX on UDP 0.0.0.0:" + std::to_string(port));

  const std::string p = std::to_string(port);
  const std::string again = "\nTry 'kov-relay --help'.\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--port", p}, 1, "kov-relay: UDP port " + p + " is in use\n"},
      {{"--port=" + p, "--bind", "127.0.0.1"}, 1, "kov-relay: UDP port " + p + " is in use\n"},
      {{"--bind", "192.0.2.1", "--port", p},
       1,
       "kov-relay: cannot listen on 192.0.2.1:" + p + ": no such address here\n"},
      {{"--port", "0"}, 2, "kov-relay: --port 0 is not 1 to 65535" + again},
      {{"--port=65536"}, 2, "kov-relay: --port 65536 is not 1 to 65535" + again},
      {{"--port"}, 2, "kov-relay: --port wants a value" + again},
      {{"--bind", "300.1.2.3"},
       2,
       "kov-relay: --bind 300.1.2.3 is no IPv4 address of this host" + again},
      {{"213"}, 2, "kov-relay: unknown option 213" + again},
      {{"--frob\n\x1b[2J"}, 2, "kov-relay: unknown option --frob^J^[[2J" + again},
  };
  for (const auto& c : cases) {
    const platform::testing::TempDir here;
    const hosttest::Ran r =
        hosttest::RunBinary(platform::testing::BinDir() / "kov-relay", c.args, here.path(), {});
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(first.End(SIGINT), 0);
  EXPECT_EQ(first.Line(), "ending with 0 on; packets forwarded: 0");
}

}  // namespace
