// The main screen: its drawing, the hot spots, the menu loop, the mouse
// position counter and the quit dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/tests/fixture.h"
#include "textui/mouse.h"

namespace {

using kovtest::kScriptEnd;
using platform::HeadlessPlatform;

// The screen's rows with the frame's box characters shown as ASCII.
std::string Readable(const std::string& row) {
  std::string s;
  for (unsigned char c : row) {
    switch (c) {
      case 0xCD:
        s += '_';
        break;
      case 0xBA:
        s += '|';
        break;
      case 0xC9:
        s += '{';
        break;
      case 0xBB:
        s += '}';
        break;
      case 0xC8:
        s += '[';
        break;
      case 0xBC:
        s += ']';
        break;
      case 0xCC:
        s += '<';
        break;
      case 0xB9:
        s += '>';
        break;
      case 0xCB:
        s += '`';
        break;
      case 0xCA:
        s += '^';
        break;
      default:
        s += c >= 0x80 ? '?' : static_cast<char>(c);
    }
  }
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

const std::vector<std::string> kGolden = {
    "R______________________________________________________________________________C",
    "|                                 KOV v2.0                                     |",
    "<______________________________________________________________________________>",
    "|                            Duke Nukem 3D v1.3D                               |",
    "|                                                                              |",
    "|             KOV v2.0 (c) 1997 OskaMarle Productions - Freeware               |",
    "|{____________________________________________________________________________}|",
    "||                                 Options                                    ||",
    "|<_____________`________________`_____________`_________________`_____________>|",
    "||  (P)layers  | (T)ype of play |  (L)ink's   |    (M)ap's      | M(o)nsters  ||",
    "|<_____________^________________^_____________^_________________^_____________>|",
    "||                                                                            ||",
    "|<_____________`________________`_____________`_________________`_____________>|",
    "||  (W)arping  |    (S)kill     |  (R)ecord   |    R(e)spawn    |   (N)ame    ||",
    "|<_____________^________________^_____________^_________________^_____________>|",
    "||    EM                                                                      ||",
    "||               \"G\" = GO!                  \"U\" = Launch Setup                ||",
    "||        \"A\" = Launch Single Player Game      \"H\" = Duke Nukem 3D Help       ||",
    "||        \"Z\" = Launch Build                      \"X\" = Launch EditArt        ||",
    "|[____________________________________________________________________________]|",
    "|     \"D\" = Dos Prompt       Dos Version 6.22     \"C\" = Change Directory       |",
    "|     \"F\" = See Logo           \"Esc\" = Exit       \"I\" = See Environment        |",
    "|     \"F1\" = A Bit of Help                        \"V\" = Screen Saver           |",
    "W______________________________________________________________________________W",
};

struct Menu {
  HeadlessPlatform pf;
  std::unique_ptr<kov::Kov> k;
  explicit Menu(std::vector<std::string> args = {}) {
    kovtest::LayOut(pf);
    k = kovtest::ReadyState(pf);
    k->args = std::move(args);
    textui::MouseStart(pf);
  }
  // Draws the screen and runs the menu until the script ends; gives the
  // exit code or kScriptEnd.
  int Run() {
    try {
      return platform::RunGuarded(pf, [this] { kov::ShowMainScreen(*k); });
    } catch (const platform::ScriptExhausted&) {
      return kScriptEnd;
    }
  }
  int Drawings() const {
    return static_cast<int>(std::count(pf.Delays().begin(), pf.Delays().end(), 75)) / 8;
  }
};

// ---- Drawing ---------------------------------------------------------------------

TEST(MainScreen, DrawsTheFrameTheTextsAndEmptyValues) {
  Menu m;
  ASSERT_EQ(m.Run(), kScriptEnd);
  for (int row = 1; row <= 24; ++row)
    EXPECT_EQ(Readable(m.pf.Row(row)), kGolden[static_cast<std::size_t>(row - 1)]) << row;
  EXPECT_EQ(Readable(m.pf.Row(25)), "");
  EXPECT_EQ(m.pf.Delays(), std::vector<int>(8, 75));
}

TEST(MainScreen, EveryPartInItsColour) {
  Menu m;
  ASSERT_EQ(m.Run(), kScriptEnd);
  struct Spot {
    int col, row, len;
    std::uint8_t attr;
  };
  const Spot spots[] = {
      {1, 1, 1, 0x07},    {2, 1, 78, 0x01},  {80, 1, 1, 0x07},   {1, 2, 1, 0x01},
      {80, 2, 1, 0x01},   {1, 3, 80, 0x01},  {1, 7, 1, 0x01},    {2, 7, 78, 0x0C},
      {80, 7, 1, 0x01},   {2, 8, 1, 0x0C},   {79, 8, 1, 0x0C},   {2, 9, 78, 0x0C},
      {2, 11, 78, 0x0C},  {2, 13, 78, 0x0C}, {2, 15, 78, 0x0C},  {16, 10, 1, 0x0C},
      {65, 14, 1, 0x0C},  {2, 20, 78, 0x0C}, {1, 21, 1, 0x01},   {80, 23, 1, 0x01},
      {1, 24, 1, 0x02},   {2, 24, 78, 0x01}, {80, 24, 1, 0x02},  {35, 2, 8, 0x0F},
      {30, 4, 19, 0x8E},  {15, 6, 50, 0x09}, {36, 8, 7, 0x0B},   {5, 10, 9, 0x05},
      {67, 10, 10, 0x05}, {69, 14, 6, 0x05}, {18, 17, 9, 0x0D},  {11, 18, 31, 0x0D},
      {51, 23, 18, 0x0D}, {7, 23, 20, 0x0D}, {30, 21, 16, 0x06}, {32, 22, 12, 0x0A},
      {7, 16, 2, 0x02},
  };
  for (const Spot& s : spots)
    for (int c = s.col; c < s.col + s.len; ++c)
      EXPECT_EQ(m.pf.AttrAt(c, s.row), s.attr) << "(" << c << "," << s.row << ")";
  // Everything else is black behind.
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(m.pf.AttrAt(col, row) & 0x70, 0) << col << row;
}

TEST(MainScreen, ParksTheCursorShowsThePointerAndLimitsItToRow24) {
  Menu m;
  m.pf.AddMouse({80, 25, 0});
  ASSERT_EQ(m.Run(), kScriptEnd);
  EXPECT_EQ(m.pf.Crt().CursorCol(), 44);
  EXPECT_EQ(m.pf.Crt().CursorRow(), 22);
  EXPECT_EQ(m.pf.Crt().TextAttr() & 0x0F, 0);
  EXPECT_TRUE(m.pf.MousePointerVisible());
  EXPECT_EQ(m.pf.MouseGetStatus().x, 632);
  EXPECT_EQ(m.pf.MouseGetStatus().y, 184);
}

TEST(MainScreen, EachDrawingChangesToTheStartDirAndRunsTheFontProgram) {
  Menu m;
  ASSERT_EQ(m.pf.Fs().ChDir("C:\\DUKE3D\\DUKEDAT"), 0);
  m.pf.AddClick(1, 24);  // the worms corner: a title, then straight back
  ASSERT_EQ(m.Run(), kScriptEnd);
  EXPECT_EQ(m.pf.Fs().CurrentDir(), "C:\\DUKE3D");
  ASSERT_EQ(m.pf.Starts().size(), 2u);
  for (const auto& s : m.pf.Starts()) {
    EXPECT_EQ(s.program, "C:\\DUKE3D\\FONTS\\KOVFONT.COM");
    EXPECT_EQ(s.commandLine, "");
    EXPECT_EQ(s.curDir, "C:\\DUKE3D");
  }
}

struct ValueCase {
  std::function<void(kov::MenuValues&)> set;
  int col, row;
  std::string shown;  // what stands there, followed by blanks
};

class MenuValuesShown : public ::testing::TestWithParam<ValueCase> {};

TEST_P(MenuValuesShown, AtTheirCellsInGreen) {
  const ValueCase& c = GetParam();
  Menu m;
  c.set(m.k->menu);
  ASSERT_EQ(m.Run(), kScriptEnd);
  const std::string want = c.shown + "  ";
  EXPECT_EQ(m.pf.Text(c.col, c.row, static_cast<int>(want.size())), want);
  for (std::size_t i = 0; i < c.shown.size(); ++i)
    EXPECT_EQ(m.pf.AttrAt(c.col + static_cast<int>(i), c.row), 0x02);
}

using V = kov::MenuValues;
INSTANTIATE_TEST_SUITE_P(
    Values, MenuValuesShown,
    ::testing::Values(ValueCase{[](V& v) { v.players = "4"; }, 9, 12, "4"},
                      ValueCase{[](V& v) { v.players = " "; }, 9, 12, " "},
                      ValueCase{[](V& v) { v.typeOfPlay = "0"; }, 18, 12, "DM Spawn"},
                      ValueCase{[](V& v) { v.typeOfPlay = "1"; }, 18, 12, "Coop"},
                      ValueCase{[](V& v) { v.typeOfPlay = "2"; }, 18, 12, "DM No Spawn"},
                      ValueCase{[](V& v) { v.typeOfPlay = "3"; }, 18, 12, ""},
                      ValueCase{[](V& v) { v.link = "1"; }, 36, 12, "RS232"},
                      ValueCase{[](V& v) { v.link = "2"; }, 36, 12, "Modem"},
                      ValueCase{[](V& v) { v.link = "3"; }, 36, 12, "Network"},
                      ValueCase{[](V& v) { v.link = "ipx"; }, 36, 12, ""},
                      ValueCase{[](V& v) { v.map = "castle.map"; }, 50, 12, "castle.map"},
                      ValueCase{[](V& v) { v.monsters = "n"; }, 71, 12, "n"},
                      ValueCase{[](V& v) {
                                  v.episode = "2";
                                  v.level = "11";
                                },
                                7, 16, "E2M11"},
                      ValueCase{[](V& v) { v.level = "5"; }, 7, 16, "EM5"},
                      ValueCase{[](V& v) { v.skill = "1"; }, 19, 16, "Piece of Cake"},
                      ValueCase{[](V& v) { v.skill = "2"; }, 19, 16, "Let's Rock"},
                      ValueCase{[](V& v) { v.skill = "3"; }, 19, 16, "Come get some"},
                      ValueCase{[](V& v) { v.skill = "4"; }, 19, 16, "Damn I'm good"},
                      ValueCase{[](V& v) { v.skill = "5"; }, 19, 16, ""},
                      ValueCase{[](V& v) { v.record = "Y"; }, 40, 16, "Y"},
                      ValueCase{[](V& v) { v.respawn = "0"; }, 52, 16, "Monsters"},
                      ValueCase{[](V& v) { v.respawn = "1"; }, 52, 16, "Items"},
                      ValueCase{[](V& v) { v.respawn = "2"; }, 52, 16, "Inventory"},
                      ValueCase{[](V& v) { v.respawn = "X"; }, 52, 16, "All"},
                      ValueCase{[](V& v) { v.respawn = "x"; }, 52, 16, "All"},
                      ValueCase{[](V& v) { v.playerName = "DUKE"; }, 66, 16, "DUKE"}));

TEST(MainScreen, TheFirstDrawingShowsThePlayerNameOfTheNameFile) {
  HeadlessPlatform pf;
  kovtest::LayOut(pf);
  kovtest::WritePlainPassword(pf, "");
  pf.WriteHostFile("DUKE3D\\DUKEDAT\\$0009.dat", "NUKEM\r\n");
  pf.TypeKeys("\r ");
  ASSERT_EQ(kovtest::RunKov(pf), kScriptEnd);
  EXPECT_EQ(pf.Text(66, 16, 7), "NUKEM  ");
}

// ---- Hot spots --------------------------------------------------------------------

// The spot at a cell, as the menu's table lists them.
int ExpectedSpot(int col, int row) {
  struct Run {
    int number, row, first, last;
  };
  const Run runs[] = {
      {1, 10, 3, 15},   {2, 10, 17, 32},  {3, 10, 34, 46},  {4, 10, 48, 64},  {5, 10, 66, 78},
      {6, 14, 3, 15},   {7, 14, 17, 32},  {8, 14, 34, 46},  {9, 14, 48, 64},  {10, 14, 66, 78},
      {11, 17, 19, 19}, {12, 17, 46, 46}, {13, 18, 12, 12}, {14, 19, 12, 12}, {15, 19, 52, 52},
      {16, 22, 8, 8},   {17, 21, 8, 8},   {18, 21, 52, 52}, {19, 22, 52, 52}, {20, 23, 52, 52},
      {21, 18, 49, 49}, {22, 1, 80, 80},  {23, 24, 1, 1},   {23, 24, 80, 80}, {24, 23, 8, 9},
      {25, 22, 33, 35},
  };
  for (const Run& r : runs)
    if (r.row == row && col >= r.first && col <= r.last) return r.number;
  return 0;
}

TEST(HotSpots, EveryCellOnAndOffASpot) {
  int onSpots = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const int got = kov::HotSpotAt(8 * (col - 1), 8 * (row - 1));
      EXPECT_EQ(got, ExpectedSpot(col, row)) << "(" << col << "," << row << ")";
      onSpots += got != 0;
    }
  }
  EXPECT_EQ(onSpots, 2 * (13 + 16 + 13 + 17 + 13) + 12 + 2 + 2 + 3);
}

