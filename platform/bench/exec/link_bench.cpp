// What DOSBox's links cost: the round-trip time of a one-byte packet between
// two DOS programs (the link test program, one sending and timing, the other
// sending back) over each link, two machines of 127.0.0.1 in DOSBox: the
// null-modem cable, the modem, IPX through kov-relay (the relay that
// DOS_IPX=serve runs) and through DOSBox's own server (IPXNET STARTSERVER in
// the echoing side's window, as before); against two host programs doing the
// same through a plain loopback UDP and TCP socket. The DOS side times with
// the BIOS clock (55 ms ticks) over many rounds; the host side with the
// system's clock.
//
// Usage: link_bench [--rounds N]   (default 500)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/testing/link_peers.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::testing::Child;
using platform::testing::FreePort;

constexpr double kTickMs = 54.9254;  // the BIOS clock's tick

// The folder of this program, where the suite's programs are built.
fs::path BinDir() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One DOS machine in a folder of its own, its game started in a child.
struct Machine {
  fs::path drive;
  std::unique_ptr<Child> child;

  Machine(const fs::path& root, const std::string& name, const std::string& commitDat,
          const std::string& linkIn, std::map<std::string, std::string> settings) {
    drive = root / name;
    fs::create_directories(drive / "GAME");
    std::error_code ec;
    fs::copy_file(BinDir() / "linktest.exe", drive / "GAME" / "COMMIT.EXE",
                  fs::copy_options::overwrite_existing, ec);
    std::ofstream(drive / "GAME" / "COMMIT.DAT", std::ios::binary) << commitDat;
    std::ofstream(drive / "GAME" / "LINK.IN", std::ios::binary) << linkIn;
    child = std::make_unique<Child>([this, settings] {
      platform::HeadlessPlatform pf(drive);
      pf.SetRealStarts(true);
      pf.SetHostEnv("XDG_CACHE_HOME", (drive / "cache").string());
      for (const auto& [k, v] : settings) pf.SetHostEnv(k, v);
      pf.Fs().ChDir("C:\\GAME");
      pf.RunProgram("C:\\GAME\\COMMIT.EXE", "");
      return pf.Starts().back().started ? 0 : 1;
    });
  }
  std::string Report() const { return Slurp(drive / "GAME" / "LINK.OUT"); }
};

std::string CommitDat(int commType, int comPort, int connectType, const std::string& phone) {
  return "COMMTYPE = " + std::to_string(commType) +
         "\r\nNUMPLAYERS = 2\r\nSOCKETNUMBER = 34889\r\nINITSTRING = \"\"\r\nPHONENUMBER = \"" +
         phone + "\"\r\nCONNECTTYPE = " + std::to_string(connectType) +
         "\r\nUSETONE = 1\r\nCOMPORT = " + std::to_string(comPort) + "\r\nPORTSPEED = 57600\r\n";
}

// Whether a program of this machine listens on the TCP port (seen in the
// kernel's table, with no call made to it).
bool Listening(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream words(line);
    std::string slot, local, remote, state;
    words >> slot >> local >> remote >> state;
    const std::size_t colon = local.find(':');
    if (state == "0A" && colon != std::string::npos &&
        std::stoi(local.substr(colon + 1), nullptr, 16) == port)
      return true;
  }
  return false;
}

