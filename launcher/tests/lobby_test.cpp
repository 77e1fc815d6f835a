// The lobby: its messages read as anything from the network may be, what
// differs between two games in the player's words, the launchers it knows
// of and when it starts; and GO! through the box on the headless machine,
// the other launchers played by a link of the test's own on the virtual
// clock.
#include "launcher/lobby.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "launcher/kov.h"
#include "launcher/tests/game_fixture.h"

namespace {

using kov::lobby::Bytes;
using kov::lobby::Decode;
using kov::lobby::Digest;
using kov::lobby::Encode;
using kov::lobby::Game;
using kov::lobby::Kind;
using kov::lobby::Lobby;
using kov::lobby::Message;
using kov::lobby::Millis;
using kov::lobby::Read;

Digest DigestOf(std::uint8_t fill) {
  Digest d;
  d.fill(fill);
  return d;
}

Game AGame() {
  Game g;
  g.name = "DUKE";
  g.players = "/q3";
  g.type = "/c2";
  g.map = "MYMAP.MAP";
  g.mapDigest = DigestOf(1);
  g.skill = "/s3";
  g.respawn = "/t2";
  g.grp = DigestOf(7);
  return g;
}

Bytes Of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// ---- Messages ------------------------------------------------------------------------

TEST(LobbyMessages, RoundTripEveryKindAndTheGameWhole) {
  for (const Message& m : {Message{Kind::kHere, 0, AGame()}, Message{Kind::kLeaving, 0, Game{}},
                           Message{Kind::kStarting, 3, AGame()}}) {
    const Bytes b = Encode(m);
    EXPECT_LE(b.size(), kov::lobby::kMaxMessage);
    const kov::lobby::Decoded d = Decode(b);
    ASSERT_EQ(d.read, Read::kOk);
    EXPECT_EQ(d.message, m);
  }
  // A game without a map or DUKE3D.GRP has no digests.
  Game none = AGame();
  none.map.clear();
  none.mapDigest.reset();
  none.grp.reset();
  EXPECT_EQ(Decode(Encode({Kind::kHere, 0, none})).message.game, none);
  // What is longer than a field holds goes cut, as both sides cut it.
  Game longer = AGame();
  longer.name = "ABCDEFGHIJKLMNOP";
  EXPECT_EQ(Decode(Encode({Kind::kHere, 0, longer})).message.game.name, "ABCDEFGHIJKL");
}

TEST(LobbyMessages, HostileBytesAreNeverTakenForAGame) {
  const Bytes good = Encode({Kind::kHere, 0, AGame()});
  auto with = [&](std::size_t at, std::uint8_t byte) {
    Bytes b = good;
    b[at] = byte;
    return b;
  };
  auto plus = [&](const Bytes& tail) {
    Bytes b = good;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  const Bytes head = {'K', 'O', 'V', 'L', 1, 1, 0};
  auto field = [&](std::uint8_t tag, const Bytes& value) {
    Bytes b = head;
    b.push_back(tag);
    b.push_back(static_cast<std::uint8_t>(value.size()));
    b.insert(b.end(), value.begin(), value.end());
    return b;
  };
  const struct {
    const char* what;
    Bytes bytes;
    Read read;
  } cases[] = {
      {"nothing", {}, Read::kNotOurs},
      {"a game's packet", Of("\xFF\x03 hello"), Read::kNotOurs},
      {"the magic alone", Of("KOVL"), Read::kMalformed},
      {"a later version", with(4, 2), Read::kOtherVersion},
      {"no kind", with(5, 0), Read::kMalformed},
      {"an unknown kind", with(5, 4), Read::kMalformed},
      {"a count without a start", with(6, 2), Read::kMalformed},
      {"a start without a count", Encode({Kind::kStarting, 0, AGame()}), Read::kMalformed},
      {"a tag without its length", plus({12}), Read::kMalformed},
      {"a length past the end", plus({12, 5, 'a'}), Read::kMalformed},
      {"a field twice", plus({1, 1, 'X'}), Read::kMalformed},
      {"a name of 13", field(1, Bytes(13, 'A')), Read::kMalformed},
      {"a map digest of 31", field(5, Bytes(31, 0)), Read::kMalformed},
      {"a digest without a map", field(5, Bytes(32, 0)), Read::kMalformed},
      {"an option of 17", field(9, Bytes(17, 's')), Read::kMalformed},
      {"past the largest message", plus(Bytes(kov::lobby::kMaxMessage, 0)), Read::kMalformed},
      {"a later version's field", plus({200, 3, 1, 2, 3}), Read::kOk},
      {"no fields at all", head, Read::kOk},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes).read, c.read) << c.what;
}

TEST(LobbyMessages, ACableReadsFramesInAnyPiecesAndKnowsADosBoxByItsFirstBytes) {
  const Bytes a = Encode({Kind::kHere, 0, AGame()});
  const Bytes b = Encode({Kind::kLeaving, 0, Game{}});
  Bytes stream = kov::lobby::Frame(a);
  const Bytes fb = kov::lobby::Frame(b);
  stream.insert(stream.end(), fb.begin(), fb.end());
  kov::lobby::StreamReader byByte;
  std::vector<Bytes> got;
  for (std::uint8_t c : stream) {
    ASSERT_TRUE(byByte.Add({&c, 1}));
    while (auto m = byByte.Next()) got.push_back(*m);
  }
  EXPECT_EQ(got, (std::vector<Bytes>{a, b}));

  // A DOSBox sends its line's state (0xFF and a byte) as it connects; a
  // length no message has, or another magic, is no lobby either; what
  // comes after a good frame is looked at as well.
  Bytes goodThenDosBox = kov::lobby::Frame(a);
  goodThenDosBox.insert(goodThenDosBox.end(), {0xFF, 0x03});
  for (const Bytes& foreign :
       {Bytes{0xFF, 0x03}, Bytes{0x00, 0x02, 'K', 'O'}, Bytes{0x00, 0x10, 'K', 'O', 'V', 'X'}}) {
    kov::lobby::StreamReader r;
    EXPECT_FALSE(r.Add(foreign));
    EXPECT_TRUE(r.Foreign());
    EXPECT_FALSE(r.Next());
  }
  kov::lobby::StreamReader r;
  r.Add(goodThenDosBox);
  EXPECT_EQ(r.Next(), a);
  EXPECT_TRUE(r.Foreign());
}

TEST(LobbyMessages, OnlyWhatTheScreenDrawsIsShown) {
  EXPECT_EQ(kov::lobby::Printable("A\rB\x1b[2J\x7F\xFF\x81"), "A?B?[2J??\x81");
}

// ---- What differs -------------------------------------------------------------------

TEST(LobbyDifferences, EachOptionInThePlayersWords) {
  const Game here = AGame();
  const struct {
    std::function<void(Game&)> change;
    const char* said;
  } cases[] = {
      {[](Game&) {}, ""},
      {[](Game& g) { g.name = "OTHER"; }, ""},  // a name is no game
      {[](Game& g) { g.players = "/q2"; }, "3 players here, 2 there"},
      {[](Game& g) { g.type = "/c1"; }, "Coop here, DM Spawn there"},
      {[](Game& g) { g.mapDigest = DigestOf(2); }, "MYMAP.MAP differs"},
      {[](Game& g) { g.mapDigest.reset(); }, "MYMAP.MAP is missing there"},
      {[](Game& g) { g.map = "mymap.map"; }, ""},  // a DOS name in any case
      {[](Game& g) { g.map = "E1L1.MAP"; }, "MYMAP.MAP here, E1L1.MAP there"},
      {[](Game& g) {
         g.map.clear();
         g.mapDigest.reset();
       },
       "MYMAP.MAP here, no map there"},
      {[](Game& g) { g.monsters = "/m"; }, "monsters here, no monsters there"},
      {[](Game& g) {
         g.episode = "/v2";
         g.level = "/l11";
       },
       "no warp here, E2M11 there"},
      {[](Game& g) { g.skill = "/s2"; }, "skill 3 here, 2 there"},
      {[](Game& g) { g.skill.clear(); }, "skill 3 here, no skill set there"},
      {[](Game& g) { g.respawn = "/tx"; }, "respawn Items here, All there"},
      {[](Game& g) { g.grp = DigestOf(8); }, "DUKE3D.GRP is another version"},
      {[](Game& g) { g.grp.reset(); }, "DUKE3D.GRP is missing there"},
      {[](Game& g) { g.skill = "/s\x1b"; }, "skill 3 here, ? there"},
  };
  for (const auto& c : cases) {
    Game there = here;
    c.change(there);
    const std::vector<std::string> d = kov::lobby::Differences(here, there);
    std::string said;
    for (const std::string& s : d) said += (said.empty() ? "" : "; ") + s;
    EXPECT_EQ(said, c.said);
  }
  Game there = here;
  there.skill = "/s1";
  there.grp.reset();
  EXPECT_EQ(kov::lobby::Differences(here, there),
            (std::vector<std::string>{"skill 3 here, 1 there", "DUKE3D.GRP is missing there"}));
}

// ---- The launchers it knows of ------------------------------------------------------

Bytes Here(const Game& g) {
  return Encode({Kind::kHere, 0, g});
}
Game Named(std::string name, Game g = AGame()) {
  g.name = std::move(name);
  return g;
}

TEST(LobbyState, StartsWhenAllHereAgreeAndTheCountIsIn) {
  Lobby lobby(AGame(), 3);
  lobby.Ready(Millis(0));
  Millis t{2000};
  lobby.Heard("10.0.0.2:1", Here(Named("ANNA")), t);
  EXPECT_FALSE(lobby.StartNow(t));
  EXPECT_EQ(lobby.Summary(t), "2 of 3 players agree: waiting for 1 more");
  // A third whose map differs holds the start, and so does what stays of it.
  Game other = Named("BOB");
  other.mapDigest = DigestOf(9);
  lobby.Heard("10.0.0.3:1", Here(other), t);
  lobby.Heard("10.0.0.4:1", Here(Named("CARL")), t);
  EXPECT_EQ(lobby.Agreeing(), 3);
  EXPECT_FALSE(lobby.StartNow(t));
  const std::vector<kov::lobby::Row> rows = lobby.Rows("10.0.0.1:1", t);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (kov::lobby::Row{"DUKE", "10.0.0.1:1", "(this launcher)", true}));
  EXPECT_EQ(rows[1], (kov::lobby::Row{"ANNA", "10.0.0.2:1", "agrees", true}));
  EXPECT_EQ(rows[2], (kov::lobby::Row{"BOB", "10.0.0.3:1", "MYMAP.MAP differs", false}));
  // It leaves: the three start.
  lobby.Heard("10.0.0.3:1", Encode({Kind::kLeaving, 0, Game{}}), t);
  EXPECT_EQ(lobby.StartNow(t), 3);
  // Not before this one has been on the link long enough to have heard all.
  EXPECT_FALSE(lobby.StartNow(Millis(1400)));
  // One more than the game is for waits for the player.
  lobby.Heard("10.0.0.5:1", Here(Named("DAN")), t);
  EXPECT_FALSE(lobby.StartNow(t));
  EXPECT_EQ(lobby.Summary(t), "4 players agree, the game is for 3");
}

