#include "launcher/kov.h"

namespace kov {

void MapPicker(Kov&) {}
void ListMapFiles(Kov&) {}

}  // namespace kov
