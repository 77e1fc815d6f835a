// The option prompts of the main screen: each shows a box, reads one key or
// one line, keeps the answer for the screen and writes the option file that
// carries it to the game's command line.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/kov.h"
#include "launcher/steps.h"
#include "platform/dos/files.h"
#include "textui/boxes.h"
#include "textui/lineedit.h"

namespace kov {

namespace {

constexpr char kCancelHint[] = "{ Use * for Cancel & Return }";
constexpr char kCancel[] = "*";

// The option files, by number.
enum OptionFile {
  kPlayersFile = 0,
  kTypeFile = 1,
  kLinkFile = 2,
  kMapFile = 3,
  kMonstersFile = 4,
  kWarpFile = 5,
  kSkillFile = 6,
  kRecordFile = 7,
  kRespawnFile = 8,
  kNameFile = 9,
};

void RefusalBox(Kov& k, std::string message) {
  textui::ErrorBox(k.pf, 19, 10, 51, 16, std::move(message));
}

// The prompt box from (19,10) to (x2,y2): the cancel hint at (3,3), the
// choice lines from (3,4) down and "- " on the row after them, black on red.
void PromptBox(Kov& k, int x2, int y2, std::string title, std::string footer,
               const std::vector<std::string>& choices) {
  textui::FrameBox(k.pf, 19, 10, x2, y2, 14, 1, 4, std::move(title), std::move(footer));
  auto& crt = k.pf.Crt();
  crt.TextBackground(4);
  crt.TextColor(0);
  WriteAt(k, 3, 3, kCancelHint);
  int row = 4;
  for (const auto& line : choices) WriteAt(k, 3, row++, line);
  WriteAt(k, 3, row, "- ");
}

// One key, not echoed, as a one-character text. An extended key gives its
// first code 0; the scan code stays in the keyboard buffer.
std::string ReadKeyText(Kov& k) {
  return std::string(1, static_cast<char>(k.pf.ReadKey()));
}

bool OneOf(const std::string& s, std::initializer_list<const char*> accepted) {
  for (const char* a : accepted)
    if (s == a) return true;
  return false;
}

// The players prompt checks only the upper bound: every code up to that of
// "8" passes (the digits, the blank, most punctuation, control keys and the
// first code 0 of an extended key).
std::string PlayerKeys() {
  std::string keys;
  for (int c = 0; c <= '8'; ++c) keys += static_cast<char>(c);
  return keys;
}

// Reads the answer key of a prompt into the value shown for it. "*"
// cancels. Otherwise the option file `emptiedFirst` (if any) is rewritten
// empty, and a key that is not one of `accepted` is refused with the
// message. On a cancel or a refusal the shown value becomes `cleared` and
// nothing is returned; an accepted key is shown and returned.
std::optional<std::string> AnswerKey(Kov& k, std::string& shown, std::string_view accepted,
                                     std::string refusal, std::optional<int> emptiedFirst = {},
                                     const char* cleared = "") {
  const std::string key = ReadKeyText(k);
  if (key == kCancel) {
    shown = cleared;
    return std::nullopt;
  }
  if (emptiedFirst) WriteOptionFile(k, *emptiedFirst, {});
  if (accepted.find(key[0]) == std::string_view::npos) {
    RefusalBox(k, std::move(refusal));
    shown = cleared;
    return std::nullopt;
  }
  shown = key;
  return key;
}

// A number entry at (x,y) of the current window; a word that is no number
// gives nullopt, which every range check refuses.
std::optional<long> ReadNumberAt(Kov& k, int x, int y) {
  k.pf.Crt().GotoXY(x, y);
  return k.pf.ReadNumber();
}

bool InRange(const std::optional<long>& n, long lo, long hi) {
  return n.has_value() && *n >= lo && *n <= hi;
}

const char* const kSpeedLines[] = {"1.)9600", "2.)14400", "3.)19200", "4.)38400", "5.)57600"};
constexpr std::int32_t kPortSpeeds[] = {9600, 14400, 19200, 38400, 57600};

// A number entry at (3,row) into field: a number from lo to hi is taken;
// anything else is refused with the message and sets the field to
// onRefusal. False when refused.
template <typename Field>
bool ReadEntry(Kov& k, int row, long lo, long hi, std::string refusal, Field& field,
               Field onRefusal) {
  const auto n = ReadNumberAt(k, 3, row);
  if (!InRange(n, lo, hi)) {
    RefusalBox(k, std::move(refusal));
    field = onRefusal;
    return false;
  }
  field = static_cast<Field>(*n);
  return true;
}

// The COM port entry at (3,row); the port 0 when refused.
bool ReadComPort(Kov& k, int row) {
  return ReadEntry<std::int16_t>(k, row, 1, 4, "Must Select 1,2,3 or 4", k.link.comPort, 0);
}

// The speed entry at (3,row); sets the port speed, or the choice 0 when
// refused (the port speed then stays).
bool ReadSpeed(Kov& k, int row) {
  if (!ReadEntry<std::int16_t>(k, row, 1, 5, "Must Select 1,2,3,4 or 5", k.link.speedChoice, 0))
    return false;
  k.link.portSpeed = kPortSpeeds[k.link.speedChoice - 1];
  return true;
}

// A 0/1 entry at (3,row) into field; refused answers set it to onRefusal.
bool ReadZeroOne(Kov& k, int row, std::int32_t& field, std::int32_t onRefusal) {
  return ReadEntry(k, row, 0, 1, "Must Select 0 or 1", field, onRefusal);
}

// The game reads its mode switches as /c1 DukeMatch with spawn, /c2
// co-operative, /c3 DukeMatch without spawn, and /t1 monsters, /t2 items,
// /t3 inventory (anything else: all three). The prompts' keys 0, 1, 2 are
// turned into those switches; "x" and "X" are passed on as typed.
std::string GameSwitch(const std::string& key) {
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '2')
    return std::string(1, static_cast<char>(key[0] + 1));
  return key;
}

}  // namespace