TEST(LobbyState, FollowsALauncherThatAgreesAndStartsButNotOneThatDiffers) {
  Lobby lobby(AGame(), 4);  // following needs no wait
  Game other = AGame();
  other.skill = "/s1";
  lobby.Heard("a", Encode({Kind::kStarting, 2, other}), Millis(0));
  EXPECT_FALSE(lobby.StartNow(Millis(0)));
  EXPECT_EQ(lobby.Rows("", Millis(0))[1].state, "has started: skill 3 here, 1 there");
  lobby.Heard("b", Encode({Kind::kStarting, 2, AGame()}), Millis(0));
  EXPECT_EQ(lobby.StartNow(Millis(0)), 2);
}

TEST(LobbyState, SilentOnesDropOffAndMachinesWithoutTheLobbyShowAsSuch) {
  Lobby lobby(AGame(), 2);
  lobby.Ready(Millis(0));
  lobby.Heard("a", Here(Named("ANNA")), Millis(0));
  lobby.Silent("dosbox", Millis(0));                   // answers pings, never speaks
  EXPECT_EQ(lobby.Rows("", Millis(1000)).size(), 2u);  // not yet: it may be a launcher just come
  lobby.Silent("dosbox", Millis(3000));
  lobby.Tick(Millis(3000));
  const std::vector<kov::lobby::Row> rows = lobby.Rows("", Millis(3000));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].state, "does not speak the lobby");
  // A machine without the lobby holds no start, and is a player at "G".
  EXPECT_EQ(lobby.StartNow(Millis(3000)), 2);
  EXPECT_EQ(lobby.Present(Millis(3000)), 3);
  EXPECT_EQ(lobby.Present(Millis(1000)), 2);
  lobby.Tick(Millis(4001));
  EXPECT_EQ(lobby.Rows("", Millis(4001)).size(), 2u);  // ANNA is gone
  EXPECT_FALSE(lobby.StartNow(Millis(4001)));
  EXPECT_EQ(lobby.Summary(Millis(4001)),
            "1 of 2 players agree, 1 without the lobby: \"G\" starts all the same");
  // A note stays: it tells of something that will not come again.
  lobby.Silent("cable", Millis(5000), "a DOSBox without the lobby");
  lobby.Tick(Millis(60000));
  EXPECT_EQ(lobby.Rows("", Millis(60000)).back().state, "a DOSBox without the lobby");
  // Another version of the lobby is named, and holds the start.
  lobby.Heard("v2", Bytes{'K', 'O', 'V', 'L', 2, 1, 0}, Millis(60000));
  EXPECT_EQ(lobby.Rows("", Millis(60000)).back().state, "speaks another version of the lobby");
}

