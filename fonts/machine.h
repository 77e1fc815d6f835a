// The machine a font program runs on. A DOS font program changes the
// VGA's character set and nothing on the screen, so this machine never
// draws, takes no keys and leaves the terminal's modes alone: the screen of
// the program that started it stays as it was. It keeps the character set
// of the terminal it runs in, as the terminal back end does; what a program
// writes goes to standard error as plain lines.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fonts {

using Entry = std::function<int(platform::Platform&, const std::vector<std::string>&)>;

int RunWithoutScreen(int argc, char** argv, const Entry& entry);

}  // namespace fonts
