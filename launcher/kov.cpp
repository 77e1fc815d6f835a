// The launcher's run: start-up, then the main screen until the user quits.
#include "launcher/kov.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace kov {

namespace {

// While the launcher runs it writes no core file: its memory holds the
// password as it is typed and the stored hash. The settings found are given
// back when the run ends.
class NoCoreFiles {
 public:
  NoCoreFiles() {
    dumpable_ = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    haveLimit_ = ::getrlimit(RLIMIT_CORE, &limit_) == 0;
    rlimit none = limit_;
    none.rlim_cur = 0;
    if (haveLimit_) ::setrlimit(RLIMIT_CORE, &none);
  }
  ~NoCoreFiles() {
    if (haveLimit_) ::setrlimit(RLIMIT_CORE, &limit_);
    if (dumpable_ > 0) ::prctl(PR_SET_DUMPABLE, dumpable_, 0, 0, 0);
  }
  NoCoreFiles(const NoCoreFiles&) = delete;
  NoCoreFiles& operator=(const NoCoreFiles&) = delete;

 private:
  int dumpable_ = -1;
  bool haveLimit_ = false;
  rlimit limit_{};
};

}  // namespace

int Run(Platform& pf, const std::vector<std::string>& args) {
  const NoCoreFiles noCores;
  Kov k(pf, args);
  return platform::RunGuarded(pf, [&k] {
    StartUp(k);
    ShowMainScreen(k);
  });
}

}  // namespace kov