void PlayersPrompt(Kov& k) {
  PromptBox(k, 51, 15, " Enter Player Amount ", " ( Maximum 8 ) ", {});
  const auto key = AnswerKey(k, k.menu.players, PlayerKeys(), "Value is more than 8", {}, " ");
  if (key) WriteOptionFile(k, kPlayersFile, {"/q" + *key});
}

void TypeOfPlayPrompt(Kov& k) {
  PromptBox(k, 51, 18, " Enter Type of Play ", " ( 0/1/2 ) ",
            {"0 = DukeMatch ( Spawn )", "1 = Coop", "2 = DukeMatch ( No Spawn )"});
  const auto key = AnswerKey(k, k.menu.typeOfPlay, "012", "Must Select 0, 1 or 2");
  if (key) WriteOptionFile(k, kTypeFile, {"/c" + GameSwitch(*key)});
}

void LinkPrompt(Kov& k) {
  PromptBox(k, 51, 18, " Enter Link Method ", " ( 0/1 ) ",
            {"1 = Serial Link ( RS232 )", "2 = Modem ", "3 = Network"});
  const auto key = AnswerKey(k, k.menu.link, "123", "Must Select 1,2 or 3");
  if (!key) return;
  // The tag is written and the file closed before the dialogs, so that it
  // stands whole in the file whatever the dialog's answers are.
  if (*key == "3") {
    WriteOptionFile(k, kLinkFile, {"ipx"});
  } else if (*key == "2") {
    WriteOptionFile(k, kLinkFile, {"modem"});
    ModemDialog(k);
  } else {
    WriteOptionFile(k, kLinkFile, {"tcp/ip"});
    SerialDialog(k);
  }
}

