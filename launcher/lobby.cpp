/*
 * Builds a description of this launcher's game from its option and data files, trades it with
 * other launchers and decides when enough of them match to start. RunLobby drives the work: each
 * round polls the link, which tells the Lobby what came, drops quiet peers, announces if due,
 * redraws the box and then asks StartNow and the keyboard what to do. Encode and Decode hold the
 * message format, and StreamReader cuts a cable's bytes back into messages. Differences serves
 * both the text on screen and the decision to start, so the two cannot drift apart.
 */
#include "launcher/lobby.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <cctype>

#include "launcher/kov.h"
#include "launcher/steps.h"
#include "platform/dos/files.h"
#include "textui/boxes.h"

namespace kov::lobby {

namespace {

constexpr std::uint8_t kMagic[] = {'K', 'O', 'V', 'L'};
// Four magic bytes, then the version, the kind and the starting count, one byte each; the fields
// begin at offset 7.
constexpr std::size_t kHeader = 7;

// These numbers travel in messages, so renumbering one would make launchers misread each other. A
// new tag goes at the end and kLastTag moves to it, as Decode passes over tags beyond that.
enum Tag : std::uint8_t {
  kName = 1,
  kPlayers,
  kType,
  kMap,
  kMapDigest,
  kMonsters,
  kEpisode,
  kLevel,
  kSkill,
  kRespawn,
  kGrp,
  kLastTag = kGrp,
};

std::string Cut(std::string s, std::size_t max) {
  if (s.size() > max) s.resize(max);
  return s;
}

void PutField(Bytes& out, Tag tag, std::string_view value, std::size_t max) {
  // A longer value is cut here because Decode refuses a field above its MaxOf. The length has one
  // byte, so max must not exceed 255.
  const std::size_t n = std::min(value.size(), max);
  out.push_back(tag);
  out.push_back(static_cast<std::uint8_t>(n));
  out.insert(out.end(), value.begin(), value.begin() + static_cast<std::ptrdiff_t>(n));
}

void PutDigest(Bytes& out, Tag tag, const std::optional<Digest>& d) {
  out.push_back(tag);
  // An absent digest still gets its field, with length 0, and Decode then leaves the optional
  // empty.
  out.push_back(d ? static_cast<std::uint8_t>(d->size()) : 0);
  if (d) out.insert(out.end(), d->begin(), d->end());
}

// The longest value of each tag (a digest: exactly 32, or 0).
std::size_t MaxOf(std::uint8_t tag) {
  // These limits must match those Encode gives to PutField, or the receiver would refuse what a
  // sender rightly cut. The default covers the short options.
  switch (tag) {
    case kName:
      return kMaxName;
    case kMap:
      return kMaxMap;
    case kMapDigest:
    case kGrp:
      return sizeof(Digest);
    default:
      return kMaxOption;
  }
}

std::string Upper(std::string s) {
  // toupper takes values of unsigned char, so a char above 127, negative where char is signed,
  // must be cast first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// An option's value in the player's words.
std::string After(const std::string& arg, std::string_view prefix) {
  // Gives "" both when the prefix is missing and when nothing follows it; PlayersWords and
  // SkillWords then show the whole argument instead.
  return arg.starts_with(prefix) ? arg.substr(prefix.size()) : std::string();
}

std::string PlayersWords(const std::string& arg) {
  if (arg.empty()) return "no players set";
  const std::string n = After(arg, "/q");
  return Printable(n.empty() ? arg : n) + " players";
}

std::string TypeWords(const std::string& arg) {
  if (arg == "/c1") return "DM Spawn";
  if (arg == "/c2") return "Coop";
  if (arg == "/c3") return "DM No Spawn";
  if (arg.empty()) return "no type of play";
  return "type " + Printable(arg);
}

std::string MonstersWords(const std::string& arg) {
  return arg == "/m" ? "no monsters" : arg.empty() ? "monsters" : "monsters " + Printable(arg);
}

// "/v1" and "/l3" give "E1M3"; with "/v1" alone the level's number is left out: "E1M".
std::string WarpWords(const Game& g) {
  if (g.episode.empty() && g.level.empty()) return "no warp";
  return "E" + Printable(After(g.episode, "/v")) + "M" + Printable(After(g.level, "/l"));
}

std::string SkillWords(const std::string& arg) {
  if (arg.empty()) return "no skill set";
  const std::string s = After(arg, "/s");
  return "skill " + Printable(s.empty() ? arg : s);
}

std::string RespawnWords(const std::string& arg) {
  if (arg.empty()) return "no respawn";
  if (arg == "/t1") return "respawn Monsters";
  if (arg == "/t2") return "respawn Items";
  if (arg == "/t3") return "respawn Inventory";
  if (arg == "/tx" || arg == "/tX") return "respawn All";
  return "respawn " + Printable(arg);
}

// "skill 3 here, 2 there": a word both sides begin (or end) with is said
// once.
std::string HereThere(const std::string& here, const std::string& there) {
  std::string t = there;
  const std::size_t hs = here.find(' '), ts = there.find(' ');
  const std::size_t he = here.rfind(' '), te = there.rfind(' ');
  // The shared first word goes from the second part: "skill 3" and "skill 2" give "skill 3 here, 2
  // there". Otherwise a shared last word goes: "4 players" and "3 players" give "4 players here, 3
  // there". A text without a space is kept whole.
  if (hs != std::string::npos && ts != std::string::npos &&
      here.substr(0, hs) == there.substr(0, ts))
    t = there.substr(ts + 1);
  else if (he != std::string::npos && te != std::string::npos &&
           here.substr(he) == there.substr(te))
    t = there.substr(0, te);
  return here + " here, " + t + " there";
}

void Compare(std::vector<std::string>& out, const std::string& here, const std::string& there) {
  // The words are compared, not the raw options, so "/tx" and "/tX", both "respawn All", add
  // nothing and count as agreement.
  if (here != there) out.push_back(HereThere(here, there));
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  // The loop variable is unsigned so that 0xFF compares as 255; bytes from 0x80 to 0xFE pass
  // unchanged.
  for (unsigned char c : text) out += (c < 0x20 || c == 0x7F || c == 0xFF) ? '?' : char(c);
  return out;
}

// Agrees takes an empty result as agreement, so a new field of Game that has to match needs its
// own check here. The player's name is left out, as it may differ.
std::vector<std::string> Differences(const Game& here, const Game& there) {
  std::vector<std::string> out;
  if (here.players != there.players)
    Compare(out, PlayersWords(here.players), PlayersWords(there.players));
  if (here.type != there.type) Compare(out, TypeWords(here.type), TypeWords(there.type));
  // A map: its name (DOS names in any case) and its bytes.
  if (Upper(here.map) != Upper(there.map)) {
    // Put together without HereThere, which would drop a word that two file names share.
    const std::string h = here.map.empty() ? "no map" : Printable(here.map);
    const std::string t = there.map.empty() ? "no map" : Printable(there.map);
    out.push_back(h + " here, " + t + " there");
  } else if (!here.map.empty() && here.mapDigest != there.mapDigest) {
    // The names match but the digests do not, so at most one digest is absent: two absent ones
    // compare equal and do not get here.
    const std::string name = Printable(here.map);
    if (!here.mapDigest)
      out.push_back(name + " is missing here");
    else if (!there.mapDigest)
      out.push_back(name + " is missing there");
    else
      out.push_back(name + " differs");
  }
  if (here.monsters != there.monsters)
    Compare(out, MonstersWords(here.monsters), MonstersWords(there.monsters));
  // Episode and level make one warp, so a change in either or both adds a single line.
  if (here.episode != there.episode || here.level != there.level)
    Compare(out, WarpWords(here), WarpWords(there));
  if (here.skill != there.skill) Compare(out, SkillWords(here.skill), SkillWords(there.skill));
  if (here.respawn != there.respawn)
    Compare(out, RespawnWords(here.respawn), RespawnWords(there.respawn));
  if (here.grp != there.grp) {
    if (!here.grp)
      out.push_back("DUKE3D.GRP is missing here");
    else if (!there.grp)
      out.push_back("DUKE3D.GRP is missing there");
    else
      out.push_back("DUKE3D.GRP is another version");
  }
  return out;
}

Bytes Encode(const Message& m) {
  Bytes out(kMagic, kMagic + sizeof kMagic);
  out.push_back(kVersion);
  out.push_back(static_cast<std::uint8_t>(m.kind));
  // Clamped because a plain cast would wrap: 300 would go out as 44.
  out.push_back(static_cast<std::uint8_t>(std::clamp(m.starting, 0, 255)));
  const Game& g = m.game;
  PutField(out, kName, g.name, kMaxName);
  PutField(out, kPlayers, g.players, kMaxOption);
  PutField(out, kType, g.type, kMaxOption);
  PutField(out, kMap, g.map, kMaxMap);
  PutDigest(out, kMapDigest, g.mapDigest);
  PutField(out, kMonsters, g.monsters, kMaxOption);
  PutField(out, kEpisode, g.episode, kMaxOption);
  PutField(out, kLevel, g.level, kMaxOption);
  PutField(out, kSkill, g.skill, kMaxOption);
  PutField(out, kRespawn, g.respawn, kMaxOption);
  PutDigest(out, kGrp, g.grp);
  return out;
}

Decoded Decode(std::span<const std::uint8_t> b) {
  // The result starts as kMalformed, so a return before read is set refuses the message. Fields
  // taken up to then stay in it, so callers must look at read first.
  Decoded d;
  if (b.size() < sizeof kMagic || !std::equal(kMagic, kMagic + sizeof kMagic, b.begin())) {
    d.read = Read::kNotOurs;
    return d;
  }
  if (b.size() < kHeader || b.size() > kMaxMessage) return d;
  // Judged before the kind and the fields, which another version may lay out differently.
  if (b[4] != kVersion) {
    d.read = Read::kOtherVersion;
    return d;
  }
  Message& m = d.message;
  if (b[5] < 1 || b[5] > 3) return d;
  m.kind = static_cast<Kind>(b[5]);
  m.starting = b[6];
  // Kind and count must fit each other: "starting" with 0 players is refused, and so is another
  // kind with a count.
  if ((m.kind == Kind::kStarting) != (m.starting > 0)) return d;
  // Indexed by the raw tag byte, so unknown tags have an entry too and may not repeat either.
  bool seen[256] = {};
  for (std::size_t at = kHeader; at < b.size();) {
    // A single byte left over cannot hold a tag and a length, and it spoils the whole message.
    if (b.size() - at < 2) return d;
    const std::uint8_t tag = b[at], len = b[at + 1];
    at += 2;
    // The length is held against what remains, so the value cannot reach past the end: with 10
    // bytes left, a length of 11 is refused.
    if (len > b.size() - at || seen[tag]) return d;
    seen[tag] = true;
    const std::span<const std::uint8_t> v = b.subspan(at, len);
    at += len;
    // The position is already past the value, so the loop goes on at the next tag. This comes
    // before the MaxOf test, whose default of 16 would refuse a longer unknown field.
    if (tag < kName || tag > kLastTag) continue;  // a later version's
    if (len > MaxOf(tag)) return d;
    const std::string text(v.begin(), v.end());
    Game& g = m.game;
    switch (tag) {
      case kMapDigest:
      case kGrp: {
        // MaxOf lets through 0 to 32, so the lengths between are refused here; the copy below
        // relies on exactly 32.
        if (len != 0 && len != sizeof(Digest)) return d;
        std::optional<Digest>& digest = tag == kGrp ? g.grp : g.mapDigest;
        if (len != 0) std::copy(v.begin(), v.end(), digest.emplace().begin());
        break;
      }
      case kName:
        g.name = text;
        break;
      case kPlayers:
        g.players = text;
        break;
      case kType:
        g.type = text;
        break;
      case kMap:
        g.map = text;
        break;
      case kMonsters:
        g.monsters = text;
        break;
      case kEpisode:
        g.episode = text;
        break;
      case kLevel:
        g.level = text;
        break;
      case kSkill:
        g.skill = text;
        break;
      case kRespawn:
        g.respawn = text;
        break;
      default:
        break;
    }
  }
  // A game with no map has no map digest.
  if (m.game.map.empty() && m.game.mapDigest) return d;
  d.read = Read::kOk;
  return d;
}

// The length goes high byte first: 256 becomes 1, 0 and 7 becomes 0, 7. It must fit 16 bits, since
// higher bits are dropped.
Bytes Frame(const Bytes& message) {
  Bytes out(2 + message.size());
  out[0] = static_cast<std::uint8_t>(message.size() >> 8);
  out[1] = static_cast<std::uint8_t>(message.size());
  std::copy(message.begin(), message.end(), out.begin() + 2);
  return out;
}

bool StreamReader::Add(std::span<const std::uint8_t> bytes) {
  // Set before the foreign test, so Any() also tells of bytes on a stream already given up.
  if (!bytes.empty()) any_ = true;
  if (foreign_) return false;
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  // Each frame: a length a message can have, and the message's magic.
  if (buffer_.size() >= 2) {
    const std::size_t len = std::size_t{buffer_[0]} << 8 | buffer_[1];
    // As much of the magic as has come is checked: with 4 bytes buffered, 2 are compared. A
    // foreign stream thus shows itself before a whole frame is in.
    const std::size_t have = std::min(buffer_.size() - 2, sizeof kMagic);
    if (len < kHeader || len > kMaxMessage ||
        !std::equal(buffer_.begin() + 2, buffer_.begin() + 2 + static_cast<std::ptrdiff_t>(have),
                    kMagic))
      foreign_ = true;
  }
  if (foreign_) buffer_.clear();
  return !foreign_;
}

std::optional<Bytes> StreamReader::Next() {
  if (foreign_ || buffer_.size() < 2) return std::nullopt;
  const std::size_t len = std::size_t{buffer_[0]} << 8 | buffer_[1];
  // A partial frame waits in the buffer for a later Add: a length of 100 needs 102 bytes.
  if (buffer_.size() < 2 + len) return std::nullopt;
  Bytes message(buffer_.begin() + 2, buffer_.begin() + 2 + static_cast<std::ptrdiff_t>(len));
  buffer_.erase(buffer_.begin(), buffer_.begin() + 2 + static_cast<std::ptrdiff_t>(len));
  // The next frame is checked as the first was.
  Bytes rest;
  // Add appends to buffer_, so the leftover is moved out first, or it would stand there twice. If
  // its check fails, the stream turns foreign, but the message already cut out is still returned.
  rest.swap(buffer_);
  Add(rest);
  return message;
}

// ---- The lobby's state -----------------------------------------------------------

Lobby::Peer& Lobby::Find(const std::string& from, Millis now) {
  // The reference returned points into peers_ and holds only until a peer is added or removed.
  for (Peer& p : peers_)
    if (p.from == from) return p;
  Peer p;
  p.from = from;
  // first stays as it is from here on and times kSilentShown; heard is renewed by the callers and
  // times kSilence.
  p.first = p.heard = now;
  peers_.push_back(p);
  return peers_.back();
}

void Lobby::Heard(const std::string& from, std::span<const std::uint8_t> bytes, Millis now) {
  const Decoded d = Decode(bytes);
  // A malformed message changes nothing: it adds no peer and does not renew heard.
  if (d.read == Read::kMalformed) return;
  if (d.read == Read::kNotOurs) return Silent(from, now);
  // Handled before Find, so a goodbye from an unknown machine does not add it to the list.
  if (d.read == Read::kOk && d.message.kind == Kind::kLeaving) return Gone(from);
  Peer& p = Find(from, now);
  // A newcomer hears of this launcher at once.
  if (!p.speaks) announceSoon_ = true;
  p.speaks = true;
  p.heard = now;
  // Tick keeps a peer that has a note, so one that speaks must lose it to be dropped again when it
  // falls silent.
  p.note.clear();
  p.otherVersion = d.read == Read::kOtherVersion;
  // Nothing after the version was decoded, so the game last known stays; Agrees refuses the peer
  // meanwhile.
  if (p.otherVersion) return;
  p.game = d.message.game;
  // Later messages do not clear started; it lasts as long as the peer's entry.
  if (d.message.kind == Kind::kStarting) {
    p.started = true;
    p.starting = d.message.starting;
  }
}

void Lobby::Silent(const std::string& from, Millis now, std::string note) {
  Peer& p = Find(from, now);
  // speaks is left alone: a machine that has sent a lobby message still counts as a launcher.
  p.heard = now;
  if (!note.empty()) p.note = std::move(note);
}

void Lobby::Gone(const std::string& from) {
  std::erase_if(peers_, [&](const Peer& p) { return p.from == from; });
}

// A peer last heard at 1000 ms is still there at 5000 and goes at 5050. With an announcement each
// second, a few may get lost before that.
void Lobby::Tick(Millis now) {
  // What a note tells stays: nothing more will come of it.
  std::erase_if(peers_, [&](const Peer& p) { return p.note.empty() && now - p.heard > kSilence; });
}

// Giving true also records the announcement as made, so the caller must send it. announceSoon_
// begins true, which makes the first call give true.
bool Lobby::AnnounceDue(Millis now) {
  if (!announceSoon_ && lastAnnounce_ && now - *lastAnnounce_ < kAnnounceEvery) return false;
  announceSoon_ = false;
  lastAnnounce_ = now;
  return true;
}

bool Lobby::Agrees(const Peer& p) const {
  // The first two tests come first because a peer that fails them may hold an empty or outdated
  // game.
  return p.speaks && !p.otherVersion && Differences(self_, p.game).empty();
}

int Lobby::Agreeing() const {
  // The 1 is this launcher. Peers that have started are not counted, even when their game agrees.
  return 1 + static_cast<int>(std::count_if(peers_.begin(), peers_.end(), [&](const Peer& p) {
           return !p.started && Agrees(p);
         }));
}

int Lobby::Present(Millis now) const {
  // With two agreeing peers and one machine without the lobby this gives 4. Launchers that
  // disagree or speak another version are not counted.
  return Agreeing() +
         static_cast<int>(std::count_if(peers_.begin(), peers_.end(), [&](const Peer& p) {
           return !p.speaks && (!p.note.empty() || now - p.first >= kSilentShown);
         }));
}

std::optional<int> Lobby::StartNow(Millis now) const {
  // A started peer that agrees goes first, before the settling time and the count, and its number
  // is taken over so that both sides start with the same one.
  for (const Peer& p : peers_)
    if (p.started && Agrees(p)) return p.starting;
  if (!readyAt_ || now - *readyAt_ < kSettle) return std::nullopt;
  // One launcher that disagrees, or speaks another version, holds back the start even when enough
  // others agree. Machines without the lobby do not.
  for (const Peer& p : peers_)
    if (p.speaks && !p.started && !Agrees(p)) return std::nullopt;
  const int n = Agreeing();
  // The count must match exactly: with 5 agreeing for a game of 4 nothing starts by itself. With
  // wanted_ at 0 the start is left to the player or to a peer.
  if (wanted_ > 0 && n == wanted_) return n;
  return std::nullopt;
}

bool Lobby::PeerStarted(const std::string& from) const {
  for (const Peer& p : peers_)
    if (p.from == from) return p.started;
  return false;
}

std::vector<Row> Lobby::Rows(const std::string& selfAddress, Millis now) const {
  std::vector<Row> rows;
  rows.push_back({Printable(self_.name), selfAddress.empty() ? "this machine" : selfAddress,
                  "(this launcher)", true});
  for (const Peer& p : peers_) {
    Row r;
    r.address = Printable(p.from);
    // A silent machine gets its row once it has a note or kSilentShown has passed, the same test
    // by which Present counts it.
    if (!p.speaks) {
      // A launcher that has just come answers before its first message.
      if (now - p.first < kSilentShown && p.note.empty()) continue;
      r.name = "-";
      r.state = p.note.empty() ? "does not speak the lobby" : p.note;
    } else if (p.otherVersion) {
      r.name = "-";
      r.state = "speaks another version of the lobby";
    } else {
      r.name = Printable(p.game.name);
      const std::vector<std::string> diff = Differences(self_, p.game);
      // A peer that has started keeps the result of its comparison; the prefix below goes in front
      // of it.
      r.agrees = diff.empty();
      for (const std::string& d : diff) r.state += (r.state.empty() ? "" : "; ") + d;
      if (r.agrees) r.state = "agrees";
      if (p.started) r.state = "has started: " + r.state;
    }
    rows.push_back(r);
  }
  return rows;
}

std::string Lobby::Summary(Millis now) const {
  const int n = Agreeing();
  // Comes first, as such a peer also keeps StartNow from starting by count.
  for (const Peer& p : peers_)
    if (p.speaks && !p.started && !Agrees(p))
      return std::to_string(n) + " agree; waiting until every game here agrees";
  if (wanted_ <= 0) return std::to_string(n) + " agree";
  const std::string of = std::to_string(n) + " of " + std::to_string(wanted_) + " players agree";
  // Machines without the lobby never agree: the player says whether they
  // play.
  if (const int plain = Present(now) - n; plain > 0 && n < wanted_)
    return of + ", " + std::to_string(plain) + " without the lobby: \"G\" starts all the same";
  if (n < wanted_) return of + ": waiting for " + std::to_string(wanted_ - n) + " more";
  if (n > wanted_)
    return std::to_string(n) + " players agree, the game is for " + std::to_string(wanted_);
  // Also shown while StartNow still waits for kSettle to pass.
  return of + ": starting";
}

// ---- The launcher's game ------------------------------------------------------------

namespace {

// The first line of an option file (its first two for the warp), "" when
// it cannot be read.
std::vector<std::string> OptionLines(Kov& k, int digit, int lines) {
  // Has the asked number of entries even when the file cannot be read, so callers may index it
  // directly.
  std::vector<std::string> out(static_cast<std::size_t>(lines));
  platform::TextFile f(k.pf, OptionFilePath(k, digit));
  if (f.TryReset() != 0) return out;
  for (std::string& line : out) line = Cut(f.ReadLn(), kMaxOption);
  f.Close();
  return out;
}

// SHA-256 of a file's bytes, nothing when it cannot be read.
std::optional<Digest> DigestOf(Kov& k, const std::string& dosName) {
  platform::ByteFile f(k.pf, dosName);
  if (f.TryReset() != 0) return std::nullopt;
  sha256_ctx ctx;
  sha256_init(&ctx);
  std::vector<std::uint8_t> buffer(64 * 1024);
  // The file goes through in pieces of 64 KiB, so its size does not matter to memory; a read of 0
  // bytes ends the loop.
  for (std::size_t n; (n = f.BlockRead(buffer.data(), buffer.size())) > 0;)
    sha256_update(&ctx, n, buffer.data());
  f.Close();
  Digest d;
  sha256_digest(&ctx, d.size(), d.data());
  return d;
}

}  // namespace

Game GameHere(Kov& k) {
  Game g;
  g.name = Cut(k.menu.playerName, kMaxName);
  g.players = OptionLines(k, 0, 1)[0];
  g.type = OptionLines(k, 1, 1)[0];
  g.monsters = OptionLines(k, 4, 1)[0];
  const std::vector<std::string> warp = OptionLines(k, 5, 2);
  g.episode = warp[0];
  g.level = warp[1];
  g.skill = OptionLines(k, 6, 1)[0];
  g.respawn = OptionLines(k, 8, 1)[0];
  // The map file as the map picker wrote it, whole ("-map " and its name).
  {
    // Read apart from OptionLines, whose cut at kMaxOption would leave only 11 characters after
    // "-map ".
    platform::TextFile f(k.pf, OptionFilePath(k, 3));
    std::string line;
    if (f.TryReset() == 0) {
      line = f.ReadLn();
      f.Close();
    }
    if (line.starts_with("-map ") && line.size() > 5) {
      // The name sent is cut to kMaxMap, but the digest opens the file by its full name. If that
      // fails, the map stays set without a digest, which Differences reports as missing.
      g.map = Cut(line.substr(5), kMaxMap);
      g.mapDigest = DigestOf(k, line.substr(5));
    }
  }
  g.grp = DigestOf(k, "DUKE3D.GRP");
  return g;
}

// ---- The box --------------------------------------------------------------------------

namespace {

constexpr int kFirstRow = 6;  // of the launchers' lines, in the box's window
constexpr int kLastRow = 18;
// The width of a line. Each text is padded to it so that a shorter one wipes out what stood there
// before.
constexpr int kTextWidth = 76;  // columns 3 to 78

std::string Padded(std::string s, std::size_t width) {
  // resize also cuts, so the result has exactly this width.
  s.resize(width, ' ');
  return s;
}

std::string RowText(const Row& r) {
  // Columns of 14, 23 and 39 make 76. Names are cut to 12 and addresses to 21, which leaves two
  // spaces before the next column.
  return Padded(Padded(Cut(r.name, kMaxName), 14) + Padded(Cut(r.address, 21), 23) +
                    Cut(r.state, kTextWidth - 37),
                kTextWidth);
}

std::string Headline(const Place& place, int wanted) {
  const std::string port = std::to_string(place.port);
  const std::string com = "COM" + std::to_string(place.com);
  switch (place.kind) {
    case Place::Kind::kIpx:
      return "Network game for " + std::to_string(wanted) + ": IPX through " +
             Printable(place.name) + ":" + port;
    case Place::Kind::kListen:
      return "Cable game on " + com + ": the other side connects to TCP port " + port;
    case Place::Kind::kConnect:
      return "Cable game on " + com + ": to " + Printable(place.name) + ":" + port;
  }
  return "";
}

// What the box shows, line by line from its row 3; redrawn where changed.
class Box {
 public:
  explicit Box(Kov& k) : k_(k) {}
  // Draws the fixed parts and must run once before Show, which does not draw them again.
  void Frame(const std::string& headline) {
    textui::FrameBox(k_.pf, 1, 1, 80, 24, 14, 1, 4, " Players ", " \"G\" = Start  \"Esc\" = Back ");
    textui::PutText(k_.pf, 3, 3, 0, 4, Cut(Printable(headline), kTextWidth));
    textui::PutText(k_.pf, 3, 5, 15, 4,
                    Padded(Padded("Player", 14) + Padded("Address", 23) + "Game", kTextWidth));
    textui::PutText(k_.pf, 3, 22, 0, 4,
                    "\"G\" starts with those that agree, \"Esc\" goes back to the main screen");
  }
  void Show(const std::vector<Row>& rows, const std::string& summary, const std::string& status) {
    std::vector<std::pair<std::string, int>> lines;
    // Rows 6 to 18 give 13 lines for the launchers. One blank line follows on 19, the summary on
    // 20 and the status on 21, just above the fixed line on 22.
    const std::size_t room = kLastRow - kFirstRow + 1;
    for (std::size_t i = 0; i < rows.size() && i < room; ++i) {
      // The last line gives way to a count when the list is too long: with 15 rows, 12 are shown
      // and then "and 3 more".
      const bool more = i + 1 == room && rows.size() > room;
      if (more)
        lines.emplace_back(Padded("and " + std::to_string(rows.size() - i) + " more", kTextWidth),
                           0);
      else
        lines.emplace_back(RowText(rows[i]), rows[i].agrees ? 0 : 14);
    }
    // Filled up with blank lines, so that rows of launchers now gone are wiped and the summary
    // keeps its place.
    lines.resize(room, {Padded("", kTextWidth), 0});
    lines.emplace_back(Padded("", kTextWidth), 0);
    lines.emplace_back(Padded(Cut(summary, kTextWidth), kTextWidth), 15);
    lines.emplace_back(Padded(Cut(Printable(status), kTextWidth), kTextWidth), 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // shown_ starts empty, so the first call draws every line; later ones draw those whose text
      // or colour changed.
      if (i < shown_.size() && shown_[i] == lines[i]) continue;
      textui::PutText(k_.pf, 3, kFirstRow + static_cast<int>(i), lines[i].second, 4,
                      lines[i].first);
    }
    shown_ = std::move(lines);
    k_.pf.Crt().GotoXY(3, 23);
  }

 private:
  Kov& k_;
  std::vector<std::pair<std::string, int>> shown_;
};

}  // namespace

Outcome RunLobby(Kov& k, Link& link, const Place& place, const Game& self, int wanted) {
  constexpr int kStepMs = 50;
  constexpr Millis kStartWait{2000};
  Lobby lobby(self, wanted);
  Millis now{0};
  Box box(k);
  box.Frame(Headline(place, wanted));
  // The one place where now moves on; time spent elsewhere in the loop does not count towards the
  // limits.
  auto pause = [&] {
    k.pf.Delay(kStepMs);
    now += Millis(kStepMs);
  };
  for (;;) {
    // Polling comes before Tick, so that a peer heard in this round is not dropped for its earlier
    // silence.
    link.Poll(lobby, now);
    // The settling time runs from the first round in which the link waits for nothing.
    if (link.Status().empty()) lobby.Ready(now);
    lobby.Tick(now);
    if (lobby.AnnounceDue(now)) link.Send(Encode({Kind::kHere, 0, self}));
    box.Show(lobby.Rows(link.SelfAddress(), now), lobby.Summary(now), link.Status());

    std::optional<int> players = lobby.StartNow(now);
    bool back = false;
    // Keys are read only while no start is decided, so an automatic start goes ahead of an Esc
    // still waiting.
    while (!players && !back && k.pf.KeyPressed()) {
      const int key = k.pf.ReadKey();
      if (key == 0) {
        k.pf.ReadKey();  // an extended key's scan code: nothing here
      } else if (key == 'G' || key == 'g') {
        // At least 1, as this launcher counts itself; Decode refuses a "starting" message with 0
        // players.
        players = lobby.Present(now);
      } else if (key == 27) {
        back = true;
      }
    }
    if (players) {
      const Millis from = now;
      // Each call of the function waits 50 ms, and the 40th gives false, at 2000 ms.
      link.Start(Encode({Kind::kStarting, *players, self}), [&] {
        pause();
        return now - from < kStartWait;
      });
      // HandOver comes after Start, as Link asks.
      return {true, *players, link.HandOver()};
    }
    if (back) {
      link.Leave(Encode({Kind::kLeaving, 0, self}));
      return {false, 0, nullptr};
    }
    pause();
  }
}

}  // namespace kov::lobby
