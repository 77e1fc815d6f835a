// readme: shows the suite's read-me text in an 80-column, 30-row colour text
// mode and scrolls it with the cursor keys until Esc. README.VOX names the
// text file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace readme {

inline constexpr std::size_t kTextBufferBytes = 63000;
inline constexpr int kViewRows = 24;
inline constexpr int kViewCols = 80;
inline constexpr int kMaxColumn = 1000;

int Run(platform::Platform& pf, const std::vector<std::string>& args);

// The loaded text split at its CR bytes: line 1 from the first byte; line k
// of 2 or more right after the (k-1)-th CR, its first byte never shown.
class ReadmeText {
 public:
  explicit ReadmeText(std::string bytes = {});
  int CrCount() const { return static_cast<int>(crs_.size()); }
  // The shown bytes of line k (1-based); empty past the end of the text.
  std::string_view Line(int k) const;
  // The largest top line: N - 23, at least 1.
  int MaxTop() const;
  // The 24 rows of 80 bytes that the view shows from top line top and first
  // column col (bytes 7 to 10 as the small square 0xFE).
  std::string View(int top, int col) const;

 private:
  std::string bytes_;
  std::vector<std::size_t> crs_;
};

}  // namespace readme
