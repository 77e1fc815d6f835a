// The mouse operations against the headless machine's driver.
#include "textui/mouse.h"

#include <gtest/gtest.h>

#include "platform/headless/headless.h"

namespace {

using platform::HeadlessPlatform;
using platform::MouseInput;

TEST(MouseTest, ResetReportsTheDriver) {
  HeadlessPlatform with;
  EXPECT_TRUE(textui::MouseReset(with));
  HeadlessPlatform without;
  // Set before the first mouse call, so that the reset already finds no driver.
  without.SetHostEnv("DOS_MOUSE", "none");
  EXPECT_FALSE(textui::MouseReset(without));
  // Starting without a driver must be harmless and show no pointer.
  textui::MouseStart(without);
  EXPECT_FALSE(without.MousePointerVisible());
}

TEST(MouseTest, StartPutsThePointerTopLeftAndShowsIt) {
  HeadlessPlatform pf;
  // Moves the pointer away first, so that the zeros below come from MouseStart and not from the
  // machine's initial state.
  pf.AddMouse({41, 13, 0});
  textui::MouseState m;
  textui::MouseReadButtons(pf, m);
  textui::MouseStart(pf);
  EXPECT_TRUE(pf.MousePointerVisible());
  // -1 is no position, so an output left unwritten would show.
  int x = -1, y = -1;
  textui::MouseGetPos(pf, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);

  textui::MouseHide(pf);
  EXPECT_FALSE(pf.MousePointerVisible());
  textui::MouseShow(pf);
  EXPECT_TRUE(pf.MousePointerVisible());
}

TEST(MouseTest, ReadButtonsTakesOneSampleAndKeepsTheFlagAboveSeven) {
  HeadlessPlatform pf;
  textui::MouseStart(pf);
  struct Step {
    int buttons;
    bool left;
  };
  // Up to 7 the flag is the lowest bit: 2 gives false, 3 true. Above 7 it keeps its value: 8 after
  // 1 stays true, 9 after 2 stays false.
  const Step steps[] = {{1, true}, {8, true},  {2, false}, {9, false},
                        {3, true}, {15, true}, {0, false}, {5, true}};
  for (const auto& s : steps) pf.AddMouse({3, 10, s.buttons});
  // One state for all steps, since the kept flag lives in it.
  textui::MouseState m;
  std::size_t left = pf.MouseStatesLeft();
  for (const auto& s : steps) {
    textui::MouseReadButtons(pf, m);
    EXPECT_EQ(m.left, s.left) << "buttons " << s.buttons;
    EXPECT_EQ(pf.MouseStatesLeft(), --left);
  }
}

TEST(MouseTest, GetPosReportsTheLastSampleInDriverUnits) {
  HeadlessPlatform pf;
  textui::MouseStart(pf);
  textui::MouseSetRange(pf, 319, 95);
  pf.AddMouse({3, 10, 0});
  pf.AddMouse({80, 25, 1});
  textui::MouseState m;
  int x = -1, y = -1;

  textui::MouseReadButtons(pf, m);
  textui::MouseGetPos(pf, x, y);
  // Eight units to a cell, counted from zero: (3 - 1) * 8 = 16 and (10 - 1) * 8 = 72.
  EXPECT_EQ(x, 16);
  EXPECT_EQ(y, 72);
  textui::MouseGetPos(pf, x, y);  // no new sample
  EXPECT_EQ(pf.MouseStatesLeft(), 1u);

  // The menu's range keeps the pointer off row 25 and within column 80.
  textui::MouseReadButtons(pf, m);
  textui::MouseGetPos(pf, x, y);
  EXPECT_TRUE(m.left);
  EXPECT_EQ(x, 632);
  // Row 24, (24 - 1) * 8, though the sample was on row 25.
  EXPECT_EQ(y, 184);
}

TEST(MouseTest, WholeScreenWithoutARange) {
  HeadlessPlatform pf;
  textui::MouseStart(pf);
  pf.AddMouse({80, 25, 0});
  textui::MouseState m;
  textui::MouseReadButtons(pf, m);
  int x = -1, y = -1;
  textui::MouseGetPos(pf, x, y);
  EXPECT_EQ(x, 632);
  // Row 25 is reached here: (25 - 1) * 8 = 192.
  EXPECT_EQ(y, 192);
}

}  // namespace
