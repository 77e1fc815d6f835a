// The lobby's real links on 127.0.0.1, stepped in this one thread as the
// launcher steps them: two launchers over a cable (the listening one frees
// the port before the other hears of the start), each against a plain
// DOSBox (which is told nothing: its first bytes give it away; one that
// connected is joined to this side's game once it starts), and three
// machines on an IPX network served by the relay, one of them a DOSBox
// without the lobby.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ipxrelay/peer.h"
#include "ipxrelay/server.h"
#include "launcher/lobby.h"
#include "platform/exec/links.h"
#include "platform/testing/free_port.h"

namespace {

using kov::lobby::Bytes;
using kov::lobby::Game;
using kov::lobby::Kind;
using kov::lobby::Link;
using kov::lobby::Lobby;
using kov::lobby::Millis;
using kov::lobby::Place;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

Game Named(std::string name) {
  Game g;
  g.name = std::move(name);
  g.players = "/q2";
  g.skill = "/s2";
  return g;
}

// One launcher's lobby as RunLobby steps it, without the box.
struct Side {
  Side(std::unique_ptr<Link> l, Game g, int wanted)
      : link(std::move(l)), lobby(g, wanted), game(std::move(g)) {}
  void Step(Millis now) {
    link->Poll(lobby, now);
    if (link->Status().empty()) lobby.Ready(now);
    lobby.Tick(now);
    if (lobby.AnnounceDue(now)) link->Send(kov::lobby::Encode({Kind::kHere, 0, game}));
  }
  std::string States(Millis now) const {
    std::string s;
    for (const kov::lobby::Row& r : lobby.Rows("", now)) s += r.name + "=" + r.state + "; ";
    return s;
  }
  std::unique_ptr<Link> link;
  Lobby lobby;
  Game game;
};

// Steps the sides, 50 ms of the lobbies' clock a step, until `done`; a step
// waits for the network on `wait` (a socket of the test's own) where
// given. False when it did not come to that in 400 steps.
bool Until(std::vector<Side*> sides, Millis& now, const std::function<bool()>& done,
           int wait = -1) {
  for (int i = 0; i < 400; ++i) {
    for (Side* s : sides) s->Step(now);
    if (done()) return true;
    if (wait >= 0) {
      pollfd p{wait, POLLIN, 0};
      ::poll(&p, 1, 5);
    }
    now += 50ms;
  }
  return false;
}

Place Listen(int port) {
  return {Place::Kind::kListen, "", "", port, 1};
}
Place Connect(int port) {
  return {Place::Kind::kConnect, "127.0.0.1", "localhost", port, 2};
}

bool CanListen(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok =
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0;
  ::close(fd);
  return ok;
}

TEST(LobbyCable, TwoLaunchersAgreeAndTheListeningOneFreesItsPortBeforeTheOtherHearsOfTheStart) {
  const int port = platform::testing::FreePort(SOCK_STREAM);
  Side a(kov::lobby::OpenLink(Listen(port)), Named("ANNA"), 2);
  Side b(kov::lobby::OpenLink(Connect(port)), Named("BOB"), 2);
  ASSERT_TRUE(a.link && b.link);
  EXPECT_EQ(a.link->Status(), "Waiting for the other side on TCP port " + std::to_string(port));
  Millis now{0};
  ASSERT_TRUE(Until({&a, &b}, now, [&] { return a.lobby.StartNow(now) && b.lobby.StartNow(now); }))
      << a.States(now) << b.States(now);
  EXPECT_EQ(a.States(now), "ANNA=(this launcher); BOB=agrees; ");
  EXPECT_EQ(b.States(now), "BOB=(this launcher); ANNA=agrees; ");
  EXPECT_EQ(b.link->Status(), "");
  // B goes first: it says so and waits until A has let the cable go; A,
  // following, frees the port for its DOSBox first.
  int pauses = 0;
  b.link->Send(kov::lobby::Encode({Kind::kStarting, 2, b.game}));
  a.Step(now);
  ASSERT_EQ(a.lobby.StartNow(now), 2);
  a.link->Start(kov::lobby::Encode({Kind::kStarting, 2, a.game}), [] { return false; });
  EXPECT_TRUE(CanListen(port));
  b.link->Start(kov::lobby::Encode({Kind::kStarting, 2, b.game}), [&] {
    ++pauses;
    return pauses < 40;
  });
  EXPECT_LT(pauses, 40);  // A's close came, no waiting to the end
}

TEST(LobbyCable, ADisagreeingOtherSideIsNamedAndOneThatStartsAnywayFreesTheCable) {
  const int port = platform::testing::FreePort(SOCK_STREAM);
  Side a(kov::lobby::OpenLink(Listen(port)), Named("ANNA"), 2);
  Game other = Named("BOB");
  other.skill = "/s4";
  Side b(kov::lobby::OpenLink(Connect(port)), other, 2);
  Millis now{0};
  ASSERT_TRUE(Until({&a, &b}, now, [&] {
    return a.States(now).find("BOB=skill 2 here, 4 there") != std::string::npos;
  })) << a.States(now);
  EXPECT_FALSE(a.lobby.StartNow(now));
  // B starts all the same ("G"): A stays, but lets its port go, so that
  // B's DOSBox waits for A's rather than finding the lobby there.
  b.link->Start(kov::lobby::Encode({Kind::kStarting, 2, other}), [] { return false; });
  ASSERT_TRUE(Until({&a}, now, [&] { return CanListen(port); }));
  EXPECT_EQ(a.link->Status(), "The other side has started its game");
  EXPECT_FALSE(a.lobby.StartNow(now));
}

// A plain DOSBox on the cable: it sends its line's state (0xFF and a byte)
// as soon as it is connected, and takes whatever comes as the game's.
class PlainCable {
 public:
  int fd = -1;
  ~PlainCable() {
    if (fd >= 0) ::close(fd);
  }
  std::string Received() {
    std::string got;
    char buffer[256];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
      got.append(buffer, n);
    return got;
  }
};

// What comes on `fd` within `deadline`, until it holds `want` bytes.
std::string ReceiveSome(int fd, std::size_t want, std::chrono::milliseconds deadline = 5s) {
  std::string got;
  const auto until = Clock::now() + deadline;
  while (got.size() < want && Clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) != 1) continue;
    char buffer[256];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(LobbyCable, APlainDosBoxThatConnectsIsToldNothingNamedAndJoinedToThisSidesGameAtTheStart) {
  const int port = platform::testing::FreePort(SOCK_STREAM);
  Side a(kov::lobby::OpenLink(Listen(port)), Named("ANNA"), 2);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A launcher without the lobby tries the port, and its DOSBox comes at
  // once, before the lobby has looked.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(probe, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  ::close(probe);
  PlainCable dosbox;
  dosbox.fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(dosbox.fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  // Its lines' state, a byte of its game, and its lines again (an escaped
  // 0xFF between).
  ASSERT_EQ(::send(dosbox.fd, "\xFF\x03#\xFF\xFF\xFF\x01", 7, 0), 7);
  Millis now{0};
  ASSERT_TRUE(Until(
      {&a}, now,
      [&] { return a.States(now).find("-=does not speak the lobby") != std::string::npos; },
      dosbox.fd))
      << a.States(now);
  EXPECT_EQ(dosbox.Received(), "");
  EXPECT_FALSE(a.lobby.StartNow(now));
  EXPECT_EQ(a.lobby.Present(now), 2);  // "G" counts it
  // It is kept while the lobby lasts: what it sends meanwhile is not the
  // game's.
  ASSERT_EQ(::send(dosbox.fd, "stale", 5, 0), 5);
  for (int i = 0; i < 10; ++i, now += 50ms) a.Step(now);
  EXPECT_NE(a.States(now).find("-=does not speak the lobby"), std::string::npos);

  // "G": the port is free for this side's DOSBox, which the cable reaches
  // with the other's last lines' state and then carries both ways.
  a.link->Start(kov::lobby::Encode({Kind::kStarting, 2, a.game}), [] { return false; });
  std::unique_ptr<kov::lobby::Handover> handover = a.link->HandOver();
  ASSERT_TRUE(handover);
  a.link.reset();
  const int game = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  ::setsockopt(game, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<std::uint16_t>(port));
  ASSERT_EQ(::bind(game, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(game, 1), 0);
  PlainCable local;
  pollfd p{game, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  local.fd = ::accept(game, nullptr, nullptr);
  ::close(game);
  EXPECT_EQ(ReceiveSome(local.fd, 2), "\xFF\x01");
  ASSERT_EQ(::send(local.fd, "\xFF\x03#A$", 5, 0), 5);
  EXPECT_EQ(ReceiveSome(dosbox.fd, 5), "\xFF\x03#A$");
  ASSERT_EQ(::send(dosbox.fd, "#B$", 3, 0), 3);
  EXPECT_EQ(ReceiveSome(local.fd, 3), "#B$");
  // This side's game ends: so does the cable.
  ::close(local.fd);
  local.fd = -1;
  pollfd end{dosbox.fd, POLLIN, 0};
  ASSERT_EQ(::poll(&end, 1, 5000), 1);
  char byte;
  EXPECT_EQ(::recv(dosbox.fd, &byte, 1, 0), 0);
  handover.reset();
}

TEST(LobbyCable, APlainDosBoxThatListensIsToldNothingAndNamed) {
  const int port = platform::testing::FreePort(SOCK_STREAM);
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<std::uint16_t>(port));
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  Side b(kov::lobby::OpenLink(Connect(port)), Named("BOB"), 2);
  EXPECT_EQ(b.link->Status(), "Waiting for the other side at localhost:" + std::to_string(port));
  Millis now{0};
  PlainCable dosbox;
  ASSERT_TRUE(Until(
      {&b}, now,
      [&] {
        if (dosbox.fd < 0) {
          dosbox.fd = ::accept(server, nullptr, nullptr);
          if (dosbox.fd >= 0) ::send(dosbox.fd, "\xFF\x03", 2, 0);
        }
        return b.States(now).find("does not speak the lobby") != std::string::npos;
      },
      server))
      << b.States(now);
  EXPECT_EQ(dosbox.Received(), "");
  // It tries no more: the DOSBox takes its player's game's connection next.
  for (int i = 0; i < 60; ++i, now += 50ms) b.Step(now);
  pollfd p{server, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0);
  ::close(server);
}

TEST(LobbyIpx, LaunchersOnTheRelayHearEachOtherAndADosBoxWithoutTheLobbyShowsAsSuch) {
  int error = 0;
  auto relay = ipxrelay::Background::Start(
      {0x7F000001, 0}, ipxrelay::Limits{}, [](const std::string&) {}, &error);
  ASSERT_TRUE(relay) << error;
  const int port = relay->Bound().port;
  const Place place{Place::Kind::kIpx, "127.0.0.1", "127.0.0.1", port, 0};
  Side a(kov::lobby::OpenLink(place), Named("ANNA"), 2);
  Side b(kov::lobby::OpenLink(place), Named("BOB"), 2);
  // A DOSBox on the network, whose program sends nothing on our socket.
  auto dosbox = ipxnet::Peer::Join({0x7F000001, static_cast<std::uint16_t>(port)}, 5s);
  ASSERT_TRUE(dosbox);
  ASSERT_TRUE(dosbox->Send(dosbox->To(ipxnet::kBroadcastNode, 34889, {1})));  // on, after a ping
  Millis now{0};
  const std::string plain = ipxnet::Text(ipxnet::AddressOf(dosbox->Self()));
  ASSERT_TRUE(Until({&a, &b}, now,
                    [&] {
                      // Its pings answered meanwhile; the step waits for the network here.
                      while (dosbox->Receive(5ms)) {
                      }
                      return a.States(now).find("BOB=agrees") != std::string::npos &&
                             b.States(now).find("ANNA=agrees") != std::string::npos &&
                             a.States(now).find("-=does not speak the lobby") != std::string::npos;
                    }))
      << a.States(now) << b.States(now);
  EXPECT_EQ(a.lobby.StartNow(now), 2);
  EXPECT_EQ(a.link->Status(), "");
  bool listed = false;
  for (const kov::lobby::Row& r : a.lobby.Rows("", now)) listed = listed || r.address == plain;
  EXPECT_TRUE(listed);
  // A leaves: B hears of it at once.
  a.link->Leave(kov::lobby::Encode({Kind::kLeaving, 0, a.game}));
  ASSERT_TRUE(Until({&b}, now, [&] { return b.States(now).find("ANNA") == std::string::npos; }));
}

}  // namespace