TEST(HotSpots, ValueRowsFrameColumnsAndPositionsBetweenCellsAreOnNoSpot) {
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(kov::HotSpotAt(8 * (col - 1), 8 * 11), 0) << col;  // row 12
    EXPECT_EQ(kov::HotSpotAt(8 * (col - 1), 8 * 15), 0) << col;  // row 16
  }
  for (int col : {1, 2, 16, 33, 47, 65, 79, 80}) {
    EXPECT_EQ(kov::HotSpotAt(8 * (col - 1), 8 * 9), 0) << col;   // row 10
    EXPECT_EQ(kov::HotSpotAt(8 * (col - 1), 8 * 13), 0) << col;  // row 14
  }
  EXPECT_EQ(kov::HotSpotAt(16, 72), 1);
  EXPECT_EQ(kov::HotSpotAt(17, 72), 0);
  EXPECT_EQ(kov::HotSpotAt(16, 73), 0);
  EXPECT_EQ(kov::HotSpotAt(632, 0), 22);
  EXPECT_EQ(kov::HotSpotAt(639, 0), 0);
  EXPECT_EQ(kov::HotSpotAt(-8, 72), 0);
}

// A click on a spot runs that spot's own action: each shows its box title.
// The key the screen shows for it runs the same action, in either case.
struct SpotAction {
  int col, row;
  std::string title;
  int key = 0;  // a capital letter, Esc or F1 (as key::Extended); 0: none
};

