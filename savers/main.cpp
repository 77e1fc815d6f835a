// One of the screen savers; the build makes each from this file with
// KOV_SAVER set to its number (0 SS1 ... 4 SS5, 5 NEWYEAR).
#include <unistd.h>

#include <string>

#include "host/command_line.h"
#include "platform/term/terminal.h"
#include "savers/host_caps.h"
#include "savers/saver.h"

namespace {

constexpr auto kSaver = static_cast<savers::SaverId>(KOV_SAVER);

// Its usage, under its file name ("SS1.EXE").
host::Usage SaverUsage(std::string_view fileName) {
  return {
      fileName,
      "[/$Oska]",
      "A screen saver of KOV v2.0: animates the screen until a key is pressed or the mouse\n"
      "moves, then gives the screen back as it was. Its fonts (.CHR) and drivers (.BGI) are\n"
      "looked for beside it, in the current directory and in SS\\ below it.\n",
      "  /$Oska        the launcher's switch: no note on the last row how to end it\n",
      {host::kDrivesEnvironment, host::kMouseEnvironment, host::kTerminalEnvironment,
       "  COLORTERM        true colour where it says so\n", host::kFontEnvironment},
  };
}

}  // namespace

int main(int argc, char** argv) {
  const std::string fileName = std::string(savers::SaverName(kSaver)) + ".EXE";
  if (const auto answered = host::AnswerHostOptions(argc, argv, SaverUsage(fileName)))
    return *answered;
  // With no terminal to draw on (output into a pipe or a file) there is no
  // screen to save and nothing would ever wake the saver: it ends at once.
  if (!::isatty(STDOUT_FILENO)) return 0;
  const savers::DisplayCaps caps = savers::HostDisplayCaps();
  return platform::RunOnTerminal(
      argc, argv, [&](platform::Platform& pf, const std::vector<std::string>& args) {
        return savers::Run(pf, args, kSaver, caps, savers::HostHomeFolder(pf.Fs()));
      });
}
