// The real launchers in real terminals (tmux), each on a drive of its own,
// meeting over DOSBox's links on 127.0.0.1: a null-modem cable (the joining
// side started first, waiting for the other with a line that says so, or
// with Esc playing without it; COM2 on one side, as its serial dialog chose), and a network game of
// three on the IPX network that one of them serves. The game's driver of each is the DOS link test
// program; each writes what it received. Then every launcher is back at its main screen.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/tests/e2e_fixture.h"
#include "platform/testing/link_peers.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using kovtest::Slurp;
using platform::tmux::Session;

class LinksInTerminal : public kovtest::LinkLaunchersTest {
 protected:
  // The links as they are without the lobby (its own tests are beside).
  Session& StartKov(const std::string& message, std::vector<std::string> settings) {
    settings.push_back("DOS_LOBBY=off");
    return LinkLaunchersTest::StartKov(message, settings);
  }
  static void Go(const Session& s) {
    ASSERT_TRUE(s.WaitFor("Dos Version")) << s.Capture();
    s.Click(19, 17);
    ASSERT_TRUE(s.WaitForGone("Dos Version")) << s.Capture();
  }
};

TEST_F(LinksInTerminal, ANullModemGameWhoseJoiningSideWaitsOnItsTerminalLineForTheOther) {
  const std::string port = std::to_string(platform::testing::FreePort(SOCK_STREAM));
  Session& b = StartKov("cable B", {"DOS_COM2=nullmodem:127.0.0.1:" + port});
  Session& a = StartKov("cable A", {"DOS_COM1=nullmodem:listen:" + port});
  ASSERT_NO_FATAL_FAILURE(SerialLink(b, "2"));
  ASSERT_NO_FATAL_FAILURE(SerialLink(a, "1"));

  // B goes first: it waits for A on its terminal's last line; Esc there
  // starts its game without the cable, and the game finds nobody.
  const std::string waiting = "COM2: waiting for the other side at 127.0.0.1:" + port;
  std::ofstream(GameOf(0) / "LINK.IN", std::ios::binary) << "cable B\r\nQ\r\n";
  ASSERT_NO_FATAL_FAILURE(Go(b));
  const std::string title = b.Format("#{pane_title}");
  ASSERT_TRUE(b.WaitFor(waiting)) << b.Capture();
  EXPECT_EQ(b.Line(25).rfind(waiting, 0), 0u) << b.Capture();
  const std::string links = "DOSBox links: COM2 null modem to 127.0.0.1:" + port;
  EXPECT_EQ(b.Line(24).rfind(links, 0), 0u) << b.Capture();
  b.SendKeys({"Escape"});
  // While the game runs in DOSBox (which has no window here), the line that
  // waited says so, and the terminal's title names the game.
  const std::string running =
      "COMMIT.EXE runs in DOSBox without a window: Ctrl+C ends DOSBox, nothing lost";
  ASSERT_TRUE(b.WaitFor(running)) << b.Capture();
  EXPECT_EQ(b.Line(25).rfind(running, 0), 0u) << b.Capture();
  EXPECT_EQ(b.Line(24).rfind(links, 0), 0u) << b.Capture();
  EXPECT_EQ(b.Format("#{pane_title}"), "COMMIT.EXE");
  EXPECT_EQ(Finished(0), "E:TIMEOUT\r\n");
  EXPECT_EQ(b.Format("#{pane_title}"), title);
  std::ofstream(GameOf(0) / "LINK.IN", std::ios::binary) << "cable B\r\n";

  // Again, and this time A comes.
  ASSERT_NO_FATAL_FAILURE(Go(b));
  ASSERT_TRUE(b.WaitFor(waiting)) << b.Capture();
  ASSERT_NO_FATAL_FAILURE(Go(a));

  EXPECT_EQ(Finished(1), "R:cable B\r\nD:DONE\r\n");
  EXPECT_EQ(Finished(0), "R:cable A\r\nD:DONE\r\n");
  EXPECT_NE(Slurp(GameOf(0) / "COMMIT.DAT").find("COMPORT = 2\r\n"), std::string::npos);
  Quit(a);
  Quit(b);
}

TEST_F(LinksInTerminal, ThreeLaunchersMeetOnTheIpxNetworkThatOneServes) {
  const std::string port = std::to_string(platform::testing::FreePort(SOCK_DGRAM));
  Session& b = StartKov("net B", {"DOS_IPX=127.0.0.1:" + port});
  Session& a = StartKov("net A", {"DOS_IPX=serve:" + port});
  Session& c = StartKov("net C", {"DOS_IPX=localhost:" + port});
  for (Session* s : {&a, &b, &c}) {
    ASSERT_NO_FATAL_FAILURE(Answer(*s, 5, 10, "Enter Player Amount", "3"));
    ASSERT_NO_FATAL_FAILURE(Answer(*s, 38, 10, "Enter Link Method", "3"));
  }
  // B goes first: its DOSBox waits for the server.
  ASSERT_NO_FATAL_FAILURE(Go(b));
  ASSERT_TRUE(b.WaitFor("DOSBox links: IPX through 127.0.0.1:" + port)) << b.Capture();
  ASSERT_NO_FATAL_FAILURE(Go(a));
  ASSERT_NO_FATAL_FAILURE(Go(c));

  auto met = [](const std::string& report, const char* first, const char* second) {
    return (report == std::string("R:") + first + "\r\nR:" + second + "\r\nD:DONE\r\n" ||
            report == std::string("R:") + second + "\r\nR:" + first + "\r\nD:DONE\r\n");
  };
  const std::string ofB = Finished(0), ofA = Finished(1), ofC = Finished(2);
  EXPECT_TRUE(met(ofA, "net B", "net C")) << ofA;
  EXPECT_TRUE(met(ofB, "net A", "net C")) << ofB;
  EXPECT_TRUE(met(ofC, "net A", "net B")) << ofC;
  for (Session* s : {&a, &b, &c}) Quit(*s);
}

}  // namespace
