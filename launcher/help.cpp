// The help pages: the public page of "/?" and the full page of "$RTUH",
// which is also what the printer check prints or saves.
#include <array>
#include <string>
#include <vector>

#include "launcher/kov.h"
#include "platform/dos/errors.h"

namespace kov {

namespace {

// The switches that only the full page names, written in a loop after its
// own line.
constexpr std::array<const char*, 3> kHiddenSwitches = {
    "$LNPD         : Skip the Password screen",
    "$KILH         : See the Current Password",
    "/$Byqqy       : Print all of this",
};

// The page's lines in order; public lines are on the "/?" page too.
std::vector<std::string> PageLines(bool full) {
  std::vector<std::string> page = {
      "KOV v2.0",
      HelpNoticeLine(),
      "",
      "Parms:",
      "      'KOV.EXE' [/?] [/N_PASSWORD] [/CREDITS] [/ABOUT] [/MOUSE]",
      "",
      "[/?]          : Yer looking at it",
      "[/N_PASSWORD] : Change the Password",
      "[/CREDITS]    : The Credits for KOV",
      "[/ABOUT]      : Notice on KOV",
      "[/MOUSE]      : Use Mouse Counter",
      "[/NOFONT]     : Uses normal fonts ( Use 'INSTKOV.EXE' to select font again )",
  };
  if (full) {
    page.emplace_back("$RTUH         : Yer looking at it too");
    for (const char* line : kHiddenSwitches) page.emplace_back(line);
    page.emplace_back("/$XqPux       : Does all of the $O...");
    page.emplace_back("              : stuff above");
  }
  page.emplace_back("");
  page.emplace_back("THANX");
  return page;
}

void WritePage(Kov& k, bool full) {
  auto& crt = k.pf.Crt();
  crt.TextColor(7);
  crt.TextBackground(0);
  crt.ClrScr();
  for (const std::string& line : PageLines(full)) crt.WriteLn(line);
}

}  // namespace

std::string HelpNoticeLine() {
  return "(c) 1997 OskaMarle Productions";
}

std::vector<std::string> FullHelpPage() {
  return PageLines(true);
}

void HelpPage(Kov& k) {
  WritePage(k, false);
}

void HiddenHelpPage(Kov& k) {
  WritePage(k, true);
}

void HelpSwitch(Kov& k) {
  HelpPage(k);
  platform::Halt(0);
}

void HiddenHelpSwitch(Kov& k) {
  HiddenHelpPage(k);
  platform::Halt(0);
}

}  // namespace kov
