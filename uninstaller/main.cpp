// uninstall: removes an installation of the suite.
#include "host/command_line.h"
#include "platform/term/terminal.h"
#include "uninstaller/uninstall.h"

namespace {

const host::Usage kUsage{
    "uninstall",
    "",
    "Removes an installation of KOV v2.0 (installed as UNINSTAL.EXE): the files that\n"
    "the removal list DEISVOX.UN names and the suite's own, after two questions.\n"
    "Run it in the installation directory.\n",
    "  none: the command line is not read\n",
    {host::kDrivesEnvironment, host::kTerminalEnvironment, host::kFontEnvironment},
};

}  // namespace

int main(int argc, char** argv) {
  // A value here is the exit code of a host option already answered from kUsage. Returning it at
  // once ends the program before the terminal is opened and before uninstall::Run can ask a
  // question or delete a file.
  if (const auto answered = host::AnswerHostOptions(argc, argv, kUsage)) return *answered;
  return platform::RunOnTerminal(argc, argv, uninstall::Run, {}, platform::ScreenUse::kLines);
}
