// What the terminal can do, from its terminfo description (libtinfo) and
// the locale: colours, mouse reports, cursor addressing, its charset.
#pragma once

#include <string>

namespace platform::term {

// A terminal that terminfo has no description for (one named after an
// emulator this machine does not know, or none named) is taken as the ANSI
// terminal every emulator of the last twenty years is: cursor addressing,
// erasing, 16 colours, xterm's mouse reports in SGR form, the alternate
// screen and xterm's title. One described without cursor addressing (dumb)
// cannot show a screen.
// The colours of the ANSI terminal that an undescribed one is taken for.
inline constexpr int kAnsiTerminalColors = 16;

struct Capabilities {
  std::string term;           // $TERM
  bool known = false;         // terminfo has an entry for it
  bool addressable = false;   // it can place the cursor: else plain lines
  int colors = 8;             // 8, 16, 256 or more
  bool mouse = false;         // it reports the mouse (xterm's protocol)
  bool linuxConsole = false;  // the Linux console: the mouse comes from gpm
  bool bce = false;           // erasing fills with the background colour
  bool scrolls = false;       // a scrolling region, scrolled by a count up and down
  bool margins = false;       // left and right margins too
  // What sets the terminal's title, before and after the text (terminfo's
  // tsl and fsl, or xterm's title for a description that says XT); empty
  // where it has none.
  std::string titleStart, titleEnd;
  std::string codeset = "UTF-8";  // the locale's character set
  bool utf8 = true;

  // The screen is drawn (else the program's text goes out as plain lines).
  bool Draws() const { return addressable; }
};

// The description of term (nullptr or "": none) for the terminal on fd,
// with the locale's charset.
Capabilities ReadCapabilities(const char* term, int fd);

// The charset of the locale the environment names (LC_ALL, LC_CTYPE,
// LANG), as nl_langinfo(CODESET) gives it; "ANSI_X3.4-1968" for "C".
std::string LocaleCodeset();

}  // namespace platform::term
