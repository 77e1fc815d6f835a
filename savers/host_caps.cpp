#include "savers/host_caps.h"

#include <langinfo.h>
#include <locale.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace savers {

namespace {

int TerminalColours() {
  const char* colorterm = std::getenv("COLORTERM");
  if (colorterm != nullptr &&
      (std::string_view(colorterm) == "truecolor" || std::string_view(colorterm) == "24bit"))
    return 16777216;
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != 0) return 0;
  char name[] = "colors";
  const int colours = tigetnum(name);
  del_curterm(cur_term);
  return colours > 0 ? colours : 0;
}

bool LocaleIsUtf8() {
  const locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return false;
  const char* codeset = nl_langinfo_l(CODESET, loc);
  const bool utf8 = codeset != nullptr &&
                    (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  freelocale(loc);
  return utf8;
}

}  // namespace

DisplayCaps HostDisplayCaps() {
  return DisplayCaps{TerminalColours(), LocaleIsUtf8()};
}

}  // namespace savers
