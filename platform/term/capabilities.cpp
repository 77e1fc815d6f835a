/*
 * Fills one Capabilities value, with the charset from the environment's locale and the terminal's
 * abilities from terminfo. The charset is read first, so it is set even when terminfo has no entry
 * and the ANSI defaults are returned early. The terminfo lookups work on libtinfo's global
 * cur_term, which is put back before either return.
 */
#include "platform/term/capabilities.h"

#include <langinfo.h>
#include <locale.h>
#include <term.h>

#include <string>

#include "platform/term/charset.h"

namespace platform::term {

std::string LocaleCodeset() {
  // A locale object of its own: the program's global locale stays "C".
  locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return "ANSI_X3.4-1968";
  // Copied into a string before freelocale, as the returned text may not outlive the locale
  // object.
  std::string set = ::nl_langinfo_l(CODESET, loc);
  ::freelocale(loc);
  return set;
}

Capabilities ReadCapabilities(const char* term, int fd) {
  Capabilities c;
  c.term = term != nullptr ? term : "";
  c.codeset = LocaleCodeset();
  c.utf8 = IsUtf8(c.codeset);
  c.linuxConsole = c.term == "linux";
  TERMINAL* saved = cur_term;
  int err = 0;
  // With &err given, setupterm reports failure by its result; with a null pointer it would print a
  // message and exit the program.
  if (c.term.empty() || ::setupterm(c.term.c_str(), fd, &err) != 0) {
    cur_term = saved;
    c.addressable = true;
    c.colors = kAnsiTerminalColors;
    c.mouse = !c.linuxConsole;
    c.titleStart = "\x1b]2;";
    c.titleEnd = "\a";
    return c;
  }
  c.known = true;
  char cup[] = "cup";
  char colors[] = "colors";
  char kmous[] = "kmous";
  char bce[] = "bce";
  const char* addr = ::tigetstr(cup);
  c.addressable = addr != nullptr && addr != reinterpret_cast<char*>(-1);
  const int n = ::tigetnum(colors);
  // A missing count (-1) or a small one gives 8: 2 becomes 8, 256 stays 256.
  c.colors = n >= 16 ? n : 8;
  c.bce = ::tigetflag(bce) > 0;
  char tsl[] = "tsl";
  char fsl[] = "fsl";
  char hs[] = "hs";
  char xt[] = "XT";
  const auto str = [](char* name) -> std::string {
    const char* v = ::tigetstr(name);
    return v != nullptr && v != reinterpret_cast<char*>(-1) ? v : "";
  };
  if (::tigetflag(hs) > 0 && !str(tsl).empty() && !str(fsl).empty()) {
    c.titleStart = str(tsl);
    c.titleEnd = str(fsl);
  } else if (::tigetflag(xt) > 0) {
    c.titleStart = "\x1b]2;";
    c.titleEnd = "\a";
  }
  char csr[] = "csr";
  char indn[] = "indn";
  char rin[] = "rin";
  char smglr[] = "smglr";
  c.scrolls = !str(csr).empty() && !str(indn).empty() && !str(rin).empty();
  c.margins = c.scrolls && !str(smglr).empty();
  const char* mouse = ::tigetstr(kmous);
  // The Linux console reports the mouse only as gpm hands it over: there
  // the mouse is gpm's.
  c.mouse =
      !c.linuxConsole && mouse != nullptr && mouse != reinterpret_cast<char*>(-1) && *mouse != '\0';
  // cur_term must point elsewhere before del_curterm frees this entry, or it would be left
  // dangling.
  TERMINAL* mine = cur_term;
  cur_term = saved;
  ::del_curterm(mine);
  return c;
}

}  // namespace platform::term
