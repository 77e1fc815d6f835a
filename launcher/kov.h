// The launcher kov: the run's state and the program-wide procedures.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/lobby.h"
#include "platform/platform.h"
#include "textui/mouse.h"

namespace kov {

using platform::Platform;

inline constexpr int kModemCapacity = 50;

struct ModemEntry {
  std::string name, init, hangup;
};

// The option values shown on the main screen (not read back from files).
struct MenuValues {
  std::string players;  // the players key: empty at first, " " after a cancel or error
  std::string typeOfPlay, link, map, monsters, episode, level, skill, record, respawn;
  std::string playerName;
};

struct LinkSettings {
  std::int16_t comPort = 0;
  std::int16_t speedChoice = 0;
  std::int32_t portSpeed = 0;
  std::string initString, hangupString;
  std::int32_t connectType = 0;
  std::int32_t useTone = 0;
  std::int32_t showStats = 0;
  std::string phoneNumber;
};

// The values COMMIT.DAT is written from.
struct CommitSettings {
  std::int32_t commType = 0;
  std::string numPlayers;  // the players key: one character (empty if never set)
  std::int32_t pause = 0;
  std::string vector;
  std::int32_t socketNumber = 0;
  std::string initString, hangupString, phoneNumber, launchName;
  std::int32_t connectType = 0;
  std::int32_t useTone = 0;
  std::int32_t comPort = 0;
  std::string irqNumber, uartAddress;
  std::int32_t portSpeed = 0;
  std::int32_t showStats = 0;
};

// Everything one run of the launcher keeps.
struct Kov {
  explicit Kov(Platform& p, std::vector<std::string> a) : pf(p), args(std::move(a)) {}
  Platform& pf;
  std::vector<std::string> args;  // DOS parameters, args[0] = first parameter

  platform::DateTime startDate;
  platform::DosVersion dos;
  std::string startDir;            // StartDir
  std::string dataDir;             // DataDir
  std::array<std::string, 9> ini;  // KOV.INI lines 1..9 as ini[0..8]
  std::vector<ModemEntry> modems = std::vector<ModemEntry>(kModemCapacity);
  int modemCount = 0;

  bool passwordOpen = false;         // the password file lies unscrambled
  bool skipPassword = false;         // SkipPasswordFlag
  bool worms = false;                // WormsFlag
  bool allowPasswordBypass = false;  // the installation's bypass setting

