// Playing over the internet, end to end: the real launchers of two homes,
// each behind its own router's NAT with nothing let in, on lines with delay
// and jitter, meet through kov-relay on a public host (the homes are made by
// tools/homes-test.sh, which runs this). The DOS link test program is each
// launcher's COMMIT.EXE and writes what it received.
//
// - A network game through the relay, both players silent for a while first
//   (B for a minute) where the routers forget a UDP mapping after 20 s and
//   pick a new port for the next: the relay's pings keep both on.
// - With 1 % of line B's packets lost, a second network game (the program
//   sends again, as a game does).
// - A cable game straight to A through one TCP port that A's router
//   forwards, still at 1 % loss: nothing lost (TCP), a 16 KB burst whole.
// The round trips through the relay are printed beside the direct ones.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher/tests/e2e_fixture.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kovtest::Slurp;
using platform::tmux::Session;

constexpr const char* kRelay = "198.51.100.1:213";
constexpr const char* kRouterA = "198.51.100.2";
constexpr int kForwarded = 5000;
constexpr double kTickMs = 54.9254;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
std::string Namespace(const std::string& which) {
  return Env("KOV_HOMES_PREFIX") + "-" + which;
}

// A socket of the namespace's network (this thread visits it meanwhile).
int SocketIn(const std::string& which, int type) {
  const int here = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const int there = ::open(("/var/run/netns/" + Namespace(which)).c_str(), O_RDONLY | O_CLOEXEC);
  int fd = -1;
  if (here >= 0 && there >= 0 && ::setns(there, CLONE_NEWNET) == 0) {
    fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    ::setns(here, CLONE_NEWNET);
  }
  if (here >= 0) ::close(here);
  if (there >= 0) ::close(there);
  return fd;
}

sockaddr_in At(const char* host, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, host, &a.sin_addr);
  return a;
}

// An echo in a namespace, bound to host:port, for as long as it lives.
class Echo {
 public:
  Echo(const std::string& which, int type, const char* host, int port) : type_(type) {
    fd_ = SocketIn(which, type);
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in a = At(host, port);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0) << host;
    if (type == SOCK_STREAM) ::listen(fd_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Echo() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

 private:
  void Serve() {
    int fd = fd_;
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      if (type_ == SOCK_STREAM && fd == fd_) {
        fd = ::accept(fd_, nullptr, nullptr);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        continue;
      }
      char buf[64];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n =
          ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) break;
      ::sendto(fd, buf, static_cast<std::size_t>(n), 0,
               type_ == SOCK_STREAM ? nullptr : reinterpret_cast<sockaddr*>(&from),
               type_ == SOCK_STREAM ? 0 : len);
    }
    if (fd != fd_) ::close(fd);
  }
  int type_, fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The median round trip in ms of one byte from a namespace to host:port
// (an echo), over `rounds` (a line that loses packets makes TCP send one
// again now and then); negative when it did not come back.
double RoundTrip(const std::string& from, int type, const char* host, int port, int rounds) {
  const int fd = SocketIn(from, type);
  const sockaddr_in a = At(host, port);
  // A connection that nobody answers is given up after 2 s.
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  int error = 0;
  socklen_t len = sizeof error;
  pollfd w{fd, POLLOUT, 0};
  if ((::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 &&
       (errno != EINPROGRESS || ::poll(&w, 1, 2000) != 1 ||
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0))) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, 0);
  const int on = 1;
  if (type == SOCK_STREAM) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    char c = 'x';
    pollfd p{fd, POLLIN, 0};
    if (::send(fd, &c, 1, 0) != 1 || ::poll(&p, 1, 2000) != 1 || ::recv(fd, &c, 1, 0) != 1) {
      ::close(fd);
      return -1;
    }
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  ::close(fd);
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// A command of a line's wirefilter ("loss 1"), through its management
// socket; its answer.
std::string TellLine(const std::string& line, const std::string& command) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string path = Env("KOV_HOMES_WORK") + "/line-" + line + ".mgmt";
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  std::string answer;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
    const std::string text = command + "\n";
    if (::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
      const auto until = Clock::now() + 5s;
      while (answer.find("Success") == std::string::npos && Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        char buf[512];
        if (::poll(&p, 1, 500) == 1) {
          const ssize_t n = ::read(fd, buf, sizeof buf);
          if (n <= 0) break;
          answer.append(buf, static_cast<std::size_t>(n));
        }
      }
    }
  }
  ::close(fd);
  return answer;
}

class Homes : public kovtest::DemoDriveTest {
 protected:
  void SetUp() override {
    if (Env("KOV_HOMES_PREFIX").empty())
      GTEST_SKIP() << "the homes are made by tools/homes-test.sh";
    kovtest::DemoDriveTest::SetUp();
  }
  void TearDown() override {
    for (Launcher& l : launchers_) {
      l.session.reset();
      fs::remove_all(l.drive);
    }
    kovtest::DemoDriveTest::TearDown();
  }

