// One of the screen savers; the build makes each from this file with
// KOV_SAVER set to its number (0 SS1 ... 4 SS5, 5 NEWYEAR).
#include <unistd.h>

#include "platform/term/terminal.h"
#include "savers/host_caps.h"
#include "savers/saver.h"

int main(int argc, char** argv) {
  // With no terminal to draw on (output into a pipe or a file) there is no
  // screen to save and nothing would ever wake the saver: it ends at once.
  if (!::isatty(STDOUT_FILENO)) return 0;
  const savers::DisplayCaps caps = savers::HostDisplayCaps();
  return platform::RunOnTerminal(
      argc, argv, [&](platform::Platform& pf, const std::vector<std::string>& args) {
        return savers::Run(pf, args, static_cast<savers::SaverId>(KOV_SAVER), caps,
                           savers::HostHomeFolder(pf.Fs()));
      });
}
