// The launcher's run: start-up, then the main screen until the user quits.
#include "launcher/kov.h"

#include <sys/prctl.h>

namespace kov {

namespace {

// While the launcher runs it writes no core file: its memory holds the
// password as it is typed and the stored hash. The process is marked as not
// dumpable, which no program it starts inherits (a lowered core limit would
// be). The setting found is given back when the run ends.
class NoCoreFiles {
 public:
  NoCoreFiles() {
    dumpable_ = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  }
  ~NoCoreFiles() {
    if (dumpable_ > 0) ::prctl(PR_SET_DUMPABLE, dumpable_, 0, 0, 0);
  }
  NoCoreFiles(const NoCoreFiles&) = delete;
  NoCoreFiles& operator=(const NoCoreFiles&) = delete;

 private:
  int dumpable_ = -1;
};

}  // namespace

int Run(Platform& pf, const std::vector<std::string>& args) {
  const NoCoreFiles noCores;
  Kov k(pf, args);
  pf.OnInterrupt([&k] { InterruptEnding(k); });
  return platform::RunGuarded(pf, [&k] {
    StartUp(k);
    ShowMainScreen(k);
  });
}

}  // namespace kov
