/*
 * Reads the screen model back as strings, as raw bytes or as UTF-8 through the font. Rows count
 * from 1.
 */
#include "platform/headless/screen_text.h"

#include <sstream>

namespace platform::headless {

std::string Text(const Screen& screen, int col, int row, int len) {
  std::string out;
  for (int i = 0; i < len; ++i) out.push_back(static_cast<char>(screen.At(col + i, row).ch));
  return out;
}

std::string DrawnRow(const Screen& screen, const ScreenFont& font, int row) {
  std::string out;
  for (unsigned char b : screen.RowBytes(row)) out += font.Utf8(b);
  return out;
}

std::string Dump(const Screen& screen) {
  std::ostringstream out;
  for (int row = 1; row <= screen.Rows(); ++row) {
    out << (row < 10 ? " " : "") << row << '|' << screen.RowBytes(row) << "|\n";
  }
  return out.str();
}

std::string TrimmedRow(const Screen& screen, int row) {
  std::string s = screen.RowBytes(row);
  // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so everything is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Blank rows between used ones stay as empty strings, so element i is still row from + i.
std::vector<std::string> Lines(const Screen& screen, int from) {
  std::vector<std::string> rows;
  for (int row = from; row <= screen.Rows(); ++row) rows.push_back(TrimmedRow(screen, row));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace platform::headless
