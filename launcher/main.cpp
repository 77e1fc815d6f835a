// kov: the game launcher.
#include "host/command_line.h"
#include "launcher/kov.h"
#include "platform/term/terminal.h"

namespace {

// The fields are filled by position, and the last list mixes the host's shared texts with the
// launcher's own. The words are tied to code by hand: /MOUSE to ShowsMousePosition, which looks at
// nine arguments, and DOS_HOTKEYS to HotKeysOn, both in launcher/mainscreen.cpp.
const host::Usage kUsage{
    "kov",
    "[SWITCH] [/MOUSE]",
    "The KOV v2.0 launcher: sets up a game of Duke Nukem 3D with the mouse and starts it.\n"
    "Run it in the game directory, where KOV.INI and the rest of the installation lie.\n"
    "On the main screen a letter it shows (P, G, ...), Esc or F1 works as a click on it;\n"
    "any other key waits for the next prompt.\n",
    "  /?            the help page\n"
    "  /N_PASSWORD   changes the password\n"
    "  /CREDITS      the credits\n"
    "  /ABOUT        about KOV\n"
    "  /NOFONT       the plain glyphs again: empties the font program's line of KOV.INI\n"
    "  /MOUSE        (any of the first nine words) shows the pointer's position\n"
    "  Switches are taken as written, in capitals or in small letters.\n",
    {host::kDrivesEnvironment,
     "  DOS_LPT1         what the printer LPT1 is: cups:QUEUE, a device or a file\n"
     "  SHELL            the shell that stands in for C:\\COMMAND.COM\n"
     "  DOS_HOTKEYS      off: every key typed at the main screen waits for the next prompt\n",
     host::kMouseEnvironment, host::kDosBoxEnvironment,
     "  DOS_LOBBY        off: a network or cable game starts at GO! without the lobby\n",
     host::kTerminalEnvironment, host::kFontEnvironment},
};

}  // namespace

int main(int argc, char** argv) {
  // A value here is already the exit status, even when it is 0, so the launcher ends before the
  // terminal is set up. Only an empty result goes on to kov::Run.
  if (const auto answered = host::AnswerHostOptions(argc, argv, kUsage)) return *answered;
  return platform::RunOnTerminal(argc, argv, kov::Run);
}
