// DOS programs of two or three machines meeting over DOSBox's links on
// 127.0.0.1: the link test program (testing/linktest.asm) as each one's
// COMMIT.EXE, each machine in a process of its own with its own settings.
// A side that joins may start before the side that serves; a second game on
// the same ports right after the first works; the network a machine serves
// is the same for each DOS program it runs; a plain DOSBox serves or joins
// on the other side; a burst over a cable reaches a slow reader whole; a
// modem's call that cannot be made ends in NO CARRIER, and one that nobody
// answers does so too, soon.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ipxrelay/peer.h"
#include "platform/exec/dosbox.h"
#include "platform/headless/headless.h"
#include "platform/testing/link_peers.h"
#include "platform/testing/paths.h"
#include "platform/testing/scratch.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::testing::Child;
using platform::testing::FreePort;

// COMMIT.DAT as the launcher writes it for the values that matter here.
std::string CommitDat(int commType, int players, int comPort, int connectType,
                      const std::string& phone = "", const std::string& init = "ATZ") {
  std::string dat = "[Commit]\r\n";
  const std::pair<const char*, std::string> values[] = {
      {"COMMTYPE", std::to_string(commType)},
      {"NUMPLAYERS", std::to_string(players)},
      {"SOCKETNUMBER", "34889"},
      {"INITSTRING", "\"" + init + "\""},
      {"PHONENUMBER", "\"" + phone + "\""},
      {"CONNECTTYPE", std::to_string(connectType)},
      {"USETONE", "1"},
      {"COMPORT", std::to_string(comPort)},
      {"PORTSPEED", "38400"},
  };
  for (const auto& [key, value] : values) dat += std::string(key) + " = " + value + "\r\n";
  return dat;
}

// One machine: its drive C with C:\GAME\COMMIT.EXE, COMMIT.DAT and LINK.IN,
// and its link settings.
struct Machine {
  Machine(std::string message, std::string commitDat, std::map<std::string, std::string> env)
      : msg(std::move(message)), dat(std::move(commitDat)), settings(std::move(env)) {
    fs::create_directories(drive / "GAME");
    fs::copy_file(platform::testing::BinDir() / "linktest.exe", drive / "GAME" / "COMMIT.EXE");
  }
  // Starts the game in a child process; `line2` of LINK.IN is its mode
  // (how often a modem dials, the side of a burst).
  // With `runs` above 1 the machine runs the program that often, one after
  // the other (a game's setup, then the game), the message of each run
  // numbered and its report kept as LINK1.OUT, LINK2.OUT...
  void Start(const std::string& line2 = "1", int runs = 1) {
    Write("LINK.IN", msg + "\r\n" + line2 + "\r\n");
    Write("COMMIT.DAT", dat);
    fs::remove(drive / "GAME" / "LINK.OUT");
    child = std::make_unique<Child>([this, line2, runs] {
      platform::HeadlessPlatform pf(drive);
      pf.SetRealStarts(true);
      pf.SetHostEnv("XDG_CACHE_HOME", (drive / "cache").string());
      for (const auto& [name, value] : settings) pf.SetHostEnv(name, value);
      pf.Fs().ChDir("C:\\GAME");
      std::string result = "started";
      for (int run = 1; run <= runs; ++run) {
        if (runs > 1) Write("LINK.IN", msg + std::to_string(run) + "\r\n" + line2 + "\r\n");
        pf.RunProgram("C:\\GAME\\COMMIT.EXE", "");
        const platform::StartRecord& rec = pf.Starts().back();
        if (!rec.started) result = rec.refusal;
        if (runs > 1)
          fs::rename(drive / "GAME" / "LINK.OUT",
                     drive / "GAME" / ("LINK" + std::to_string(run) + ".OUT"));
      }
      Write("RESULT", result);
      return 0;
    });
  }
  // The game's end: what it received, and how it went ("D:DONE").
  std::vector<std::string> Finish(const std::string& report = "LINK.OUT") {
    if (child) {
      EXPECT_EQ(child->Wait(90s), 0) << msg;
      EXPECT_EQ(Read("RESULT"), "started") << msg;
      child.reset();
    }
    return Lines(Read(report));
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(drive / "GAME" / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    return platform::testing::Slurp(drive / "GAME" / name);
  }

  platform::testing::TempDir scratch;
  fs::path drive = scratch.path();
  std::string msg, dat;
  std::map<std::string, std::string> settings;
  std::unique_ptr<Child> child;
};

// What a game's report holds once it met everyone: each other player's
// message (in the order they came), then the end.
std::vector<std::string> Met(std::vector<std::string> report) {
  std::vector<std::string> received;
  for (const std::string& line : report)
    if (line.starts_with("R:")) received.push_back(line.substr(2));
  std::sort(received.begin(), received.end());
  if (!report.empty() && report.back() == "D:DONE") received.push_back("done");
  return received;
}

class DosLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::testing::HasDosBox()) GTEST_SKIP() << "DOSBox is not installed";
  }
};

