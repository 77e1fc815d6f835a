// A screen-font program (BLOODY.COM, GREEK.COM, MEDIEVAL.COM, MIDEVIL.COM,
// SCRIBBLE.COM): one source, built once per face with KOV_FONT_FACE set.
#include "fonts/fonts.h"
#include "fonts/machine.h"

int main(int argc, char** argv) {
  return fonts::RunWithoutScreen(argc, argv, [](platform::Platform& pf, const auto& args) {
    return fonts::Run(pf, args, fonts::Face::KOV_FONT_FACE);
  });
}