TEST(LobbyState, AnnouncesOnceASecondAndAtOnceToANewcomer) {
  Lobby lobby(AGame(), 2);
  std::vector<int> at;
  for (int t = 0; t <= 3000; t += 50) {
    if (t == 1700) lobby.Heard("a", Here(Named("ANNA")), Millis(t));
    if (t == 1900) lobby.Heard("a", Here(Named("ANNA")), Millis(t));  // no newcomer now
    if (lobby.AnnounceDue(Millis(t))) at.push_back(t);
  }
  EXPECT_EQ(at, (std::vector<int>{0, 1000, 1700, 2700}));
}

// ---- GO! through the box --------------------------------------------------------------

// The other launchers as the test plays them: at each look of the lobby's
// (every 50 ms of the virtual clock) a script may hand it messages and
// keys; what it sends is kept with its time.
struct Told {
  std::vector<std::pair<Millis, Message>> sent;
  std::optional<Message> started, left;
  std::string status;
};
class FakeLink : public kov::lobby::Link {
 public:
  using Step = std::function<void(Told&, Lobby&, Millis)>;
  FakeLink(Step step, Told& told) : step_(std::move(step)), told_(told) {}
  void Poll(Lobby& lobby, Millis now) override {
    now_ = now;
    step_(told_, lobby, now);
  }
  void Send(const Bytes& m) override { told_.sent.push_back({now_, Decode(m).message}); }
  std::string Status() const override { return told_.status; }
  std::string SelfAddress() const override { return "10.0.0.1:100"; }
  void Start(const Bytes& m, const std::function<bool()>&) override {
    told_.started = Decode(m).message;
  }
  void Leave(const Bytes& m) override { told_.left = Decode(m).message; }

