// Texts that the suite's programs share.
#pragma once

#include <string>

namespace textui {

// " \xAF \x92borting..."
inline std::string AbortLine() {
  return std::string(" \xAF \x92") + "borting...";
}
// " \xAF \x92\xE1orting..."
inline std::string AbortLineAlt() {
  return std::string(" \xAF \x92\xE1") + "orting...";
}
// The error box's form, without the leading blank.
inline std::string AbortLineBox() {
  return std::string("\xAF \x92\xE1") + "orting...";
}

// The maker's one-line notice: the main screen's row 6 and KOV.INI line 10.
inline std::string MakerNotice() {
  return "KOV v2.0 (c) 1997 OskaMarle Productions - Freeware";
}
// The maker's name line that the password gate writes when it is skipped.
inline std::string MakerName() {
  return "OskaMarle Productions";
}

}  // namespace textui
