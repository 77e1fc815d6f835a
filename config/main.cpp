// instkov: chooses the launcher's screen font and screen saver.
#include "config/instkov.h"
#include "host/command_line.h"
#include "platform/term/terminal.h"

namespace {

// Both answers are taken by place, the font first, so a saver can be given on the command line
// only after a font; the word left out is asked for during the run.
const host::Usage kUsage{
    "instkov",
    "[FONT [SAVER]]",
    "Chooses the launcher's screen-font and screen-saver programs: makes the data\n"
    "directory DUKEDAT and DIRDAT.DAT, writes the choice into KOV.INI and lists the\n"
    "drive's directories in DIRS.VLX. Run it in the installation directory.\n",
    "  FONT          a program of FONTS\\ (BLOODY.COM ...); asked for when not given\n"
    "  SAVER         a program of SS\\ (SS1.EXE ...); asked for when not given\n",
    {host::kDrivesEnvironment, host::kTerminalEnvironment, host::kFontEnvironment},
};

}  // namespace

int main(int argc, char** argv) {
  // An option that is answered here ends the program with that answer's code, before RunOnTerminal
  // starts and so before instkov::Run changes a file.
  if (const auto answered = host::AnswerHostOptions(argc, argv, kUsage)) return *answered;
  return platform::RunOnTerminal(argc, argv, instkov::Run, {}, platform::ScreenUse::kLines);
}
