// A ready launcher on the headless machine for the option prompts, the map
// picker, the launches and the tools: the installation of fixture.h with
// all option files present and empty, as start-up leaves them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/kov.h"
#include "launcher/tests/fixture.h"
#include "platform/dos.h"
#include "platform/headless.h"

namespace kovtest {

inline std::string OptionPath(int digit) {
  return "DUKE3D\\DUKEDAT\\$000" + std::to_string(digit) + ".dat";
}

// The font program's start, as GameTest::Started lists it.
inline std::string FontStart() {
  return "C:\\DUKE3D\\FONTS\\KOVFONT.COM|";
}

// A text written to the screen: where its first byte went (absolute).
struct Written {
  std::string text;
  int col = 0, row = 0;
};

class GameTest : public ::testing::Test {
 protected:
  GameTest() {
    LayOut(pf);
    for (int d = 0; d <= 8; ++d) pf.WriteHostFile(OptionPath(d), "");
    k = ReadyState(pf);
    pf.Crt().SetWriteObserver(&GameTest::Observe, this);
  }
  ~GameTest() override { pf.Crt().SetWriteObserver(nullptr, nullptr); }

  std::string Opt(int digit) const { return pf.ReadHostFile(OptionPath(digit)); }
  void SetOpt(int digit, std::string_view bytes) { pf.WriteHostFile(OptionPath(digit), bytes); }

  // Whether text was written with its first byte at (col,row) of the screen.
  bool WroteAt(std::string_view text, int col, int row) const {
    for (const auto& w : log)
      if (w.text == text && w.col == col && w.row == row) return true;
    return false;
  }
  bool Wrote(std::string_view text) const {
    for (const auto& w : log)
      if (w.text == text) return true;
    return false;
  }
  bool OnScreen(std::string_view text) const { return pf.Dump().find(text) != std::string::npos; }

  // The programs started, as "PROGRAM|command line".
  std::vector<std::string> Started() const {
    std::vector<std::string> out;
    for (const auto& s : pf.Starts()) out.push_back(s.program + "|" + s.commandLine);
    return out;
  }
  // The screen column where a box from x1 to x2 sets its title.
  static int TitleCol(int x1, int x2, std::string_view title) {
    return x1 + (x2 - x1 + 1 - static_cast<int>(title.size())) / 2 - 1;
  }
  static std::string Font() { return FontStart(); }

  // Runs body and gives the exit code of the program's end; -1 when the
  // program did not end.
  static int EndCode(const std::function<void()>& body) {
    try {
      body();
    } catch (const platform::ProgramEnd& end) {
      return end.code;
    }
    return -1;
  }

  platform::HeadlessPlatform pf;
  std::unique_ptr<kov::Kov> k;
  std::vector<Written> log;

 private:
  static void Observe(void* ctx, std::string_view bytes, int col, int row) {
    static_cast<GameTest*>(ctx)->log.push_back({std::string(bytes), col, row});
  }
};

}  // namespace kovtest
