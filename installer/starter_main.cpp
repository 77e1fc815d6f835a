// install and noswitch: one source, built twice. The build-time setting
// KOV_NOSWITCH gives the second build, which hands rulan an empty command
// line (and so meets its refusal). Neither reads its own command line.
#include "host/command_line.h"
#include "installer/rulan.h"
#include "platform/term/terminal.h"

namespace {

#ifdef KOV_NOSWITCH
constexpr std::string_view kRulanCommandLine = "";
const host::Usage kUsage{
    "noswitch",
    "",
    "The installer's starter without its switch (NOSWITCH.EXE): starts RULAN.EXE of the\n"
    "current directory with an empty command line, which rulan refuses.\n",
    "  none: the command line is not read\n",
    {host::kDrivesEnvironment, host::kDosBoxEnvironment, host::kTerminalEnvironment,
     host::kFontEnvironment},
};
#else
constexpr std::string_view kRulanCommandLine = rulan::kSwitch;
const host::Usage kUsage{
    "install",
    "",
    "The installer of KOV v2.0 (INSTALL.EXE): starts the installer core RULAN.EXE of the\n"
    "current directory with its switch. Run it in the distribution directory.\n",
    "  none: the command line is not read\n",
    {host::kDrivesEnvironment, host::kDosBoxEnvironment, host::kTerminalEnvironment,
     host::kFontEnvironment},
};
#endif

int Start(platform::Platform& pf, const std::vector<std::string>&) {
  return rulan::RunStarter(pf, kRulanCommandLine);
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = host::AnswerHostOptions(argc, argv, kUsage)) return *answered;
  return platform::RunOnTerminal(argc, argv, Start, {}, platform::ScreenUse::kLines);
}
