// The one-line editor.
#pragma once

#include <string>

#include "platform/platform.h"

namespace textui {

enum class EditColours {
  kCaller,     // the launcher's: writes in the colours in force
  kInstaller,  // the installer's: sets yellow on red first
};

// Edits value in place in a field of max + 2 cells at (x,y) of the current
// window. Enter keeps, Esc clears. Letters are stored as capitals.
void EditLine(platform::Platform& pf, int x, int y, std::string& value, int max,
              EditColours colours = EditColours::kCaller);

}  // namespace textui
