// rulan: the installer core (started by install).
#include "host/command_line.h"
#include "installer/rulan.h"
#include "platform/term/terminal.h"

namespace {

// The switch is spelled out here by hand, while SwitchTest compares the first argument with
// kSwitch in rulan.h; a change to one needs the other.
const host::Usage kUsage{
    "rulan",
    "/$Qjdc88",
    "The installer core of KOV v2.0 (RULAN.EXE): copies the suite from the distribution\n"
    "into the game directory. INSTALL.EXE starts it with its switch; run INSTALL.EXE in\n"
    "the distribution directory.\n",
    "  /$Qjdc88      the switch INSTALL.EXE hands it; without it rulan only says\n"
    "                \"Use 'INSTALL.EXE'\"\n",
    {host::kDrivesEnvironment, host::kDosBoxEnvironment, host::kTerminalEnvironment,
     host::kFontEnvironment},
};

}  // namespace

int main(int argc, char** argv) {
  // An answered host option ends the run here, even with exit code 0, before the terminal is set
  // up or rulan::Run copies anything.
  if (const auto answered = host::AnswerHostOptions(argc, argv, kUsage)) return *answered;
  return platform::RunOnTerminal(argc, argv, rulan::Run);
}
