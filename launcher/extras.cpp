// The joke titles and the New Year's Eve screen saver.
#include "launcher/kov.h"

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
  k.pf.RunProgram("ss\\newyear.exe", "");
  k.pf.ReadKey();
}

}  // namespace kov
