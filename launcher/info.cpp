// The information screens: the About and credits boxes of the switches,
// the F1 box and the environment box of the main screen.
#include <string>
#include <string_view>

#include "launcher/kov.h"
#include "textui/boxes.h"

namespace kov {

namespace {

constexpr int kBlack = 0;
constexpr int kRed = 4;

// Red on black at (col,row) of the box; the cursor stays after the text.
void Line(Kov& k, int col, int row, std::string_view text) {
  textui::PutText(k.pf, col, row, kRed, kBlack, text);
}

std::string Dashes(int pairs) {
  std::string s;
  for (int i = 0; i < pairs; ++i) s += i == 0 ? "--" : " --";
  return s;
}

// The maker's telephone line: a number of the range kept for fiction.
constexpr const char* kPhone = "555-0142";

}  // namespace

void AboutBox(Kov& k) {
  auto& crt = k.pf.Crt();
  crt.TextColor(kRed);
  crt.TextBackground(kBlack);
  crt.ClrScr();
  textui::FrameBox(k.pf, 19, 7, 57, 21, kRed, kBlack, kBlack, " About ", " Press a Key ");
  Line(k, 3, 3, "KOV v2.0");
  Line(k, 3, 4, Dashes(12));
  Line(k, 3, 5, HelpNoticeLine());
  Line(k, 3, 6, "A Newer Version for you Today");
  Line(k, 3, 7, "The Logo:");
  Line(k, 3, 8, HelpNoticeLine());
  Line(k, 3, 9, "");
  Line(k, 3, 10, "");
  Line(k, 3, 11, "Any news on further products,");
  Line(k, 3, 12, std::string("phone ") + kPhone);
  Line(k, 15, 13, "THANX");
}

void CreditsBox(Kov& k) {
  textui::FrameBox(k.pf, 19, 7, 57, 22, kRed, kBlack, kBlack, " About ", " Press a Key ");
  Line(k, 3, 3, "KOV v2.0");
  Line(k, 3, 4, Dashes(12));
  Line(k, 3, 5, HelpNoticeLine());
  Line(k, 3, 6, "Programming by the KOV Crew");
  Line(k, 3, 7, "Credits to:");
  Line(k, 3, 8, "The Worm Wranglers");
  Line(k, 3, 9, "The Night Shift Testers");
  Line(k, 3, 10, "Thanx to:");
  Line(k, 3, 11, "Everyone on the Duke BBS");
  Line(k, 3, 12, "All who sent in a map");
  Line(k, 14, 14, "THANX TO GOD!");
}

void FreewareAboutBox(Kov& k) {
  textui::FrameBox(k.pf, 19, 7, 63, 23, kBlack, kRed, kBlack, " About ", " Press a Key ");
  Line(k, 3, 3, "KOV v2.0");
  Line(k, 3, 4, Dashes(14));
  Line(k, 3, 5, HelpNoticeLine());
  Line(k, 3, 6, "");
  Line(k, 3, 7, "The Logo:");
  Line(k, 3, 8, HelpNoticeLine());
  Line(k, 3, 9, "");
  Line(k, 3, 10, "Any news on further products,");
  Line(k, 3, 11, "see 'README.TXT',");
  Line(k, 3, 12, std::string("or phone ") + kPhone);
  Line(k, 3, 13, "In case yer haven't noticed, KOV is");
  Line(k, 3, 14, "used for Duke Nukem 3D...");
  Line(k, 20, 16, "THANX");
  k.pf.ReadKey();
}

// Each string as a full line from (3, 2 + i). Past the window's last row
// the position is refused and the string follows the previous line break,
// so the screen scrolls.
void EnvironmentBox(Kov& k) {
  auto& crt = k.pf.Crt();
  textui::FrameBox(k.pf, 1, 1, 80, 24, 14, 1, 4, " Environment Settings ", " Press a Key ");
  crt.TextColor(0);
  crt.TextBackground(4);
  const std::vector<std::string> env = k.pf.Environment();
  for (std::size_t i = 1; i <= env.size(); ++i) {
    crt.GotoXY(3, 2 + static_cast<int>(i));
    crt.WriteLn(env[i - 1]);
  }
}

void EnvironmentScreen(Kov& k) {
  EnvironmentBox(k);
  k.pf.ReadKey();
}

void CreditsSwitch(Kov& k) {
  CreditsBox(k);
  platform::Halt(0);
}

void AboutSwitch(Kov& k) {
  AboutBox(k);
  platform::Halt(0);
}

}  // namespace kov