TEST_F(DosLinks, ANullModemCableJoinedBeforeItsOtherSideListensCarriesBothWaysTwice) {
  const std::string port = std::to_string(FreePort(SOCK_STREAM));
  Machine a("cable A", CommitDat(1, 2, 1, 2), {{"DOS_COM1", "nullmodem:listen:" + port}});
  Machine b("cable B", CommitDat(1, 2, 2, 2), {{"DOS_COM2", "nullmodem:127.0.0.1:" + port}});
  // The second game on the same port comes right after the first.
  for (int game = 1; game <= 2; ++game) {
    b.Start();  // waits for A
    a.Start();
    EXPECT_EQ(Met(a.Finish()), (std::vector<std::string>{"cable B", "done"})) << game;
    EXPECT_EQ(Met(b.Finish()), (std::vector<std::string>{"cable A", "done"})) << game;
  }
}

TEST_F(DosLinks, ABurstOf16KbOverANullModemReachesASlowReaderWholeAndInOrder) {
  const std::string port = std::to_string(FreePort(SOCK_STREAM));
  Machine a("burst A", CommitDat(1, 2, 1, 2), {{"DOS_COM1", "nullmodem:listen:" + port}});
  Machine b("burst B", CommitDat(1, 2, 1, 2), {{"DOS_COM1", "nullmodem:127.0.0.1:" + port}});
  a.Start("R");  // reads a 1024 bytes, then stops for a quarter of a second
  b.Start("B");
  EXPECT_EQ(a.Finish(), (std::vector<std::string>{"R:burst B", "B:16384", "D:DONE"}));
  EXPECT_EQ(b.Finish(), (std::vector<std::string>{"R:burst A", "D:DONE"}));
}

TEST_F(DosLinks, ThreePlayersMeetOnTheIpxNetworkOfOneAndAgainOnTheSamePort) {
  const std::string port = std::to_string(FreePort(SOCK_DGRAM));
  Machine a("net A", CommitDat(3, 3, 0, 2), {{"DOS_IPX", "serve:" + port}});
  Machine b("net B", CommitDat(3, 3, 0, 2), {{"DOS_IPX", "127.0.0.1:" + port}});
  Machine c("net C", CommitDat(3, 3, 0, 2), {{"DOS_IPX", "localhost:" + port}});
  // B joins before the server is there; it waits in DOSBox.
  b.Start();
  a.Start();
  c.Start();
  EXPECT_EQ(Met(a.Finish()), (std::vector<std::string>{"net B", "net C", "done"}));
  EXPECT_EQ(Met(b.Finish()), (std::vector<std::string>{"net A", "net C", "done"}));
  EXPECT_EQ(Met(c.Finish()), (std::vector<std::string>{"net A", "net B", "done"}));

  a.dat = b.dat = CommitDat(3, 2, 0, 2);
  a.Start();
  b.Start();
  EXPECT_EQ(Met(a.Finish()), (std::vector<std::string>{"net B", "done"}));
  EXPECT_EQ(Met(b.Finish()), (std::vector<std::string>{"net A", "done"}));
}

// A player of the link test's network game on the host, through the IPX
// client of the launcher's own: it broadcasts its message after the count
// of the players it heard, as the DOS program does.
class HostPlayer {
 public:
  HostPlayer(const ipxnet::Address& server, std::string message) : msg_(std::move(message)) {
    peer_ = ipxnet::Peer::Join(server, 60s);
    EXPECT_TRUE(peer_) << "no answer from " << ipxnet::Text(server);
  }
  // Plays until `enough` holds or the time is up.
  void PlayUntil(const std::function<bool()>& enough, std::chrono::seconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (peer_ && !enough() && std::chrono::steady_clock::now() < until) {
      ipxnet::Bytes payload = {static_cast<std::uint8_t>(heard.size())};
      payload.insert(payload.end(), msg_.begin(), msg_.end());
      payload.push_back(0);
      peer_->Send(peer_->To(ipxnet::kBroadcastNode, kSocket, payload));
      while (const std::optional<ipxnet::Bytes> got = peer_->Receive(100ms)) {
        const std::optional<ipxnet::Header> h = ipxnet::ReadHeader(*got);
        if (got->size() < 33 || h->destSocket != kSocket || (*got)[31] == '#') continue;
        heard[h->srcNode] = std::string(reinterpret_cast<const char*>(got->data() + 31));
      }
    }
  }
  std::map<ipxnet::Node, std::string> heard;  // each node's message

