// A distribution on the headless machine, for rulan's tests: C:\DIST holds
// rulan.dat, install.cfg, the two extractors and logo.exe; its folder
// KOVFILES holds the ten shipped files and the modem list. The current
// directory is C:\DIST.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/rulan.h"
#include "platform/headless/headless.h"

namespace rulantest {

inline std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

inline constexpr std::array<const char*, 10> kNames = {
    "$1$1$1", "KOV", "KOV", "KOV", "KOV", "INSTKOV", "UNINSTAL", "README", "README", "LOGO"};

struct Dist {
  std::vector<std::string> rulanDat = {"1",
                                       "KOV v2.0",
                                       "C:\\GAME",
                                       "",
                                       "0",
                                       "",
                                       "KOV v2.0",
                                       "",
                                       "The front end for Duke Nukem 3D",
                                       "",
                                       "Choose the game's directory",
                                       "",
                                       "below and press Enter.",
                                       "",
                                       "KOV v2.0 is installed.",
                                       "Now run INSTKOV.EXE."};
  std::string sourceDir = "KOVFILES";
};

// The bytes of a shipped file: its name and slot, and enough bytes to take
// more than one block.
inline std::string Content(int slot) {
  std::string s = "slot " + std::to_string(slot + 1) + " " + kNames[static_cast<std::size_t>(slot)];
  while (s.size() < 2048 + 100 * static_cast<std::size_t>(slot))
    s += static_cast<char>(s.size() * 31);
  return s;
}

// A text written to the screen and where its first byte went.
struct Written {
  std::string text;
  int col = 0, row = 0;
};

class RulanTest : public ::testing::Test {
 public:
  RulanTest() {
    LayOut();
    pf.Crt().SetWriteObserver(&RulanTest::Observe, this);
  }
  ~RulanTest() override { pf.Crt().SetWriteObserver(nullptr, nullptr); }

  void LayOut(const Dist& d = {}) {
    pf.WriteHostFile("DIST\\rulan.dat", Crlf(d.rulanDat));
    std::vector<std::string> cfg = {d.sourceDir};
    cfg.insert(cfg.end(), kNames.begin(), kNames.end());
    pf.WriteHostFile("DIST\\install.cfg", Crlf(cfg));
    for (int slot = 0; slot < rulan::kSlots; ++slot) pf.WriteHostFile(Shipped(slot), Content(slot));
    pf.WriteHostFile("DIST\\KOVFILES\\modems.v_x",
                     Crlf({";", "Hayes Optima 28.8", "AT&F", "ATH0"}));
    pf.WriteHostFile("DIST\\_setup.dll", "font extractor");
    pf.WriteHostFile("DIST\\_ss.dll", "saver extractor");
    pf.WriteHostFile("DIST\\logo.exe", "logo viewer");
    EXPECT_EQ(pf.Fs().ChDir("C:\\DIST"), 0);
  }

  static std::string Shipped(int slot) {
    return std::string("DIST\\KOVFILES\\") + kNames[static_cast<std::size_t>(slot)] +
           rulan::Slots()[static_cast<std::size_t>(slot)].shipped;
  }

  // Runs rulan; kScriptEnd when it waited for a key past the script.
  static constexpr int kScriptEnd = -1;
  int Run(std::vector<std::string> args = {std::string(rulan::kSwitch)}) {
    try {
      return rulan::Run(pf, args);
    } catch (const platform::ScriptExhausted&) {
      return kScriptEnd;
    }
  }
  // The keys of a plain installation: past the presence check, the field
  // as it is, any key to go on.
  void TypeInstall(std::string_view field = "\r") {
    pf.TypeKeys("x");
    pf.TypeKeys(field);
    pf.TypeKeys(" ");
  }

  std::string Row(int row) const { return pf.TrimmedRow(row); }
  std::string Screen() const { return pf.Dump(); }

  // The rows written so far with their first byte at (col,row).
  bool WroteAt(std::string_view text, int col, int row) const {
    for (const auto& w : log)
      if (w.text == text && w.col == col && w.row == row) return true;
    return false;
  }

  platform::HeadlessPlatform pf;
  std::vector<Written> log;
  std::function<void(const Written&)> onWrite;  // called before each write

 private:
  static void Observe(void* ctx, std::string_view bytes, int col, int row) {
    auto* self = static_cast<RulanTest*>(ctx);
    self->log.push_back({std::string(bytes), col, row});
    if (self->onWrite) self->onWrite(self->log.back());
  }
};

}  // namespace rulantest
