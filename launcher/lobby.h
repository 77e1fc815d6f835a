// The lobby: after GO! has written COMMIT.DAT and before DOSBox starts a
// network or cable game, the launcher meets the other players' launchers
// over the same link, lists them with whether their games agree, and
// starts when all are in (or when the player says so).
//
// Everything here but the drawing is free of sockets and clocks: a Link
// carries the messages (launcher/lobby_net.cpp has the real ones), and the
// time is the sum of the pauses the lobby takes.
//
// A message, version 1 (at most kMaxMessage bytes):
//
//   0  "KOVL"
//   4  the version, 1
//   5  its kind: 1 here, 2 leaving, 3 starting
//   6  for "starting", how many players start; else 0
//   7  fields, each a tag byte, a length byte and that many bytes, each tag
//      at most once, in any order (a tag this version does not know is
//      passed over):
//      1 name (at most 12)   2 players ("/q3")    3 type of play ("/c1")
//      4 map file name (at most 64, empty: none)  5 map digest (32, or 0:
//      the file cannot be read)    6 monsters ("/m" or empty)
//      7 episode ("/v1")     8 level ("/l3")      9 skill ("/s3")
//      10 respawn ("/t1")    11 DUKE3D.GRP digest (32, or 0: none)
//   The options go as the game's command line gets them from the option
//   files (at most 16 bytes each); a digest is SHA-256 of the file's bytes.
//
// Over IPX each message is one packet to every node on socket kIpxSocket;
// over a cable each goes after two bytes of its length (high byte first).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kov {
struct Kov;
}

namespace kov::lobby {

using Bytes = std::vector<std::uint8_t>;
using Digest = std::array<std::uint8_t, 32>;
using Millis = std::chrono::milliseconds;

inline constexpr std::uint8_t kVersion = 1;
inline constexpr std::size_t kMaxMessage = 256;
inline constexpr std::size_t kMaxName = 12;
inline constexpr std::size_t kMaxMap = 64;
inline constexpr std::size_t kMaxOption = 16;
// The IPX socket of the lobby; the game's is 34889.
inline constexpr std::uint16_t kIpxSocket = 0x7D4C;

// What a launcher tells the others of its game: its player's name and all
// that must agree. The demo option is each player's own and not told.
struct Game {
  std::string name;
  std::string players, type;
  std::string map;                  // the map file as chosen, "" for none
  std::optional<Digest> mapDigest;  // nothing: it cannot be read
  std::string monsters, episode, level, skill, respawn;
  std::optional<Digest> grp;  // nothing: no DUKE3D.GRP
  bool operator==(const Game&) const = default;
};

// What differs between the game here and there, in the player's words
// ("MYMAP.MAP differs", "skill 3 here, 2 there"); nothing when they agree.
std::vector<std::string> Differences(const Game& here, const Game& there);

enum class Kind : std::uint8_t { kHere = 1, kLeaving = 2, kStarting = 3 };
struct Message {
  Kind kind = Kind::kHere;
  int starting = 0;  // kStarting: how many players start
  Game game;
  bool operator==(const Message&) const = default;
};

Bytes Encode(const Message& m);
enum class Read { kOk, kNotOurs, kOtherVersion, kMalformed };
struct Decoded {
  Read read = Read::kMalformed;
  Message message;
};
// Reads a message as it came from the network: anything at all.
Decoded Decode(std::span<const std::uint8_t> bytes);

// A cable's messages: each after its length.
Bytes Frame(const Bytes& message);
class StreamReader {
 public:
  // Takes what came; false once the stream holds something that is no
  // lobby's (a DOSBox's bytes, say): everything after is passed over.
  bool Add(std::span<const std::uint8_t> bytes);
  // The next whole message, or nothing.
  std::optional<Bytes> Next();
  bool Foreign() const { return foreign_; }
  bool Any() const { return any_; }

 private:
  Bytes buffer_;
  bool foreign_ = false;
  bool any_ = false;
};

// A text from the network as the screen can draw it: every byte that is no
// glyph (the control codes, 127 and 255) as "?".
std::string Printable(std::string_view text);

// One line of the box.
struct Row {
  std::string name, address, state;
  bool agrees = false;
  bool operator==(const Row&) const = default;
};

// The launchers that the lobby knows of, and what to do.
class Lobby {
 public:
  // `wanted`: the players the game is for (0: none to wait for).
  Lobby(Game self, int wanted) : self_(std::move(self)), wanted_(wanted) {}

