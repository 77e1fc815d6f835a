// The screen model read back as a test sees it: rows of code page 437
// bytes, attributes, the rows a line-by-line program wrote, and rows as a
// terminal would draw them with the loaded character set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/font/screen_font.h"
#include "platform/screen.h"

namespace platform::headless {

std::string Text(const Screen& screen, int col, int row, int len);
// An absolute row as the terminal would draw it, as UTF-8.
std::string DrawnRow(const Screen& screen, const ScreenFont& font, int row);
// All rows, numbered, for failure messages.
std::string Dump(const Screen& screen);
// A row without its trailing blanks, and the rows so from `from` down to
// the last one that holds anything.
std::string TrimmedRow(const Screen& screen, int row);
std::vector<std::string> Lines(const Screen& screen, int from);

}  // namespace platform::headless