 private:
  static constexpr std::uint16_t kSocket = 34889;  // COMMIT.DAT's SOCKETNUMBER
  std::string msg_;
  std::unique_ptr<ipxnet::Peer> peer_;
};

TEST_F(DosLinks, EveryDosProgramOfARunIsOnTheOneNetworkItServes) {
  const int port = FreePort(SOCK_DGRAM);
  Machine a("net A", CommitDat(3, 2, 0, 2), {{"DOS_IPX", "serve:" + std::to_string(port)}});
  a.Start("1", /*runs=*/2);
  // Joined while the first program runs, and on until the second has met
  // it too, without joining again.
  HostPlayer host({0x7F000001, static_cast<std::uint16_t>(port)}, "on the host");
  host.PlayUntil([&] { return fs::exists(a.drive / "GAME" / "RESULT"); }, 120s);
  EXPECT_EQ(Met(a.Finish("LINK1.OUT")), (std::vector<std::string>{"on the host", "done"}));
  EXPECT_EQ(Met(a.Finish("LINK2.OUT")), (std::vector<std::string>{"on the host", "done"}));
  std::vector<std::string> messages;
  for (const auto& [node, text] : host.heard) messages.push_back(text);
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{"net A1", "net A2"}));
  // One relay served both: its log names three machines that joined it.
  int serving = 0, joins = 0;
  for (const std::string& line :
       Machine::Lines(platform::testing::Slurp(a.drive / "cache" / "kov" / "ipx-relay.log"))) {
    serving += line.find(" serving IPX on UDP 0.0.0.0:") != std::string::npos;
    joins += line.find(" join 127.0.0.1:") != std::string::npos;
  }
  EXPECT_EQ(serving, 1);
  EXPECT_EQ(joins, 3);
}

TEST_F(DosLinks, APlainDosBoxServesOrJoinsOnEitherSide) {
  // A plain DOSBox, with the link test program in its C:\GAME.
  auto layOut = [](const Machine& m) {
    const fs::path dir = m.drive / "GAME";
    std::ofstream(dir / "LINK.IN", std::ios::binary) << m.msg << "\r\n1\r\n";
    std::ofstream(dir / "COMMIT.DAT", std::ios::binary) << m.dat;
  };
  // It serves in its window (IPXNET STARTSERVER) and a machine of ours
  // joins it.
  {
    const std::string port = std::to_string(FreePort(SOCK_DGRAM));
    Machine plain("plain server", CommitDat(3, 2, 0, 2), {});
    layOut(plain);
    platform::testing::PlainDosBox box(plain.drive,
                                       {"cd \\GAME", "ipxnet startserver " + port, "COMMIT.EXE"});
    Machine b("net B", CommitDat(3, 2, 0, 2), {{"DOS_IPX", "127.0.0.1:" + port}});
    b.Start();
    EXPECT_EQ(Met(b.Finish()), (std::vector<std::string>{"plain server", "done"}));
    EXPECT_EQ(box.Wait(60s), 0);
    EXPECT_EQ(Met(plain.Finish()), (std::vector<std::string>{"net B", "done"}));
  }
  // It joins the network a machine of ours serves (IPXNET CONNECT).
  {
    const std::string port = std::to_string(FreePort(SOCK_DGRAM));
    Machine a("net A", CommitDat(3, 2, 0, 2), {{"DOS_IPX", "serve:" + port}});
    a.Start();
    const fs::path log = a.drive / "cache" / "kov" / "ipx-relay.log";
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (platform::testing::Slurp(log).find("serving") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(20ms);
    Machine plain("plain client", CommitDat(3, 2, 0, 2), {});
    layOut(plain);
    platform::testing::PlainDosBox box(
        plain.drive, {"cd \\GAME", "ipxnet connect 127.0.0.1 " + port, "COMMIT.EXE"});
    EXPECT_EQ(Met(a.Finish()), (std::vector<std::string>{"plain client", "done"}));
    EXPECT_EQ(box.Wait(60s), 0);
    EXPECT_EQ(Met(plain.Finish()), (std::vector<std::string>{"net A", "done"}));
  }
}

TEST_F(DosLinks, AModemAnsweringOnAPortTakesTheCallOfAModemDiallingHostAndPort) {
  const std::string port = std::to_string(FreePort(SOCK_STREAM));
  Machine a("modem A", CommitDat(2, 2, 1, 1), {{"DOS_COM1", "modem:" + port}});
  Machine b("modem B", CommitDat(2, 2, 3, 0, "127.0.0.1:" + port, "AT&F&C1&D2"),
            {{"DOS_COM3", "modem"}});
  a.Start();
  b.Start(/*dialTries=*/"5");  // the answering side may not be up yet: dial again
  const std::vector<std::string> answered = a.Finish();
  const std::vector<std::string> called = b.Finish();
  EXPECT_EQ(Met(answered), (std::vector<std::string>{"modem B", "done"}))
      << ::testing::PrintToString(answered);
  EXPECT_EQ(Met(called), (std::vector<std::string>{"modem A", "done"}))
      << ::testing::PrintToString(called);
  EXPECT_NE(std::find(answered.begin(), answered.end(), "M:RING"), answered.end());
  EXPECT_NE(std::find(called.begin(), called.end(), "M:CONNECT 57600"), called.end());
}

TEST_F(DosLinks, ACallNobodyTakesOrNobodyAnswersEndsInNoCarrier) {
  // A port nobody listens on, and one whose listener takes no more calls
  // (its queue full: the calls' first packets go unanswered).
  const int closed = FreePort(SOCK_STREAM);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::listen(fd, 0), 0);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::vector<int> queued;
  for (int i = 0; i < 4; ++i) {
    queued.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    ::connect(queued.back(), reinterpret_cast<sockaddr*>(&addr), len);
  }
  const int silent = ntohs(addr.sin_port);

  for (const int port : {closed, silent}) {
    Machine b("caller", CommitDat(2, 2, 1, 0, "127.0.0.1:" + std::to_string(port)),
              {{"DOS_COM1", "modem"}});
    b.Start();
    // A modem that stood still for the kernel's retries (minutes) would
    // miss the deadline of Finish.
    EXPECT_EQ(b.Finish(), (std::vector<std::string>{"M:OK", "M:NO CARRIER", "E:NO ANSWER"}))
        << port;
  }
  for (int q : queued) ::close(q);
  ::close(fd);
}

