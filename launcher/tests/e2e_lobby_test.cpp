// The lobby between real launchers in real terminals (tmux), each on a
// demo drive of its own with the DOS link test program as COMMIT.EXE, on
// 127.0.0.1: three on one IPX network where one has another map (each box
// names it; the two that agree start when it leaves, or at "G"), three
// that agree starting within a second of each other, a cable game, a
// cable against a launcher without the lobby on either end, a plain DOSBox
// on the other side started with "G", and Esc with nothing left running
// and the ports free.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/tests/e2e_fixture.h"
#include "platform/testing/free_port.h"
#include "platform/testing/link_peers.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using kovtest::Slurp;
using platform::tmux::Session;
using namespace std::chrono_literals;

class LobbyInTerminal : public kovtest::LinkLaunchersTest {
 protected:
  static void Network(const Session& s, const char* players) {
    ASSERT_NO_FATAL_FAILURE(Answer(s, 5, 10, "Enter Player Amount", players));
    ASSERT_NO_FATAL_FAILURE(Answer(s, 38, 10, "Enter Link Method", "3"));
  }
  static void Map(const Session& s, const char* name) {
    s.Click(52, 10);
    ASSERT_TRUE(s.WaitFor("Select *.MAP")) << s.Capture();
    s.SendText(std::string(name) + "\r");
    ASSERT_TRUE(s.WaitFor("Found *.MAP")) << s.Capture();
    s.SendText("x");
    ASSERT_TRUE(s.WaitFor(" bytes")) << s.Capture();
    s.SendText("x");
    ASSERT_TRUE(s.WaitFor("Dos Version")) << s.Capture();
  }
  // GO!, up to the lobby's box.
  static void Go(const Session& s) {
    ASSERT_TRUE(s.WaitFor("Dos Version")) << s.Capture();
    s.Click(19, 17);
    ASSERT_TRUE(s.WaitFor("\"G\" = Start  \"Esc\" = Back")) << s.Capture();
  }
  // When the launcher's last DOSBox was started.
  fs::file_time_type StartedAt(std::size_t i) const {
    return fs::last_write_time(drives_[i] / "cache" / "kov" / "last-dosbox.conf");
  }
  static bool Met(const std::string& report, const std::vector<std::string>& others) {
    for (const std::string& o : others)
      if (report.find("R:" + o + "\r\n") == std::string::npos) return false;
    return report.ends_with("D:DONE\r\n");
  }
};

TEST_F(LobbyInTerminal, ThreeOnANetworkWhereOneHasAnotherMapTheTwoStartWhenItLeavesOrAtG) {
  const std::string port = std::to_string(platform::testing::FreePort(SOCK_DGRAM));
  Session& a = StartKov("net A", {"DOS_IPX=serve:" + port});
  Session& b = StartKov("net B", {"DOS_IPX=127.0.0.1:" + port});
  Session& c = StartKov("net C", {"DOS_IPX=127.0.0.1:" + port});
  std::ofstream(GameOf(2) / "CASTLE.MAP", std::ios::binary) << "another castle\r\n";
  for (Session* s : {&a, &b, &c}) {
    ASSERT_NO_FATAL_FAILURE(Network(*s, "2"));
    ASSERT_NO_FATAL_FAILURE(Map(*s, "CASTLE.MAP"));
  }
  for (int round = 0; round < 2; ++round) {
    // C first: A and B meet with it there.
    ASSERT_NO_FATAL_FAILURE(Go(c));
    ASSERT_NO_FATAL_FAILURE(Go(a));
    ASSERT_TRUE(a.WaitFor("CASTLE.MAP differs")) << a.Capture();
    ASSERT_NO_FATAL_FAILURE(Go(b));
    // Each box names the other map: A's and B's that of C, C's those of both.
    for (Session* s : {&a, &b})
      ASSERT_TRUE(s->WaitFor("agrees") && s->WaitFor("CASTLE.MAP differs")) << s->Capture();
    ASSERT_TRUE(c.WaitFor("1 agree; waiting until every game here agrees")) << c.Capture();
    const std::vector<std::string> lines = c.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                              return l.find("CASTLE.MAP differs") != std::string::npos;
                            }),
              2)
        << c.Capture();
    EXPECT_NE(a.Capture().find("2 agree; waiting until every game here agrees"), std::string::npos)
        << a.Capture();
    if (round == 0) {
      c.SendKeys({"Escape"});  // C leaves: A and B start
    } else {
      a.SendText("g");  // A starts with those that agree; B follows
      ASSERT_TRUE(c.WaitFor("has started: CASTLE.MAP differs")) << c.Capture();
      c.SendKeys({"Escape"});
    }
    EXPECT_TRUE(Met(Finished(0), {"net B"}));
    EXPECT_TRUE(Met(Finished(1), {"net A"}));
    ASSERT_TRUE(c.WaitFor("\"V\" = Screen Saver")) << c.Capture();
    EXPECT_FALSE(fs::exists(GameOf(2) / "LINK.OUT"));
  }
  for (Session* s : {&a, &b, &c}) Quit(*s);
}

