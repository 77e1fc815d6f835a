// A terminal smaller than the DOS screen: the view that follows the box,
// the pointer and the cursor, and what the terminal then shows (played into
// libvterm), down to the notice below the smallest view.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/screen.h"
#include "platform/term/display.h"
#include "platform/term/tty.h"
#include "platform/term/view.h"
#include "platform/testing/vterm_screen.h"

namespace platform::term {
namespace {

struct Step {
  const char* what;
  ViewFocus focus;
  int left, top;  // where the view stands after it
};

// Steps on one view of an 80x25 screen, each after the one before.
void Walk(int termCols, int termRows, const std::vector<Step>& steps) {
  View v;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(termCols) + "x" + std::to_string(termRows) + ": " + s.what);
    v.Follow(80, 25, termCols, termRows, s.focus);
    EXPECT_EQ(v.Left(), s.left);
    EXPECT_EQ(v.Top(), s.top);
    EXPECT_EQ(v.Cols(), std::min(termCols, 80));
    EXPECT_EQ(v.Rows(), std::min(termRows, 25));
  }
}

TEST(View, FollowsTheCursorThePointerAndAnOpenBox) {
  const auto cell = [](int c, int r) { return std::optional<ViewCell>(ViewCell{c, r}); };
  // 80x24: one row is hidden, the bottom one until something is there.
  Walk(80, 24,
       {
           {"the start, at the top", {}, 0, 0},
           {"a prompt's cursor on row 25", {.cursor = cell(10, 25)}, 0, 1},
           {"typing on along the row", {.cursor = cell(20, 25)}, 0, 1},
           {"the cursor hidden, the pointer up top", {.pointer = cell(40, 3)}, 0, 1},
           {"the pointer at the view's top edge pans", {.pointer = cell(40, 2)}, 0, 0},
           {"the pointer at the bottom edge pans", {.pointer = cell(40, 24)}, 0, 1},
           {"the pointer hidden a moment and back where it was",
            {.cursor = std::nullopt, .pointer = cell(40, 24)},
            0,
            1},
       });
  // 60x20: panning sideways as well.
  Walk(60, 20,
       {
           {"a box at the right edge comes in whole", {.box = ViewBox{50, 8, 80, 14}}, 20, 0},
           {"its prompt's cursor inside it",
            {.box = ViewBox{50, 8, 80, 14}, .cursor = cell(52, 10)},
            20,
            0},
           {"a box wider than the view shows its start, the cursor wins",
            {.box = ViewBox{2, 2, 79, 23}, .cursor = cell(70, 22)},
            10,
            2},
           {"the pointer shown: it stays where it is",
            {.box = ViewBox{2, 2, 79, 23}, .pointer = cell(40, 12)},
            10,
            2},
           {"the pointer dragged to the left edge pans one cell",
            {.box = ViewBox{2, 2, 79, 23}, .pointer = cell(11, 12)},
            9,
            2},
           {"a cursor not moved does not pull the view back",
            {.box = ViewBox{2, 2, 79, 23}, .cursor = cell(70, 22), .pointer = cell(11, 12)},
            9,
            2},
           {"the pointer set far away by the program", {.pointer = cell(80, 25)}, 20, 5},
       });
  // A terminal as large as the screen or larger: no view at all.
  Walk(100, 30, {{"larger", {.cursor = cell(80, 25), .pointer = cell(80, 25)}, 0, 0}});
}

TEST(View, ANewSizeStartsAtTheTopLeftAndBringsInWhatIsThere) {
  View v;
  const ViewFocus f{.cursor = ViewCell{70, 25}};
  EXPECT_TRUE(v.Follow(80, 25, 60, 20, f));
  EXPECT_EQ(v.Left(), 10);
  EXPECT_EQ(v.Top(), 5);
  EXPECT_FALSE(v.Follow(80, 25, 60, 20, f));
  // Grown to 80x24: the cursor is still brought in, at the least move.
  v.Follow(80, 25, 80, 24, f);
  EXPECT_EQ(v.Left(), 0);
  EXPECT_EQ(v.Top(), 1);
  v.Follow(80, 25, 80, 25, f);
  EXPECT_EQ(v.Top(), 0);
}

TEST(View, BelowTheSmallestViewOnlyTheNotice) {
  struct Case {
    int termCols, termRows, cols, rows;
    bool shows;
  };
  for (const Case& c : std::vector<Case>{{80, 25, 80, 25, true},
                                         {80, 24, 80, 25, true},
                                         {40, 12, 80, 25, true},
                                         {39, 12, 80, 25, false},
                                         {40, 11, 80, 25, false},
                                         {30, 10, 80, 25, false},
                                         {30, 10, 30, 10, true},   // a mode that small
                                         {0, 0, 80, 25, true}}) {  // a size not known
    EXPECT_EQ(View::CanShow(c.termCols, c.termRows, c.cols, c.rows), c.shows)
        << c.termCols << "x" << c.termRows << " for " << c.cols << "x" << c.rows;
  }
}