  MenuValues menu;
  LinkSettings link;
  CommitSettings commit;
  textui::MouseState mouse;
  int wormsCounter = 0;
  // How the lobby reaches the other launchers (tests put their own here).
  lobby::LinkOpener openLobby = lobby::OpenLink;
};

// First parameter (or "" when there is none).
std::string FirstParam(const Kov& k);

// ---- The program ---------------------------------------------------------
// The program's entry: runs start-up and the main screen; gives the exit code.
int Run(Platform& pf, const std::vector<std::string>& args);

// ---- Start-up ---------------------------------------------------------------
void StartUp(Kov& k);
void ClearFontProgram(Kov& k);
void RunFontProgram(Kov& k);
std::string OptionFilePath(const Kov& k, int digit);  // DataDir + "\$000d.dat"

// ---- Password ------------------------------------------------------------------
void ScrambleFile(Kov& k);
void UnscrambleFile(Kov& k);
void FirstPasswordDialog(Kov& k);
void PasswordGate(Kov& k);
// Each gives whether it did its work (false: there was no password).
bool ChangePasswordScreen(Kov& k);
bool ShowPasswordScreen(Kov& k);

// ---- Main screen ------------------------------------------------------------------
[[noreturn]] void ShowMainScreen(Kov& k);
[[noreturn]] void MenuLoop(Kov& k);
void QuitDialog(Kov& k);  // draws the random box; the menu reads the answer
// The screen and files as the quit box's "Y" leaves them (the password file
// scrambled again where it lay open): the launcher's ending for Ctrl+C.
void InterruptEnding(Kov& k);
// One drawing of the main screen (everything ShowMainScreen does before the
// menu loop); the loop draws again after every action.
void DrawMainScreen(Kov& k);
// The number (1..25) of the first hot spot that holds the driver position
// (x, y), or 0.
int HotSpotAt(int x, int y);

// ---- Option prompts ------------------------------------------------------------------
void PlayersPrompt(Kov& k);
void TypeOfPlayPrompt(Kov& k);
void LinkPrompt(Kov& k);
void SerialDialog(Kov& k);
void ModemDialog(Kov& k);
void MonstersPrompt(Kov& k);
void WarpPrompt(Kov& k);
void SkillPrompt(Kov& k);
void RecordPrompt(Kov& k);
void RespawnPrompt(Kov& k);
void NamePrompt(Kov& k);

// ---- Map picker ------------------------------------------------------------------------
void MapPicker(Kov& k);
void ListMapFiles(Kov& k);

// ---- Launches -----------------------------------------------------------------------
void LaunchSinglePlayer(Kov& k);
void LaunchFakeMulti(Kov& k);
void LaunchMultiplayer(Kov& k);
void WriteCommitDat(Kov& k);
void RunCommit(Kov& k);

// ---- Game tools -------------------------------------------------------------------
void LaunchSetup(Kov& k);
void SelectMode(Kov& k);
void GameHelp(Kov& k);
void LaunchBuild(Kov& k);
void LaunchEditArt(Kov& k);

// ---- Help pages and printer check --------------------------------------------
// The notice line with the maker's name and the year, shared by the help
// page and the information boxes.
std::string HelpNoticeLine();
std::vector<std::string> FullHelpPage();  // the 20 lines of "$RTUH"
void HelpPage(Kov& k);
void HiddenHelpPage(Kov& k);
// Opens the printer LPT1 for the run (prints nothing).
void OpenPrinter(Kov& k);
void PrinterCheck(Kov& k);

// ---- Information screens ------------------------------------------------------------
void AboutBox(Kov& k);
void CreditsBox(Kov& k);
void FreewareAboutBox(Kov& k);
void EnvironmentBox(Kov& k);

// ---- Extras ---------------------------------------------------------------------------
void WormsTitle(Kov& k);
void WormsTitleBox(Kov& k);
void WormsBusyBox(Kov& k);
void WormsCorner(Kov& k);
void CheatForm(Kov& k);
void NewYearSaver(Kov& k);
// The 44 titles.
const std::array<const char*, 44>& WormsTitles();
// The author's name that the cheat form greets (in the screen font's
// decorated letters).
inline constexpr const char* kAuthorName = "OSKAM\x92RLE";

// ---- Small dialogs ------------------------------------------------------------------
void DosShellDialog(Kov& k);
void LogoDialog(Kov& k);
void ScreenSaverDialog(Kov& k);
void ChangeDirectoryDialog(Kov& k);

// ---- Files written whole -------------------------------------------------------------
// Writes a text file anew with the given lines, replacing an older one only
// when the new one is complete. 0, or the DOS code of a refusal.
int WriteWholeTextFile(Kov& k, const std::string& name, const std::vector<std::string>& lines);
// The line that reports a file that could not be written, with its code.
std::string CannotWriteLine(const std::string& shownName, int code);

// ---- Switches and main-screen actions -----------------------------------------------
// A switch that ends the program ends it itself; one that goes on returns.
void XqPuxSwitch(Kov& k);         // "/$XqPux"
void PrinterCheckSwitch(Kov& k);  // "/$Byqqy"
void HiddenHelpSwitch(Kov& k);    // "$RTUH"
void HelpSwitch(Kov& k);          // "/?"
void CreditsSwitch(Kov& k);       // "/CREDITS", "/credits"
void AboutSwitch(Kov& k);         // "/ABOUT", "/about"
void EnvironmentScreen(Kov& k);   // the environment box, then a key
void CheatCorner(Kov& k);         // the three keys, DIRS.VLX, then the cheat form

}  // namespace kov