 private:
  Step step_;
  Told& told_;
  Millis now_{0};
};

class LobbyGo : public kovtest::GameTest {
 protected:
  LobbyGo() {
    pf.SetStandIn("KOVFONT.COM", [](platform::HeadlessPlatform&, const platform::StartRecord&) {});
    pf.SetStandIn("COMMIT.EXE", [this](platform::HeadlessPlatform&, const platform::StartRecord&) {
      commitAt = pf.TotalDelayMs();
      commitDat = pf.ReadHostFile("DUKE3D\\COMMIT.DAT");
    });
    SetOpt(0, "/q3\r\n");
    SetOpt(1, "/c2\r\n");
    SetOpt(2, "ipx\r\n");
    SetOpt(3, "-map MYMAP.MAP\r\n");
    SetOpt(6, "/s3\r\n");
    pf.WriteHostFile("DUKE3D\\MYMAP.MAP", "a map");
    pf.WriteHostFile("DUKE3D\\DUKE3D.GRP", "the game's data");
    k->menu.players = "3";
    k->menu.playerName = "DUKE";
    pf.SetHostEnv("DOS_IPX", "10.0.0.9:2130");
    k->openLobby = [this](const kov::lobby::Place& place) -> std::unique_ptr<kov::lobby::Link> {
      places.push_back(place);
      return std::make_unique<FakeLink>(script, told);
    };
  }
  // What this launcher announces, as another launcher with the same files
  // would.
  Game Same(std::string name) {
    Game g = kov::lobby::GameHere(*k);
    g.name = std::move(name);
    return g;
  }
  bool CommitStarted() const {
    for (const auto& s : pf.Starts())
      if (s.program == "COMMIT.EXE" && s.started) return true;
    return false;
  }
  // The box's line of a launcher, as the screen shows it (row 6 is this
  // launcher's).
  std::string BoxRow(int row) const { return kovtest::Trimmed(pf.Text(3, row, 76)); }