  static std::vector<std::string> WithoutLobby(std::vector<std::string> settings) {
    settings.push_back("DOS_LOBBY=off");
    return settings;
  }
  // The launcher of a home on a fresh demo drive, the link test program as
  // its COMMIT.EXE, up to its main screen.
  Session& StartKov(const std::string& home, const std::vector<std::string>& settings) {
    const fs::path drive = LinkTestDrive();
    launchers_.push_back(
        {drive, std::make_unique<Session>(platform::tmux::Options{
                    .argv = {"ip", "netns", "exec", Namespace(home), (bin_ / "kov").string()},
                    // The links alone, as the relay's log counts their joins.
                    .env = DosBoxEnv(drive, WithoutLobby(settings)),
                    .cwd = drive / "DUKE3D"})});
    Session& s = *launchers_.back().session;
    StartUp(s);
    return s;
  }
  fs::path GameOf(const Session& s) const {
    for (const Launcher& l : launchers_)
      if (l.session.get() == &s) return l.drive / "DUKE3D";
    return {};
  }
  void Play(const Session& s, const std::string& linkIn) {
    fs::remove(GameOf(s) / "LINK.OUT");
    std::ofstream(GameOf(s) / "LINK.IN", std::ios::binary) << linkIn;
  }
  static void Go(const Session& s) {
    ASSERT_TRUE(s.WaitFor("Dos Version")) << s.Capture();
    s.Click(19, 17);
    ASSERT_TRUE(s.WaitForGone("Dos Version")) << s.Capture();
  }
  static void SerialLink(const Session& s) {
    s.Click(38, 10);
    ASSERT_TRUE(s.WaitFor("Enter Link Method")) << s.Capture();
    s.SendText("1");
    ASSERT_TRUE(s.WaitFor("Enter ComPort?")) << s.Capture();
    s.SendText("1\r");
    ASSERT_TRUE(s.WaitFor("Select Port Speed?")) << s.Capture();
    s.SendText("4\r");
    ASSERT_TRUE(s.WaitFor("RS232")) << s.Capture();
  }
  // The game's report once it has one, and the launcher back at its main
  // screen.
  std::vector<std::string> Finished(const Session& s, std::chrono::seconds deadline = 120s) {
    const fs::path out = GameOf(s) / "LINK.OUT";
    const auto until = Clock::now() + deadline;
    while (!fs::exists(out) && Clock::now() < until) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(s.WaitFor("\"V\" = Screen Saver")) << s.Capture();
    std::vector<std::string> lines;
    std::istringstream in(Slurp(out));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  static double RoundTripOf(const std::vector<std::string>& report, int rounds) {
    for (const std::string& line : report)
      if (line.starts_with("T:")) return std::stoi(line.substr(2)) * kTickMs / rounds;
    return -1;
  }
  static std::string RelayLog() { return Slurp(Env("KOV_HOMES_WORK") + "/relay.log"); }
  // Waits until the relay's log holds the text.
  static bool RelayLogs(const std::string& text, std::chrono::seconds deadline) {
    const auto until = Clock::now() + deadline;
    while (RelayLog().find(text) == std::string::npos) {
      if (Clock::now() >= until) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }

  struct Launcher {
    fs::path drive;
    std::unique_ptr<Session> session;
  };
  std::vector<Launcher> launchers_;
};

TEST_F(Homes, TwoHomesBehindNatPlayThroughTheRelayAndOverAForwardedPort) {
  // The lines: each home to the public host, by UDP through its NAT.
  double lineA = 0, lineB = 0, direct = 0;
  {
    const Echo echo("c", SOCK_DGRAM, "198.51.100.1", 7);
    lineA = RoundTrip("a", SOCK_DGRAM, "198.51.100.1", 7, 20);
    lineB = RoundTrip("b", SOCK_DGRAM, "198.51.100.1", 7, 20);
  }
  ASSERT_GT(lineA, 0);
  ASSERT_GT(lineB, 0);
  // Nothing comes into a home that its machine did not ask for.
  {
    const Echo echo("a", SOCK_STREAM, "192.168.1.2", kForwarded);
    EXPECT_LT(RoundTrip("b", SOCK_STREAM, kRouterA, kForwarded, 1), 0);
  }

  // A network game through the relay. Both are silent first, B for a
  // minute, A for half of it: their routers' mappings outlast that only by
  // the relay's pings.
  const std::string ipx = std::string("DOS_IPX=") + kRelay;
  Session& b = StartKov("b", {ipx});
  Session& a = StartKov("a", {ipx});
  for (Session* s : {&a, &b}) {
    ASSERT_NO_FATAL_FAILURE(Answer(*s, 5, 10, "Enter Player Amount", "2"));
    ASSERT_NO_FATAL_FAILURE(Answer(*s, 38, 10, "Enter Link Method", "3"));
  }
  constexpr int kIpxRounds = 40;
  Play(b, "net B\r\nE\r\nS60\r\n");
  Play(a, "net A\r\nP" + std::to_string(kIpxRounds) + "\r\nS30\r\n");
  ASSERT_NO_FATAL_FAILURE(Go(b));
  ASSERT_TRUE(RelayLogs("join 198.51.100.3:", 30s)) << RelayLog();
  ASSERT_NO_FATAL_FAILURE(Go(a));
  const std::vector<std::string> ofA = Finished(a, 150s), ofB = Finished(b, 60s);
  ASSERT_EQ(ofA.size(), 3u) << ::testing::PrintToString(ofA);
  EXPECT_EQ(ofA[0], "R:net B");
  EXPECT_EQ(ofA[2], "D:DONE");
  EXPECT_EQ(ofB, (std::vector<std::string>{"R:net A", "D:DONE"}));
  const double throughRelay = RoundTripOf(ofA, kIpxRounds);
  // Each joined once and was never dropped.
  const std::string log = RelayLog();
  EXPECT_EQ(log.find("leave"), std::string::npos) << log;
  EXPECT_EQ(log.find("join 198.51.100.2:"), log.rfind("join 198.51.100.2:")) << log;
  EXPECT_EQ(log.find("join 198.51.100.3:"), log.rfind("join 198.51.100.3:")) << log;

  // 1 % of line B's packets lost: the game's program sends again.
  ASSERT_NE(TellLine("b", "loss 1").find("Success"), std::string::npos);
  Play(b, "net B again\r\n");
  Play(a, "net A again\r\n");
  ASSERT_NO_FATAL_FAILURE(Go(b));
  ASSERT_NO_FATAL_FAILURE(Go(a));
  EXPECT_EQ(Finished(a), (std::vector<std::string>{"R:net B again", "D:DONE"}));
  EXPECT_EQ(Finished(b), (std::vector<std::string>{"R:net A again", "D:DONE"}));
  Quit(a);
  Quit(b);

  // A's router forwards one TCP port to A: the cable goes there, straight.
  int status = -1;
  platform::tmux::Run(
      {"ip", "netns", "exec", Namespace("ra"), "nft", "add", "rule", "ip", "nat", "prerouting",
       "iifname", "wan", "tcp", "dport", std::to_string(kForwarded), "dnat", "to", "192.168.1.2"},
      &status);
  ASSERT_EQ(status, 0);
  {
    const Echo echo("a", SOCK_STREAM, "192.168.1.2", kForwarded);
    direct = RoundTrip("b", SOCK_STREAM, kRouterA, kForwarded, 20);
  }
  ASSERT_GT(direct, 0);
  const std::string port = std::to_string(kForwarded);
  Session& ca = StartKov("a", {"DOS_COM1=nullmodem:listen:" + port});
  Session& cb = StartKov("b", {"DOS_COM1=nullmodem:" + std::string(kRouterA) + ":" + port});
  ASSERT_NO_FATAL_FAILURE(SerialLink(ca));
  ASSERT_NO_FATAL_FAILURE(SerialLink(cb));
  constexpr int kCableRounds = 20;
  Play(ca, "cable A\r\nE\r\n");
  Play(cb, "cable B\r\nP" + std::to_string(kCableRounds) + "\r\n");
  ASSERT_NO_FATAL_FAILURE(Go(cb));  // waits on its line for A
  ASSERT_TRUE(cb.WaitFor("COM1: waiting for the other side at 198.51.100.2:" + port))
      << cb.Capture();
  ASSERT_NO_FATAL_FAILURE(Go(ca));
  const std::vector<std::string> ofCb = Finished(cb);
  EXPECT_EQ(Finished(ca), (std::vector<std::string>{"R:cable B", "D:DONE"}));
  ASSERT_EQ(ofCb.size(), 3u) << ::testing::PrintToString(ofCb);
  EXPECT_EQ(ofCb[0], "R:cable A");
  const double cable = RoundTripOf(ofCb, kCableRounds);
  // A burst from B, every byte in order at A, which reads slowly.
  Play(ca, "burst A\r\nR\r\n");
  Play(cb, "burst B\r\nB\r\n");
  ASSERT_NO_FATAL_FAILURE(Go(cb));
  ASSERT_NO_FATAL_FAILURE(Go(ca));
  EXPECT_EQ(Finished(ca), (std::vector<std::string>{"R:burst B", "B:16384", "D:DONE"}));
  EXPECT_EQ(Finished(cb), (std::vector<std::string>{"R:burst A", "D:DONE"}));
  Quit(ca);
  Quit(cb);

  std::printf(
      "round trips (ms):\n"
      "  A to the public host C, UDP through A's NAT     %7.1f\n"
      "  B to the public host C, UDP through B's NAT     %7.1f\n"
      "  DOS IPX game A to B, through kov-relay on C     %7.1f\n"
      "  B to A, TCP through A's forwarded port (direct) %7.1f\n"
      "  DOS null-modem game B to A, forwarded port      %7.1f\n",
      lineA, lineB, throughRelay, direct, cable);
}

}  // namespace
