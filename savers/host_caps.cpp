/*
 * Finds out what the terminal can show and where the program lies on the DOS drives.
 * HostDisplayCaps joins three separate probes of the environment, terminfo and locale, and keeps
 * nothing between calls. HostHomeFolder compares the running program's host path with each drive's
 * root.
 */
#include "savers/host_caps.h"

#include <langinfo.h>
#include <locale.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/term/capabilities.h"

namespace savers {

namespace {

int TerminalColours() {
  const char* colorterm = std::getenv("COLORTERM");
  if (colorterm != nullptr &&
      (std::string_view(colorterm) == "truecolor" || std::string_view(colorterm) == "24bit"))
    return 16777216;
  int err = 0;
  // A terminal without a description is taken as the ANSI one.
  if (setupterm(nullptr, STDOUT_FILENO, &err) != 0) return platform::term::kAnsiTerminalColors;
  char name[] = "colors";
  const int colours = tigetnum(name);
  del_curterm(cur_term);
  // tigetnum gives a negative number for a missing capability, which becomes 0 here.
  return colours > 0 ? colours : 0;
}

bool LocaleIsUtf8() {
  // A locale object of its own reads the user's settings without changing the locale of the
  // process.
  const locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return false;
  const char* codeset = nl_langinfo_l(CODESET, loc);
  const bool utf8 = codeset != nullptr &&
                    (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  freelocale(loc);
  return utf8;
}

// The Linux console draws with a font of 256 or 512 glyphs, braille not
// among them.
bool FontHasBraille() {
  const char* term = std::getenv("TERM");
  return term == nullptr || !std::string_view(term).starts_with("linux");
}

}  // namespace

DisplayCaps HostDisplayCaps() {
  return DisplayCaps{TerminalColours(), LocaleIsUtf8(), FontHasBraille()};
}

std::string HostHomeFolder(const platform::DosFs& dos) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec || dir.empty()) return {};
  std::string home;
  std::size_t deepest = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!dos.HasDrive(letter)) continue;
    const fs::path root = fs::weakly_canonical(dos.DriveRoot(letter), ec);
    if (ec) continue;
    // Compared part by part, so that a root /srv/c does not match /srv/cd.
    std::vector<std::string> rootParts, dirParts;
    for (const fs::path& p : root) {
      if (!p.empty()) rootParts.push_back(p.string());
    }
    for (const fs::path& p : dir) {
      if (!p.empty()) dirParts.push_back(p.string());
    }
    if (dirParts.size() < rootParts.size() ||
        !std::equal(rootParts.begin(), rootParts.end(), dirParts.begin()))
      continue;
    // Between roots of equal depth the earlier letter stays.
    if (!home.empty() && rootParts.size() <= deepest) continue;
    deepest = rootParts.size();
    home = std::string(1, letter) + ":";
    for (std::size_t i = rootParts.size(); i < dirParts.size(); ++i) home += "\\" + dirParts[i];
    // A program in the root itself gives "C:\", not a bare "C:".
    if (home.size() == 2) home += "\\";
  }
  return home;
}

}  // namespace savers
