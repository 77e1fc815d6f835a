#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/keys.h"

namespace platform {
namespace {

TEST(Keyboard, ExtendedKeysGiveZeroThenTheScanCode) {
  HeadlessPlatform pf;
  EXPECT_FALSE(pf.KeyPressed());
  pf.TypeKey('a');
  pf.TypeExtended(key::kF10);
  pf.TypeKey(key::kEsc);
  EXPECT_TRUE(pf.KeyPressed());
  EXPECT_EQ(pf.ReadKey(), 'a');
  EXPECT_EQ(pf.ReadKey(), 0);
  EXPECT_TRUE(pf.KeyPressed());
  EXPECT_EQ(pf.ReadKey(), key::kF10);
  EXPECT_EQ(pf.ReadKey(), key::kEsc);
  EXPECT_FALSE(pf.KeyPressed());
  const int flushes = pf.Flushes();
  EXPECT_THROW(pf.ReadKey(), ScriptExhausted);
  EXPECT_EQ(pf.Flushes(), flushes + 1);  // the screen is shown before the wait
}

TEST(Keyboard, ReadLineEchoesAndTakesBackspace) {
  HeadlessPlatform pf;
  pf.Crt().GotoXY(5, 3);
  pf.TypeKeys("abc\b\bX");
  pf.TypeExtended(key::kLeft);  // extended keys are passed over whole
  pf.TypeKeys("y\r");
  pf.TypeKeys("\b\bq\r");  // backspace on an empty line does nothing
  EXPECT_EQ(pf.ReadLine(), "aXy");
  EXPECT_EQ(pf.Row(3).substr(4, 5), "aXy  ");
  EXPECT_EQ(pf.Crt().WhereX(), 1);
  EXPECT_EQ(pf.Crt().WhereY(), 4);
  EXPECT_EQ(pf.ReadLine(), "q");
  EXPECT_EQ(pf.Row(4).substr(0, 2), "q ");
  EXPECT_EQ(pf.KeysLeft(), 0u);
}

TEST(Keyboard, ReadLineKeepsAtMostMaxLen) {
  HeadlessPlatform pf;
  pf.TypeKeys("12345678\b9\r");
  EXPECT_EQ(pf.ReadLine(4), "1239");
  EXPECT_EQ(pf.Row(1).substr(0, 6), "1239  ");
}

TEST(Keyboard, ReadNumberAsTheRuntimeReadsAnInteger) {
  struct Case {
    std::string typed;
    std::optional<long> value;
    std::string row1;  // what the echo left on the screen
  };
  const std::vector<Case> cases = {
      {"  12\r", 12, "  12"},
      {"\r\r 3 junk\r", 3, ""},  // empty lines are skipped, the rest dropped
      {"\t7\r", 7, "\t7"},
      {"abc\r", std::nullopt, "abc"},
      {"12abc\r", std::nullopt, "12abc"},
      {"-1\r", -1, "-1"},
      {"+15\r", 15, "+15"},
      {"2147483647\r", 2147483647L, "2147483647"},
      {"-2147483648\r", -2147483648L, "-2147483648"},
      {"99999999999\r", std::nullopt, "99999999999"},
      {"00000000000042\r", 42, "00000000000042"},
      {"-000000000002147483648\r", -2147483648L, "-000000000002147483648"},
      {"99999999999999999999999\r", std::nullopt, "99999999999999999999999"},
      {"2147483648\r", std::nullopt, "2147483648"},
      {"-\r", std::nullopt, "-"},
      {"5x\b 9\r", 5, "5 9"},
  };
  for (const Case& c : cases) {
    HeadlessPlatform pf;
    pf.TypeKeys(c.typed);
    EXPECT_EQ(pf.ReadNumber(), c.value) << c.typed;
    EXPECT_EQ(pf.KeysLeft(), 0u) << c.typed;
    const std::string row1 = pf.Row(1);
    EXPECT_EQ(row1.substr(0, row1.find_last_not_of(' ') + 1), c.row1) << c.typed;
  }
  HeadlessPlatform pf;
  pf.TypeKeys("\r\r 3 junk\r");
  pf.ReadNumber();
  EXPECT_EQ(pf.Row(3).substr(0, 8), " 3 junk ");
  EXPECT_EQ(pf.Crt().WhereY(), 4);
}

TEST(Keyboard, ReadNumberWaitsPastBlankLinesThenRunsOutOfScript) {
  HeadlessPlatform pf;
  pf.TypeKeys("  \r\r");
  EXPECT_THROW(pf.ReadNumber(), ScriptExhausted);
}

// ---- Mouse driver -------------------------------------------------------

TEST(Mouse, ResetReportsTheDriverAndCentresAHiddenPointer) {
  HeadlessPlatform pf;
  EXPECT_EQ(pf.MouseResetDriver(), 0xFFFF);
  EXPECT_FALSE(pf.MousePointerVisible());
  const MouseStatus st = pf.MouseGetStatus();
  EXPECT_EQ(st.x, 320);
  EXPECT_EQ(st.y, 96);
  EXPECT_EQ(st.buttons, 0);

  HeadlessPlatform none;
  none.SetHostEnv("DOS_MOUSE", "none");
  EXPECT_EQ(none.MouseResetDriver(), 0);
  none.MouseShowPointer();
  EXPECT_FALSE(none.MousePointerVisible());
}

TEST(Mouse, DosMousePicksTheMouseOrTheKeysOrNone) {
  struct Case {
    std::optional<std::string> setting;
    bool backEndMouse;
    int answer;
    bool keys;
    const char* line;  // what the driver said on the screen
  };
  const std::vector<Case> cases = {
      {std::nullopt, true, 0xFFFF, false, ""},
      {std::nullopt, false, 0xFFFF, true, ""},
      {"", false, 0xFFFF, true, ""},
      {"auto", true, 0xFFFF, false, ""},
      {"AUTO", false, 0xFFFF, true, ""},
      {"keys", true, 0xFFFF, true, ""},
      {"Keys", false, 0xFFFF, true, ""},
      {"none", true, 0, false, ""},
      {"none", false, 0, false, ""},
      {"wheel", true, 0, false, "DOS_MOUSE=wheel is not auto, keys or none"},
      {"k\x1b[2J", true, 0, false, "DOS_MOUSE=k?[2J is not auto, keys or none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting.value_or("(unset)") + (c.backEndMouse ? " with a mouse" : " without"));
    HeadlessPlatform pf;
    pf.SetMousePresent(c.backEndMouse);
    pf.SetHostEnv("DOS_MOUSE", c.setting);
    EXPECT_EQ(pf.MouseResetDriver(), c.answer);
    EXPECT_EQ(pf.KeyboardMouse(), c.keys);
    EXPECT_EQ(pf.TrimmedRow(1), c.line);
    pf.MouseShowPointer();
    EXPECT_EQ(pf.MousePointerVisible(), c.answer != 0);
  }
}

TEST(KeyboardMouse, ArrowsMoveThePointerEnterAndSpaceClickOtherKeysWait) {
  HeadlessPlatform pf;
  pf.SetMousePresent(false);
  ASSERT_EQ(pf.MouseResetDriver(), 0xFFFF);
  pf.MouseSetPosition(0, 0);
  struct Key {
    int code;  // a character, or 0x100 + the scan code of an extended key
    bool shifted = false;
  };
  const auto ext = [](int scan, bool shifted = false) { return Key{0x100 + scan, shifted}; };
  struct Step {
    std::vector<Key> typed;
    int col, row, buttons;  // after one poll
    std::size_t keysLeft;
  };
  const std::vector<Step> steps = {
      {{ext(key::kRight)}, 2, 1, 0, 0},
      {{ext(key::kDown), ext(key::kDown)}, 2, 3, 0, 0},
      {{ext(key::kRight, true)}, 10, 3, 0, 0},  // Shift: eight columns
      {{ext(key::kDown, true)}, 10, 7, 0, 0},   // and four rows
      {{ext(key::kEnd)}, 18, 7, 0, 0},
      {{ext(key::kPgDn)}, 18, 11, 0, 0},
      {{ext(key::kHome)}, 10, 11, 0, 0},
      {{ext(key::kPgUp), ext(key::kPgUp), ext(key::kPgUp)}, 10, 1, 0, 0},  // not past the edge
      // Other keys stay for the next key read, in their order; the moves up
      // to a click count, the rest waits for the next poll.
      {{Key{'P'}, ext(key::kLeft), Key{key::kEnter}, ext(key::kRight), ext(key::kF1)}, 9, 1, 1, 5},
      {{}, 10, 1, 0, 3},  // the press is over
      {{Key{' '}}, 10, 1, 1, 3},
  };
  for (const Step& st : steps) {
    for (const Key& k : st.typed) {
      if (k.code >= 0x100) {
        pf.TypeExtended(k.code - 0x100, k.shifted);
      } else {
        pf.TypeKey(k.code);
      }
    }
    pf.MousePoll();
    const MouseStatus m = pf.MouseGetStatus();
    EXPECT_EQ(m.x / 8 + 1, st.col);
    EXPECT_EQ(m.y / 8 + 1, st.row);
    EXPECT_EQ(m.buttons, st.buttons);
    EXPECT_EQ(pf.KeysLeft(), st.keysLeft);
  }
  EXPECT_EQ(pf.ReadKey(), 'P');
  EXPECT_EQ(pf.ReadKey(), 0);
  EXPECT_EQ(pf.ReadKey(), key::kF1);
  // Nothing left for the mouse: the script has run out.
  EXPECT_THROW(pf.MousePoll(), ScriptExhausted);
}

TEST(KeyboardMouse, AProgramThatReadsKeysGetsEveryKey) {
  HeadlessPlatform pf;
  pf.SetHostEnv("DOS_MOUSE", "keys");
  ASSERT_EQ(pf.MouseResetDriver(), 0xFFFF);
  pf.MouseSetPosition(0, 0);
  // A program that looks for keys and polls the mouse in turn (a saver, a
  // probe): the arrows that come meanwhile are keys.
  for (int round = 0; round < 3; ++round) {
    EXPECT_FALSE(pf.KeyPressed());
    pf.TypeExtended(key::kRight);
    pf.TypeKey(key::kEnter);
    pf.AddMouse({1, 1, 0});
    pf.MousePoll();
    EXPECT_EQ(pf.MouseGetStatus().x, 0);
    EXPECT_EQ(pf.MouseGetStatus().buttons, 0);
    ASSERT_TRUE(pf.KeyPressed());
    EXPECT_EQ(pf.ReadKey(), 0);
    EXPECT_EQ(pf.ReadKey(), key::kRight);
    EXPECT_EQ(pf.ReadKey(), key::kEnter);
  }
  // One that stops reading keys gets the keyboard mouse from its next poll.
  pf.TypeExtended(key::kRight);
  pf.AddMouse({1, 1, 0});
  pf.MousePoll();
  EXPECT_EQ(pf.MouseGetStatus().x, 0);
  pf.MousePoll();
  EXPECT_EQ(pf.MouseGetStatus().x, 8);
  EXPECT_EQ(pf.KeysLeft(), 0u);
}

TEST(Mouse, ShowAndHideCountLevels) {
  HeadlessPlatform pf;
  pf.MouseResetDriver();
  pf.MouseShowPointer();
  EXPECT_TRUE(pf.MousePointerVisible());
  pf.MouseShowPointer();  // the level does not rise above 0
  pf.MouseHidePointer();
  EXPECT_FALSE(pf.MousePointerVisible());
  pf.MouseHidePointer();
  pf.MouseShowPointer();
  EXPECT_FALSE(pf.MousePointerVisible());  // two hides need two shows
  pf.MouseShowPointer();
  EXPECT_TRUE(pf.MousePointerVisible());
  pf.MouseResetDriver();
  EXPECT_FALSE(pf.MousePointerVisible());
}

TEST(Mouse, CellsBecomeDriverUnitsClampedToTheRange) {
  HeadlessPlatform pf;
  pf.MouseResetDriver();
  struct Case {
    MouseInput in;
    int x, y;
  };
  // Full range first: the whole screen but for nothing beyond 639 x 199.
  const std::vector<Case> full = {{{1, 1, 0}, 0, 0}, {{3, 10, 1}, 16, 72}, {{80, 25, 2}, 632, 192}};
  for (const Case& c : full) pf.AddMouse(c.in);
  for (const Case& c : full) {
    pf.MousePoll();
    const MouseStatus st = pf.MouseGetStatus();
    EXPECT_EQ(st.x, c.x) << c.in.col << "," << c.in.row;
    EXPECT_EQ(st.y, c.y) << c.in.col << "," << c.in.row;
    EXPECT_EQ(st.buttons, c.in.buttons);
  }

  // The launcher's range: x 0..637, y 0..189; row 25 is out of reach.
  pf.MouseSetXRange(0, 2 * 319 - 1);
  pf.MouseSetYRange(0, 2 * 95 - 1);
  EXPECT_EQ(pf.MouseGetStatus().x, 632);  // the pointer moved into the range
  EXPECT_EQ(pf.MouseGetStatus().y, 184);
  const std::vector<Case> ranged = {
      {{80, 24, 1}, 632, 184}, {{80, 25, 1}, 632, 184}, {{40, 13, 0}, 312, 96}};
  for (const Case& c : ranged) pf.AddMouse(c.in);
  for (const Case& c : ranged) {
    pf.MousePoll();
    EXPECT_EQ(pf.MouseGetStatus().x, c.x) << c.in.col << "," << c.in.row;
    EXPECT_EQ(pf.MouseGetStatus().y, c.y) << c.in.col << "," << c.in.row;
  }

  pf.MouseSetPosition(0, 0);
  EXPECT_EQ(pf.MouseGetStatus().x, 0);
  EXPECT_EQ(pf.MouseGetStatus().y, 0);
  pf.MouseSetPosition(1000, 1000);
  EXPECT_EQ(pf.MouseGetStatus().x, 632);
  EXPECT_EQ(pf.MouseGetStatus().y, 184);
  pf.MouseSetPosition(77, 13);  // whole cells only
  EXPECT_EQ(pf.MouseGetStatus().x, 72);
  EXPECT_EQ(pf.MouseGetStatus().y, 8);
}

TEST(Mouse, OneScriptedStatePerPollThenTheScriptRunsOut) {
  HeadlessPlatform pf;
  pf.MouseResetDriver();
  pf.AddClick(19, 17);
  EXPECT_EQ(pf.MouseStatesLeft(), 2u);
  pf.MousePoll();
  EXPECT_EQ(pf.MouseGetStatus().buttons, 1);
  EXPECT_EQ(pf.MouseGetStatus().y, 128);
  EXPECT_EQ(pf.MouseGetStatus().buttons, 1);  // reading does not sample again
  pf.MousePoll();
  EXPECT_EQ(pf.MouseGetStatus().buttons, 0);
  EXPECT_EQ(pf.MouseGetStatus().x, 144);
  EXPECT_EQ(pf.MouseStatesLeft(), 0u);
  try {
    pf.MousePoll();
    FAIL() << "polling past the script must throw";
  } catch (const ScriptExhausted& e) {
    EXPECT_NE(e.what.find("mouse"), std::string::npos) << e.what;
  }
}

TEST(Mouse, PointerIsNeverDrawnIntoTheScreen) {
  HeadlessPlatform pf;
  pf.MouseResetDriver();
  pf.MouseShowPointer();
  pf.AddMouse({1, 1, 0});
  const std::uint64_t rev = pf.Crt().Revision();
  pf.MousePoll();
  EXPECT_EQ(pf.Crt().At(1, 1), Cell{});
  EXPECT_EQ(pf.Crt().Revision(), rev);
}

// ---- Ctrl+C --------------------------------------------------------------------

// Ctrl+C is taken at the program's next look at the keyboard, the mouse or
// the clock: the program's ending runs once, then the program ends with 130.
// Keys typed before it are the program's as ever; none of it reaches the
// keyboard buffer.
TEST(Interrupt, EndsAtTheNextLookForInputAfterTheProgramsEnding) {
  struct Case {
    const char* look;
    std::function<void(HeadlessPlatform&)> body;
  };
  const std::vector<Case> cases = {
      {"a key read", [](HeadlessPlatform& pf) { pf.ReadKey(); }},
      {"a line read", [](HeadlessPlatform& pf) { pf.ReadLine(); }},
      {"a look for a key", [](HeadlessPlatform& pf) { pf.KeyPressed(); }},
      {"a mouse poll",
       [](HeadlessPlatform& pf) {
         pf.MouseResetDriver();
         pf.MousePoll();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.look);
    HeadlessPlatform pf;
    int endings = 0;
    pf.OnInterrupt([&] {
      ++endings;
      pf.Crt().Write("ended");
      pf.ReadKey();  // a look within the ending takes no second interrupt
    });
    pf.TypeInterrupt();
    pf.TypeKey('x');  // typed after Ctrl+C: read by the ending
    bool after = false;
    const int code = RunGuarded(pf, [&] {
      c.body(pf);
      after = true;
    });
    EXPECT_EQ(code, kInterruptedCode);
    EXPECT_FALSE(after);
    EXPECT_EQ(endings, 1);
    EXPECT_EQ(pf.Text(1, 1, 5), "ended");
    EXPECT_EQ(pf.KeysLeft(), 0u);
  }
  // Keys typed before Ctrl+C are read first; a Halt in the ending is
  // Ctrl+C's end all the same.
  HeadlessPlatform pf;
  pf.OnInterrupt([] { Halt(0); });
  pf.TypeKeys("ab");
  pf.TypeInterrupt();
  std::string read;
  EXPECT_EQ(RunGuarded(pf,
                       [&] {
                         for (;;) read += static_cast<char>(pf.ReadKey());
                       }),
            kInterruptedCode);
  EXPECT_EQ(read, "ab");
}

// A pause is a place where Ctrl+C is taken too: a file the program was
// rewriting meanwhile is dropped whole and the old one stays.
TEST(Interrupt, InAPauseDropsTheRewriteUnderWay) {
  HeadlessPlatform pf;
  pf.WriteHostFile("A.TXT", "old\r\n");
  pf.InterruptInPause(2);
  const int code = RunGuarded(pf, [&] {
    pf.Delay(10);
    TextFile f(pf, "A.TXT");
    f.Rewrite();
    f.WriteLn("new, half");
    pf.Delay(10);
    f.WriteLn("written");
    f.Close();
  });
  EXPECT_EQ(code, kInterruptedCode);
  EXPECT_EQ(pf.ReadHostFile("A.TXT"), "old\r\n");
  EXPECT_EQ(pf.Delays(), (std::vector<int>{10, 10}));
}

}  // namespace
}  // namespace platform