// The texts written while the menu runs from the given input.
std::vector<std::string> WrittenBy(Menu& m) {
  for (int d = 0; d <= 8; ++d)
    m.pf.WriteHostFile("DUKE3D\\DUKEDAT\\$000" + std::to_string(d) + ".dat", "");
  std::vector<std::string> written;
  m.pf.Crt().SetWriteObserver(
      [](void* ctx, std::string_view bytes, int, int) {
        static_cast<std::vector<std::string>*>(ctx)->emplace_back(bytes);
      },
      &written);
  m.Run();  // the action waits for a key, or the menu polls again
  m.pf.Crt().SetWriteObserver(nullptr, nullptr);
  return written;
}

bool Wrote(const std::vector<std::string>& written, const std::string& text) {
  return std::find(written.begin(), written.end(), text) != written.end();
}

void TypeSpotKey(HeadlessPlatform& pf, int key) {
  if (key > 0xFF)
    pf.TypeExtended(key & 0xFF);
  else
    pf.TypeKey(key);
}

class HotSpotAction : public ::testing::TestWithParam<SpotAction> {};

TEST_P(HotSpotAction, AClickRunsTheSpotsOwnAction) {
  const SpotAction& c = GetParam();
  Menu m;
  m.pf.AddMouse({c.col, c.row, 1});
  EXPECT_TRUE(Wrote(WrittenBy(m), c.title)) << m.pf.Dump();
}

