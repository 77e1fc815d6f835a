#include "launcher/kov.h"

namespace kov {

void LaunchSetup(Kov&) {}
void SelectMode(Kov&) {}
void GameHelp(Kov&) {}
void LaunchBuild(Kov&) {}
void LaunchEditArt(Kov&) {}

}  // namespace kov
