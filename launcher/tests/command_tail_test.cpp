// The command tail a started game receives ends at its first CR, as DOS
// ends it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/kov.h"
#include "launcher/tests/game_fixture.h"

namespace {

class CommandTail : public kovtest::GameTest {};

// After players answered with Enter the option file holds "/q" and a CR
// that is no line end (the line goes on): the game gets only "/q", never
// the words after the CR.
TEST_F(CommandTail, EndsAtTheFirstCrOfAnOptionFile) {
  SetOpt(0, "/q\r/c1 -map EVIL.MAP\r\n");
  SetOpt(1, "/c2\r\n");
  kov::LaunchFakeMulti(*k);
  EXPECT_EQ(Started(), std::vector<std::string>{"DUKE3D.EXE| /q"});
}

}  // namespace
