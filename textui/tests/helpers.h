// Shared helpers for the toolkit's tests.
#pragma once

#include <string>

#include "platform/headless/headless.h"

namespace textuitest {

// Attribute of the background pattern that nothing of the toolkit writes.
inline constexpr std::uint8_t kPatternAttr = 0x1E;

// Covers the screen with '.' in yellow on blue (every cell but the last,
// which would scroll), then sets the whole screen as window, cursor (1,1).
inline void FillPattern(platform::HeadlessPlatform& pf) {
  auto& crt = pf.Crt();
  crt.Window(1, 1, crt.Cols(), crt.Rows());
  crt.SetTextAttr(kPatternAttr);
  crt.Write(std::string(static_cast<std::size_t>(crt.Cols() * crt.Rows() - 1), '.'));
  crt.Window(1, 1, crt.Cols(), crt.Rows());
}

// True when the cell still shows the pattern.
inline bool Untouched(const platform::HeadlessPlatform& pf, int col, int row) {
  return pf.Text(col, row, 1) == "." && pf.AttrAt(col, row) == kPatternAttr;
}

// An extended key as the keyboard buffer holds it.
inline std::string Ext(int scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

}  // namespace textuitest