TEST_P(HotSpotAction, ItsKeyRunsTheSpotsActionAsItsClickDoes) {
  const SpotAction& c = GetParam();
  if (c.key == 0) return;  // a spot the screen shows no key for
  const bool letter = c.key >= 'A' && c.key <= 'Z';
  for (const int key : {c.key, letter ? c.key + ('a' - 'A') : c.key}) {
    Menu m;
    m.pf.AddMouse({40, 12, 0});  // the pointer on no spot
    TypeSpotKey(m.pf, key);
    const std::vector<std::string> written = WrittenBy(m);
    EXPECT_TRUE(Wrote(written, c.title)) << key << "\n" << m.pf.Dump();
    // Off: the key waits for the next prompt, and nothing opens.
    Menu off;
    off.pf.SetHostEnv("DOS_HOTKEYS", "off");
    off.pf.AddMouse({40, 12, 0});
    TypeSpotKey(off.pf, key);
    EXPECT_FALSE(Wrote(WrittenBy(off), c.title)) << key;
    EXPECT_EQ(off.pf.KeysLeft(), key > 0xFF ? 2u : 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Spots, HotSpotAction,
    ::testing::Values(
        SpotAction{15, 10, " Enter Player Amount ", 'P'},
        SpotAction{17, 10, " Enter Type of Play ", 'T'},
        SpotAction{46, 10, " Enter Link Method ", 'L'}, SpotAction{48, 10, " Select *.MAP ", 'M'},
        SpotAction{78, 10, " Monsters ", 'O'}, SpotAction{3, 14, " Warp to Episode ", 'W'},
        SpotAction{32, 14, " Skill Level ", 'S'}, SpotAction{34, 14, " Record Demo ", 'R'},
        SpotAction{64, 14, " Respawn ", 'E'}, SpotAction{66, 14, " Enter Name ", 'N'},
        SpotAction{19, 17, " GO! ", 'G'}, SpotAction{46, 17, " Setup ", 'U'},
        SpotAction{12, 18, " Select Mode ", 'A'}, SpotAction{12, 19, " Build ", 'Z'},
        SpotAction{52, 19, " EditArt ", 'X'}, SpotAction{49, 18, " Duke Nukem 3D Help ", 'H'},
        SpotAction{35, 22, " Quit ", platform::key::kEsc}, SpotAction{8, 22, " Logo ", 'F'},
        SpotAction{8, 21, " Dos Prompt ", 'D'}, SpotAction{52, 21, " Change Directory ", 'C'},
        SpotAction{52, 22, " Environment Settings ", 'I'}, SpotAction{52, 23, " ScreenSaver ", 'V'},
        SpotAction{1, 24, " Worms "}, SpotAction{80, 24, " Worms "},
        SpotAction{9, 23, " About ", platform::key::Extended(platform::key::kF1)}),
    [](const auto& p) {
      return "At" + std::to_string(p.param.col) + "_" + std::to_string(p.param.row);
    });

// ---- The menu loop -------------------------------------------------------------------

TEST(MenuLoop, AClickOnASpotRunsItsActionAndRedraws) {
  Menu m;
  std::vector<bool> pointerAtFont;
  m.pf.SetStandIn("KOVFONT.COM", [&pointerAtFont](HeadlessPlatform& p, const auto&) {
    pointerAtFont.push_back(p.MousePointerVisible());
  });
  m.pf.TypeKey('k');
  m.pf.AddClick(8, 23);  // "F1": its box, then a key
  ASSERT_EQ(m.Run(), kScriptEnd);
  EXPECT_EQ(m.Drawings(), 2);
  // The action and the redraw ran with the pointer hidden; it shows again.
  EXPECT_EQ(pointerAtFont, (std::vector<bool>{true, false}));
  EXPECT_TRUE(m.pf.MousePointerVisible());
}

TEST(MenuLoop, NothingHappensWithoutTheButtonOrOffTheSpots) {
  Menu m;
  m.pf.AddMouse({8, 22, 0});   // on a spot, button up
  m.pf.AddMouse({40, 12, 1});  // button down on a value
  m.pf.AddMouse({9, 22, 1});   // beside the "F"
  m.pf.AddMouse({8, 22, 2});   // the right button
  ASSERT_EQ(m.Run(), kScriptEnd);
  EXPECT_EQ(m.Drawings(), 1);
  EXPECT_EQ(m.pf.MouseStatesLeft(), 0u);
}

TEST(MenuLoop, HoldingTheButtonRepeatsTheAction) {
  Menu m;
  for (int i = 0; i < 3; ++i) m.pf.AddMouse({80, 24, 1});
  ASSERT_EQ(m.Run(), kScriptEnd);
  EXPECT_EQ(m.Drawings(), 4);
}

TEST(MenuLoop, KeysTypedAtTheMenuWaitForTheNextPrompt) {
  // A key that is no spot's, and with DOS_HOTKEYS=off every key: the next
  // prompt takes it as its answer.
  struct Case {
    const char* hotKeys;  // DOS_HOTKEYS, or null
    std::string typed;
  };
  for (const Case& c : {Case{nullptr, "9"}, Case{"off", "P"}, Case{"OFF", "p"}}) {
    Menu m;
    if (c.hotKeys != nullptr) m.pf.SetHostEnv("DOS_HOTKEYS", c.hotKeys);
    m.pf.TypeKeys(c.typed);
    m.pf.AddMouse({40, 12, 0});
    m.pf.AddClick(1, 24);  // an action that reads no key
    m.pf.AddClick(5, 10);  // "(P)layers" takes the key at once and refuses it
    ASSERT_EQ(m.Run(), kScriptEnd) << c.typed;
    EXPECT_EQ(m.pf.KeysLeft(), 0u) << c.typed;
    EXPECT_EQ(m.pf.Text(21, 12, 20), "Value is more than 8") << c.typed << "\n" << m.pf.Dump();
  }
}

TEST(MenuLoop, ASpotsKeyBehindAWaitingKeyRunsItAndThePromptTakesTheWaitingOne) {
  Menu m;
  m.pf.TypeKeys("9p");
  m.pf.AddMouse({40, 12, 0});
  ASSERT_EQ(m.Run(), kScriptEnd);
  EXPECT_EQ(m.pf.KeysLeft(), 0u);
  EXPECT_EQ(m.pf.Text(21, 12, 20), "Value is more than 8") << m.pf.Dump();
}

// With the keyboard mouse the arrows, Enter and Space stay the pointer's,
// and a letter typed after them waits until they have moved it and
// clicked: here Down and Enter click "(P)layers", whose prompt takes the
// "3" typed next; the "G" after it is GO!'s, once the menu is back.
TEST(MenuLoop, WithTheKeyboardMouseItsKeysStayThePointersAndLettersComeAfterThem) {
  Menu m;
  m.pf.SetHostEnv("DOS_MOUSE", "keys");
  textui::MouseStart(m.pf);
  namespace key = platform::key;
  m.pf.AddMouse({5, 9, 0});    // above "(P)layers"
  m.pf.AddMouse({40, 12, 0});  // once the prompt is answered, on no spot
  m.pf.TypeExtended(key::kDown);
  m.pf.TypeKeys("\r3g");
  const std::vector<std::string> written = WrittenBy(m);
  EXPECT_TRUE(Wrote(written, " Enter Player Amount ")) << m.pf.Dump();
  EXPECT_TRUE(Wrote(written, " GO! ")) << m.pf.Dump();
  EXPECT_EQ(m.pf.ReadHostFile("DUKE3D\\DUKEDAT\\$0000.dat"), "/q3\r\n");
}

TEST(MenuLoop, TheMouseSwitchShowsThePositionOnEveryPass) {
  for (const char* sw : {"/MOUSE", "/mouse"}) {
    Menu m({"one", "two", "3", "4", "5", "6", "7", "8", sw});  // the ninth
    m.pf.AddMouse({40, 10, 0});
    ASSERT_EQ(m.Run(), kScriptEnd);
    EXPECT_EQ(m.pf.Text(2, 2, 11), "312 72     ") << sw;
    EXPECT_EQ(m.pf.AttrAt(2, 2), 0x0C);
    EXPECT_EQ(m.pf.AttrAt(11, 2), 0x0C);

    Menu again({sw});
    again.pf.AddMouse({1, 1, 0});
    again.pf.AddMouse({80, 24, 0});
    ASSERT_EQ(again.Run(), kScriptEnd);
    EXPECT_EQ(again.pf.Text(2, 2, 12), "632 184     ");
  }
}

TEST(MenuLoop, WithoutTheMouseSwitchAmongTheFirstNineNothingIsShown) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"/Mouse"}, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "/MOUSE"}}) {
    Menu m(args);
    m.pf.AddMouse({40, 10, 0});
    ASSERT_EQ(m.Run(), kScriptEnd);
    EXPECT_EQ(m.pf.Text(2, 2, 11), std::string(11, ' '));
  }
}

