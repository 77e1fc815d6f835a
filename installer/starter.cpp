// The starters install and noswitch: the same program, differing only in
// the command line they hand rulan.
#include "installer/rulan.h"

namespace rulan {

int RunStarter(Platform& pf, std::string_view commandLine) {
  return platform::RunGuarded(pf, [&] {
    pf.Crt().ClrScr();
    pf.RunProgram("rulan.exe", commandLine);
  });
}

}  // namespace rulan
