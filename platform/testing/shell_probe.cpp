// A small program for the end-to-end test of the DOS prompt: a framed
// screen that starts "C:\COMMAND.COM" (the user's shell) on the key d, shows
// the result when the shell has ended, and ends on q.

#include <string>
#include <vector>

#include "platform/term/terminal.h"

namespace {

using platform::Platform;

void Screen(Platform& pf, const std::string& status) {
  auto& s = pf.Crt();
  s.TextBackground(1);
  s.TextColor(15);
  s.ClrScr();
  s.GotoXY(30, 1);
  s.Write("SHELL PROBE");
  s.GotoXY(3, 3);
  s.Write("d: DOS prompt   q: quit");
  s.GotoXY(3, 5);
  s.Write(status);
}

int ProbeMain(Platform& pf) {
  Screen(pf, "ready");
  for (;;) {
    const int k = pf.ReadKey();
    if (k == 'q') return 0;
    if (k == 'd') {
      pf.Crt().TextBackground(0);
      pf.Crt().TextColor(7);
      pf.Crt().ClrScr();
      const int r = pf.RunProgram("C:\\Command.COM", "");
      const platform::StartRecord& rec = pf.Starts().back();
      Screen(pf, "back from the shell: result " + std::to_string(r) + ", kind " +
                     std::to_string(static_cast<int>(rec.kind)));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  return platform::RunOnTerminal(
      argc, argv, [](Platform& pf, const std::vector<std::string>&) { return ProbeMain(pf); });
}
