// The main screen: the framed panel with the options and commands, and the
// menu loop that polls the mouse and runs the action under a click.
#include <array>
#include <cctype>
#include <string>

#include "launcher/kov.h"
#include "launcher/steps.h"
#include "textui/boxes.h"
#include "textui/mouse.h"
#include "textui/suite.h"

namespace kov {

namespace {

using platform::Halt;
using textui::frame::kBottomLeft;
using textui::frame::kBottomRight;
using textui::frame::kHorizontal;
using textui::frame::kTopLeft;
using textui::frame::kTopRight;
using textui::frame::kVertical;

// The tees where the frame's lines meet.
constexpr char kLeftTee = '\xCC';
constexpr char kRightTee = '\xB9';
constexpr char kDownTee = '\xCB';
constexpr char kUpTee = '\xCA';

constexpr int kBlue = 1;
constexpr int kLightRed = 12;

// The columns where the option cells meet.
constexpr std::array<int, 4> kCellBorders = {16, 33, 47, 65};

// Everything on the main screen stands on black.
void Put(Kov& k, int col, int row, int color, std::string_view text) {
  // The 0 is the background, which callers therefore can't choose.
  textui::PutText(k.pf, col, row, color, 0, text);
}

void PutChar(Kov& k, int col, int row, int color, char ch) {
  // The view points at this call's own copy of ch, so it holds only until Put returns.
  Put(k, col, row, color, std::string_view(&ch, 1));
}

void HorizontalLine(Kov& k, int row, int from, int to, int color) {
  // Both ends are drawn: 3 to 78 gives 76 characters. `to` must not lie more than one column left
  // of `from`, as a negative count would turn into a huge size.
  Put(k, from, row, color, std::string(static_cast<std::size_t>(to - from + 1), kHorizontal));
}

// Light red: a left tee, a line with the given tee at the cell borders and
// a right tee.
void CellDivider(Kov& k, int row, char tee) {
  // The line comes first, since the tees at 16, 33, 47 and 65 then overwrite its characters.
  HorizontalLine(k, row, 3, 78, kLightRed);
  PutChar(k, 2, row, kLightRed, kLeftTee);
  for (int col : kCellBorders) PutChar(k, col, row, kLightRed, tee);
  PutChar(k, 79, row, kLightRed, kRightTee);
}

// Draws the blue outer frame, then the light red option box in rows 7 to 20. It clears nothing, so
// it counts on the ClrScr in DrawMainScreen.
void DrawFrame(Kov& k) {
  PutChar(k, 1, 1, 7, 'R');
  HorizontalLine(k, 1, 2, 79, kBlue);
  PutChar(k, 80, 1, 7, 'C');
  PutChar(k, 1, 3, kBlue, kLeftTee);
  HorizontalLine(k, 3, 2, 79, kBlue);
  PutChar(k, 80, 3, kBlue, kRightTee);
  for (int row = 2; row <= 23; ++row) {
    // Row 3 already has its tees in columns 1 and 80, which the plain sides would overwrite.
    if (row == 3) continue;
    PutChar(k, 1, row, kBlue, kVertical);
    PutChar(k, 80, row, kBlue, kVertical);
  }

  PutChar(k, 2, 7, kLightRed, kTopLeft);
  HorizontalLine(k, 7, 3, 78, kLightRed);
  PutChar(k, 79, 7, kLightRed, kTopRight);
  // These rows have no cells and get only the box's two sides; rows 10 and 14 follow below with
  // their cell borders.
  for (int row : {8, 12, 16, 17, 18, 19}) {
    PutChar(k, 2, row, kLightRed, kVertical);
    PutChar(k, 79, row, kLightRed, kVertical);
  }
  for (int row : {9, 13}) CellDivider(k, row, kDownTee);
  for (int row : {10, 14}) {
    // The box's sides with kCellBorders between them. The option spots in kHotSpots fill the gaps,
    // such as columns 3 to 15 between 2 and 16, so a moved border needs its spots moved too.
    for (int col : {2, 16, 33, 47, 65, 79}) PutChar(k, col, row, kLightRed, kVertical);
  }
  for (int row : {11, 15}) CellDivider(k, row, kUpTee);
  PutChar(k, 2, 20, kLightRed, kBottomLeft);
  HorizontalLine(k, 20, 3, 78, kLightRed);
  PutChar(k, 79, 20, kLightRed, kBottomRight);

  // Both letters of this row are hot spots (number 23), as is the 'C' at the top right (number
  // 22).
  PutChar(k, 1, 24, 2, 'W');
  HorizontalLine(k, 24, 2, 79, kBlue);
  PutChar(k, 80, 24, 2, 'W');
}

// Types eight characters with a delay of 75 after each, 600 in all. DrawMainScreen calls this, so
// the wait comes back after every action that returns to the menu.
void TypeTitle(Kov& k) {
  auto& crt = k.pf.Crt();
  crt.GotoXY(35, 2);
  crt.TextColor(15);
  for (char c : std::string_view("KOV v2.0")) {
    crt.WriteChar(static_cast<std::uint8_t>(c));
    k.pf.Delay(75);
  }
}

void DrawLabels(Kov& k) {
  Put(k, 30, 4, 142, "Duke Nukem 3D v1.3D");
  Put(k, 15, 6, 9, textui::MakerNotice());
  Put(k, 36, 8, 11, "Options");

  struct Label {
    int col, row;
    const char* text;
  };
  constexpr std::array<Label, 10> kOptions = {{{5, 10, "(P)layers"},
                                               {18, 10, "(T)ype of play"},
                                               {36, 10, "(L)ink's"},
                                               {52, 10, "(M)ap's"},
                                               {67, 10, "M(o)nsters"},
                                               {5, 14, "(W)arping"},
                                               {21, 14, "(S)kill"},
                                               {36, 14, "(R)ecord"},
                                               {52, 14, "R(e)spawn"},
                                               {69, 14, "(N)ame"}}};
  for (const Label& l : kOptions) Put(k, l.col, l.row, 5, l.text);

  // Each position is that of the opening quote, and the hot spot lies one column further right:
  // "G" is put at 18 and its spot is column 19, while "F1" at 7 has columns 8 to 9. A label moved
  // here needs its entry in kHotSpots moved as well.
  constexpr std::array<Label, 12> kCommands = {{{18, 17, "\"G\" = GO!"},
                                                {45, 17, "\"U\" = Launch Setup"},
                                                {11, 18, "\"A\" = Launch Single Player Game"},
                                                {48, 18, "\"H\" = Duke Nukem 3D Help"},
                                                {11, 19, "\"Z\" = Launch Build"},
                                                {51, 19, "\"X\" = Launch EditArt"},
                                                {7, 21, "\"D\" = Dos Prompt"},
                                                {51, 21, "\"C\" = Change Directory"},
                                                {7, 22, "\"F\" = See Logo"},
                                                {7, 23, "\"F1\" = A Bit of Help"},
                                                {51, 22, "\"I\" = See Environment"},
                                                {51, 23, "\"V\" = Screen Saver"}}};
  for (const Label& l : kCommands) Put(k, l.col, l.row, 13, l.text);

  Put(k, 30, 21, 6,
      "Dos Version " + std::to_string(k.dos.major) + "." + std::to_string(k.dos.minor));
  Put(k, 32, 22, 10, "\"Esc\" = Exit");
}

// How a value is shown: the listed texts only; anything else shows nothing.
struct Shown {
  const char* value;
  const char* text;
};

// Compares the whole text, capitals and small letters apart, which is why kRespawns lists both "X"
// and "x". Each table's count must match its entries: a slot left over would hold a null pointer,
// and that can't be compared with a string.
template <std::size_t N>
std::string ShownAs(const std::string& value, const std::array<Shown, N>& table) {
  for (const Shown& s : table)
    if (value == s.value) return s.text;
  return "";
}

constexpr std::array<Shown, 3> kTypesOfPlay = {
    {{"0", "DM Spawn"}, {"1", "Coop"}, {"2", "DM No Spawn"}}};
constexpr std::array<Shown, 3> kLinks = {{{"1", "RS232"}, {"2", "Modem"}, {"3", "Network"}}};
constexpr std::array<Shown, 4> kSkills = {
    {{"1", "Piece of Cake"}, {"2", "Let's Rock"}, {"3", "Come get some"}, {"4", "Damn I'm good"}}};
constexpr std::array<Shown, 5> kRespawns = {
    {{"0", "Monsters"}, {"1", "Items"}, {"2", "Inventory"}, {"X", "All"}, {"x", "All"}}};

// Writes the current settings under their labels, in rows 12 and 16. Nothing is erased first: a
// shorter value replaces a longer one properly only because DrawMainScreen has just cleared the
// screen.
void DrawValues(Kov& k) {
  const MenuValues& m = k.menu;
  Put(k, 9, 12, 2, m.players);
  Put(k, 18, 12, 2, ShownAs(m.typeOfPlay, kTypesOfPlay));
  Put(k, 36, 12, 2, ShownAs(m.link, kLinks));
  Put(k, 50, 12, 2, m.map);
  Put(k, 71, 12, 2, m.monsters);
  // Episode "2" and level "5" show as E2M5.
  Put(k, 7, 16, 2, "E" + m.episode + "M" + m.level);
  Put(k, 19, 16, 2, ShownAs(m.skill, kSkills));
  Put(k, 40, 16, 2, m.record);
  Put(k, 52, 16, 2, ShownAs(m.respawn, kRespawns));
  Put(k, 66, 16, 2, m.playerName);
}

// ---- The menu -----------------------------------------------------------------

void ExitScreen(Kov& k) {
  // The start mode is restored before the two lines are written, so that they appear on the screen
  // the user is left with. This returns to its caller; ending the program is left to that one.
  auto& crt = k.pf.Crt();
  ClearForProgram(k);
  k.pf.RestoreStartMode();
  crt.WriteLn("KOV v2.0");
  crt.WriteLn("Exited...");
  textui::MouseHide(k.pf);
}

[[noreturn]] void LeaveLauncher(Kov& k) {
  ExitScreen(k);
  Halt(0);
}

void QuitAction(Kov& k) {
  QuitDialog(k);
  // QuitDialog only draws, so the answer is read here. Any key but Y or y returns to MenuLoop,
  // whose redraw removes the box.
  const int key = k.pf.ReadKey();
  if (key == 'Y' || key == 'y') LeaveLauncher(k);
}

// Rows and columns are text cells counted from 1, and lastCol belongs to the spot. The number is
// what HotSpotAt reports; it need not be unique, as both worm corners carry 23.
struct HotSpot {
  int number;
  int row, firstCol, lastCol;
  void (*action)(Kov&);
  // The key the screen shows for it: a capital letter (typed in either
  // case), Esc or F1 as platform::key::Extended; 0 for a spot the screen
  // keeps to itself.
  int key;
};

constexpr int kF1 = platform::key::Extended(platform::key::kF1);
constexpr int kEsc = platform::key::kEsc;

// In the order they are tested. A spot of two separate cells has two rows.
constexpr std::array<HotSpot, 26> kHotSpots = {{
    {1, 10, 3, 15, PlayersPrompt, 'P'},       {2, 10, 17, 32, TypeOfPlayPrompt, 'T'},
    {3, 10, 34, 46, LinkPrompt, 'L'},         {4, 10, 48, 64, MapPicker, 'M'},
    {5, 10, 66, 78, MonstersPrompt, 'O'},     {6, 14, 3, 15, WarpPrompt, 'W'},
    {7, 14, 17, 32, SkillPrompt, 'S'},        {8, 14, 34, 46, RecordPrompt, 'R'},
    {9, 14, 48, 64, RespawnPrompt, 'E'},      {10, 14, 66, 78, NamePrompt, 'N'},
    {11, 17, 19, 19, LaunchMultiplayer, 'G'}, {12, 17, 46, 46, LaunchSetup, 'U'},
    {13, 18, 12, 12, SelectMode, 'A'},        {14, 19, 12, 12, LaunchBuild, 'Z'},
    {15, 19, 52, 52, LaunchEditArt, 'X'},     {16, 22, 8, 8, LogoDialog, 'F'},
    {17, 21, 8, 8, DosShellDialog, 'D'},      {18, 21, 52, 52, ChangeDirectoryDialog, 'C'},
    {19, 22, 52, 52, EnvironmentScreen, 'I'}, {20, 23, 52, 52, ScreenSaverDialog, 'V'},
    {21, 18, 49, 49, GameHelp, 'H'},          {22, 1, 80, 80, CheatCorner, 0},
    {23, 24, 1, 1, WormsCorner, 0},           {23, 24, 80, 80, WormsCorner, 0},
    {24, 23, 8, 9, FreewareAboutBox, kF1},    {25, 22, 33, 35, QuitAction, kEsc},
}};

// The spot whose key this is (a letter in either case), or null.
const HotSpot* HotSpotOfKey(int key) {
  // Only small letters are folded, so 'o' finds the 'O' of the monsters cell, while Esc and F1 are
  // compared as they are.
  if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  for (const HotSpot& spot : kHotSpots)
    if (spot.key != 0 && spot.key == key) return &spot;
  return nullptr;
}

// Whether typed keys work the screen's spots: on unless DOS_HOTKEYS is
// "off" (in any case), which leaves every key to the next prompt.
bool HotKeysOn(Kov& k) {
  // An unset variable counts as empty and so leaves the keys on.
  std::string value = k.pf.Exec().Env()("DOS_HOTKEYS").value_or("");
  // The cast matters for characters above 127: tolower is undefined for a negative value other
  // than EOF.
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value != "off";
}

const HotSpot* FindHotSpot(int x, int y) {
  // Only positions on a cell's top left pixel count, in steps of 8. For example, x 144 and y 128
  // give column 19 and row 17, the "G" of GO!; x 145 gives null.
  if (x < 0 || y < 0 || x % 8 != 0 || y % 8 != 0) return nullptr;
  const int col = x / 8 + 1;
  const int row = y / 8 + 1;
  for (const HotSpot& spot : kHotSpots) {
    if (spot.row == row && col >= spot.firstCol && col <= spot.lastCol) return &spot;
  }
  return nullptr;
}

bool ShowsMousePosition(const Kov& k) {
  for (std::size_t i = 0; i < k.args.size() && i < 9; ++i) {
    if (k.args[i] == "/MOUSE" || k.args[i] == "/mouse") return true;
  }
  return false;
}

}  // namespace

// 0 is free to mean no spot because the table's numbers start at 1.
int HotSpotAt(int x, int y) {
  const HotSpot* spot = FindHotSpot(x, y);
  return spot != nullptr ? spot->number : 0;
}

void DrawMainScreen(Kov& k) {
  auto& crt = k.pf.Crt();
  // Every redraw goes back to the start directory, whatever directory an action has left current.
  if (const int code = k.pf.Fs().ChDir(k.startDir); code != 0) k.pf.RunError(code);
  // This runs before the clearing, which thus also wipes whatever the font program left on the
  // screen.
  RunFontProgram(k);
  crt.Window(1, 1, 80, 25);
  crt.TextBackground(0);
  crt.ClrScr();
  textui::MouseSetRange(k.pf, 319, 95);
  DrawFrame(k);
  TypeTitle(k);
  DrawLabels(k);
  DrawValues(k);
  // Column 44 is the cell right after "Exit", which ends at 43. Black on black from here on.
  crt.GotoXY(44, 22);
  crt.TextColor(0);
  // The pointer is shown only once the screen is complete, and this is the counterpart of the
  // MouseHide before each action in MenuLoop.
  textui::MouseShow(k.pf);
  k.pf.Flush();
}

void ShowMainScreen(Kov& k) {
  DrawMainScreen(k);
  MenuLoop(k);
}

// Expects the main screen to be drawn already, as ShowMainScreen does. The loop has no way out of
// its own: the launcher ends from inside an action, such as QuitAction. The switch and DOS_HOTKEYS
// are read once, before the first round.
void MenuLoop(Kov& k) {
  const bool showPosition = ShowsMousePosition(k);
  const bool hotKeys = HotKeysOn(k);
  for (;;) {
    int x = 0;
    int y = 0;
    textui::MouseReadButtons(k.pf, k.mouse);
    textui::MouseGetPos(k.pf, x, y);
    // The four blanks wipe the rest of a longer position: "632 184" takes seven cells, and "0 0"
    // with its blanks also fills seven.
    if (showPosition) Put(k, 2, 2, 12, std::to_string(x) + " " + std::to_string(y) + "    ");
    // A click first; else a key typed since that is a spot's runs it as
    // its click would. Any other key waits for the next prompt.
    const HotSpot* spot = k.mouse.left ? FindHotSpot(x, y) : nullptr;
    if (spot == nullptr && hotKeys)
      spot = HotSpotOfKey(k.pf.TakeKey([](int key) { return HotSpotOfKey(key) != nullptr; }));
    if (spot == nullptr) continue;
    textui::MouseHide(k.pf);
    spot->action(k);
    // The full redraw removes what the action drew and shows the values it may have changed.
    DrawMainScreen(k);
  }
}

// An open password file is scrambled before anything is done to the screen. Unlike LeaveLauncher,
// this does not halt.
void InterruptEnding(Kov& k) {
  if (k.passwordOpen) ScrambleFile(k);
  ExitScreen(k);
}

void QuitDialog(Kov& k) {
  auto& pf = k.pf;
  pf.Randomize();
  const int x1 = pf.Random(40) + 1;
  // With Random(n) giving 0 to n - 1, the box stays on the screen: x1 is 1 to 40 and x2 lies
  // between x1 + 12 and 79. For x1 = 40, Random(28) adds at most 27, and 40 + 27 + 12 = 79.
  const int x2 = x1 + pf.Random(68 - x1) + 12;
  const int y1 = pf.Random(13) + 1;
  // Likewise y1 is 1 to 13 and y2 lies between y1 + 3 and 24. The arguments of Random stay
  // positive, the smallest here being 22 - 13 = 9.
  const int y2 = y1 + pf.Random(22 - y1) + 3;
  const int frameColor = pf.Random(16);
  const int frameBack = pf.Random(16);
  const int fillBack = pf.Random(16);
  textui::FrameBox(pf, x1, y1, x2, y2, frameColor, frameBack, fillBack, " Quit ", " Select Option");
  pf.Crt().GotoXY(3, 3);
  pf.Crt().WriteLn("(Y)es");
  pf.Crt().GotoXY(3, 4);
  pf.Crt().WriteLn("(N)o");
}

}  // namespace kov
