// Small steps that the option prompts, the map picker, the launches and the
// game's tools share.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "launcher/kov.h"
#include "platform/dos/files.h"
#include "textui/boxes.h"

namespace kov {

// Rewrites option file 0..9 whole with the given lines (none: zero bytes).
// A file that cannot be written ends the program with the run-time error.
inline void WriteOptionFile(Kov& k, int digit, std::initializer_list<std::string_view> lines) {
  platform::TextFile f(k.pf, OptionFilePath(k, digit));
  f.Rewrite();
  for (std::string_view line : lines) f.WriteLn(line);
  f.Close();
}

// Text at (x,y) of the current window in the colours in force.
inline void WriteAt(Kov& k, int x, int y, std::string_view text) {
  k.pf.Crt().GotoXY(x, y);
  k.pf.Crt().Write(text);
}

// The short box shown before a program is started: frame yellow on blue,
// red inside, the text as a line at (3,3) in black on red.
inline void WaitBox(Kov& k, std::string title, std::string_view text,
                    std::string footer = " Please Wait ") {
  textui::FrameBox(k.pf, 19, 10, 50, 14, 14, 1, 4, std::move(title), std::move(footer));
  textui::PutText(k.pf, 3, 3, 0, 4, {});
  k.pf.Crt().WriteLn(text);
}

// The whole screen as the window, light grey on black, cleared: the screen
// as a started program finds it.
inline void ClearForProgram(Kov& k) {
  auto& crt = k.pf.Crt();
  crt.Window(1, 1, 80, 25);
  crt.TextBackground(0);
  crt.TextColor(7);
  crt.ClrScr();
}

}  // namespace kov
