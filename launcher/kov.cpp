// The launcher's run: start-up, then the main screen until the user quits.
#include "launcher/kov.h"

namespace kov {

int Run(Platform& pf, const std::vector<std::string>& args) {
  Kov k(pf, args);
  return platform::RunGuarded(pf, [&k] {
    StartUp(k);
    ShowMainScreen(k);
  });
}

}  // namespace kov