TEST_F(DosLinks, AMalformedSettingOrATakenPortStartsNoDosBox) {
  const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  ::getsockname(taken, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string port = std::to_string(ntohs(addr.sin_port));

  const std::pair<std::string, std::string> cases[] = {
      {"DOS_COM2=fax", "DOS_COM2=fax: not a null modem or modem"},
      {"DOS_COM1=nullmodem:listen:" + port, "DOS_COM1: TCP port " + port + " is in use"},
  };
  for (const auto& [setting, refusal] : cases) {
    platform::HeadlessPlatform pf;
    pf.SetRealStarts(true);
    const std::size_t eq = setting.find('=');
    pf.SetHostEnv(setting.substr(0, eq), setting.substr(eq + 1));
    fs::copy_file(platform::testing::BinDir() / "linktest.exe", pf.HostPath("COMMIT.EXE"));
    pf.RunProgram("COMMIT.EXE", "");
    EXPECT_FALSE(pf.Starts().back().started);
    EXPECT_EQ(pf.Starts().back().refusal, refusal);
    EXPECT_FALSE(fs::exists(platform::dosbox::LogFile(pf.Exec().Env()))) << setting;
  }
  ::close(taken);
}

TEST_F(DosLinks, EscEndsTheWaitForACablesOtherSideAndTheProgramStartsWithoutIt) {
  const std::string port = std::to_string(FreePort(SOCK_STREAM));
  platform::HeadlessPlatform pf;
  pf.SetRealStarts(true);
  pf.SetHostEnv("DOS_COM3", "nullmodem:localhost:" + port);
  fs::copy_file(platform::testing::BinDir() / "linktest.exe", pf.HostPath("COMMIT.EXE"));
  pf.WriteHostFile("COMMIT.DAT", CommitDat(1, 2, 3, 2));
  pf.WriteHostFile("LINK.IN", "alone\r\nQ\r\n");  // two seconds for the other side
  pf.Crt().GotoXY(1, 25);
  pf.Crt().Write("the last row");
  pf.TypeKeys("y\x1bz");  // Esc among keys that stay for the launcher
  pf.RunProgram("COMMIT.EXE", "");
  EXPECT_TRUE(pf.Starts().back().started) << pf.Starts().back().refusal;
  EXPECT_EQ(pf.ReadHostFile("LINK.OUT"), "E:TIMEOUT\r\n");  // its cable led nowhere
  EXPECT_EQ(pf.TrimmedRow(25), "the last row");
  EXPECT_EQ(pf.KeysLeft(), 2u);
  EXPECT_EQ(pf.ReadKey(), 'y');
}

}  // namespace