TEST_F(LobbyInTerminal, ThreeThatAgreeStartWithinASecondOfEachOtherOnceTheCountIsIn) {
  const std::string port = std::to_string(platform::testing::FreePort(SOCK_DGRAM));
  Session& a = StartKov("net A", {"DOS_IPX=serve:" + port});
  Session& b = StartKov("net B", {"DOS_IPX=127.0.0.1:" + port});
  Session& c = StartKov("net C", {"DOS_IPX=localhost:" + port});
  for (Session* s : {&a, &b, &c}) ASSERT_NO_FATAL_FAILURE(Network(*s, "3"));
  ASSERT_NO_FATAL_FAILURE(Go(a));
  ASSERT_NO_FATAL_FAILURE(Go(b));
  ASSERT_TRUE(a.WaitFor("2 of 3 players agree: waiting for 1 more")) << a.Capture();
  ASSERT_TRUE(b.WaitFor("2 of 3 players agree: waiting for 1 more")) << b.Capture();
  ASSERT_NO_FATAL_FAILURE(Go(c));
  EXPECT_TRUE(Met(Finished(0), {"net B", "net C"}));
  EXPECT_TRUE(Met(Finished(1), {"net A", "net C"}));
  EXPECT_TRUE(Met(Finished(2), {"net A", "net B"}));
  const auto times = {StartedAt(0), StartedAt(1), StartedAt(2)};
  const auto spread = std::max(times) - std::min(times);
  EXPECT_LT(spread, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(spread).count()
                        << " ms";
  for (Session* s : {&a, &b, &c}) Quit(*s);
}

TEST_F(LobbyInTerminal, ACableGameMeetsInTheLobbyFirst) {
  const std::string port = std::to_string(platform::testing::FreePort(SOCK_STREAM));
  Session& b = StartKov("cable B", {"DOS_COM2=nullmodem:127.0.0.1:" + port});
  Session& a = StartKov("cable A", {"DOS_COM1=nullmodem:listen:" + port});
  ASSERT_NO_FATAL_FAILURE(SerialLink(b, "2"));
  ASSERT_NO_FATAL_FAILURE(SerialLink(a, "1"));
  ASSERT_NO_FATAL_FAILURE(Go(b));
  ASSERT_TRUE(b.WaitFor("Waiting for the other side at 127.0.0.1:" + port)) << b.Capture();
  EXPECT_NE(b.Capture().find("Cable game on COM2: to 127.0.0.1:" + port), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(Go(a));
  EXPECT_EQ(Finished(1), "R:cable B\r\nD:DONE\r\n");
  EXPECT_EQ(Finished(0), "R:cable A\r\nD:DONE\r\n");
  Quit(a);
  Quit(b);
}

TEST_F(LobbyInTerminal, ACableAgainstALauncherWithoutTheLobbyOnEitherEndStartsWithG) {
  // A's lobby listens and B (without one) connects: B's DOSBox, started at
  // once, is held until A's game takes it. C (without one) listens and D's
  // lobby connects: it lets C's DOSBox go, and D's game finds it again.
  const std::string ab = std::to_string(platform::testing::FreePort(SOCK_STREAM));
  const std::string cd = std::to_string(platform::testing::FreePort(SOCK_STREAM));
  Session& a = StartKov("cable A", {"DOS_COM1=nullmodem:listen:" + ab});
  Session& b = StartKov("cable B", {"DOS_COM2=nullmodem:127.0.0.1:" + ab, "DOS_LOBBY=off"});
  Session& c = StartKov("cable C", {"DOS_COM1=nullmodem:listen:" + cd, "DOS_LOBBY=off"});
  Session& d = StartKov("cable D", {"DOS_COM2=nullmodem:127.0.0.1:" + cd});
  ASSERT_NO_FATAL_FAILURE(SerialLink(a, "1"));
  ASSERT_NO_FATAL_FAILURE(SerialLink(b, "2"));
  ASSERT_NO_FATAL_FAILURE(SerialLink(c, "1"));
  ASSERT_NO_FATAL_FAILURE(SerialLink(d, "2"));
  ASSERT_NO_FATAL_FAILURE(Go(a));
  ASSERT_TRUE(b.WaitFor("Dos Version")) << b.Capture();
  b.Click(19, 17);
  ASSERT_TRUE(a.WaitFor("does not speak the lobby", 30s)) << a.Capture() << b.Capture();
  ASSERT_TRUE(c.WaitFor("Dos Version")) << c.Capture();
  c.Click(19, 17);
  ASSERT_TRUE(c.WaitForGone("Dos Version")) << c.Capture();
  ASSERT_NO_FATAL_FAILURE(Go(d));
  ASSERT_TRUE(d.WaitFor("does not speak the lobby", 30s)) << d.Capture();
  EXPECT_NE(d.Capture().find("1 without the lobby: \"G\" starts all the same"), std::string::npos)
      << d.Capture();
  a.SendText("G");
  d.SendText("G");
  EXPECT_EQ(Finished(0), "R:cable B\r\nD:DONE\r\n");
  EXPECT_EQ(Finished(1), "R:cable A\r\nD:DONE\r\n");
  EXPECT_EQ(Finished(2), "R:cable D\r\nD:DONE\r\n");
  EXPECT_EQ(Finished(3), "R:cable C\r\nD:DONE\r\n");
  for (Session* s : {&a, &b, &c, &d}) Quit(*s);
}

TEST_F(LobbyInTerminal, APlainDosBoxOnTheNetworkIsNamedAndGStartsAllTheSame) {
  const std::string port = std::to_string(platform::testing::FreePort(SOCK_DGRAM));
  Session& a = StartKov("net A", {"DOS_IPX=serve:" + port});
  ASSERT_NO_FATAL_FAILURE(Network(a, "2"));
  ASSERT_NO_FATAL_FAILURE(Go(a));
  // A plain DOSBox joins it, its game waiting for the other player.
  const fs::path plain = LinkTestDrive();
  drives_.push_back(plain);
  std::ofstream(plain / "DUKE3D" / "LINK.IN", std::ios::binary) << "plain\r\n";
  std::ofstream(plain / "DUKE3D" / "COMMIT.DAT", std::ios::binary)
      << "[Commit]\r\nCOMMTYPE = 3\r\nNUMPLAYERS = 2\r\nSOCKETNUMBER = 34889\r\n";
  platform::testing::PlainDosBox box(
      plain, {"cd \\DUKE3D", "ipxnet connect 127.0.0.1 " + port, "COMMIT.EXE"});
  ASSERT_TRUE(a.WaitFor("does not speak the lobby", 30s)) << a.Capture();
  EXPECT_NE(
      a.Capture().find("1 of 2 players agree, 1 without the lobby: \"G\" starts all the same"),
      std::string::npos)
      << a.Capture();
  a.SendText("G");
  EXPECT_TRUE(Met(Finished(0), {"plain"}));
  EXPECT_EQ(box.Wait(60s), 0);
  EXPECT_TRUE(Met(Slurp(plain / "DUKE3D" / "LINK.OUT"), {"net A"}));
  Quit(a);
}

TEST_F(LobbyInTerminal, EscLeavesNothingRunningAndThePortsFree) {
  const int udp = platform::testing::FreePort(SOCK_DGRAM);
  const int tcp = platform::testing::FreePort(SOCK_STREAM);
  Session& a = StartKov("alone", {"DOS_IPX=serve:" + std::to_string(udp),
                                  "DOS_COM1=nullmodem:listen:" + std::to_string(tcp)});
  auto Free = [](int type, int port) {
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    ::close(fd);
    return ok;
  };
  ASSERT_NO_FATAL_FAILURE(Network(a, "2"));
  ASSERT_NO_FATAL_FAILURE(Go(a));
  ASSERT_TRUE(a.WaitFor("1 of 2 players agree")) << a.Capture();
  EXPECT_FALSE(Free(SOCK_DGRAM, udp));  // the network is served meanwhile
  a.SendKeys({"Escape"});
  ASSERT_TRUE(a.WaitFor("\"V\" = Screen Saver")) << a.Capture();
  EXPECT_TRUE(Free(SOCK_DGRAM, udp));
  ASSERT_NO_FATAL_FAILURE(SerialLink(a, "1"));
  ASSERT_NO_FATAL_FAILURE(Go(a));
  ASSERT_TRUE(a.WaitFor("Waiting for the other side on TCP port " + std::to_string(tcp)))
      << a.Capture();
  EXPECT_FALSE(Free(SOCK_STREAM, tcp));
  a.SendKeys({"Escape"});
  ASSERT_TRUE(a.WaitFor("\"V\" = Screen Saver")) << a.Capture();
  EXPECT_TRUE(Free(SOCK_STREAM, tcp));
  // No DOSBox ever ran.
  EXPECT_FALSE(fs::exists(drives_[0] / "cache" / "kov" / "dosbox.log"));
  Quit(a);
}

}  // namespace
