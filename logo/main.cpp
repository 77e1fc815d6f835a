// logo: the logo viewer.
#include "host/command_line.h"
#include "logo/logo.h"
#include "platform/term/terminal.h"

namespace {

// Hands the command line to the viewer on the terminal platform unless a host option, described by
// this usage text, answers it first.
const host::Usage kUsage{
    "logo",
    "FILE.PCX",
    "The logo viewer of KOV v2.0 (LOGO.EXE): fades a 320x200 PCX picture in 256 colours\n"
    "in, holds it for the milliseconds that $1.VOX of the current directory gives, and\n"
    "fades it out.\n",
    "  FILE.PCX      the picture, a DOS path; without it the viewer shows its usage\n",
    {host::kDrivesEnvironment, host::kTerminalEnvironment, host::kFontEnvironment},
};

}  // namespace

int main(int argc, char** argv) {
  // Even an answer of 0 ends the program here, as its exit code.
  if (const auto answered = host::AnswerHostOptions(argc, argv, kUsage)) return *answered;
  return platform::RunOnTerminal(argc, argv, logo::Run);
}