// The display on a terminal of the given size, its bytes played into an
// emulator of that size.
class ViewedDisplay {
 public:
  ViewedDisplay(int cols, int rows) : vt_(rows, cols) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    read_ = fds[0];
    tty_.outFd = fds[1];
    tty_.drawing = true;
    tty_.cols = cols;
    tty_.rows = rows;
    tty_.caps.colors = 16;
    tty_.caps.utf8 = true;
    display_.Configure();
    display_.Place();
  }
  ~ViewedDisplay() {
    ::close(read_);
    ::close(tty_.outFd);
  }
  void Draw(Screen& screen, std::optional<PointerCell> pointer = std::nullopt) {
    display_.Draw(screen, pointer);
    char buf[65536];
    ssize_t n;
    while ((n = ::read(read_, buf, sizeof buf)) > 0) vt_.Feed(std::string_view(buf, n));
  }
  // The terminal's row as text.
  std::string Row(int row) const {
    std::string s;
    for (int col = 1; col <= tty_.cols; ++col) {
      const std::uint32_t ch = vt_.CellAt(col, row).chars[0];
      s += ch == 0 ? ' ' : static_cast<char>(ch < 0x80 ? ch : '?');
    }
    return s;
  }
  std::pair<int, int> Cursor() const { return vt_.Cursor(); }
  const Display& display() const { return display_; }

 private:
  Tty tty_;
  Display display_{tty_};
  testing::VtermScreen vt_;
  int read_ = -1;
};

// Each row of the screen names itself at its start and its end.
void LabelRows(Screen& s) {
  s.ClrScr();
  for (int row = 1; row <= 25; ++row) {
    const std::string n = (row < 10 ? "0" : "") + std::to_string(row);
    s.GotoXY(1, row);
    s.Write("L" + n);
    s.GotoXY(77, row);
    s.Write("R" + n);
  }
  s.GotoXY(1, 1);
}

TEST(ViewedDisplay, TheTerminalShowsThePartTheViewFollows) {
  {
    SCOPED_TRACE("80x24, a prompt on row 25");
    ViewedDisplay d(80, 24);
    Screen s;
    LabelRows(s);
    s.SetCursorVisible(false);
    d.Draw(s);
    EXPECT_EQ(d.Row(1).substr(0, 3), "L01");
    EXPECT_EQ(d.Row(24).substr(0, 3), "L24");
    s.GotoXY(5, 25);
    s.SetCursorVisible(true);
    d.Draw(s);
    EXPECT_EQ(d.Row(1).substr(0, 3), "L02");
    EXPECT_EQ(d.Row(24).substr(0, 3), "L25");
    EXPECT_EQ(d.Row(24).substr(76, 3), "R25");
    EXPECT_EQ(d.Cursor(), std::make_pair(5, 24));
    // The mouse lands on the screen's cells through the view.
    EXPECT_EQ(d.display().OffsetCol(80), 0);
    EXPECT_EQ(d.display().OffsetRow(25), -1);
  }
  {
    SCOPED_TRACE("60x20, a box at the right edge");
    ViewedDisplay d(60, 20);
    Screen s;
    LabelRows(s);
    s.SetCursorVisible(false);
    d.Draw(s);
    EXPECT_EQ(d.Row(1), "L01" + std::string(57, ' '));
    s.Window(60, 5, 80, 9);
    s.ClrScr();
    s.Write("box");
    d.Draw(s);
    EXPECT_EQ(d.Row(1).substr(56, 3), "R01");
    EXPECT_EQ(d.Row(5).substr(39, 3), "box");
    EXPECT_EQ(d.display().OffsetCol(80), -20);
    // The pointer at the view's edge pans on, a cell at a time.
    s.Window(1, 1, 80, 25);
    d.Draw(s, PointerCell{30, 10});
    EXPECT_EQ(d.display().OffsetCol(80), -20);
    d.Draw(s, PointerCell{21, 10});
    EXPECT_EQ(d.display().OffsetCol(80), -19);
    EXPECT_EQ(d.Row(10).substr(0, 3), "   ");
  }
  {
    SCOPED_TRACE("30x10: the notice");
    ViewedDisplay d(30, 10);
    Screen s;
    LabelRows(s);
    EXPECT_FALSE(d.display().Fits(s.Mode()));
    d.Draw(s);
    // The size a view needs, cut between words to the terminal's width,
    // each line centred.
    EXPECT_EQ(d.Row(5), "Please enlarge the terminal to");
    EXPECT_EQ(d.Row(6), "            40x12             ");
    for (const int row : {1, 4, 7, 10}) EXPECT_EQ(d.Row(row), std::string(30, ' ')) << row;
  }
}

}  // namespace
}  // namespace platform::term
