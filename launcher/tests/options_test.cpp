// The option prompts: the boxes, the answers taken and refused, the option
// files written, emptied or left alone, and the values the main screen shows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "launcher/kov.h"
#include "launcher/tests/game_fixture.h"
#include "platform/keys.h"

namespace {

using kov::Kov;
using kov::MenuValues;
using kovtest::GameTest;

// Not a line that the prompts in the table write, so finding it afterwards shows the file was left
// alone, while an empty file shows it was truncated.
constexpr char kOld[] = "old\r\n";  // what an option file held before the prompt
// Negative, so it cannot equal a real answer in the table, where plain keys run from 1 up to 0xE1.
constexpr int kExtended = -1;       // stands for an extended key (Up)

// One keystroke and what it must leave behind. The member pointer lets a single test body check
// whichever MenuValues field the prompt sets.
struct KeyCase {
  const char* name;
  void (*prompt)(Kov&);
  std::string MenuValues::*value;
  int digit;          // option file
  int key;            // the answer, or kExtended
  // An empty string is not the same as nullptr here: it means the prompt truncated the file and
  // then wrote nothing, as a refused monsters answer does.
  const char* file;   // the option file afterwards; nullptr: left alone
  const char* shown;  // MenuValues afterwards
  const char* error;  // the error box's message, nullptr for none
};

// GoogleTest prints a parameter through this operator when a case fails; without it the struct
// would appear as a dump of raw bytes.
std::ostream& operator<<(std::ostream& os, const KeyCase& c) {
  return os << c.name;
}

class KeyPrompt : public GameTest, public ::testing::WithParamInterface<KeyCase> {};

// Seeds the option file and the menu field with marker values, feeds one answer, then checks file,
// field, error box and leftover keys. Because both markers differ from the expected results, a
// prompt that forgets to clear its field on a refusal or cancel fails here.
TEST_P(KeyPrompt, StoresWritesOrRefuses) {
  const KeyCase& c = GetParam();
  SetOpt(c.digit, kOld);
  (k->menu.*c.value) = "?";
  // An extended key arrives as two reads, a zero and then the scan code, so it cannot be queued as
  // one plain character.
  if (c.key == kExtended)
    pf.TypeExtended(platform::key::kUp);
  else
    pf.TypeKey(c.key);
  // The error box waits for a key. A refused extended key needs no Enter, because its own scan
  // code is still queued and closes the box.
  if (c.error != nullptr && c.key != kExtended) pf.TypeKeys("\r");  // for the error box
  c.prompt(*k);

  EXPECT_EQ(Opt(c.digit), c.file != nullptr ? std::string(c.file) : std::string(kOld));
  EXPECT_EQ(k->menu.*c.value, c.shown);
  if (c.error != nullptr) {
    EXPECT_TRUE(ErrorShown(c.error)) << pf.Dump();
  } else {
    // A cancel also takes this branch: it clears the field but must not put up an error box.
    EXPECT_FALSE(Wrote(" Error "));
  }
  // An accepted extended key leaves its scan code for the next read; a
  // refused one is eaten by the error box.
  EXPECT_EQ(pf.KeysLeft(), 0u + (c.key == kExtended && c.error == nullptr));
}

using MV = MenuValues;

// Several rows pin the order of checks. '*' is 0x2A, below '8' at 0x38, so the players prompt must
// test for cancel before its upper limit. 0xE1 is refused only if compared as unsigned; as a
// signed char it would be negative and pass. For monsters, record and respawn, cancel leaves the
// file alone while a refusal empties it, so the cancel test comes before the truncation. A refused
// skill is tested separately, since it needs two keys for its boxes and still writes a file.
INSTANTIATE_TEST_SUITE_P(
    Prompts, KeyPrompt,
    ::testing::Values(
        // players: every key up to the code of "8" is taken as it is
        KeyCase{"players_4", kov::PlayersPrompt, &MV::players, 0, '4', "/q4\r\n", "4", nullptr},
        KeyCase{"players_0", kov::PlayersPrompt, &MV::players, 0, '0', "/q0\r\n", "0", nullptr},
        KeyCase{"players_8", kov::PlayersPrompt, &MV::players, 0, '8', "/q8\r\n", "8", nullptr},
        KeyCase{"players_enter", kov::PlayersPrompt, &MV::players, 0, '\r', "/q\r\r\n", "\r",
                nullptr},
        KeyCase{"players_blank", kov::PlayersPrompt, &MV::players, 0, ' ', "/q \r\n", " ", nullptr},
        KeyCase{"players_ctrl_a", kov::PlayersPrompt, &MV::players, 0, 1, "/q\x01\r\n", "\x01",
                nullptr},
        KeyCase{"players_high_byte", kov::PlayersPrompt, &MV::players, 0, 0xE1, nullptr, " ",
                "Value is more than 8"},
        KeyCase{"players_9", kov::PlayersPrompt, &MV::players, 0, '9', nullptr, " ",
                "Value is more than 8"},
        KeyCase{"players_P", kov::PlayersPrompt, &MV::players, 0, 'P', nullptr, " ",
                "Value is more than 8"},
        KeyCase{"players_cancel", kov::PlayersPrompt, &MV::players, 0, '*', nullptr, " ", nullptr},
        // type of play: the game's switches /c1 /c2 /c3 for the keys 0 1 2
        KeyCase{"type_0", kov::TypeOfPlayPrompt, &MV::typeOfPlay, 1, '0', "/c1\r\n", "0", nullptr},
        KeyCase{"type_1", kov::TypeOfPlayPrompt, &MV::typeOfPlay, 1, '1', "/c2\r\n", "1", nullptr},
        KeyCase{"type_2", kov::TypeOfPlayPrompt, &MV::typeOfPlay, 1, '2', "/c3\r\n", "2", nullptr},
        KeyCase{"type_3", kov::TypeOfPlayPrompt, &MV::typeOfPlay, 1, '3', nullptr, "",
                "Must Select 0, 1 or 2"},
        KeyCase{"type_ext", kov::TypeOfPlayPrompt, &MV::typeOfPlay, 1, kExtended, nullptr, "",
                "Must Select 0, 1 or 2"},
        KeyCase{"type_cancel", kov::TypeOfPlayPrompt, &MV::typeOfPlay, 1, '*', nullptr, "",
                nullptr},
        // link: the tag only (the dialogs are tested below)
        KeyCase{"link_3", kov::LinkPrompt, &MV::link, 2, '3', "ipx\r\n", "3", nullptr},
        KeyCase{"link_0", kov::LinkPrompt, &MV::link, 2, '0', nullptr, "", "Must Select 1,2 or 3"},
        KeyCase{"link_cancel", kov::LinkPrompt, &MV::link, 2, '*', nullptr, "", nullptr},
        // monsters: emptied before the check
        KeyCase{"monsters_N", kov::MonstersPrompt, &MV::monsters, 4, 'N', "/m\r\n", "N", nullptr},
        KeyCase{"monsters_n", kov::MonstersPrompt, &MV::monsters, 4, 'n', "/m\r\n", "n", nullptr},
        KeyCase{"monsters_Y", kov::MonstersPrompt, &MV::monsters, 4, 'Y', "\r\n", "Y", nullptr},
        KeyCase{"monsters_y", kov::MonstersPrompt, &MV::monsters, 4, 'y', "\r\n", "y", nullptr},
        KeyCase{"monsters_x", kov::MonstersPrompt, &MV::monsters, 4, 'x', "", "",
                "Must Select Y or N"},
        KeyCase{"monsters_ext", kov::MonstersPrompt, &MV::monsters, 4, kExtended, "", "",
                "Must Select Y or N"},
        KeyCase{"monsters_cancel", kov::MonstersPrompt, &MV::monsters, 4, '*', nullptr, "",
                nullptr},
        // skill: 1 to 4 as typed (refusals below)
        KeyCase{"skill_1", kov::SkillPrompt, &MV::skill, 6, '1', "/s1\r\n", "1", nullptr},
        KeyCase{"skill_4", kov::SkillPrompt, &MV::skill, 6, '4', "/s4\r\n", "4", nullptr},
        KeyCase{"skill_cancel", kov::SkillPrompt, &MV::skill, 6, '*', nullptr, "", nullptr},
        // record demo: emptied before the check
        KeyCase{"record_Y", kov::RecordPrompt, &MV::record, 7, 'Y', "/r\r\n", "Y", nullptr},
        KeyCase{"record_y", kov::RecordPrompt, &MV::record, 7, 'y', "/r\r\n", "y", nullptr},
        KeyCase{"record_N", kov::RecordPrompt, &MV::record, 7, 'N', "\r\n", "N", nullptr},
        KeyCase{"record_1", kov::RecordPrompt, &MV::record, 7, '1', "", "", "Must Select Y or N"},
        KeyCase{"record_cancel", kov::RecordPrompt, &MV::record, 7, '*', nullptr, "", nullptr},
        // respawn: the game's switches /t1 /t2 /t3 for 0 1 2, x and X as typed
        KeyCase{"respawn_0", kov::RespawnPrompt, &MV::respawn, 8, '0', "/t1\r\n", "0", nullptr},
        KeyCase{"respawn_1", kov::RespawnPrompt, &MV::respawn, 8, '1', "/t2\r\n", "1", nullptr},
        KeyCase{"respawn_2", kov::RespawnPrompt, &MV::respawn, 8, '2', "/t3\r\n", "2", nullptr},
        KeyCase{"respawn_x", kov::RespawnPrompt, &MV::respawn, 8, 'x', "/tx\r\n", "x", nullptr},
        KeyCase{"respawn_X", kov::RespawnPrompt, &MV::respawn, 8, 'X', "/tX\r\n", "X", nullptr},
        KeyCase{"respawn_3", kov::RespawnPrompt, &MV::respawn, 8, '3', "", "",
                "Must Select 0,1,2 or X"},
        KeyCase{"respawn_cancel", kov::RespawnPrompt, &MV::respawn, 8, '*', nullptr, "", nullptr}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Written as the NUL byte it reads as.
TEST_F(GameTest, PlayersTakesAnExtendedKeyAsItsZeroCode) {
  // Queues a zero followed by the F1 scan code. The prompt reads only the zero, which lies below
  // '8' and is therefore accepted.
  pf.TypeExtended(platform::key::kF1);
  kov::PlayersPrompt(*k);
  // The explicit length of 5 counts the embedded NUL. Built from a plain C string, the expected
  // value would stop after "/q", which is also why this case cannot be a KeyCase row.
  EXPECT_EQ(Opt(0), std::string("/q\0\r\n", 5));
  EXPECT_EQ(k->menu.players, std::string(1, '\0'));
  // The scan code is still queued, so whatever reads a key after this prompt receives it as an
  // ordinary character.
  EXPECT_EQ(pf.ReadKey(), platform::key::kF1);
}

// Expected layout of one prompt box. The top left corner is (19,10) for all rows, so only the
// bottom right corner is stored.
struct BoxCase {
  void (*prompt)(Kov&);
  int x2, y2;
  const char* title;
  const char* footer;
  // Lines between the cancel hint and the input prompt; empty for prompts that explain nothing
  // further.
  std::vector<std::string> choices;
};

class PromptBoxes : public GameTest, public ::testing::WithParamInterface<BoxCase> {};

// Cancels each prompt at once and inspects the screen it leaves, so the box must still be standing
// after the prompt returns.
TEST_P(PromptBoxes, FrameTitleFooterHintAndChoices) {
  const BoxCase& c = GetParam();
  // The single-key prompts stop at '*' and leave the Enter unread; the warp prompt reads a whole
  // line and needs it. Leftover keys are deliberately not checked here.
  pf.TypeKeys("*\r");
  c.prompt(*k);
  // Both border columns count: a box from 19 to 51 is 33 wide.
  const int w = c.x2 - 19 + 1;
  const std::string title = c.title;
  // 0xC9 and 0xBC are the double-line top left and bottom right corners of code page 437. The cast
  // matters where char is signed, since the byte would otherwise compare as a negative number.
  EXPECT_EQ(static_cast<unsigned char>(pf.Text(19, 10, 1)[0]), 0xC9);
  EXPECT_EQ(static_cast<unsigned char>(pf.Text(c.x2, c.y2, 1)[0]), 0xBC);
  EXPECT_EQ(pf.AttrAt(19, 10), 0x1E);  // yellow on blue
  // The title is centred with the division rounded down, then moved one column left. " Monsters "
  // has 10 characters in a box 33 wide: 19 + 23 / 2 - 1 = 29.
  EXPECT_EQ(pf.Text(19 + (w - static_cast<int>(title.size())) / 2 - 1, 10,
                    static_cast<int>(title.size())),
            title)
      << pf.Dump();
  // The footer is not centred; it sits on the bottom border, two columns in from the left edge.
  EXPECT_EQ(pf.Text(21, c.y2, static_cast<int>(std::string(c.footer).size())), c.footer);
  EXPECT_EQ(pf.Text(21, 12, 29), "{ Use * for Cancel & Return }");
  EXPECT_EQ(pf.AttrAt(21, 12), 0x40);  // black on red
  EXPECT_EQ(pf.AttrAt(20, 11), 0x47);  // the interior is red
  // Choices begin right under the hint in row 12. After the loop, row is the first free line,
  // where the input prompt must stand: 13 with no choices, 17 with four.
  int row = 13;
  for (const auto& line : c.choices) {
    EXPECT_EQ(pf.Text(21, row, static_cast<int>(line.size())), line);
    ++row;
  }
  EXPECT_EQ(pf.Text(21, row, 2), "- ");
}

// The bottom edge lies two rows below the input prompt, so adding a choice line moves y2 as well:
// 15 with no choices, 18 with three, 19 with four. The name prompt has no row because its box
// lacks the cancel hint that the test looks for.
INSTANTIATE_TEST_SUITE_P(
    Prompts, PromptBoxes,
    ::testing::Values(
        BoxCase{kov::PlayersPrompt, 51, 15, " Enter Player Amount ", " ( Maximum 8 ) ", {}},
        BoxCase{kov::TypeOfPlayPrompt,
                51,
                18,
                " Enter Type of Play ",
                " ( 0/1/2 ) ",
                {"0 = DukeMatch ( Spawn )", "1 = Coop", "2 = DukeMatch ( No Spawn )"}},
        BoxCase{kov::LinkPrompt,
                51,
                18,
                " Enter Link Method ",
                " ( 0/1 ) ",
                {"1 = Serial Link ( RS232 )", "2 = Modem ", "3 = Network"}},
        BoxCase{kov::MonstersPrompt, 51, 15, " Monsters ", " ( Y/N ) ", {}},
        BoxCase{kov::SkillPrompt,
                53,
                19,
                " Skill Level ",
                " ( 1/2/3/4 ) ",
                {"1 = Piece of Cake   ( Easy )", "2 = Let's Rock     ( Medium )",
                 "3 = Come get some   ( Hard )", "4 = Damn I'm good  ( HARD!!! )"}},
        BoxCase{kov::RecordPrompt, 51, 15, " Record Demo ", " ( Y/N ) ", {}},
        BoxCase{kov::RespawnPrompt,
                51,
                19,
                " Respawn ",
                " ( 0/1/2/X ) ",
                {"0 = Monsters", "1 = Items", "2 = Inventory", "X = All"}},
        BoxCase{kov::WarpPrompt, 51, 15, " Warp to Episode ", " ( 1-3 ) ", {}}));

// Unlike the other prompts, a refused skill still ends in a written option: the default 2 replaces
// both the old file and the shown value.
TEST_F(GameTest, SkillOutsideOneToFourFallsBackToTwoAfterTwoBoxes) {
  SetOpt(6, kOld);
  pf.TypeKeys("7ab");  // the answer, then a key for each error box
  kov::SkillPrompt(*k);
  EXPECT_TRUE(ErrorShown("Must Select 1,2,3 or 4"));
  EXPECT_TRUE(ErrorShown("Using Default"));
  // Three keys were queued, so an empty queue proves that each of the two boxes waited for exactly
  // one.
  EXPECT_EQ(pf.KeysLeft(), 0u);
  // Comparing the whole list shows that there was one pause of 1000 in the run and no other.
  EXPECT_EQ(pf.Delays(), std::vector<int>{1000});
  EXPECT_EQ(k->menu.skill, "2");
  EXPECT_EQ(Opt(6), "/s2\r\n");
}

// ---- Serial and modem dialogs ------------------------------------------------------

TEST_F(GameTest, SerialLinkTakesPortAndSpeed) {
  // The link choice is a single key without Enter; the numbers that follow are read as lines.
  pf.TypeKeys("1");
  // The port entry skips the empty line and the blank line, passes the leading space, takes 2 and
  // drops the rest of that line. The blank after the digit ends the number; compare "3x" below,
  // which is refused.
  pf.TypeKeys("\r  \r 2 and the rest\r");  // Enter alone does not end a number entry
  pf.TypeKeys("4\r");
  kov::LinkPrompt(*k);
  EXPECT_EQ(Opt(2), "tcp/ip\r\n");
  EXPECT_EQ(k->menu.link, "1");
  EXPECT_EQ(k->link.comPort, 2);
  EXPECT_EQ(k->link.speedChoice, 4);
  // The choice is a position in the speed list, and the speed itself is stored beside it: 4 gives
  // 38400.
  EXPECT_EQ(k->link.portSpeed, 38400);
  // The port box, then the baud box.
  EXPECT_TRUE(BoxShown(51, 16, " Configuration Port ", " ( 1/2/3/4 ) "));
  // The baud box later writes other text at this same position, so the check has to look at what
  // was written during the run and not at the final screen.
  EXPECT_TRUE(WroteAt("Using Default Socket Number", 21, 12, kovtest::kBlackOnRed));
  EXPECT_TRUE(WroteAt("Enter ComPort?  (1/2/3/4)", 21, 13, kovtest::kBlackOnRed));
  EXPECT_TRUE(BoxShown(51, 22, " Configuration Baud ", " ( 1/2/3/4/5 ) "));
  // Eight lines fill rows 12 to 19, which puts the answer in row 20.
  int row = 12;
  for (const char* line :
       {"Using Default IRQ of Port", "Using Default UART Address", "Select Port Speed?", "1.)9600",
        "2.)14400", "3.)19200", "4.)38400", "5.)57600"})
    EXPECT_TRUE(WroteAt(line, 21, row++, kovtest::kBlackOnRed)) << line;
  // The answers are read at (3,5) and (3,11) of the boxes.
  EXPECT_EQ(pf.Text(21, 20, 2), "4 ");
}

// The three numbers are the link settings expected after the refusal, including those the dialog
// never reached.
struct SerialCase {
  const char* name;
  const char* keys;  // after the link key "1", with the error box's key
  int comPort, speedChoice, portSpeed;
  const char* error;
};

class SerialRefusal : public GameTest, public ::testing::WithParamInterface<SerialCase> {};

// The first refused number ends the dialog. Only the field being asked for is reset to 0; later
// ones keep the values seeded here, and a refused speed leaves portSpeed at 14400 although
// speedChoice becomes 0.
TEST_P(SerialRefusal, ResetsTheFieldAndKeepsTheTag) {
  const SerialCase& c = GetParam();
  k->link.comPort = 3;
  k->link.speedChoice = 2;
  k->link.portSpeed = 14400;
  pf.TypeKeys(std::string("1") + c.keys);
  kov::LinkPrompt(*k);
  EXPECT_TRUE(ErrorShown(c.error));
  EXPECT_EQ(pf.KeysLeft(), 0u);
  EXPECT_EQ(k->link.comPort, c.comPort);
  EXPECT_EQ(k->link.speedChoice, c.speedChoice);
  EXPECT_EQ(k->link.portSpeed, c.portSpeed);
  // The tag stands whole in the closed file; the screen shows RS232.
  EXPECT_EQ(Opt(2), "tcp/ip\r\n");
  // The tag and the menu value stay in place although the dialog failed, so a refusal here does
  // not undo the choice of link.
  EXPECT_EQ(k->menu.link, "1");
}

// In the port rows the speed is never asked, so 2 and 14400 survive. The speed rows first give
// port 1, which is accepted and kept. "3x" shows that a valid first digit is not enough: the
// number must end at a blank or the end of the line.
INSTANTIATE_TEST_SUITE_P(
    Link, SerialRefusal,
    ::testing::Values(SerialCase{"port5", "5\rx", 0, 2, 14400, "Must Select 1,2,3 or 4"},
                      SerialCase{"port0", "0\rx", 0, 2, 14400, "Must Select 1,2,3 or 4"},
                      SerialCase{"portword", "two\rx", 0, 2, 14400, "Must Select 1,2,3 or 4"},
                      SerialCase{"speed6", "1\r6\rx", 1, 0, 14400, "Must Select 1,2,3,4 or 5"},
                      SerialCase{"speedword", "1\r3x\rx", 1, 0, 14400, "Must Select 1,2,3,4 or 5"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Fixture with a completely filled modem list, so paging and the upper limit of the entry number
// can be tested.
class ModemTest : public GameTest {
 protected:
  // The base fixture has already built k when this body runs. Entries are named from 1 while the
  // array counts from 0, so typing 7 must yield "INIT7" from index 6.
  ModemTest() {
    for (int i = 0; i < kov::kModemCapacity; ++i)
      k->modems[static_cast<std::size_t>(i)] = {"Modem " + std::to_string(i + 1),
                                                "INIT" + std::to_string(i + 1),
                                                "HANG" + std::to_string(i + 1)};
    k->modemCount = kov::kModemCapacity;
    // Markers for the earlier choice: finding them afterwards means the dialog picked no entry.
    k->link.initString = "OLDINIT";
    k->link.hangupString = "OLDHANG";
  }
  // The rest of a dialog that accepts everything.
  static constexpr char kRest[] = "2\r3\r1\r0\r1\r555-0199\r";
};

// Each 0 turns a page, and the one on the third page leaves the list without a choice. The dialog
// then goes on to the COM port, where 9 is refused to end it early.
TEST_F(ModemTest, ZeroPagesThroughThreePagesAndChoosesNothing) {
  pf.TypeKeys("2");
  pf.TypeKeys("0\r0\r0\r");
  pf.TypeKeys("9\rx");  // a refused COM port ends the dialog
  kov::LinkPrompt(*k);
  EXPECT_EQ(Opt(2), "modem\r\n");
  EXPECT_EQ(k->link.initString, "OLDINIT");
  EXPECT_EQ(k->link.hangupString, "OLDHANG");
  // Page 1: entries 1 to 19 from the window's first row, then "- ".
  EXPECT_TRUE(WroteAt(" 1.) Modem 1", 2, 2));
  // Page 1 holds one entry fewer than page 2: 19 lines in rows 2 to 20, against 20 lines in rows 2
  // to 21. The prompt follows directly below in both cases.
  EXPECT_TRUE(WroteAt(" 19.) Modem 19", 2, 20));
  EXPECT_TRUE(WroteAt("- ", 2, 21));
  // The last entry is on none of the three pages, yet its number can be typed, as the choosing
  // test below shows.
  EXPECT_FALSE(Wrote(" 44.) Modem 44"));
  // Page 2: 20 to 39; page 3: 40 to 43.
  EXPECT_TRUE(WroteAt(" 20.) Modem 20", 2, 2));
  EXPECT_TRUE(WroteAt(" 39.) Modem 39", 2, 21));
  EXPECT_TRUE(WroteAt("- ", 2, 22));
  // Row numbers restart on each page: entry 40 is in row 2 and entry 43 in row 5, so the prompt
  // moves up to row 6.
  EXPECT_TRUE(WroteAt(" 40.) Modem 40", 2, 2));
  EXPECT_TRUE(WroteAt(" 43.) Modem 43", 2, 5));
  EXPECT_TRUE(WroteAt("- ", 2, 6));
  // The error box stands over the full-screen box at its usual place.
  EXPECT_TRUE(ErrorShown("Must Select 1,2,3 or 4"));
  EXPECT_EQ(k->link.comPort, 0);
}

// One path through the pages and the init string that must be in effect afterwards.
struct ModemChoice {
  const char* pages;  // the numbers typed on the pages
  const char* init;
};

class ModemChoosing : public ModemTest, public ::testing::WithParamInterface<ModemChoice> {};

// Whatever is typed on the pages, the rest of the dialog must run to the phone number. The empty
// key queue proves that an unusable entry number raises no box and asks for no second try.
TEST_P(ModemChoosing, TakesTheEntryOrKeepsTheEarlierOne) {
  pf.TypeKeys(std::string("2") + GetParam().pages + kRest);
  kov::LinkPrompt(*k);
  EXPECT_EQ(k->link.initString, GetParam().init);
  EXPECT_EQ(pf.KeysLeft(), 0u);
}

// The number is not tied to the page on display: 44 works from any of the three, and 21 is taken
// on page 2. A number above the list, a negative one or a word counts as no choice and keeps
// "OLDINIT". Only 0 turns the page.
INSTANTIATE_TEST_SUITE_P(
    Link, ModemChoosing,
    ::testing::Values(ModemChoice{"7\r", "INIT7"},
                      ModemChoice{"44\r", "INIT44"},  // not shown, taken
                      ModemChoice{"0\r44\r", "INIT44"}, ModemChoice{"0\r0\r44\r", "INIT44"},
                      ModemChoice{"0\r21\r", "INIT21"}, ModemChoice{"45\r", "OLDINIT"},
                      ModemChoice{"-3\r", "OLDINIT"}, ModemChoice{"modem\r", "OLDINIT"}));

// Runs the modem dialog to its end with valid answers. The keys must follow the order of the
// questions: entry, port, speed, connect type, tone, stats, phone number.
TEST_F(ModemTest, FillsTheLinkSettings) {
  pf.TypeKeys("2");
  pf.TypeKeys("2\r");         // entry 2
  pf.TypeKeys("3\r5\r");      // COM 3 at 57600
  pf.TypeKeys("1\r0\r1\r");   // answer, pulse, show stats
  pf.TypeKeys("555-0199\r");  // the phone number
  kov::LinkPrompt(*k);
  const auto& l = k->link;
  EXPECT_EQ(l.initString, "INIT2");
  // The hangup string comes from the same entry as the init string; the two must not be mixed
  // between modems.
  EXPECT_EQ(l.hangupString, "HANG2");
  EXPECT_EQ(l.comPort, 3);
  EXPECT_EQ(l.speedChoice, 5);
  EXPECT_EQ(l.portSpeed, 57600);
  EXPECT_EQ(l.connectType, 1);
  EXPECT_EQ(l.useTone, 0);
  EXPECT_EQ(l.showStats, 1);
  EXPECT_EQ(l.phoneNumber, "555-0199");
  EXPECT_EQ(k->menu.link, "2");
  // The last screen of the dialog, in the window (2,2)-(79,23).
  EXPECT_EQ(pf.Text(4, 5, 16), "Select An Option");
  EXPECT_EQ(pf.Text(4, 6, 8), "0.) Dial");
  EXPECT_EQ(pf.Text(4, 11, 8), "1.) Tone");
  EXPECT_EQ(pf.Text(4, 15, 14), "1.) Show Stats");
  EXPECT_EQ(pf.Text(4, 17, 17), "Enter PhoneNumber");
  EXPECT_EQ(pf.Text(4, 18, 8), "555-0199");
  EXPECT_TRUE(FramedAt(1, 1, 80, 24, kovtest::kYellowOnBlue));
  // The same centring rule as for the small boxes, over the full width: 1 + (80 - 21) / 2 - 1 =
  // 29.
  EXPECT_EQ(pf.Text(29, 1, 21), " Modem Configuration ");
  EXPECT_EQ(pf.Text(3, 24, 11), " Selection ");
  EXPECT_EQ(pf.AttrAt(4, 5), kovtest::kBlackOnRed);
  // These lines belong to the earlier port and speed screen. "Select An Option" now stands at the
  // same place, so only the record of writes can still show them.
  EXPECT_TRUE(WroteAt("Enter ComPort?  (1/2/3/4)", 4, 5));
  EXPECT_TRUE(WroteAt("Select Port Speed?", 4, 7));
  EXPECT_TRUE(WroteAt("5.)57600", 4, 12));
}

// Settings expected after one refused yes/no number, with the keys that lead to it.
struct ModemRefusal {
  const char* name;
  const char* keys;  // after the entry, COM port and speed, with the error box's key
  int connectType, useTone, showStats;
};

class ModemRefusals : public ModemTest, public ::testing::WithParamInterface<ModemRefusal> {};

// The seeds 1, 0 and 1 are the opposites of the reset values 0, 1 and 0, so a reset cannot be
// mistaken for an untouched field. Tone is the one that falls back to 1.
TEST_P(ModemRefusals, ResetTheField) {
  k->link.connectType = 1;
  k->link.useTone = 0;
  k->link.showStats = 1;
  k->link.phoneNumber = "OLD";
  pf.TypeKeys(std::string("2") + "1\r2\r3\r" + GetParam().keys);
  kov::LinkPrompt(*k);
  EXPECT_TRUE(ErrorShown("Must Select 0 or 1"));
  EXPECT_EQ(pf.KeysLeft(), 0u);
  EXPECT_EQ(k->link.connectType, GetParam().connectType);
  EXPECT_EQ(k->link.useTone, GetParam().useTone);
  EXPECT_EQ(k->link.showStats, GetParam().showStats);
  // The phone number is asked last, so the old one surviving shows that the refusal ended the
  // dialog before it.
  EXPECT_EQ(k->link.phoneNumber, "OLD");
}

// In the tone row, 0 is accepted for the connect type, 7 resets tone to 1, and stats keeps its
// seeded 1. In the stats row, tone is 1 because it was typed.
INSTANTIATE_TEST_SUITE_P(Link, ModemRefusals,
                         ::testing::Values(ModemRefusal{"connect", "2\rx", 0, 0, 1},
                                           ModemRefusal{"tone", "0\r7\rx", 0, 1, 1},
                                           ModemRefusal{"stats", "0\r1\rno\rx", 0, 1, 0}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ModemTest, ARefusedSpeedEndsTheDialog) {
  // Link key, entry 1, COM 2, then a speed outside the list; the x closes the error box.
  pf.TypeKeys(
      "2"
      "1\r"
      "2\r"
      "9\rx");
  kov::LinkPrompt(*k);
  EXPECT_TRUE(ErrorShown("Must Select 1,2,3,4 or 5"));
  // The port accepted before the refusal stays in the settings; nothing is rolled back.
  EXPECT_EQ(k->link.comPort, 2);
  EXPECT_EQ(k->link.speedChoice, 0);
  EXPECT_EQ(pf.KeysLeft(), 0u);
}

// ---- Warp -------------------------------------------------------------------

struct WarpCase {
  const char* name;
  const char* keys;
  const char* warpFile;  // nullptr: left alone
  // True only for an accepted warp: the map option is emptied so that the two ways of choosing a
  // level are not both in force.
  bool mapEmptied;
  const char* episode;
  const char* level;
  const char* error;
};

class Warp : public GameTest, public ::testing::WithParamInterface<WarpCase> {};

// Starts with both a warp file and a map option present, because the prompt touches two files. A
// refusal empties the warp file but leaves the map option, and a cancel leaves both as they were.
TEST_P(Warp, WritesBothLinesOrNothing) {
  const WarpCase& c = GetParam();
  SetOpt(5, kOld);
  SetOpt(3, "-map MINE.MAP\r\n");
  k->menu.map = "MINE.MAP";
  pf.TypeKeys(c.keys);
  kov::WarpPrompt(*k);
  EXPECT_EQ(Opt(5), c.warpFile != nullptr ? std::string(c.warpFile) : std::string(kOld));
  EXPECT_EQ(Opt(3), c.mapEmptied ? "" : "-map MINE.MAP\r\n");
  EXPECT_EQ(k->menu.episode, c.episode);
  EXPECT_EQ(k->menu.level, c.level);
  EXPECT_EQ(k->menu.map, "MINE.MAP");  // the map name stays on the screen
  if (c.error != nullptr)
    EXPECT_TRUE(ErrorShown(c.error));
  else
    EXPECT_FALSE(Wrote(" Error "));
  EXPECT_EQ(pf.KeysLeft(), 0u);
}

// The level is matched as text: "01" and " 1" are refused although they read as 1. A wrong episode
// is reported only after the level has been typed, hence the "1\r" in those rows, whereas '*' as
// the episode ends the prompt at once. Cancelling at the level keeps the episode on the screen,
// while a refusal clears both values.
INSTANTIATE_TEST_SUITE_P(
    Prompts, Warp,
    ::testing::Values(WarpCase{"e2l11", "2\r11\r", "/v2\r\n/l11\r\n", true, "2", "11", nullptr},
                      WarpCase{"e1l1", "1\r1\r", "/v1\r\n/l1\r\n", true, "1", "1", nullptr},
                      WarpCase{"level01", "1\r01\rx", "", false, "", "", "Invalid Level"},
                      WarpCase{"level12", "1\r12\rx", "", false, "", "", "Invalid Level"},
                      WarpCase{"levelblank1", "1\r 1\rx", "", false, "", "", "Invalid Level"},
                      WarpCase{"episode4", "4\r1\rx", "", false, "", "", "Invalid Episode"},
                      WarpCase{"episodeempty", "\r1\rx", "", false, "", "", "Invalid Episode"},
                      WarpCase{"cancelepisode", "*\r", nullptr, false, "", "", nullptr},
                      WarpCase{"cancellevel", "3\r*\r", nullptr, false, "3", "", nullptr}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(GameTest, WarpLevelBoxFollowsTheEpisodeBox) {
  pf.TypeKeys("2\r*\r");
  kov::WarpPrompt(*k);
  // The 15-character title starts at 19 + (33 - 15) / 2 - 1 = 27, inside a box of the same size as
  // the episode box.
  EXPECT_EQ(pf.Text(27, 10, 15), " Warp to Level ") << pf.Dump();
  EXPECT_EQ(pf.Text(21, 15, 10), " ( 1-11 ) ");
  EXPECT_EQ(pf.Text(21, 12, 29), "{ Use * for Cancel & Return }");
  EXPECT_EQ(pf.Text(21, 13, 2), "- ");
}

// ---- Name --------------------------------------------------------------------

TEST_F(GameTest, NameIsEditedInCapitalsAndKept) {
  // The prompt opens with the present name as editable text: backspace removes the E and the typed
  // x is raised to X.
  k->menu.playerName = "DUKE";
  pf.TypeKeys("\bx\r");
  kov::NamePrompt(*k);
  EXPECT_EQ(k->menu.playerName, "DUKX");
  EXPECT_EQ(Opt(9), "DUKX\r\n");
  // One row shorter than the other small boxes, since there is no cancel hint; the input line
  // moves up to row 12.
  EXPECT_TRUE(BoxShown(51, 14, " Enter Name ", " ( Maximum 12 ) "));
  EXPECT_EQ(pf.Text(21, 12, 7), "- DUKX ");
  EXPECT_EQ(pf.AttrAt(23, 12), kovtest::kBlackOnRed);
  EXPECT_FALSE(OnScreen("Cancel"));
}

// Esc is not a cancel that keeps the file, as '*' is elsewhere: it clears the name and writes a
// bare line ending.
TEST_F(GameTest, NameEscWritesAnEmptyLine) {
  k->menu.playerName = "DUKE";
  pf.TypeKeys("\x1b");
  kov::NamePrompt(*k);
  EXPECT_EQ(k->menu.playerName, "");
  EXPECT_EQ(Opt(9), "\r\n");
}

TEST_F(GameTest, NameTakesAtMostTwelveCharacters) {
  // Sixteen letters are typed; the last four are dropped silently, and Enter is still taken.
  pf.TypeKeys("abcdefghijklmnop\r");
  kov::NamePrompt(*k);
  EXPECT_EQ(Opt(9), "ABCDEFGHIJKL\r\n");
  EXPECT_FALSE(Wrote(" Error "));
}

// The limit of twelve stops typing but does not shorten a name already there. This one has 14
// characters, so accepting it brings up the error box, which takes the k, and the file still
// receives the whole name.
TEST_F(GameTest, ALongerNameFromTheFileIsReportedAndKept) {
  k->menu.playerName = "FOURTEENCHARSX";
  pf.TypeKeys("\rk");
  kov::NamePrompt(*k);
  EXPECT_TRUE(ErrorShown("Name too Long"));
  EXPECT_EQ(Opt(9), "FOURTEENCHARSX\r\n");
  EXPECT_EQ(pf.KeysLeft(), 0u);
}

// With the option file gone, Enter on its own writes the default name in mixed case and creates
// the file again.
TEST_F(GameTest, NameIsAnonymousWithoutItsFile) {
  std::filesystem::remove(pf.HostPath(kovtest::OptionPath(9)));
  pf.TypeKeys("\r");
  kov::NamePrompt(*k);
  EXPECT_EQ(Opt(9), "Anonymous\r\n");
}

// ---- Files that cannot be written ------------------------------------------------

TEST_F(GameTest, AnOptionFileThatCannotBeWrittenEndsTheProgram) {
  ::chmod(pf.HostPath(kovtest::OptionPath(0)).c_str(), 0444);
  // A valid answer, so the failure comes from writing the file and not from the check of the key.
  pf.TypeKeys("4");
  EXPECT_EQ(EndCode([&] { kov::PlayersPrompt(*k); }), 5);
  EXPECT_TRUE(OnScreen("Runtime error 5")) << pf.Dump();
}

TEST_F(GameTest, ARefusedMonstersAnswerStillNeedsItsFileWritable) {
  ::chmod(pf.HostPath(kovtest::OptionPath(4)).c_str(), 0444);
  // q is a refused answer, and the Enter is there for an error box that must not appear:
  // truncating the read-only file ends the program first.
  pf.TypeKeys("q\r");
  EXPECT_EQ(EndCode([&] { kov::MonstersPrompt(*k); }), 5);
  EXPECT_FALSE(Wrote(" Error "));  // the file is emptied before the check
}

}  // namespace
