// Numbers in decimal, appended to the bytes of a picture (sixel registers
// and run lengths, the colours and places of symbols).
#pragma once

#include <string>

namespace platform {

inline void AppendDecimal(std::string& out, unsigned v) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) out.push_back(digits[--n]);
}

}  // namespace platform
