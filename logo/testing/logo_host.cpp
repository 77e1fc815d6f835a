// A stand-in for the programs that start `logo`, for the end-to-end tests:
// a framed text screen; "l" runs C:\LOGO.EXE with the picture named on the
// command line (as the launcher does), then the next key read is shown on
// the screen, so that a test sees the screen come back whole and the key
// that stopped the fade arrive here; "q" ends. With --now as its first
// word it runs the viewer at once, for a terminal that a test cannot type
// into.
#include <string>
#include <vector>

#include "platform/term/terminal.h"

namespace {

void Draw(platform::Platform& pf, const std::string& status) {
  platform::Screen& s = pf.Crt();
  s.TextBackground(1);
  s.TextColor(15);
  s.ClrScr();
  s.GotoXY(1, 1);
  s.Write("\xC9" + std::string(78, '\xCD') + "\xBB");
  for (int row = 2; row <= 24; ++row) {
    s.GotoXY(1, row);
    s.Write("\xBA");
    s.GotoXY(80, row);
    s.Write("\xBA");
  }
  s.GotoXY(1, 25);
  s.Write("\xC8" + std::string(78, '\xCD'));
  s.GotoXY(35, 1);
  s.Write(" LOGO HOST ");
  s.GotoXY(3, 3);
  s.Write("l = See Logo   q = Quit");
  s.GotoXY(3, 5);
  s.Write(status);
}

int Host(platform::Platform& pf, const std::vector<std::string>& args) {
  std::vector<std::string> words = args;
  const bool now = !words.empty() && words[0] == "--now";
  if (now) words.erase(words.begin());
  const std::string picture = words.empty() ? "$1$1$1.pcx" : words[0];
  Draw(pf, "ready");
  for (bool first = true;; first = false) {
    const int k = now && first ? 'l' : pf.ReadKey();
    if (k == 'q') return 0;
    if (k != 'l') continue;
    pf.RunProgram("C:\\LOGO.EXE", " " + picture);
    Draw(pf, "back");
    const int next = pf.ReadKey();
    Draw(pf, "back, key " + std::to_string(next));
  }
}

}  // namespace

int main(int argc, char** argv) {
  return platform::RunOnTerminal(argc, argv, Host);
}