// ---- Quitting -------------------------------------------------------------------------

TEST(QuitDialog, DrawsTheRandomBoxAsTheClockSeedsIt) {
  for (int hundredths : {0, 13, 37, 58, 99}) {
    Menu m;
    m.pf.SetNow({1996, 6, 14, 5, 12, 34, 56, hundredths});
    m.pf.AddClick(34, 22);
    ASSERT_EQ(m.Run(), kScriptEnd);  // waiting for the answer

    // The same draws on a machine whose clock shows the time of the dialog
    // (the title's pauses moved the clock on).
    HeadlessPlatform ref;
    ref.SetNow(m.pf.Now());
    ref.Randomize();
    const int x1 = ref.Random(40) + 1;
    const int x2 = x1 + ref.Random(68 - x1) + 12;
    const int y1 = ref.Random(13) + 1;
    const int y2 = y1 + ref.Random(22 - y1) + 3;
    const int fc = ref.Random(16), fb = ref.Random(16), fill = ref.Random(16);
    ASSERT_LE(x2, 79);
    ASSERT_LE(y2, 24);

    const auto frame = static_cast<std::uint8_t>(((fb & 7) << 4) | fc);
    EXPECT_EQ(m.pf.Text(x1, y1, 1), "\xC9") << m.pf.Dump();
    EXPECT_EQ(m.pf.Text(x2, y1, 1), "\xBB");
    EXPECT_EQ(m.pf.AttrAt(x1, y1), frame);
    const int w = x2 - x1 + 1;
    EXPECT_EQ(m.pf.Text(x1 + (w - 6) / 2 - 1, y1, 6), " Quit ");
    // The footer runs past a narrow box's edge into the row below, and
    // "(N)o" stands on the bottom edge of a box of four rows.
    if (w >= 17 && y2 - y1 >= 4) {
      EXPECT_EQ(m.pf.Text(x1, y2, 1), "\xC8");
      EXPECT_EQ(m.pf.Text(x2, y2, 1), "\xBC");
      EXPECT_EQ(m.pf.Text(x1 + 2, y2, 14), " Select Option");
    }
    EXPECT_EQ(m.pf.Text(x1 + 2, y1 + 2, 5), "(Y)es");
    EXPECT_EQ(m.pf.Text(x1 + 2, y1 + 3, 4), "(N)o");
    EXPECT_EQ(m.pf.AttrAt(x1 + 2, y1 + 2), frame);
    EXPECT_EQ(m.pf.AttrAt(x1 + 1, y1 + 1) & 0x70, (fill & 7) << 4);
  }
}

