// The game launches: single player and fake multi player run the game
// directly, GO! writes COMMIT.DAT and runs the game's multiplayer driver.
// The options reach the game as the first lines of the option files.
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/kov.h"
#include "launcher/start.h"
#include "launcher/steps.h"
#include "platform/dos/files.h"
#include "textui/boxes.h"
#include "textui/suite.h"

namespace kov {

namespace {

// The arguments by option file, in the order of the files.
enum Arg { kPlayers, kType, kMap, kMonsters, kWarp, kSkill, kRecord, kRespawn };

int FileOf(Arg a) {
  constexpr int kFiles[] = {0, 1, 3, 4, 5, 6, 7, 8};
  return kFiles[a];
}

// Clears the screen for the program, reads the option files the arguments
// come from (both lines of the warp file) and gives the command line: each
// argument after one blank, an empty one adding just its blank.
std::string OptionCommandLine(Kov& k, std::initializer_list<Arg> args) {
  ClearForProgram(k);
  std::string line;
  for (Arg a : args) {
    platform::TextFile f(k.pf, OptionFilePath(k, FileOf(a)));
    f.Reset();
    line += " " + f.ReadLn();
    if (a == kWarp) line += " " + f.ReadLn();
    f.Close();
  }
  return line;
}

// Runs a program with every option's argument: the players and the type of
// play first, then those of a single-player game.
void RunWithAllOptions(Kov& k, std::string_view program) {
  const std::string line =
      OptionCommandLine(k, {kPlayers, kType, kMap, kMonsters, kWarp, kSkill, kRecord, kRespawn});
  RunGameProgram(k, program, line);
}

std::string Quoted(const std::string& s) {
  return "\"" + s + "\"";
}

// Where the lobby of a game of this link meets the others, from the
// machine's link settings: nothing for a modem, a link without a setting,
// a malformed one (the start reports it) or DOS_LOBBY=off.
std::optional<lobby::Place> LobbyPlace(Kov& k, const std::string& tag, bool& refused) {
  const std::optional<std::string> setting = k.pf.Exec().Env()("DOS_LOBBY");
  std::string value = setting.value_or("");
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (value == "off") return std::nullopt;
  if (!value.empty() && value != "on") {
    RefusalBox(k, "DOS_LOBBY=" + platform::links::Shown(*setting, 16) + ": not on or off",
               "COMMIT.EXE");
    refused = true;
    return std::nullopt;
  }
  const platform::links::Parsed parsed = k.pf.Exec().Links();
  if (!parsed.error.empty()) return std::nullopt;
  const platform::links::Links& links = parsed.links;
  lobby::Place place;
  if (tag == "ipx") {
    if (!links.ipx) return std::nullopt;
    place.port = links.ipx->port;
    if (links.ipx->serve) {
      place.host = place.name = "127.0.0.1";
    } else {
      place.host = links.ipx->host;
      place.name = links.ipx->name;
    }
    return place;
  }
  if (tag != "tcp/ip" || k.link.comPort < 1 || k.link.comPort > platform::links::kComPorts)
    return std::nullopt;
  const std::optional<platform::links::Serial>& com =
      links.com[static_cast<std::size_t>(k.link.comPort - 1)];
  if (!com || com->kind == platform::links::Serial::Kind::kModem) return std::nullopt;
  place.kind = com->kind == platform::links::Serial::Kind::kListen ? lobby::Place::Kind::kListen
                                                                   : lobby::Place::Kind::kConnect;
  place.host = com->host;
  place.name = com->name;
  place.port = com->port;
  place.com = k.link.comPort;
  return place;
}

// The lobby before the game's driver starts: false when the player went
// back to the main screen. A network game started with fewer or more
// players than the option says is written so into COMMIT.DAT; what the
// game needs of the lobby's link goes to `handover`.
bool MeetInLobby(Kov& k, const std::string& tag, std::unique_ptr<lobby::Handover>& handover) {
  bool refused = false;
  const std::optional<lobby::Place> place = LobbyPlace(k, tag, refused);
  if (refused) return false;
  if (!place) return true;
  // The network this machine serves is there from the lobby on; one that
  // the lobby started goes again when the player goes back.
  const bool served = k.pf.Exec().Serving();
  if (place->kind == lobby::Place::Kind::kIpx) {
    const platform::links::Parsed parsed = k.pf.Exec().Links();
    if (k.pf.Exec().Serve(parsed.links)) return true;  // the start reports why
  }
  std::unique_ptr<lobby::Link> link = k.openLobby(*place);
  if (!link) {
    if (!served) k.pf.Exec().StopServing();
    return true;
  }
  const int wanted = tag == "ipx"
                         ? (k.commit.numPlayers.size() == 1 &&
                                    std::isdigit(static_cast<unsigned char>(k.commit.numPlayers[0]))
                                ? k.commit.numPlayers[0] - '0'
                                : 0)
                         : 2;
  lobby::Outcome outcome = lobby::RunLobby(k, *link, *place, lobby::GameHere(k), wanted);
  link.reset();
  handover = std::move(outcome.handover);
  if (!outcome.start) {
    if (!served) k.pf.Exec().StopServing();
    return false;
  }
  if (tag == "ipx" && outcome.players != wanted) {
    k.commit.numPlayers = std::to_string(outcome.players);
    WriteCommitDat(k);
  }
  return true;
}

}  // namespace

void LaunchSinglePlayer(Kov& k) {
  const std::string line =
      OptionCommandLine(k, {kMap, kMonsters, kWarp, kSkill, kRecord, kRespawn});
  RunGameProgram(k, "DUKE3D.EXE", line);
}

void LaunchFakeMulti(Kov& k) {
  RunWithAllOptions(k, "DUKE3D.EXE");
}

void RunCommit(Kov& k) {
  RunWithAllOptions(k, "COMMIT.EXE");
}

void LaunchMultiplayer(Kov& k) {
  WaitBox(k, " GO! ", "Launching...");
  k.pf.Delay(500);
  ClearForProgram(k);

  std::string tag;
  {
    platform::TextFile f(k.pf, OptionFilePath(k, 2));
    if (f.TryReset() != 0) {
      k.pf.Crt().WriteLn("Cannot find '" + k.dataDir + "\\$0002.dat'");
      k.pf.Crt().WriteLn(textui::AbortLine());
      RunFontProgram(k);
      return;
    }
    tag = f.ReadLn();
    f.Close();
  }

  CommitSettings& c = k.commit;
  const LinkSettings& link = k.link;
  const std::string noText = Quoted("");
  if (tag == "tcp/ip" || tag == "modem" || tag == "ipx") {
    c.vector = "~";
    c.socketNumber = 34889;
    c.launchName = Quoted("DUKE3D.EXE");
    c.comPort = link.comPort;
    c.irqNumber = "~";
    c.uartAddress = "~";
    c.portSpeed = link.portSpeed;
  }
  if (tag == "tcp/ip" || tag == "ipx") {
    c.commType = tag == "ipx" ? 3 : 1;
    c.numPlayers = tag == "ipx" ? k.menu.players : "2";
    c.initString = c.hangupString = c.phoneNumber = noText;
    c.connectType = 2;
    c.useTone = 1;
    c.showStats = 0;
  } else if (tag == "modem") {
    c.commType = 2;
    c.numPlayers = "2";
    c.initString = Quoted(link.initString);
    c.hangupString = Quoted(link.hangupString);
    c.phoneNumber = Quoted(link.phoneNumber);
    c.connectType = link.connectType;
    c.useTone = link.useTone;
    c.showStats = link.showStats;
  } else {
    // No link chosen (or a tag of no link): nothing is written or started.
    RunFontProgram(k);
    return;
  }
  // A serial or modem game is always for two.
  if (tag != "ipx") k.menu.players = "2";

  WriteCommitDat(k);
  {
    std::unique_ptr<lobby::Handover> handover;
    if (MeetInLobby(k, tag, handover)) RunCommit(k);
  }
  RunFontProgram(k);
}

void WriteCommitDat(Kov& k) {
  const CommitSettings& c = k.commit;
  static const char* const kHead[] = {
      "[Commit]",
      ";COMMIT data file",
      ";",
      ";COMMIT SetUp by KOV v2.0",
      ";",
      ";This data file defines the configurable options of COMMIT.  Presumably,",
      ";the user never sees this file, but rather it is setup by another",
      ";program which launches COMMIT.",
      ";",
      ";",
      ";COMMTYPE",
      "; - SERIAL - 1",
      "; - MODEM - 2",
      "; - NETWORK - 3",
      ";",
      "; NUMPLAYERS",
      "; - 0..MAXPLAYERS",
      ";",
      "; VECTOR",
      "; - ~ find an empty one",
      "; - 0x60..0x69 specify one",
      ";",
      "; CONNECTTYPE",
      "; - DIALMODE - 0",
      "; - ANSWERMODE - 1",
      "; - ALREADYCONNECTED - 2",
      ";",
  };
  const std::string values[][2] = {
      {"COMMTYPE", std::to_string(c.commType)},
      {"NUMPLAYERS", c.numPlayers},
      {"PAUSE", std::to_string(c.pause)},
      {"VECTOR", c.vector},
      {"SOCKETNUMBER", std::to_string(c.socketNumber)},
      {"INITSTRING", c.initString},
      {"HANGUPSTRING", c.hangupString},
      {"PHONENUMBER", c.phoneNumber},
      {"LAUNCHNAME", c.launchName},
      {"CONNECTTYPE", std::to_string(c.connectType)},
      {"USETONE", std::to_string(c.useTone)},
      {"COMPORT", std::to_string(c.comPort)},
      {"IRQNUMBER", c.irqNumber},
      {"UARTADDRESS", c.uartAddress},
      {"PORTSPEED", std::to_string(c.portSpeed)},
      {"SHOWSTATS", std::to_string(c.showStats)},
  };
  platform::TextFile f(k.pf, "COMMIT.DAT");
  f.Rewrite();
  for (const char* line : kHead) f.WriteLn(line);
  for (const auto& [key, value] : values) f.WriteLn(key + " = " + value);
  f.Close();
}

}  // namespace kov
