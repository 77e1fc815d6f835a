// install and noswitch: one source, built twice. The build-time setting
// KOV_NOSWITCH gives the second build, which hands rulan an empty command
// line (and so meets its refusal). Neither reads its own command line;
// both end with 0.
#include "installer/rulan.h"
#include "platform/term/terminal.h"

namespace {

#ifdef KOV_NOSWITCH
constexpr std::string_view kRulanCommandLine = "";
#else
constexpr std::string_view kRulanCommandLine = rulan::kSwitch;
#endif

int Start(platform::Platform& pf, const std::vector<std::string>&) {
  rulan::RunStarter(pf, kRulanCommandLine);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return platform::RunOnTerminal(argc, argv, Start);
}
