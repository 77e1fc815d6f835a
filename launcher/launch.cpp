#include "launcher/kov.h"

namespace kov {

void LaunchSinglePlayer(Kov&) {}
void LaunchFakeMulti(Kov&) {}
void LaunchMultiplayer(Kov&) {}
void WriteCommitDat(Kov&) {}
void RunCommit(Kov&) {}

}  // namespace kov
