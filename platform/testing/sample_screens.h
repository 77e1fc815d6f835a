// A screen as the programs draw them, for the renderer's tests and the
// benchmark: a double frame in white on blue with a yellow title, option
// lines in light green, a blinking red line on grey, a row of code page 437
// glyphs, and a bottom line in black on cyan.
#pragma once

#include <string>

#include "platform/screen.h"

namespace platform::testing {

inline void DrawFramedScreen(Screen& s) {
  s.TextBackground(1);
  s.TextColor(15);
  s.ClrScr();
  s.GotoXY(1, 1);
  s.Write("\xC9" + std::string(78, '\xCD') + "\xBB");
  for (int row = 2; row <= 23; ++row) {
    s.GotoXY(1, row);
    s.Write("\xBA");
    s.GotoXY(80, row);
    s.Write("\xBA");
  }
  s.GotoXY(1, 24);
  s.Write("\xC8" + std::string(78, '\xCD') + "\xBC");
  s.TextColor(14);
  s.GotoXY(31, 1);
  s.Write(" Main Menu \xAF\xAF ");
  s.TextColor(10);
  for (int row = 4; row <= 18; row += 2) {
    s.GotoXY(5, row);
    s.Write("Option line " + std::to_string(row) + " \xAF\xAF value");
  }
  s.TextColor(4 + 16);
  s.TextBackground(7);
  s.GotoXY(10, 20);
  s.Write(std::string(" \xAF \x92") + "borting... ");
  s.TextColor(10);
  s.TextBackground(0);
  s.GotoXY(10, 22);
  s.Write("\xDA\xC4\xBF \xB0\xB1\xB2\xDB \x01\x02\x03\x7F ");
  s.TextBackground(3);
  s.TextColor(0);
  s.GotoXY(1, 25);
  s.Write(" Esc = Exit ");
  s.GotoXY(5, 21);
}

}  // namespace platform::testing
