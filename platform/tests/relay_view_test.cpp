// A started program's screen on a larger terminal, byte for byte: what the
// program writes stands at the centred place, what is for the terminal goes
// on to it, the questions about place and size are answered for the
// program's own screen, and mouse reports come into the screen's cells.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fuzz/relay_target.h"
#include "platform/term/mirror.h"
#include "platform/term/relay_view.h"
#include "platform/term/renderer.h"
#include "platform/testing/paths.h"

namespace platform::term {
namespace {

std::string TextAt(const ScreenMirror& m, int col, int row, int len) {
  std::string s;
  for (int c = col; c < col + len; ++c) s += static_cast<char>(m.CellAt(c, row).ch);
  return s;
}

// The inputs kept beside the relay's fuzzer: what started programs wrote
// that once crashed or hung the relay, and what the fuzzer found since.
std::filesystem::path Kept() {
  return platform::testing::SourceDir() / "platform" / "fuzz" / "regressions";
}

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program's 80x25 screen, and the terminal it is shown on.
struct Relayed {
  // bce, scrolls, margins: what the terminal can do (libvterm can all).
  explicit Relayed(int cols, int rows, bool bce = false, bool scrolls = false, bool margins = false)
      : terminal(cols, rows), view(screen, 256, true, bce, scrolls, margins) {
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
    std::string sent;
    std::string got;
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
      {"\x1b[<" + std::string(40, '1'), "\x1b[<" + std::string(40, '1')},  // too long for a report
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

TEST(RelayView, WhatOnceCrashedOrHungTheRelayIsTakenAndTheScreenGoesOn) {
  struct Case {
    const char* file;
    std::string answered;             // to the program
    std::vector<std::string> passed;  // reach the terminal
    std::string givenBack;            // when the program has ended
  };
  const std::vector<Case> cases = {
      // More parameters or separators than libvterm holds: dropped.
      {"csi-16-colons.bin", "", {}, ""},
      {"csi-20-params.bin", "", {}, ""},
      {"csi-40-params.bin", "", {}, ""},
      // REP with no glyph of its own before it: nothing to repeat.
      {"rep-after-c1.bin", "", {}, ""},
      {"rep-after-combining.bin", "", {}, ""},
      {"rep-bare.bin", "", {}, ""},
      {"dsr-three.bin", "\x1b[1;1R\x1b[1;1R\x1b[1;1R", {}, ""},
      {"title-and-modes.bin",
       "",
       {"\x1b[22;0t\x1b]0;LEFT-BEHIND\x07", "\x1b[>4;2m", "\x1b[>1u", "\x1b]4;1;rgb:ff/00/00\x07",
        "\x1b]10;rgb:00/ff/00\x07"},
       "\x1b[23;0t\x1b[<1u\x1b[>4m\x1b]104\x07\x1b]110\x07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = Slurp(Kept() / c.file);
    ASSERT_FALSE(bytes.empty());
    Relayed r(100, 30);
    EXPECT_EQ(r.Write(bytes), c.answered);
    for (const std::string& p : c.passed) EXPECT_NE(r.shown.find(p), std::string::npos) << p;
    // Nothing of it shows, and the screen takes what comes next.
    r.Write("\x1b[HOK");
    EXPECT_EQ(TextAt(r.terminal, 11, 3, 6), "OK    ");
    EXPECT_EQ(TextAt(r.screen, 1, 1, 6), "OK    ");
    EXPECT_EQ(r.view.GiveBack(), c.givenBack);
    EXPECT_EQ(r.view.GiveBack(), "");  // once
  }
}

TEST(RelayView, WhatAProgramSetsOnTheTerminalItselfIsUndoneAtItsEnd) {
  struct Case {
    const char* wrote;
    const char* passed;  // "" nothing
    const char* givenBack;
  };
  const std::vector<Case> cases = {
      // The terminal's own title is saved before the first title, once.
      {"\x1b]2;one\x07\x1b]1;two\x1b\\", "\x1b[22;0t\x1b]2;one\x07\x1b]1;two\x1b\\", "\x1b[23;0t"},
      // Titles the program saves and takes back itself; it takes back no
      // title of others.
      {"\x1b[22;2t\x1b[22;0t\x1b[23;0t", "\x1b[22;2t\x1b[22;0t\x1b[23;0t", "\x1b[23;0t"},
      {"\x1b[23;0t", "", ""},
      // xterm's modified keys: each resource set back.
      {"\x1b[>1;2m\x1b[>4;1m", "\x1b[>1;2m\x1b[>4;1m", "\x1b[>1m\x1b[>4m"},
      // kitty's flags: its pushes popped; flags set on another's entry
      // cleared.
      {"\x1b[>1u\x1b[>3u\x1b[<u", "\x1b[>1u\x1b[>3u\x1b[<u", "\x1b[<1u"},
      {"\x1b[=5;1u", "\x1b[=5;1u", "\x1b[=0;1u"},
      {"\x1b[<2u", "\x1b[<2u", "\x1b[=0;1u"},
      // Colours set are reset; colours only asked about are not.
      {"\x1b]4;1;?;2;#ff0000\x07", "\x1b]4;1;?;2;#ff0000\x07", "\x1b]104\x07"},
      {"\x1b]4;1;?\x07\x1b]11;?\x07", "\x1b]4;1;?\x07", ""},
      {"\x1b]10;red;blue\x07\x1b]12;green\x07", "\x1b]10;red;blue\x07",
       "\x1b]110\x07\x1b]111\x07\x1b]112\x07"},
      {"\x1b]5;0;red\x07", "\x1b]5;0;red\x07", "\x1b]105\x07"},
      {"\x1b[5 q", "\x1b[5 q", "\x1b[0 q"},
      // Keys and mouse modes are the launcher's to set again; nothing else.
      {"\x1b[?1000h\x1b]52;c;eA==\x07", "\x1b[?1000h", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wrote);
    Relayed r(100, 30);
    EXPECT_EQ(r.Write(c.wrote), "");
    if (*c.passed != '\0') {
      EXPECT_NE(r.shown.find(c.passed), std::string::npos) << r.shown;
    } else {
      EXPECT_EQ(r.shown.find("\x1b[23"), std::string::npos) << r.shown;
    }
    EXPECT_EQ(r.view.GiveBack(), c.givenBack);
  }
}

TEST(RelayView, RepeatsOnlyAGlyphJustBeforeAndOnlyAcrossTheRestOfItsRow) {
  struct Case {
    std::string wrote;
    int col, row;
    std::string shown;  // from col on
  };
  const std::vector<Case> cases = {
      {"ab\x1b[3b", 1, 1, "abbbb "},
      {"a\x1b[0b\x1b[2b", 1, 1, "aaaa  "},  // again after a REP
      {"a\x1b[m\x1b[3b", 1, 1, "a     "},   // something came between
      {"\x1b[b\x1b[5bx", 1, 1, "x     "},   // nothing to repeat
      {"x\x1b[999999999b", 1, 1, std::string(80, 'x')},
      {"x\x1b[200b", 1, 2, "      "},
      // Wide glyphs to the row's end and no further.
      {"\x1b[75G\xe6\x97\xa5\x1b[4b", 75, 1, "? ? ? "},
      {"\x1b[75G\xe6\x97\xa5\x1b[4b", 1, 2, "      "},
      {"\x1b[79G\xe6\x97\xa5\x1b[4b", 79, 1, "? "},
      // With its marks.
      {"e\xcc\x81\x1b[2b", 1, 1, "eee   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wrote);
    Relayed r(100, 30);
    r.Write(c.wrote);
    EXPECT_EQ(TextAt(r.screen, c.col, c.row, static_cast<int>(c.shown.size())), c.shown);
    if (c.wrote.starts_with("e\xcc")) {
      EXPECT_EQ(r.screen.LookAt(3, 1).chars[1], U'\u0301');
    }
  }
}

TEST(RelayView, LibvtermsOtherFaultsAreKeptFromIt) {
  // Each of these once wrote past libvterm's screen or lines, or looped:
  // the relay goes on, and so does its screen.
  const std::vector<std::string> cases = {
      // A C1 control as a character of UTF-8 is a control, not a glyph of
      // width -1 that walks the cursor off the row.
      "\xc2\x85\xc2\x9b"
      "5b\x1b[H\xc2\x80\xc2\x80\xc2\x80xyz",
      // A cursor saved on a larger screen, restored on a smaller one.
      "\x1b[8;60;120t\x1b[55;110H\x1b"
      "7\x1b[8;25;80t\x1b"
      "8writes",
      "\x1b[8;60;120t\x1b[55;110H\x1b[?1049h\x1b[8;25;80t\x1b[?1049lwrites",
      // Fewer rows, with text below the cursor: all of it scrolls up, the
      // cursor past the top.
      "\x1b[8;11;80t\x1b[10Hx\x1b[7H\x1b[8;1;80twrites",
      // A scroll region beyond the rows left by a resize.
      "\x1b[8;30;80t\x1b[20;30r\x1b[8;10;80t\x1b[10;1H\n\nx",
      "\x1b[8;25;120t\x1b[?69h\x1b[100;110s\x1b[8;25;80t\x1b[?69h\x1b[5;79H\x1b[2@x",
      // A screen narrower than a wide glyph.
      "\x1b[8;25;1t\xe6\x97\xa5\x1b[8;25;80t",
      // Marks without end on one glyph, each in a write of its own.
      "a" +
          [] {
            std::string s;
            for (int i = 0; i < 20000; ++i) s += "\x1b[m\xcc\x81";
            return s;
          }(),
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c.substr(0, 40));
    Relayed r(140, 70);
    r.Write(c);
    // The cursor is on the screen, whatever its size now.
    EXPECT_GE(r.screen.CursorCol(), 1);
    EXPECT_LE(r.screen.CursorCol(), r.screen.Cols());
    EXPECT_GE(r.screen.CursorRow(), 1);
    EXPECT_LE(r.screen.CursorRow(), r.screen.Rows());
    r.Write("\x1b[8;25;80t\x1b[HOK");
    EXPECT_EQ(TextAt(r.screen, 1, 1, 2), "OK");
  }
}

TEST(RelayView, CellsLibvtermChangesWithoutSayingSoAreDrawnAsTheyAre) {
  // The terminal shows the program's screen cell for cell after each
  // write (each drawn by itself).
  const std::vector<std::vector<std::string>> cases = {
      // A row made double-width loses its right half.
      {"\x1b#8\x1b[8H\x1b#6"},
      // A narrow glyph over the left or the right half of a wide one: the
      // other half is gone too, also where it was drawn before.
      {"\x1b[3G\xe6\x97\xa5\x1b[3G."},
      {"\x1b[3G\xe6\x97\xa5\x1b[4G."},
      {"\x1b[3G\xe6\x97\xa5", "\x1b[4G.", "\x1b[3G\xe6\x97\xa5"},
      {"\x1b[3G\xe6\x97\xa5", "\x1b[3G.", "\x1b[3G\xe6\x97\xa5"},
      // Marks on an ASCII glyph in the row's last column, written or
      // repeated: not in a cell of their own on the next row.
      {"\x1b[80Ge\xcc\x81"},
      {"\x1b[79Ge\xcc\x81\x1b[b"},
      // The same for any glyph after a single shift.
      {"\x1b[80G\x1bO\xc3\xa9\xcc\x81"},
  };
  for (const std::vector<std::string>& c : cases) {
    SCOPED_TRACE(c.back());
    Relayed r(100, 30);
    for (const std::string& write : c) {
      r.Write(write);
      int faults = 0;
      for (int row = 1; row <= 25 && faults < 4; ++row) {
        for (int col = 1; col <= 80 && faults < 4; ++col) {
          const char32_t want = r.screen.LookAt(col, row).chars[0];
          const char32_t got = r.terminal.LookAt(col + 10, row + 2).chars[0];
          if ((want == 0 ? U' ' : want) == (got == 0 ? U' ' : got)) continue;
          ++faults;
          ADD_FAILURE() << "cell " << col << "," << row;
        }
      }
    }
  }
}

TEST(RelayView, ARowAScrollBringsInIsOfSingleWidth) {
  // Where a double-width row stood: text goes on across the whole row,
  // as on a terminal.
  struct Case {
    std::string write;
    int row;  // where the row brought in stands
  };
  const std::vector<Case> cases = {
      {"\x1b[25H\x1b#6\n", 25},  // a line feed at the bottom
      {"\x1b[25H\x1b#6\x1b"
       "D",
       25},                                                 // an index
      {"\x1b[25H\x1b#6" + std::string(40, 'y') + "z", 25},  // a wrap
      {"\x1b[H\x1b#6\x1bM", 1},                             // a reverse index at the top
      {"\x1b[5;10r\x1b[10H\x1b#3\n", 10},                   // at a region's bottom
      {"\x1b[7H\x1b#6\x1b[L", 7},                           // a row inserted
      {"\x1b[25H\x1b#6\x1b[S", 25},                         // the screen scrolled up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    Relayed r(100, 30);
    r.Write(c.write);
    r.Write("\r" + std::string(50, 'x'));
    EXPECT_EQ(TextAt(r.screen, 1, c.row, 51), std::string(50, 'x') + " ");
    EXPECT_EQ(r.screen.CursorRow(), c.row);
  }
}

// Every input the relay's fuzzer ever found failing, and its first cases,
// through the same run as the fuzzer's.
// Every cell of the program's screen as the terminal shows it, and the
// black around it.
void ExpectShownAsWritten(const Relayed& r, int cols, int rows) {
  const int ox = (cols - 80) / 2, oy = (rows - 25) / 2;
  for (int row = 1; row <= rows; ++row)
    for (int col = 1; col <= cols; ++col) {
      const bool inside = col > ox && col <= ox + 80 && row > oy && row <= oy + 25;
      const Cell shown = r.terminal.CellAt(col, row);
      if (inside) {
        // A blank is a blank whatever its foreground.
        const Cell want = r.screen.CellAt(col - ox, row - oy);
        const bool same = want.ch == ' ' && shown.ch == ' '
                              ? ((want.attr ^ shown.attr) & 0x70) == 0
                              : want.ch == shown.ch && want.attr == shown.attr;
        ASSERT_TRUE(same) << "at " << col - ox << "," << row - oy << ": " << shown.ch << " for "
                          << want.ch;
      } else {
        ASSERT_EQ(shown.ch, ' ') << "around, at " << col << "," << row;
        ASSERT_EQ(shown.attr & 0x70, 0) << "around, at " << col << "," << row;
      }
    }
  EXPECT_EQ(r.terminal.CursorCol(), r.screen.CursorCol() + ox);
  EXPECT_EQ(r.terminal.CursorRow(), r.screen.CursorRow() + oy);
}

TEST(RelayView, ScrollsOfTheProgramsScreenShowAsItHasThemAtEveryPlaceAndAbility) {
  // A full screen of rows, each its own, some coloured, then a scroll.
  std::string rows;
  for (int row = 1; row <= 25; ++row) {
    rows += "\x1b[" + std::to_string(row) + ";1H\x1b[3" + std::to_string(row % 8) + ";4" +
            std::to_string(row % 3) + "mrow " + std::to_string(row);
    rows += std::string(static_cast<std::size_t>(row * 2), static_cast<char>('a' + row));
  }
  rows += "\x1b[0m";
  struct Case {
    const char* name;
    std::string scroll;
    bool moves;  // a scroll the terminal can do itself (fewer bytes than the rows it moves)
  };
  const std::vector<Case> cases = {
      {"a line at the foot", "\x1b[25;1H\nnew last row", true},
      {"three at once", "\x1b[25;1H\n\n\x1b[44m\nblue", true},
      {"up and down by count", "\x1b[3S\x1b[2T", true},
      {"a region the program sets", "\x1b[5;20r\x1b[20;1H\n\nin the region\x1b[r", true},
      {"back down in a region", "\x1b[5;20r\x1b[5;1H\x1bM\x1bMtop of it\x1b[r", true},
      {"lines inserted mid-screen", "\x1b[8;1H\x1b[2Linserted", true},
      {"lines deleted mid-screen", "\x1b[8;1H\x1b[3M", true},
      {"the region scrolled whole away", "\x1b[3;6r\x1b[9S\x1b[r", false},
      {"part of the rows' width", "\x1b[?69h\x1b[10;50s\x1b[4;1H\x1b[2S\x1b[s\x1b[?69l", false},
      {"cells inserted in a row", "\x1b[6;3H\x1b[5@", false},
      {"then the other screen", "\x1b[?1049h\x1b[25;1H\nalt\n\x1b[?1049l", false},
  };
  struct Terminal {
    int cols, rows;
    bool bce, scrolls, margins;
  };
  const std::vector<Terminal> terminals = {
      {80, 25, true, true, false},  {80, 25, false, true, false}, {100, 30, true, true, false},
      {100, 30, false, true, true}, {100, 30, true, true, true},  {100, 30, false, false, false},
      {81, 26, false, true, false},  // odd sizes, no way to scroll beside the screen
  };
  for (const Terminal& t : terminals) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(t.cols) + "x" + std::to_string(t.rows) + (t.bce ? " bce" : "") +
                   (t.scrolls ? " scrolls" : "") + (t.margins ? " margins" : "") + ": " + c.name);
      Relayed r(t.cols, t.rows, t.bce, t.scrolls, t.margins);
      r.Write(rows);
      ExpectShownAsWritten(r, t.cols, t.rows);
      r.shown.clear();
      r.Write(c.scroll);
      ExpectShownAsWritten(r, t.cols, t.rows);
      const bool can = t.scrolls && (t.cols == 80 || t.bce || t.margins);
      if (can && c.moves) {
        EXPECT_LT(r.shown.size(), 600u) << r.shown;
      }
      // And more written after it lands where it should.
      r.Write("\x1b[12;30Hafter\x1b[1;1Hfirst");
      ExpectShownAsWritten(r, t.cols, t.rows);
    }
  }
}

TEST(RelayView, PensTheTerminalIsToldAlikeAreOneToIt) {
  // A default colour after its own number, or the other way round: the
  // next glyph keeps the rest of the pen.
  const std::vector<std::string> cases = {
      "\x1b[7mz\x1b[40m0",
      "\x1b[7mz\x1b[37m0",
      "\x1b[1;7;40mz\x1b[49m0",
      "\x1b[4;33mz\x1b[40m0",
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    Relayed r(100, 30);
    r.Write(c);
    ExpectShownAsWritten(r, 100, 30);
    EXPECT_EQ(r.terminal.LookAt(12, 3).reverse, r.screen.LookAt(2, 1).reverse);
    EXPECT_EQ(r.terminal.LookAt(12, 3).underline, r.screen.LookAt(2, 1).underline);
  }
}

TEST(RelayView, ABatchOfScrollsAndWritesIsDrawnOnceAsItEnds) {
  // Many lines through a region and the whole screen, drawn at the end:
  // the scrolls that add up go out as one.
  Relayed r(100, 30, true, true, false);
  std::string answers;
  bool resized = false;
  std::string held;
  for (int i = 0; i < 200; ++i) {
    held += r.view.Feed("line " + std::to_string(i) + "\r\n", answers, resized);
    if (i == 100) held += r.view.Feed("\x1b[10;20r\x1b[20;1H", answers, resized);
  }
  EXPECT_EQ(held, "");
  const std::string out = r.view.Flush();
  r.terminal.Feed(out);
  EXPECT_LT(out.size(), 2000u);
  ExpectShownAsWritten(r, 100, 30);
}

TEST(RelayFuzzRegressions, WholeRuns) {
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(Kept())) {
    SCOPED_TRACE(e.path().filename().string());
    const std::string bytes = Slurp(e.path());
    relayfuzz::RunOnAnyInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++count;
  }
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace platform::term