void SerialDialog(Kov& k) {
  auto& crt = k.pf.Crt();
  textui::FrameBox(k.pf, 19, 10, 51, 16, 14, 1, 4, " Configuration Port ", " ( 1/2/3/4 ) ");
  crt.TextBackground(4);
  crt.TextColor(0);
  WriteAt(k, 3, 3, "Using Default Socket Number");
  WriteAt(k, 3, 4, "Enter ComPort?  (1/2/3/4)");
  if (!ReadComPort(k, 5)) return;

  textui::FrameBox(k.pf, 19, 10, 51, 22, 14, 1, 4, " Configuration Baud ", " ( 1/2/3/4/5 ) ");
  crt.TextBackground(4);
  crt.TextColor(0);
  WriteAt(k, 3, 3, "Using Default IRQ of Port");
  WriteAt(k, 3, 4, "Using Default UART Address");
  WriteAt(k, 3, 5, "Select Port Speed?");
  for (int i = 0; i < 5; ++i) WriteAt(k, 3, 6 + i, kSpeedLines[i]);
  ReadSpeed(k, 11);
}

void ModemDialog(Kov& k) {
  auto& crt = k.pf.Crt();
  textui::FrameBox(k.pf, 1, 1, 80, 24, 14, 1, 4, " Modem Configuration ", " Selection ");
  crt.Window(2, 2, 79, 23);
  crt.TextBackground(4);
  crt.ClrScr();
  crt.TextColor(0);

  // Three pages of entries; 0 turns to the next page.
  struct Page {
    int first, last;
  };
  constexpr Page kPages[] = {{1, 19}, {20, 39}, {40, 43}};
  std::optional<long> choice;
  for (const Page& page : kPages) {
    crt.ClrScr();
    for (int n = page.first; n <= page.last; ++n)
      crt.WriteLn(" " + std::to_string(n) + ".) " + k.modems[static_cast<std::size_t>(n - 1)].name);
    crt.Write("- ");
    choice = k.pf.ReadNumber();
    if (choice != 0L) break;
  }
  if (InRange(choice, 1, 44)) {
    const ModemEntry& m = k.modems[static_cast<std::size_t>(*choice - 1)];
    k.link.initString = m.init;
    k.link.hangupString = m.hangup;
  }

  crt.ClrScr();
  WriteAt(k, 3, 4, "Enter ComPort?  (1/2/3/4)");
  if (!ReadComPort(k, 5)) return;
  WriteAt(k, 3, 6, "Select Port Speed?");
  for (int i = 0; i < 5; ++i) WriteAt(k, 3, 7 + i, kSpeedLines[i]);
  if (!ReadSpeed(k, 12)) return;

  crt.ClrScr();
  WriteAt(k, 3, 4, "Select An Option");
  WriteAt(k, 3, 5, "0.) Dial");
  WriteAt(k, 3, 6, "1.) Answer");
  if (!ReadZeroOne(k, 7, k.link.connectType, 0)) return;
  WriteAt(k, 3, 8, "Select An Option");
  WriteAt(k, 3, 9, "0.) Pulse");
  WriteAt(k, 3, 10, "1.) Tone");
  if (!ReadZeroOne(k, 11, k.link.useTone, 1)) return;
  WriteAt(k, 3, 12, "Select An Option");
  WriteAt(k, 3, 13, "0.) Don't Show Stats");
  WriteAt(k, 3, 14, "1.) Show Stats");
  if (!ReadZeroOne(k, 15, k.link.showStats, 0)) return;
  WriteAt(k, 3, 16, "Enter PhoneNumber");
  crt.GotoXY(3, 17);
  k.link.phoneNumber = k.pf.ReadLine();
}

void MonstersPrompt(Kov& k) {
  PromptBox(k, 51, 15, " Monsters ", " ( Y/N ) ", {});
  const auto key = AnswerKey(k, k.menu.monsters, "YyNn", "Must Select Y or N", kMonstersFile);
  if (key) WriteOptionFile(k, kMonstersFile, {(*key == "N" || *key == "n") ? "/m" : ""});
}

