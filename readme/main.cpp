// readme: the read-me viewer.
#include "host/command_line.h"
#include "platform/term/terminal.h"
#include "readme/readme.h"

namespace {

const host::Usage kUsage{
    "readme",
    "",
    "The read-me viewer of KOV v2.0 (README.EXE): shows the text file that README.VOX of\n"
    "the current directory names, in 80 columns and 30 rows. The cursor keys, PgUp, PgDn,\n"
    "Home and End move it; Esc ends it.\n",
    "  none: the command line is not read\n",
    {host::kDrivesEnvironment, host::kTerminalEnvironment, host::kFontEnvironment},
};

}  // namespace

int main(int argc, char** argv) {
  // The host options come first: a value returned here becomes the exit code and the viewer never
  // starts. Otherwise the same arguments go on to RunOnTerminal, though readme::Run itself leaves
  // its argument list unused.
  if (const auto answered = host::AnswerHostOptions(argc, argv, kUsage)) return *answered;
  return platform::RunOnTerminal(argc, argv, readme::Run);
}
