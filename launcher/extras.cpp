// The joke titles, the worms corner, the cheat entry and the New Year's Eve
// screen saver.
#include <string>
#include <vector>

#include "launcher/kov.h"
#include "launcher/start.h"
#include "platform/dos/files.h"
#include "textui/boxes.h"
#include "textui/lineedit.h"
#include "textui/mouse.h"

namespace kov {

const std::array<const char*, 44>& WormsTitles() {
  static constexpr std::array<const char*, 44> kTitles = {
      "The Worms Have Turned",
      "War Of The Worms",
      "Star Worms",
      "Worms Of The Lost Ark",
      "The Empire Worms Back",
      "Return Of The Worms",
      "Attack Of The Killer Worms",
      "A Fistful Of Worms",
      "For A Few Worms More",
      "The Good, The Bad And The Wormy",
      "Night Of The Living Worms",
      "Dawn Of The Worms",
      "Worms Of The Round Table",
      "Honey, I Shrunk The Worms",
      "Worms In Black",
      "The Wormfather",
      "Wormageddon",
      "Close Encounters Of The Wormy Kind",
      "2001: A Worm Odyssey",
      "Worm Wars: A New Hope",
      "The Silence Of The Worms",
      "Dial W For Worms",
      "Raiders Of The Lost Worm",
      "Worminator 2: Judgment Day",
      "Wormbusters",
      "Back To The Worms",
      "Indiana Worms And The Temple Of Doom",
      "The Worm Strikes Back",
      "Invasion Of The Worm Snatchers",
      "Twenty Thousand Worms Under The Sea",
      "Journey To The Centre Of The Worm",
      "Gone With The Worms",
      "The Wizard Of Worms",
      "Lord Of The Worms",
      "Murder On The Worm Express",
      "Planet Of The Worms",
      "The Day The Worms Stood Still",
      "It Came From The Wormhole",
      "Das Worm",
      "Apocalypse Worm",
      "Full Metal Worm",
      "Jurassic Worms",
      "Independence Day Of The Worms",
      "Mission: Wormpossible",
  };
  return kTitles;
}

void WormsTitle(Kov& k) {
  auto& crt = k.pf.Crt();
  k.pf.Randomize();
  crt.WriteLn(WormsTitles()[static_cast<std::size_t>(k.pf.Random(44))]);
  k.pf.Delay(2000);
  crt.ClrScr();
}

void NewYearSaver(Kov& k) {
  const platform::DateTime today = k.pf.Now();
  if (today.month != 12 || today.day != 31) return;
  // A saver that is there but cannot be started says why in a box, whose
  // key is the one awaited here.
  if (!RunGameProgram(k, "ss\\newyear.exe", "")) k.pf.ReadKey();
}

namespace {

// The box that the worms corner shows its titles in.
void WormsBox(Kov& k) {
  textui::FrameBox(k.pf, 9, 10, 71, 14, 14, 1, 4, " Worms ", " Please Wait ");
}

// The six titles the worms corner shows before the worms are busy.
constexpr int kTitlesInARow = 6;

// The keys that open the cheat form after the click, in order.
constexpr int kCheatKeys[] = {8, ' ', '~'};

// The eleven lines of the proof file for a name.
std::vector<std::string> ProofLines(const std::string& name) {
  return {"This is proof, that " + name + " has found the cheat in KOV v2.0",
          "Name    : " + name,
          "Age     : ",
          "Sex     : ",
          "Adress  : ",
          "",
          "",
          "",
          "",
          "Tel     : ",
          "KOV $RTUH"};
}

}  // namespace

void WormsTitleBox(Kov& k) {
  WormsBox(k);
  k.pf.Crt().TextColor(12);
  k.pf.Crt().TextBackground(2);
  k.pf.Crt().GotoXY(3, 3);
  WormsTitle(k);
  textui::MouseShow(k.pf);
}

void WormsBusyBox(Kov& k) {
  WormsBox(k);
  textui::PutText(k.pf, 3, 3, 14, 1, "The Worms Are Busy!!!");
  k.pf.Delay(2000);
  k.wormsCounter = 0;
}

void WormsCorner(Kov& k) {
  if (k.wormsCounter < kTitlesInARow) {
    ++k.wormsCounter;
    WormsTitleBox(k);
  } else {
    WormsBusyBox(k);
  }
}

void CheatCorner(Kov& k) {
  for (int key : kCheatKeys)
    if (k.pf.ReadKey() != key) return;
  platform::TextFile dirs(k.pf, "dirs.vlx");
  if (dirs.TryReset() != 0) return;
  dirs.Close();
  CheatForm(k);
  k.pf.ReadKey();
}

void CheatForm(Kov& k) {
  auto& crt = k.pf.Crt();
  textui::FrameBox(k.pf, 1, 1, 80, 24, 14, 1, 4, " KOV v2.0 Cheat Entry ", " Fill Out ");
  crt.TextColor(0);
  crt.TextBackground(4);
  crt.GotoXY(3, 3);
  crt.WriteLn("Well, Yer have found the cheat in KOV v2.0");
  crt.GotoXY(3, 4);
  crt.WriteLn("Please Enter Yer Name?");
  textui::EditLine(k.pf, 4, 5, k.menu.playerName, 12);
  crt.GotoXY(3, 6);
  crt.WriteLn("Please Wait...");
  crt.GotoXY(3, 7);
  // The proof replaces an older one only when it is written whole; a drive
  // that refuses it is named here and the older proof stays.
  const int refused = WriteWholeTextFile(k, "\\KOV.VOX", ProofLines(k.menu.playerName));
  if (refused != 0) crt.WriteLn(CannotWriteLine("\\KOV.VOX", refused));
  if (k.menu.playerName == kAuthorName) {
    crt.GotoXY(3, 8);
    crt.WriteLn("No wonder yer found this, OSKA");
    crt.GotoXY(3, 9);
    crt.WriteLn("KOV v2.0");
  }
  if (refused == 0) {
    crt.GotoXY(3, 10);
    crt.WriteLn("Have a look at \\KOV.VOX");
  }
}

}  // namespace kov
