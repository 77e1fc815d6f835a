// Switches and main-screen actions whose screens are still to come. Until
// then each returns at once: a switch goes on with the start-up, a hot spot
// goes back to the main screen.
#include "launcher/kov.h"

namespace kov {

void XqPuxSwitch(Kov&) {}
void PrinterCheckSwitch(Kov&) {}
void HiddenHelpSwitch(Kov&) {}
void HelpSwitch(Kov&) {}
void CreditsSwitch(Kov&) {}
void AboutSwitch(Kov&) {}

void LogoDialog(Kov&) {}
void DosShellDialog(Kov&) {}
void ChangeDirectoryDialog(Kov&) {}
void EnvironmentScreen(Kov&) {}
void ScreenSaverDialog(Kov&) {}
void CheatCorner(Kov&) {}
void WormsCorner(Kov&) {}
void FreewareAboutBox(Kov&) {}

}  // namespace kov
