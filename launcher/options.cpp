#include "launcher/kov.h"

namespace kov {

void PlayersPrompt(Kov&) {}
void TypeOfPlayPrompt(Kov&) {}
void LinkPrompt(Kov&) {}
void SerialDialog(Kov&) {}
void ModemDialog(Kov&) {}
void MonstersPrompt(Kov&) {}
void WarpPrompt(Kov&) {}
void SkillPrompt(Kov&) {}
void RecordPrompt(Kov&) {}
void RespawnPrompt(Kov&) {}
void NamePrompt(Kov&) {}

}  // namespace kov