TEST(QuitDialog, YesLeavesWithTheExitLines) {
  for (char yes : {'y', 'Y'}) {
    Menu m;
    // A font program's letters until the text mode is set at the end.
    platform::GlyphTable bloody = m.pf.Font().Table();
    bloody['A'] = U'\x1D504';
    ASSERT_TRUE(m.pf.Font().Load(bloody));
    m.pf.AddClick(33, 22);
    m.pf.TypeKey(yes);
    ASSERT_EQ(m.Run(), 0);
    EXPECT_EQ(Readable(m.pf.Row(1)), "KOV v2.0");
    EXPECT_EQ(Readable(m.pf.Row(2)), "Exited...");
    for (int row = 3; row <= 25; ++row) EXPECT_EQ(Readable(m.pf.Row(row)), "") << row;
    EXPECT_EQ(m.pf.AttrAt(1, 1), 0x07);
    EXPECT_EQ(m.pf.AttrAt(80, 25), 0x07);
    EXPECT_FALSE(m.pf.MousePointerVisible());
    EXPECT_EQ(m.pf.Crt().Mode(), m.pf.Crt().StartMode());
    EXPECT_EQ(m.pf.Crt().CursorRow(), 3);
    EXPECT_TRUE(m.pf.Font().IsRom());
  }
}

