// The screen a program hands to the program it starts.
#include "platform/term/screen_handoff.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform::term {
namespace {

// The text is in non-default colours and the cursor is parked away from its end, so a handoff that
// lost either one could not match by chance.
Screen Drawn() {
  Screen s;
  s.TextColor(14);
  s.TextBackground(1);
  s.GotoXY(10, 5);
  s.Write("KOV v2.0");
  s.GotoXY(3, 20);
  return s;
}

TEST(ScreenHandoff, TheStartedProgramFindsTheCallersCellsAndCursor) {
  const Screen caller = Drawn();
  const int fd = WriteScreenHandoff(caller);
  ASSERT_GE(fd, 0);
  ::setenv(kScreenHandoffVariable, std::to_string(fd).c_str(), 1);
  Screen started;
  TakeHandedScreen(started);
  EXPECT_EQ(started.AllRows(), caller.AllRows());
  EXPECT_EQ(started.At(10, 5), caller.At(10, 5));
  EXPECT_EQ(started.CursorCol(), 3);
  EXPECT_EQ(started.CursorRow(), 20);
  // Taken once: the variable is gone and the handle closed.
  EXPECT_EQ(std::getenv(kScreenHandoffVariable), nullptr);
  EXPECT_NE(::fcntl(fd, F_GETFD), 0);
}

TEST(ScreenHandoff, AnotherModeOrNoHandleLeavesTheScreenAlone) {
  const int fd = WriteScreenHandoff(Drawn());
  ASSERT_GE(fd, 0);
  // The handoff holds an 80x25 screen, so a 30-row one refuses it and keeps its blanks.
  Screen tall(TextMode{80, 30});
  EXPECT_FALSE(ReadScreenHandoff(fd, tall));
  EXPECT_EQ(tall.At(10, 5).ch, ' ');
  ::close(fd);

  // Among these are text that is no number, standard output, which holds no handoff, and digits
  // with letters after them. The variable is removed even when its value is refused.
  for (const char* value : {"", "x", "1", "99999", "7junk"}) {
    ::setenv(kScreenHandoffVariable, value, 1);
    Screen s;
    TakeHandedScreen(s);
    EXPECT_EQ(s.At(10, 5).ch, ' ') << value;
    EXPECT_EQ(std::getenv(kScreenHandoffVariable), nullptr) << value;
  }
}

}  // namespace
}  // namespace platform::term
