// Lines as a line-by-line program leaves them on the screen: each wrapped
// at the screen's width, each row without its trailing blanks (as
// HeadlessPlatform::Lines gives them).
#pragma once

#include <string>
#include <vector>

namespace platform::testing {

inline std::vector<std::string> ScreenRows(const std::vector<std::string>& lines,
                                           std::size_t cols = 80) {
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    for (std::size_t at = 0; at == 0 || at < line.size(); at += cols) {
      std::string row = line.substr(at, cols);
      row.erase(row.find_last_not_of(' ') + 1);
      rows.push_back(row);
    }
  }
  return rows;
}

}  // namespace platform::testing