TEST(QuitDialog, AnyOtherKeyGoesBackToTheMenu) {
  Menu m;
  // The answers are typed ahead, before the clicks they answer: without
  // DOS_HOTKEYS=off the menu would take the "N" and F1 as their spots'.
  m.pf.SetHostEnv("DOS_HOTKEYS", "off");
  m.pf.AddClick(35, 22);
  m.pf.TypeKey('n');
  m.pf.AddClick(35, 22);
  m.pf.TypeKey('N');
  m.pf.AddClick(35, 22);
  m.pf.TypeExtended(platform::key::kF1);  // its second code stays
  ASSERT_EQ(m.Run(), kScriptEnd);
  EXPECT_EQ(m.Drawings(), 4);
  ASSERT_EQ(m.pf.KeysLeft(), 1u);
  EXPECT_EQ(m.pf.ReadKey(), platform::key::kF1);
}

TEST(QuitDialog, TheWholeRunFromStartUpToExit) {
  HeadlessPlatform pf;
  kovtest::LayOut(pf);
  pf.TypeKeys("\r\r ");  // first password, the gate, the closing note
  pf.AddMouse({40, 12, 0});
  pf.AddClick(34, 22);
  pf.TypeKey('y');
  ASSERT_EQ(kovtest::RunKov(pf), 0);
  EXPECT_EQ(Readable(pf.Row(1)), "KOV v2.0");
  EXPECT_EQ(Readable(pf.Row(2)), "Exited...");
}

}  // namespace

