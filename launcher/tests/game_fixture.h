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
#include "platform/dos/errors.h"
#include "platform/headless/headless.h"

namespace kovtest {

inline std::string OptionPath(int digit) {
  return "DUKE3D\\DUKEDAT\\$000" + std::to_string(digit) + ".dat";
}

// The font program's start, as GameTest::Started lists it.
inline std::string FontStart() {
  return "C:\\DUKE3D\\FONTS\\KOVFONT.COM|";
}

// A text written to the screen: where its first byte went (absolute), and
// the attribute it was written in (text colour + 16 * background).
struct Written {
  std::string text;
  int col = 0, row = 0;
  int attr = 0;
};

// Attributes the launcher's boxes use.
inline constexpr int kYellowOnBlue = 0x1E;  // the frames of prompts and wait boxes
inline constexpr int kBlackOnRed = 0x40;    // their contents; the error box's frame
inline constexpr int kRedOnBlack = 0x04;    // the texts of error and message boxes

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

  // Whether text was written with its first byte at (col,row) of the screen
  // (and, when given, in the attribute attr).
  bool WroteAt(std::string_view text, int col, int row, int attr = -1) const {
    for (const auto& w : log)
      if (w.text == text && w.col == col && w.row == row && (attr < 0 || w.attr == attr))
        return true;
    return false;
  }
  // Whether a box (x1,y1)-(x2,y2) was framed: its four corners in attr.
  bool FramedAt(int x1, int y1, int x2, int y2, int attr) const {
    return WroteAt("\xC9", x1, y1, attr) && WroteAt("\xBB", x2, y1, attr) &&
           WroteAt("\xC8", x1, y2, attr) && WroteAt("\xBC", x2, y2, attr);
  }
  // A box at (19,10) to (x2,y2) with the title centred in its top edge and
  // the footer at its third column, both in attr.
  bool BoxShown(int x2, int y2, std::string_view title, std::string_view footer,
                int attr = kYellowOnBlue) const {
    return FramedAt(19, 10, x2, y2, attr) && WroteAt(title, TitleCol(19, x2, title), 10, attr) &&
           WroteAt(footer, 21, y2, attr);
  }
  // The error box at (19,10) to (x2,16) with its message.
  bool ErrorShown(std::string_view message, int x2 = 51) const {
    return BoxShown(x2, 16, " Error ", " Press a Key ", kBlackOnRed) &&
           WroteAt(message, 21, 12, kRedOnBlack);
  }
  // The message box at (19,10) to (x2,y2) with its message.
  bool MessageShown(std::string_view message, int x2, int y2) const {
    return BoxShown(x2, y2, " Message ", " Press a Key ", kBlackOnRed) &&
           WroteAt(message, 21, 12, kRedOnBlack);
  }
  // The short box shown before a program is started, with its line.
  bool WaitBoxShown(std::string_view title, std::string_view line,
                    std::string_view footer = " Please Wait ") const {
    return BoxShown(50, 14, title, footer) && WroteAt(line, 21, 12, kBlackOnRed);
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
  // Makes the stand-in of a program note whether it found the screen as a
  // started program should: all blank, light grey on black, the whole
  // screen as the window (one entry in clearAtStart per start).
  void NoteScreenAtStart(std::string program) {
    pf.SetStandIn(std::move(program),
                  [this](platform::HeadlessPlatform& m, const platform::StartRecord&) {
                    const auto& crt = m.Crt();
                    bool clear = crt.WinLeft() == 1 && crt.WinTop() == 1 && crt.WinRight() == 80 &&
                                 crt.WinBottom() == 25 && crt.TextAttr() == 0x07;
                    for (int row = 1; row <= 25; ++row)
                      for (int col = 1; col <= 80; ++col)
                        clear = clear && m.Text(col, row, 1) == " " && m.AttrAt(col, row) == 0x07;
                    clearAtStart.push_back(clear);
                  });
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
  std::vector<bool> clearAtStart;

 private:
  static void Observe(void* ctx, std::string_view bytes, int col, int row) {
    auto* self = static_cast<GameTest*>(ctx);
    self->log.push_back({std::string(bytes), col, row, self->pf.Crt().TextAttr()});
  }
};

}  // namespace kovtest