void WarpPrompt(Kov& k) {
  PromptBox(k, 51, 15, " Warp to Episode ", " ( 1-3 ) ", {});
  k.menu.episode = k.pf.ReadLine();
  if (k.menu.episode == kCancel) {
    k.menu.episode.clear();
    k.menu.level.clear();
    return;
  }
  PromptBox(k, 51, 15, " Warp to Level ", " ( 1-11 ) ", {});
  k.menu.level = k.pf.ReadLine();
  if (k.menu.level == kCancel) {
    k.menu.level.clear();
    return;
  }

  WriteOptionFile(k, kWarpFile, {});
  if (!OneOf(k.menu.episode, {"1", "2", "3"})) {
    RefusalBox(k, "Invalid Episode");
    k.menu.episode.clear();
    k.menu.level.clear();
    return;
  }
  // Compared as text: "01" and " 1" are no levels.
  if (!OneOf(k.menu.level, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"})) {
    RefusalBox(k, "Invalid Level");
    k.menu.episode.clear();
    k.menu.level.clear();
    return;
  }
  WriteOptionFile(k, kWarpFile, {"/v" + k.menu.episode, "/l" + k.menu.level});
  // A warp and a user map exclude each other.
  WriteOptionFile(k, kMapFile, {});
}

void SkillPrompt(Kov& k) {
  PromptBox(k, 53, 19, " Skill Level ", " ( 1/2/3/4 ) ",
            {"1 = Piece of Cake   ( Easy )", "2 = Let's Rock     ( Medium )",
             "3 = Come get some   ( Hard )", "4 = Damn I'm good  ( HARD!!! )"});
  const std::string key = ReadKeyText(k);
  if (key == kCancel) {
    k.menu.skill.clear();
    return;
  }
  if (OneOf(key, {"1", "2", "3", "4"})) {
    k.menu.skill = key;
  } else {
    RefusalBox(k, "Must Select 1,2,3 or 4");
    RefusalBox(k, "Using Default");
    k.menu.skill = "2";
    k.pf.Delay(1000);
  }
  WriteOptionFile(k, kSkillFile, {"/s" + k.menu.skill});
}

void RecordPrompt(Kov& k) {
  PromptBox(k, 51, 15, " Record Demo ", " ( Y/N ) ", {});
  const auto key = AnswerKey(k, k.menu.record, "YyNn", "Must Select Y or N", kRecordFile);
  if (key) WriteOptionFile(k, kRecordFile, {(*key == "Y" || *key == "y") ? "/r" : ""});
}

void RespawnPrompt(Kov& k) {
  PromptBox(k, 51, 19, " Respawn ", " ( 0/1/2/X ) ",
            {"0 = Monsters", "1 = Items", "2 = Inventory", "X = All"});
  const auto key = AnswerKey(k, k.menu.respawn, "012xX", "Must Select 0,1,2 or X", kRespawnFile);
  if (key) WriteOptionFile(k, kRespawnFile, {"/t" + GameSwitch(*key)});
}

void NamePrompt(Kov& k) {
  textui::FrameBox(k.pf, 19, 10, 51, 14, 14, 1, 4, " Enter Name ", " ( Maximum 12 ) ");
  k.pf.Crt().TextBackground(4);
  k.pf.Crt().TextColor(0);
  {
    platform::TextFile f(k.pf, OptionFilePath(k, kNameFile));
    if (f.TryReset() != 0)
      k.menu.playerName = "Anonymous";
    else
      f.Close();
  }
  WriteAt(k, 3, 3, "- ");
  textui::EditLine(k.pf, 4, 3, k.menu.playerName, 12);
  if (k.menu.playerName.size() > 12) RefusalBox(k, "Name too Long");
  WriteOptionFile(k, kNameFile, {k.menu.playerName});
}

}  // namespace kov
