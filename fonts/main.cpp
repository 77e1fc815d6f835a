// A screen-font program (BLOODY.COM, GREEK.COM, MEDIEVAL.COM, MIDEVIL.COM,
// SCRIBBLE.COM): one source, built once per face with KOV_FONT_FACE set.
#include "fonts/fonts.h"
#include "fonts/machine.h"
#include "host/command_line.h"

int main(int argc, char** argv) {
  const host::Usage usage{
      fonts::ProgramName(fonts::Face::KOV_FONT_FACE),
      "",
      "A screen-font program of KOV v2.0: loads its character set into this terminal,\n"
      "where every program of the suite then draws with it until a text mode set gives\n"
      "the standard set back. It says nothing unless the set could not be kept.\n",
      "  none: the command line is not read\n",
      {host::kDrivesEnvironment, host::kFontEnvironment},
  };
  // Answered before the machine exists, so --help and --version attach no font store and load no
  // set.
  if (const auto answered = host::AnswerHostOptions(argc, argv, usage)) return *answered;
  // The macro is pasted in as an enumerator: with kGreek it reads fonts::Face::kGreek, and a name
  // outside the enum stops the build. The lambda therefore has nothing to capture.
  return fonts::RunWithoutScreen(argc, argv, [](platform::Platform& pf, const auto& args) {
    return fonts::Run(pf, args, fonts::Face::KOV_FONT_FACE);
  });
}