// The mean round trip in ms over a link, or a negative figure if it failed.
double DosRoundTrip(const fs::path& root, const std::string& link, int rounds) {
  const std::string pinger = "ping\r\nP" + std::to_string(rounds) + "\r\n";
  const std::string echoer = "echo\r\nE\r\n";
  const std::string tcp = std::to_string(FreePort(SOCK_STREAM));
  const std::string udp = std::to_string(FreePort(SOCK_DGRAM));
  using Settings = std::map<std::string, std::string>;
  std::unique_ptr<Child> relay;
  std::unique_ptr<platform::testing::PlainDosBox> plain;
  std::unique_ptr<Machine> a, b;
  if (link == "IPX, kov-relay") {
    const fs::path exe = BinDir() / "kov-relay";
    relay = std::make_unique<Child>([exe, udp] {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      ::execl(exe.c_str(), exe.c_str(), "--port", udp.c_str(), "--bind", "127.0.0.1",
              static_cast<char*>(nullptr));
      return 127;
    });
    a = std::make_unique<Machine>(root, "relay-a", CommitDat(3, 0, 2, ""), echoer,
                                  Settings{{"DOS_IPX", "127.0.0.1:" + udp}});
    b = std::make_unique<Machine>(root, "relay-b", CommitDat(3, 0, 2, ""), pinger,
                                  Settings{{"DOS_IPX", "127.0.0.1:" + udp}});
  } else if (link == "IPX, DOSBox's") {
    // The echoing side is a plain DOSBox that serves in its own window.
    const fs::path drive = root / "plain";
    fs::create_directories(drive / "GAME");
    fs::copy_file(BinDir() / "linktest.exe", drive / "GAME" / "COMMIT.EXE");
    std::ofstream(drive / "GAME" / "COMMIT.DAT", std::ios::binary) << CommitDat(3, 0, 2, "");
    std::ofstream(drive / "GAME" / "LINK.IN", std::ios::binary) << echoer;
    plain = std::make_unique<platform::testing::PlainDosBox>(
        drive, std::vector<std::string>{"cd \\GAME", "ipxnet startserver " + udp, "COMMIT.EXE"});
    b = std::make_unique<Machine>(root, "plain-b", CommitDat(3, 0, 2, ""), pinger,
                                  Settings{{"DOS_IPX", "127.0.0.1:" + udp}});
  } else if (link == "null modem") {
    a = std::make_unique<Machine>(root, "null-a", CommitDat(1, 1, 2, ""), echoer,
                                  Settings{{"DOS_COM1", "nullmodem:listen:" + tcp}});
    b = std::make_unique<Machine>(root, "null-b", CommitDat(1, 1, 2, ""), pinger,
                                  Settings{{"DOS_COM1", "nullmodem:127.0.0.1:" + tcp}});
  } else {
    a = std::make_unique<Machine>(root, "modem-a", CommitDat(2, 1, 1, ""), echoer,
                                  Settings{{"DOS_COM1", "modem:" + tcp}});
    // The call is made once the answering modem is there.
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (!Listening(std::stoi(tcp)) && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    b = std::make_unique<Machine>(root, "modem-b", CommitDat(2, 1, 0, "127.0.0.1:" + tcp), pinger,
                                  Settings{{"DOS_COM1", "modem"}});
  }
  b->child->Wait(std::chrono::seconds(120));
  if (a) a->child->Wait(std::chrono::seconds(30));
  if (plain) plain->Wait(std::chrono::seconds(30));
  const std::string report = b->Report();
  const std::size_t t = report.find("T:");
  if (t == std::string::npos) {
    std::fprintf(stderr, "link_bench: %s: %s\n", link.c_str(), report.c_str());
    return -1;
  }
  return std::atoi(report.c_str() + t + 2) * kTickMs / rounds;
}

// The mean round trip in ms of a one-byte packet between two threads over
// a loopback socket of the type.
double HostRoundTrip(int type, int rounds) {
  const int port = FreePort(type);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  const int server = ::socket(AF_INET, type, 0);
  const int on = 1;
  ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
  if (type == SOCK_STREAM) ::listen(server, 1);
  std::thread echo([&] {
    int fd = server;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (type == SOCK_STREAM) {
      fd = ::accept(server, nullptr, nullptr);
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    char c = 0;
    for (int i = 0; i < rounds; ++i) {
      if (::recvfrom(fd, &c, 1, 0, reinterpret_cast<sockaddr*>(&peer), &len) != 1) break;
      ::sendto(fd, &c, 1, 0, type == SOCK_STREAM ? nullptr : reinterpret_cast<sockaddr*>(&peer),
               type == SOCK_STREAM ? 0 : len);
    }
    if (fd != server) ::close(fd);
  });
  const int client = ::socket(AF_INET, type, 0);
  ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const auto t0 = Clock::now();
  char c = 'p';
  bool ok = true;
  for (int i = 0; i < rounds && ok; ++i)
    ok = ::send(client, &c, 1, 0) == 1 && ::recv(client, &c, 1, 0) == 1;
  const auto t1 = Clock::now();
  ::close(client);
  echo.join();
  ::close(server);
  if (!ok) return -1;
  return std::chrono::duration<double, std::milli>(t1 - t0).count() / rounds;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 500;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--rounds" && i + 1 < argc)
      rounds = std::max(10, std::atoi(argv[++i]));
  }
  if (!platform::testing::HasDosBox()) {
    std::fprintf(stderr, "link_bench: DOSBox is not installed\n");
    return 1;
  }
  char tmpl[] = "/tmp/kov-link-bench-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  const fs::path root = tmpl;

  std::printf("round trip of a one-byte packet, %d rounds, 127.0.0.1\n", rounds);
  int failed = 0;
  for (const char* link : {"null modem", "modem", "IPX, kov-relay", "IPX, DOSBox's"}) {
    const double ms = DosRoundTrip(root, link, rounds);
    if (ms < 0) ++failed;
    std::printf("  DOSBox %-16s %8.2f ms\n", link, ms);
  }
  std::printf("  host UDP socket         %8.3f ms\n", HostRoundTrip(SOCK_DGRAM, rounds));
  std::printf("  host TCP socket         %8.3f ms\n", HostRoundTrip(SOCK_STREAM, rounds));
  std::error_code ec;
  fs::remove_all(root, ec);
  return failed == 0 ? 0 : 1;
}
