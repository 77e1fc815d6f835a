// A started program's screen on a larger terminal, byte for byte: what the
// program writes stands at the centred place, what is for the terminal goes
// on to it, the questions about place and size are answered for the
// program's own screen, and mouse reports come into the screen's cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/term/mirror.h"
#include "platform/term/relay_view.h"
#include "platform/term/renderer.h"

namespace platform::term {
namespace {

std::string TextAt(const ScreenMirror& m, int col, int row, int len) {
  std::string s;
  for (int c = col; c < col + len; ++c) s += static_cast<char>(m.CellAt(c, row).ch);
  return s;
}

// The program's 80x25 screen, and the terminal it is shown on.
struct Relayed {
  explicit Relayed(int cols, int rows) : terminal(cols, rows), view(screen, 256, true) {
    terminal.Feed(view.Place(cols, rows));
  }
  std::string Write(std::string_view bytes) {
    std::string answers;
    bool resized = false;
    const std::string out = view.FromProgram(bytes, answers, resized);
    shown += out;
    terminal.Feed(out);
    return answers;
  }
  ScreenMirror screen{80, 25};
  ScreenMirror terminal;
  RelayView view;
  std::string shown;  // every byte the terminal got since Place
};

TEST(RelayView, TheProgramsScreenStandsCentredWithBlackAroundItAtEverySize) {
  struct Size {
    int cols, rows;
  };
  for (const Size sz : {Size{80, 25}, Size{100, 30}, Size{132, 43}, Size{200, 60}}) {
    SCOPED_TRACE(std::to_string(sz.cols) + "x" + std::to_string(sz.rows));
    Relayed r(sz.cols, sz.rows);
    const int ox = (sz.cols - 80) / 2, oy = (sz.rows - 25) / 2;
    r.Write("\x1b[2J\x1b[HONE\r\nTWO from the game\r\n\x1b[31mred\x1b[0m");
    r.Write("\x1b[25;75Hlast!");  // the bottom right cell
    EXPECT_EQ(TextAt(r.terminal, ox + 1, oy + 1, 3), "ONE");
    EXPECT_EQ(TextAt(r.terminal, ox + 1, oy + 2, 17), "TWO from the game");
    EXPECT_EQ(r.terminal.CellAt(ox + 1, oy + 3).attr, 0x04);  // red on the screen's black
    EXPECT_EQ(TextAt(r.terminal, ox + 75, oy + 25, 5), "last!");
    EXPECT_EQ(r.terminal.CursorCol(), ox + 80);
    EXPECT_EQ(r.terminal.CursorRow(), oy + 25);
    if (ox > 0) {
      EXPECT_EQ(r.terminal.LookAt(ox, oy + 2).bg.kind, TermColour::Kind::kIndexed);
      EXPECT_EQ(r.terminal.LookAt(ox, oy + 2).chars[0], U' ');
    }
    // A resize draws it whole at its new place.
    r.terminal.Resize(sz.cols + 20, sz.rows + 4);
    const int cols = r.terminal.Cols(), rows = r.terminal.Rows();
    r.terminal.Feed(r.view.Place(cols, rows));
    EXPECT_EQ(TextAt(r.terminal, (cols - 80) / 2 + 1, (rows - 25) / 2 + 2, 17),
              "TWO from the game");
  }
}

TEST(RelayView, TooSmallATerminalShowsTheNoticeUntilItFits) {
  Relayed r(100, 30);
  r.terminal.Resize(60, 20);
  EXPECT_NE(r.view.Place(60, 20).find("Please enlarge the terminal to 80x25"), std::string::npos);
  r.Write("hidden meanwhile");
  EXPECT_EQ(r.shown, "");
  r.terminal.Resize(100, 30);
  r.terminal.Feed(r.view.Place(100, 30));
  EXPECT_EQ(TextAt(r.terminal, 11, 3, 16), "hidden meanwhile");
}

TEST(RelayView, QuestionsAndWhatIsForTheTerminal) {
  struct Case {
    const char* wrote;
    const char* answered;  // to the program, from its own screen
    const char* passed;    // reaches the terminal as it is ("" none)
  };
  const std::vector<Case> cases = {
      {"\x1b[3;7H\x1b[6n", "\x1b[3;7R", ""},
      {"\x1b[3;7H\x1b[?6n", "\x1b[?3;7R", ""},
      {"\x1b[18t", "\x1b[8;25;80t", ""},
      {"\x1b[c", "", "\x1b[c"},
      {"\x1b[>q", "", "\x1b[>q"},
      {"\x1b[16t", "", "\x1b[16t"},
      {"\x1b[8;50;80t", "", "\x1b[8;50;100t"},  // the terminal grows, never shrinks
      {"\x1b[8;0;132t", "", "\x1b[8;30;132t"},  // 0: the rows as they are
      {"\x1b[?1;1;0S", "", "\x1b[?1;1;0S"},
      {"\x1b]2;title\x07", "", "\x1b]2;title\x07"},
      {"\x1b[?1000;1049;1006h", "", "\x1b[?1000;1006h"},
      {"\x1b[?1049h\x1b[?25l", "", ""},
      {"\x1b=", "", "\x1b="},
      {"\x1b_Ga=q\x1b\\", "", "\x1b_Ga=q\x1b\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wrote);
    Relayed r(100, 30);
    EXPECT_EQ(r.Write(c.wrote), c.answered);
    if (*c.passed != '\0') {
      EXPECT_NE(r.shown.find(c.passed), std::string::npos) << r.shown;
    } else {
      EXPECT_EQ(r.shown.find("\x1b[?1049"), std::string::npos) << r.shown;
    }
  }
}

TEST(RelayView, APictureGoesOutAtTheProgramsCursorAfterWhatWasDrawnBeforeIt) {
  const std::string sixel = "\x1bP0;1;0q\"1;1;8;16#0~~\x1b\\";
  // Split across writes (the last cut between the Esc and the backslash
  // that end it): it goes out whole, once.
  const std::vector<std::vector<std::size_t>> splits = {{9}, {5, 12, sixel.size() - 1}};
  for (const std::vector<std::size_t>& cuts : splits) {
    SCOPED_TRACE(cuts.size());
    Relayed r(100, 30);
    r.Write("before\x1b[5;3H" + sixel.substr(0, cuts[0]));
    for (std::size_t k = 0; k < cuts.size(); ++k)
      r.Write(
          sixel.substr(cuts[k], k + 1 < cuts.size() ? cuts[k + 1] - cuts[k] : std::string::npos));
    const std::size_t at = r.shown.find(CursorTo(10 + 3, 2 + 5) + sixel);
    ASSERT_NE(at, std::string::npos) << r.shown;
    EXPECT_LT(r.shown.find("before"), at);
    // Then the cursor is put back where the program has it.
    EXPECT_TRUE(r.shown.ends_with(sixel + CursorTo(10 + 3, 2 + 5))) << r.shown;
  }
}

TEST(RelayView, AProgramThatAsksForMoreRowsGetsThem) {
  Relayed r(100, 32);
  std::string answers;
  bool resized = false;
  r.terminal.Feed(r.view.FromProgram("\x1b[8;30;80t", answers, resized));
  EXPECT_TRUE(resized);
  EXPECT_EQ(r.view.Rows(), 30);
  EXPECT_EQ(r.view.OffsetRow(), 1);
}

TEST(RelayView, MouseReportsComeIntoTheScreensCells) {
  struct Case {
    const char* sent;
    const char* got;
  };
  // The screen stands at columns 11-90 and rows 3-27 of 100x30.
  const std::vector<Case> cases = {
      {"\x1b[<0;11;3M", "\x1b[<0;1;1M"},
      {"\x1b[<0;29;19m", "\x1b[<0;19;17m"},
      {"\x1b[<0;5;5M", ""},                    // a press outside: none of the program's
      {"\x1b[<0;5;5m", "\x1b[<0;1;3m"},        // its release, at the nearest edge
      {"\x1b[<35;99;29M", "\x1b[<35;80;25M"},  // a move outside
      {"\x1b[M +#", "\x1b[M !!"},              // X10: column 11, row 3
      {"\x1b[32;12;4M", "\x1b[32;2;2M"},       // urxvt
      {"a\x1b[Ab", "a\x1b[Ab"},                // keys as they are
      {"\x1b", "\x1b"},                        // a lone Esc is not held back
      // A drag begun outside is a move with no button until its release.
      {"\x1b[<0;5;5M\x1b[<32;20;10M\x1b[<0;20;10m\x1b[<0;20;10M\x1b[<32;21;10M",
       "\x1b[<35;10;8M\x1b[<0;10;8m\x1b[<0;10;8M\x1b[<32;11;8M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    Relayed r(100, 30);
    EXPECT_EQ(r.view.FromTerminal(c.sent), c.got);
  }
  // A report cut in two reaches the program whole.
  struct Cut {
    const char *first, *firstGot, *second, *secondGot;
  };
  const std::vector<Cut> cuts = {
      {"x\x1b[<0;2", "x", "0;10M", "\x1b[<0;10;8M"},
      {"x\x1b[", "x", "<0;20;10M", "\x1b[<0;10;8M"},
      {"\x1b[32;1", "", "2;4M", "\x1b[32;2;2M"},  // urxvt
      {"\x1b[1;5", "", "A", "\x1b[1;5A"},         // a key
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.first);
    Relayed r(100, 30);
    EXPECT_EQ(r.view.FromTerminal(c.first), c.firstGot);
    EXPECT_EQ(r.view.FromTerminal(c.second), c.secondGot);
  }
}

}  // namespace
}  // namespace platform::term