// ---- The keyboard mouse ----------------------------------------------------------

// Without a mouse the keys work the pointer: the whole main screen from the
// start-up to the exit, typed ahead in one go as a user could.
TEST(KeyboardMouse, TheWholeMainScreenIsWorkedWithKeysAlone) {
  HeadlessPlatform pf;
  pf.SetMousePresent(false);
  kovtest::LayOut(pf);
  pf.WriteHostFile("DUKE3D\\ARENA.MAP", "a map\r\n");
  const auto keys = [&pf](std::initializer_list<int> scans, bool shifted = false) {
    for (int scan : scans) pf.TypeExtended(scan, shifted);
  };
  namespace key = platform::key;
  pf.TypeKeys("\r\r ");  // first password, the gate, the closing note
  // The pointer starts at (1,1). To (3,10), "(P)layers": 4 players.
  keys({key::kPgDn, key::kPgDn, key::kDown, key::kRight, key::kRight});
  pf.TypeKeys("\r4");
  // To (35,10), "(L)ink's": a network.
  keys({key::kRight, key::kRight, key::kRight, key::kRight}, /*shifted=*/true);
  pf.TypeKeys("\r3");
  // To (51,10), "(M)ap's": a map typed in, and two keys for the box that
  // says it was found.
  keys({key::kEnd, key::kEnd});
  pf.TypeKeys("\rARENA.MAP\r  ");
  // To (19,17), the G of GO!.
  keys({key::kLeft, key::kLeft, key::kLeft, key::kLeft}, true);
  keys({key::kPgDn, key::kDown, key::kDown, key::kDown});
  pf.TypeKeys(" ");
  // To (35,22), "Esc", and yes.
  keys({key::kEnd, key::kEnd, key::kPgDn, key::kDown});
  pf.TypeKeys("\ry");

  ASSERT_EQ(kovtest::RunKov(pf), 0) << pf.Dump();
  EXPECT_EQ(pf.KeysLeft(), 0u);
  EXPECT_EQ(pf.ReadHostFile("DUKE3D\\DUKEDAT\\$0000.dat"), "/q4\r\n");
  EXPECT_EQ(pf.ReadHostFile("DUKE3D\\DUKEDAT\\$0002.dat"), "ipx\r\n");
  EXPECT_EQ(pf.ReadHostFile("DUKE3D\\DUKEDAT\\$0003.dat"), "-map ARENA.MAP\r\n");
  std::vector<std::string> started;
  for (const platform::StartRecord& r : pf.Starts())
    if (!r.program.ends_with("KOVFONT.COM")) started.push_back(r.program + "|" + r.commandLine);
  EXPECT_EQ(started, std::vector<std::string>{"COMMIT.EXE| /q4  -map ARENA.MAP      "});
  EXPECT_NE(pf.ReadHostFile("DUKE3D\\COMMIT.DAT").find("NUMPLAYERS = 4"), std::string::npos);
  EXPECT_EQ(Readable(pf.Row(2)), "Exited...");
}