  // A message from a machine (its address as text).
  void Heard(const std::string& from, std::span<const std::uint8_t> bytes, Millis now);
  // A machine that is there but speaks no lobby; `note` says more, or "".
  void Silent(const std::string& from, Millis now, std::string note = "");
  // A machine that is gone (a cable closed).
  void Gone(const std::string& from);
  // Drops those silent for too long.
  void Tick(Millis now);

  // Whether this launcher announces itself now (it then counts as done).
  bool AnnounceDue(Millis now);
  void AnnounceSoon() { announceSoon_ = true; }

  // The link is up from now on (its first moment counts).
  void Ready(Millis now) {
    if (!readyAt_) readyAt_ = now;
  }
  // How many players start now by themselves: all that are here agree and
  // as many as the game is for are in, once this launcher has been on the
  // link for kSettle (so that it has heard everyone there); or one that
  // agrees has started. Nothing while that is not so.
  std::optional<int> StartNow(Millis now) const;
  // This one and all that agree.
  int Agreeing() const;
  // How many start when the player says so: those that agree and the
  // machines here that speak no lobby (players, by all that can be told).
  int Present(Millis now) const;
  bool PeerStarted(const std::string& from) const;

  // The box's lines, this launcher first, then the others as they came.
  std::vector<Row> Rows(const std::string& selfAddress, Millis now) const;
  // The line under them: how far the lobby is.
  std::string Summary(Millis now) const;
  const Game& Self() const { return self_; }

 private:
  struct Peer {
    std::string from;
    bool speaks = false;  // has sent a lobby message
    bool otherVersion = false;
    bool started = false;
    int starting = 0;
    Game game;
    std::string note;
    Millis first{0}, heard{0};
  };
  Peer& Find(const std::string& from, Millis now);
  bool Agrees(const Peer& p) const;

  Game self_;
  int wanted_;
  std::vector<Peer> peers_;
  std::optional<Millis> lastAnnounce_, readyAt_;
  bool announceSoon_ = true;
};

// How often and how long: an announcement a second, a launcher silent for
// kSilence dropped, a machine without the lobby shown as such after
// kSilentShown, no start by itself before kSettle on the link.
inline constexpr Millis kAnnounceEvery{1000};
inline constexpr Millis kSilence{4000};
inline constexpr Millis kSilentShown{2500};
inline constexpr Millis kSettle{1500};

// What a link hands on to the game when it starts, kept until the game's
// DOSBox has ended (a plain DOSBox's cable joined to this side's DOSBox).
class Handover {
 public:
  virtual ~Handover() = default;
};

// The lobby's way to the others (a socket on the IPX network, a cable).
class Link {
 public:
  virtual ~Link() = default;
  // Tells the lobby what came since the last look.
  virtual void Poll(Lobby& lobby, Millis now) = 0;
  // A message to every other launcher.
  virtual void Send(const Bytes& message) = 0;
  // What the link itself is waiting for ("" nothing); the address of this
  // machine as the others see it ("" unknown).
  virtual std::string Status() const = 0;
  virtual std::string SelfAddress() const { return ""; }
  // The start: the message to the others, and the link handed over to
  // DOSBox; `pause` waits a while and gives false once it has waited long
  // enough.
  virtual void Start(const Bytes& message, const std::function<bool()>& pause) = 0;
  // After the start: what the game needs of the link, or nothing.
  virtual std::unique_ptr<Handover> HandOver() { return nullptr; }
  // Leaving: the message, and everything closed.
  virtual void Leave(const Bytes& message) = 0;
};

// Where the lobby meets the others, from the machine's links.
struct Place {
  enum class Kind { kIpx, kListen, kConnect } kind = Kind::kIpx;
  std::string host;  // the IPX server's or the cable's other side's IPv4 address
  std::string name;  // as the setting names it
  int port = 0;
  int com = 0;  // a cable's COM port, 1 to 4
};
using LinkOpener = std::function<std::unique_ptr<Link>(const Place&)>;
// The real links: nothing when the link cannot be opened (the start then
// goes on without the lobby and reports what is wrong).
std::unique_ptr<Link> OpenLink(const Place& place);

// The game of this launcher as the option files, the Name option and the
// files give it.
Game GameHere(Kov& k);

// What the lobby ended with.
struct Outcome {
  bool start = false;  // false: back to the main screen
  int players = 0;     // how many start
  std::unique_ptr<Handover> handover;
};
// The lobby's box until the game starts or the player goes back.
Outcome RunLobby(Kov& k, Link& link, const Place& place, const Game& self, int wanted);

}  // namespace kov::lobby
