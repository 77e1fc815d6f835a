// A program for the font programs' end-to-end tests. It shows the bytes that
// the suite's texts use as letters, and on a key:
//   f  starts the font program named by its first word, then redraws;
//   n  starts the program named by its second word (itself, for a program
//      of the same terminal that starts after the font was loaded);
//   r  sets the text mode, as the BIOS does, which loads the standard font;
//   q  ends.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/term/terminal.h"

namespace {

void Draw(platform::Platform& pf, int round) {
  auto& crt = pf.Crt();
  crt.TextColor(7);
  crt.TextBackground(0);
  crt.ClrScr();
  crt.WriteLn(" \xAF \x92\xE1orting... \xE4 \xC9\xCD\xBB\xB2\xFE");
  crt.WriteLn("probe " + std::to_string(round));
}

int Probe(platform::Platform& pf, const std::vector<std::string>& args) {
  int round = 0;
  Draw(pf, round);
  for (;;) {
    const int key = pf.ReadKey();
    if (key == 'q') return 0;
    if (key == 'f' && !args.empty()) pf.RunProgram(args[0], "");
    if (key == 'n' && args.size() > 1) pf.RunProgram(args[1], "");
    if (key == 'r') {
      pf.Crt().SetMode(pf.Crt().Mode());
      pf.Font().LoadRomFont();
    }
    Draw(pf, ++round);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return platform::RunOnTerminal(argc, argv, Probe);
}