  FakeLink::Step script;
  Told told;
  Told* fake = &told;
  std::vector<kov::lobby::Place> places;
  long commitAt = -1;
  std::string commitDat;
};

TEST_F(LobbyGo, ListsTheLaunchersNamesWhatDiffersAndStartsOnceTheOneThatDiffersLeaves) {
  std::map<int, std::string> screens;
  std::pair<int, int> attrs;
  Game bob = Same("BOB");
  bob.mapDigest = DigestOf(5);
  const long before = pf.TotalDelayMs();
  script = [&](Told&, Lobby& lobby, Millis now) {
    const int t = static_cast<int>(now.count());
    if (t % 1000 == 0 && t <= 5000) {
      lobby.Heard("10.0.0.2:200", Here(Same("ANNA")), now);
      if (t < 4000) lobby.Heard("10.0.0.3:300", Here(bob), now);
      lobby.Heard("10.0.0.4:400", Here(Same("CARL")), now);
    }
    if (t == 4000) lobby.Heard("10.0.0.3:300", Encode({Kind::kLeaving, 0, Game{}}), now);
    if (t == 3000) {
      screens[t] = pf.Dump();
      attrs = {pf.AttrAt(3, 7), pf.AttrAt(3, 8)};
    }
  };
  kov::LaunchMultiplayer(*k);

  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0].host, "10.0.0.9");
  EXPECT_EQ(places[0].port, 2130);
  // The box while BOB was there: every launcher, its address, what differs.
  ASSERT_TRUE(screens.count(3000));
  const std::string& box = screens[3000];
  EXPECT_NE(box.find(" Players "), std::string::npos) << box;
  EXPECT_NE(box.find("Network game for 3: IPX through 10.0.0.9:2130"), std::string::npos) << box;
  EXPECT_NE(box.find("DUKE          10.0.0.1:100           (this launcher)"), std::string::npos)
      << box;
  EXPECT_NE(box.find("ANNA          10.0.0.2:200           agrees"), std::string::npos) << box;
  EXPECT_NE(box.find("BOB           10.0.0.3:300           MYMAP.MAP differs"), std::string::npos)
      << box;
  EXPECT_NE(box.find("CARL          10.0.0.4:400           agrees"), std::string::npos) << box;
  EXPECT_NE(box.find("3 agree; waiting until every game here agrees"), std::string::npos) << box;
  EXPECT_TRUE(FramedAt(1, 1, 80, 24, kovtest::kYellowOnBlue));
  EXPECT_EQ(attrs.first, kovtest::kBlackOnRed);
  EXPECT_EQ(attrs.second, 0x4E);  // a game that differs, in yellow on red

  // It left at 4 s: the game starts at once, for the three.
  ASSERT_TRUE(CommitStarted());
  EXPECT_GE(commitAt - before, 500 + 4000);
  EXPECT_LT(commitAt - before, 500 + 4000 + 200);
  ASSERT_TRUE(fake->started);
  EXPECT_EQ(fake->started->starting, 3);
  EXPECT_NE(commitDat.find("NUMPLAYERS = 3\r\n"), std::string::npos);
  // It announced itself about once a second, with its game.
  ASSERT_GE(fake->sent.size(), 4u);
  EXPECT_EQ(fake->sent[0].second.game, Same("DUKE"));
  for (std::size_t i = 1; i < fake->sent.size(); ++i)
    EXPECT_LE((fake->sent[i].first - fake->sent[i - 1].first).count(), 1000);
}

TEST_F(LobbyGo, GStartsWithThoseThereAndTheGameIsForThem) {
  script = [&](Told&, Lobby& lobby, Millis now) {
    if (now.count() % 1000 == 0) lobby.Heard("10.0.0.2:200", Here(Same("ANNA")), now);
    if (now.count() == 2000) pf.TypeKeys("xg");  // another key does nothing
  };
  kov::LaunchMultiplayer(*k);
  ASSERT_TRUE(CommitStarted());
  ASSERT_TRUE(fake->started);
  EXPECT_EQ(fake->started->starting, 2);
  EXPECT_NE(commitDat.find("NUMPLAYERS = 2\r\n"), std::string::npos);
  EXPECT_EQ(Opt(0), "/q3\r\n");  // the option stays
}

TEST_F(LobbyGo, EscGoesBackWithEveryOptionAsItWasAndTellsTheOthers) {
  const std::string before[] = {Opt(0), Opt(1), Opt(3), Opt(6)};
  script = [&](Told& link, Lobby&, Millis now) {
    link.status = "Waiting for the IPX server at 10.0.0.9:2130";
    if (now.count() == 1500) {
      EXPECT_TRUE(OnScreen("Waiting for the IPX server at 10.0.0.9:2130")) << pf.Dump();
      pf.TypeKey(27);
    }
  };
  kov::LaunchMultiplayer(*k);
  EXPECT_FALSE(CommitStarted());
  ASSERT_TRUE(fake->left);
  EXPECT_EQ(fake->left->kind, Kind::kLeaving);
  EXPECT_EQ(Started().back(), kovtest::FontStart());
  const std::string after[] = {Opt(0), Opt(1), Opt(3), Opt(6)};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], before[i]);
  EXPECT_EQ(k->menu.players, "3");
}

TEST_F(LobbyGo, ANameFromTheNetworkShowsOnlyWhatTheScreenDraws) {
  std::string screen;
  script = [&](Told&, Lobby& lobby, Millis now) {
    if (now.count() == 0) lobby.Heard("10.0.0.2:200", Here(Same("A\x1b[2J\rB")), now);
    if (now.count() == 500) {
      screen = pf.Row(7);
      pf.TypeKey(27);
    }
  };
  kov::LaunchMultiplayer(*k);
  EXPECT_EQ(screen.substr(2, 12), "A?[2J?B     ");
}

TEST_F(LobbyGo, NoLobbyForAModemNorWithDosLobbyOffAndAWrongSettingIsNamed) {
  script = [](Told&, Lobby&, Millis) {};
  pf.SetHostEnv("DOS_LOBBY", "OFF");
  kov::LaunchMultiplayer(*k);
  EXPECT_TRUE(places.empty());
  EXPECT_TRUE(CommitStarted());

  pf.SetHostEnv("DOS_LOBBY", std::nullopt);
  pf.SetHostEnv("DOS_COM1", "modem");
  SetOpt(2, "modem\r\n");
  k->link.comPort = 1;
  kov::LaunchMultiplayer(*k);
  EXPECT_TRUE(places.empty());

  // A cable on a port with its setting has a lobby; with none the game says so.
  SetOpt(2, "tcp/ip\r\n");
  pf.SetHostEnv("DOS_COM1", "nullmodem:listen:5000");
  pf.TypeKey(27);
  kov::LaunchMultiplayer(*k);
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0].kind, kov::lobby::Place::Kind::kListen);
  EXPECT_EQ(places[0].port, 5000);
  EXPECT_EQ(places[0].com, 1);

  const std::size_t starts = pf.Starts().size();
  pf.SetHostEnv("DOS_LOBBY", "maybe");
  pf.TypeKey('x');
  kov::LaunchMultiplayer(*k);
  EXPECT_TRUE(OnScreen("DOS_LOBBY=maybe: not on or off")) << pf.Dump();
  EXPECT_EQ(pf.Starts().size(), starts + 1);  // the font program only
  EXPECT_EQ(pf.KeysLeft(), 0u);
}

}  // namespace
