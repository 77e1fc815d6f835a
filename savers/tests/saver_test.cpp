// The six savers on the headless machine: they animate, wake at a key or
// the mouse, eat the key, give the screen back, and keep to their pace.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include "platform/font/font_file.h"
#include "platform/testing/scratch.h"
#include "savers/tests/saver_fixture.h"

namespace savers {
namespace {

using testing::SaverMachine;

// Braille in 16 colours, with the shipped drivers.
constexpr DisplayCaps kColourUtf8{16, true};

// Returns what RunGuarded reports, which the tests expect to be 0. The key or mouse event that
// ends the run has to be scheduled on m beforehand. The default argument "/$Oska" keeps the
// caption away.
int RunSaver(SaverMachine& m, SaverId id, std::vector<std::string> args = {"/$Oska"},
             DisplayCaps caps = kColourUtf8) {
  return platform::RunGuarded(m, [&] { Run(m, args, id, caps); });
}

class EverySaver : public ::testing::TestWithParam<SaverId> {};

// The key comes at 2000 ms and every pause must be kFrameMs long, so the frame count checks the
// pace: 25 to 35 frames mean about 57 to 80 ms a frame. The snapshot is taken after the launcher's
// screen is painted and before the run, so it holds the state the saver has to restore.
TEST_P(EverySaver, AnimatesUntilAKeyWhichItEatsThenGivesTheScreenBack) {
  SaverMachine m;
  m.InstallData("SS");
  testing::PaintLauncherScreen(m.Crt());
  const SaverMachine::Snapshot before = m.Take();
  const std::uint8_t attr = m.Crt().TextAttr();
  m.KeysAt(2000, "x");

  EXPECT_EQ(RunSaver(m, GetParam()), 0);

  // About two seconds of frames, each one pause of the frame time.
  ASSERT_GE(m.frames.size(), 25u);
  ASSERT_LE(m.frames.size(), 35u);
  for (int d : m.Delays()) EXPECT_EQ(d, kFrameMs);
  EXPECT_EQ(m.Delays().size(), m.frames.size());
  // The screen is taken over and changes as it goes.
  std::set<std::string> distinct;
  for (const auto& f : m.frames) {
    EXPECT_NE(f.cells, before.cells);
    EXPECT_FALSE(f.cursor) << "no cursor over the picture";
    // The key is the character and attribute of each cell in turn, so two frames that differ only
    // in colour count as distinct.
    std::string key;
    for (const platform::Cell& c : f.cells)
      key += {static_cast<char>(c.ch), static_cast<char>(c.attr)};
    distinct.insert(key);
  }
  EXPECT_GE(distinct.size(), m.frames.size() / 3) << "too few frames differ";
  // Given back as it was: cells, window, cursor (shown) and colours; the
  // key is gone.
  EXPECT_EQ(m.Take(), before) << m.Dump();
  EXPECT_EQ(m.Crt().WinLeft(), 19);
  EXPECT_EQ(m.Crt().WinBottom(), 14);
  EXPECT_EQ(m.Crt().WhereX(), 3);
  EXPECT_EQ(m.Crt().WhereY(), 3);
  EXPECT_EQ(m.Crt().TextAttr(), attr);
  EXPECT_EQ(m.KeysLeft(), 0u);
}

TEST_P(EverySaver, AMouseMoveOrAClickWakesIt) {
  // The first input is a move with no button down; the other two set button bits 1 and 2 at (1,1).
  for (const platform::MouseInput wake : {platform::MouseInput{30, 12, 0}, {1, 1, 1}, {1, 1, 2}}) {
    SaverMachine m;
    m.InstallData("SS");
    testing::PaintLauncherScreen(m.Crt());
    const SaverMachine::Snapshot before = m.Take();
    m.MouseAt(1000, wake);
    EXPECT_EQ(RunSaver(m, GetParam()), 0);
    EXPECT_GE(m.frames.size(), 14u);
    EXPECT_LE(m.frames.size(), 17u);
    EXPECT_EQ(m.Take(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Savers, EverySaver,
                         ::testing::Values(SaverId::kSs1, SaverId::kSs2, SaverId::kSs3,
                                           SaverId::kSs4, SaverId::kSs5, SaverId::kNewYear),
                         [](const ::testing::TestParamInfo<SaverId>& p) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and wants each one unique, so SaverName has to keep to that.
                           return std::string(SaverName(p.param));
                         });

// Where the terminal shows 256 colours or more, the 320x200 mode.
class EverySaverIn320x200 : public ::testing::TestWithParam<SaverId> {};

// Ends each saver once by a key and once by the mouse. The video log must open with the switch to
// 320x200 and close with the switch back to text, with exactly one picture per frame between them:
// 15 frames make 17 records.
TEST_P(EverySaverIn320x200, DrawsInTheVideoModeThenGivesTheTextModeBack) {
  using Kind = platform::VideoRecord::Kind;
  struct Case {
    const char* what;
    DisplayCaps caps;
    bool key;  // else a mouse move wakes it
  };
  const Case cases[] = {{"256 colours, a key", {256, true}, true},
                        {"true colour, the mouse", {16777216, true}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaverMachine m;
    m.InstallData("SS");
    // The user's font program has loaded a set of its own.
    platform::GlyphTable user = platform::RomGlyphs();
    user['A'] = U'\U0001D504';
    ASSERT_TRUE(m.Font().Load(user));
    testing::PaintLauncherScreen(m.Crt());
    const SaverMachine::Snapshot before = m.Take();
    if (c.key)
      m.KeysAt(1000, "x");
    else
      m.MouseAt(1000, {30, 12, 0});

    EXPECT_EQ(RunSaver(m, GetParam(), {}, c.caps), 0);  // by hand: with its caption

    const auto& records = m.VideoLog().Records();
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records.front().kind, Kind::kModeSet);
    EXPECT_EQ(records.front().mode, platform::bios::kVga320x200);
    EXPECT_EQ(records.back().kind, Kind::kModeSet);
    EXPECT_EQ(records.back().mode, platform::bios::kText80x25);
    // One picture a frame, each one pause of the frame time; the text
    // screen below is left alone meanwhile.
    const auto pictures = m.VideoLog().PaletteSets();
    ASSERT_GE(m.frames.size(), 14u);
    ASSERT_LE(m.frames.size(), 17u);
    EXPECT_EQ(pictures.size(), m.frames.size());
    EXPECT_EQ(records.size(), pictures.size() + 2);
    for (int d : m.Delays()) EXPECT_EQ(d, kFrameMs);
    EXPECT_EQ(m.Delays().size(), m.frames.size());
    for (const auto& f : m.frames) EXPECT_EQ(f.cells, before.cells);
    std::set<std::string> distinct;
    std::set<int> colours;
    for (const platform::VideoRecord* p : pictures) {
      distinct.insert(std::string(p->pixels->begin(), p->pixels->end()));
      for (std::uint8_t i : *p->pixels) colours.insert(i);
      // The caption's grey letters along the bottom (SS5 notes nothing: its
      // files are there).
      int grey = 0;
      // The lowest 24 of the 200 pixel rows, which is three text rows of 8 pixels. Each comparison
      // adds 1 for a pixel of index 7, light grey in the default palette.
      for (int y = 176; y < 200; ++y)
        for (int x = 0; x < 320; ++x) grey += p->Index(x, y) == 7;
      // The new year saver has no caption even without arguments, as the table in
      // StartedByHandItShowsHowToEndIt sets out, so no grey is asked of it.
      if (GetParam() != SaverId::kNewYear) {
        EXPECT_GE(grey, 100);
      }
      EXPECT_EQ(p->palette, platform::DefaultVgaPalette());  // the text colours first
    }
    EXPECT_GE(distinct.size(), pictures.size() / 3) << "too few frames differ";
    EXPECT_GE(colours.size(), 3u);
    EXPECT_LE(*colours.rbegin(), 15);
    // The text screen as it was, under the standard set that the text mode
    // set loads (the launcher loads the user's again as it redraws); the
    // key or the move is gone.
    EXPECT_EQ(m.Take().cells, before.cells) << m.Dump();
    EXPECT_TRUE(m.Font().IsRom());
    EXPECT_EQ(m.Crt().WhereX(), 3);
    EXPECT_EQ(m.Crt().WinLeft(), 19);
    EXPECT_EQ(m.KeysLeft(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Savers, EverySaverIn320x200,
                         ::testing::Values(SaverId::kSs1, SaverId::kSs2, SaverId::kSs3,
                                           SaverId::kSs4, SaverId::kSs5, SaverId::kNewYear),
                         [](const ::testing::TestParamInfo<SaverId>& p) {
                           return std::string(SaverName(p.param));
                         });

// An extended key arrives as two bytes, 0 and then a scan code. A saver that read only the first
// would leave 0x3B behind, and KeysLeft would be 1. With the mouse absent, only the key can end
// the run.
TEST(Saver, AnExtendedKeyIsEatenWholeAndKeysAloneWakeItWithoutAMouse) {
  SaverMachine m;
  m.SetMousePresent(false);
  m.SetHostEnv("DOS_MOUSE", "none");
  // The length is given because a plain C string would end at the leading zero byte and schedule
  // nothing.
  m.KeysAt(500, std::string("\0\x3B", 2));  // F1
  EXPECT_EQ(RunSaver(m, SaverId::kSs3), 0);
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(m.frames.size(), 8u);
}

// The saver draws before it looks for a key, so there is one frame even with input waiting. Two
// keys are typed and none may remain: it empties the queue, not just the first key.
TEST(Saver, AKeyAlreadyWaitingEndsItAfterOneFrame) {
  SaverMachine m;
  m.TypeKeys("ab");
  EXPECT_EQ(RunSaver(m, SaverId::kSs1), 0);
  EXPECT_EQ(m.frames.size(), 1u);
  EXPECT_EQ(m.KeysLeft(), 0u);
}

TEST(Saver, StartedByHandItShowsHowToEndIt) {
  struct Case {
    SaverId id;
    std::vector<std::string> args;
    bool caption;
  };
  // In plain characters, where the caption is text.
  const Case cases[] = {
      {SaverId::kSs4, {}, true},
      {SaverId::kSs4, {"/OSKA"}, true},  // the switch is exact
      {SaverId::kSs4, {"/$Oska"}, false},
      {SaverId::kSs4, {"/$Oska", "more"}, false},
      {SaverId::kNewYear, {}, false},  // as the launcher starts it
      {SaverId::kNewYear, {"/$Oska"}, false},
  };
  for (const Case& c : cases) {
    SaverMachine m;
    m.InstallData("SS");
    m.KeysAt(300, " ");
    // Without UTF-8 the drawing falls back on plain characters whatever the number of colours, so
    // the caption can be read from row 25 as text. In braille or in the video mode its letters are
    // made of dots or pixels.
    RunSaver(m, c.id, c.args, {256, false});
    ASSERT_FALSE(m.frames.empty());
    const std::string caption = std::string(SaverName(c.id)) + " " + std::string(SaverTitle(c.id)) +
                                " - a key or a mouse move ends it";
    EXPECT_EQ(m.frames[0].Row(25).find(caption) != std::string::npos, c.caption)
        << SaverName(c.id) << " " << c.args.size() << ": " << m.frames[0].Row(25);
  }
}

// Which glyphs and colours a frame uses.
struct Palette {
  std::set<int> glyphs, colours;
};

// Collects over all frames, not just one. A space counts as a glyph but its colour is left out, as
// no foreground shows in it. Only the low four bits are the foreground: attribute 0x1E gives 14.
Palette Used(const SaverMachine& m) {
  Palette p;
  for (const auto& f : m.frames) {
    for (const platform::Cell& c : f.cells) {
      p.glyphs.insert(c.ch);
      if (c.ch != ' ') p.colours.insert(c.attr & 0x0F);
    }
  }
  return p;
}

// Tells from the characters and colours of the frames which driver drew them. Without UTF-8 the
// plain characters win even at 256 colours, and without driver files they win even with UTF-8.
TEST(Saver, DrawsWithTheDriverThatTheTerminalCanShow) {
  struct Case {
    const char* what;
    DisplayCaps caps;
    bool withDrivers;              // those that draw with the standard glyphs
    std::set<int> allowedGlyphs;   // empty: any
    std::set<int> someGlyphs;      // at least one of these shows
    std::set<int> allowedColours;  // empty: any
  };
  const std::set<int> ascii = [] {
    std::set<int> s;
    for (int c = 32; c < 127; ++c) s.insert(c);
    return s;
  }();
  const Case cases[] = {
      {"16 colours and UTF-8: half blocks", {16, true}, true, {}, {0xDF}, {}},
      {"8 colours: CGA blocks", {8, true}, true, {' ', 0xDB}, {0xDB}, {3, 5, 15}},
      {"no colours: monochrome half blocks", {0, true}, true, {' ', 0xDB, 0xDC, 0xDF}, {0xDC}, {7}},
      {"no UTF-8: plain characters", {256, false}, true, ascii, {'#', '*'}, {}},
      {"no drivers: plain characters", {256, true}, false, ascii, {'#', '*'}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaverMachine m;
    m.InstallData("SS", {"SANS.CHR"});
    if (c.withDrivers) m.InstallData("SS", testing::kTextScreenDrivers);
    m.KeysAt(1000, "q");
    RunSaver(m, SaverId::kSs3, {"/$Oska"}, c.caps);
    const Palette p = Used(m);
    for (int g : p.glyphs) {
      if (!c.allowedGlyphs.empty()) {
        EXPECT_TRUE(c.allowedGlyphs.count(g)) << "glyph " << g;
      }
    }
    // The allowed set alone would let a blank screen through, since it contains the space wherever
    // it is given; at least one telling glyph has to appear too.
    EXPECT_TRUE(std::any_of(c.someGlyphs.begin(), c.someGlyphs.end(),
                            [&](int g) { return p.glyphs.count(g) > 0; }));
    for (int col : p.colours) {
      if (!c.allowedColours.empty()) {
        EXPECT_TRUE(c.allowedColours.count(col)) << "colour " << col;
      }
    }
  }
}

std::string ReadAll(const testing::fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The saver swaps in the braille glyphs for as long as it runs. The swap may touch only the set in
// use: the font file kept for the terminal has to hold the same bytes during the run and after it.
TEST(Saver, BrailleDrawsInASetOfItsOwnThatTheTerminalNeverKeeps) {
  struct Case {
    const char* what;
    DisplayCaps caps;
    std::set<int> colours;  // of the lit cells; empty: any (at least three)
  };
  const Case cases[] = {
      {"16 colours", {16, true}, {}},
      {"no colours", {0, true}, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::testing::TempDir dir;
    SaverMachine m;
    m.Font().Attach(std::make_unique<platform::FontFile>(dir.path(), "tty5.1-77"));
    // The user's font program has loaded a set of its own.
    platform::GlyphTable user = platform::RomGlyphs();
    user['A'] = U'\U0001D504';
    ASSERT_TRUE(m.Font().Load(user));
    const testing::fs::path kept = dir.path() / "tty5.1-77.font";
    const std::string keptBytes = ReadAll(kept);
    m.InstallData("SS");
    testing::PaintLauncherScreen(m.Crt());
    const SaverMachine::Snapshot before = m.Take();
    int keptChanged = 0;
    // Compares the file at every frame and adds 1 for each mismatch, so a braille set written
    // there and put back before the end is caught too.
    m.onFrame = [&] { keptChanged += ReadAll(kept) != keptBytes; };
    m.KeysAt(1000, "q");

    EXPECT_EQ(RunSaver(m, SaverId::kSs1, {}, c.caps), 0);

    ASSERT_GE(m.frames.size(), 14u);
    for (int d : m.Delays()) EXPECT_EQ(d, kFrameMs);
    EXPECT_EQ(keptChanged, 0) << "the braille set reached the terminal's keeping";
    std::set<int> bytes, colours;
    for (const auto& f : m.frames) {
      ASSERT_EQ(f.font, BrailleGlyphs());
      int captionDots = 0;
      for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
          const platform::Cell cell = f.At(col, row);
          if (cell.ch == 0) continue;
          bytes.insert(cell.ch);
          colours.insert(cell.attr);
          // Adds 1 for a lit cell in rows 23 to 25 with attribute 7. The count starts anew for
          // each frame, so every frame has to show the caption.
          captionDots += row >= 23 && cell.attr == 0x07;
        }
      }
      // The caption's letters as grey dots at the bottom.
      EXPECT_GE(captionDots, 30);
    }
    EXPECT_GE(bytes.size(), 20u) << "few dot patterns";
    if (c.colours.empty()) {
      EXPECT_GE(colours.size(), 3u);
    } else {
      EXPECT_EQ(colours, c.colours);
    }
    // The screen and the user's set given back; the key eaten.
    EXPECT_EQ(m.Take(), before);
    EXPECT_EQ(m.Font().Table(), user);
    EXPECT_EQ(ReadAll(kept), keptBytes);
    EXPECT_EQ(m.KeysLeft(), 0u);
  }
}

// Each setup spoils or moves the files in a different way. Whether the font was usable shows in
// the first frame: without it the big letters come out as the readable text "KOV V2.0".
TEST(Saver, DamagedOrMissingFilesFallBackAndTheSaverGoesOn) {
  struct Case {
    const char* what;
    std::function<void(SaverMachine&)> setUp;
    bool letters;  // the big letters come as plain text
  };
  const Case cases[] = {
      {"nothing there", [](SaverMachine&) {}, true},
      {"garbage in every file",
       [](SaverMachine& m) {
         m.InstallData("SS");
         for (const auto& e : testing::fs::directory_iterator(m.DriveC() / "SS"))
           std::ofstream(e.path(), std::ios::binary)
               << "KCHR\x01garbage" << std::string(40, '\xFF');
       },
       true},
      {"every file cut short",
       [](SaverMachine& m) {
         m.InstallData("SS");
         for (const auto& e : testing::fs::directory_iterator(m.DriveC() / "SS"))
           testing::fs::resize_file(e.path(), testing::fs::file_size(e.path()) / 2);
       },
       true},
      {"a folder in the font's place",
       [](SaverMachine& m) {
         m.InstallData("SS", {"EGAVGA.BGI"});
         testing::fs::create_directories(m.DriveC() / "SS" / "SANS.CHR");
       },
       true},
      {"the files in the current directory", [](SaverMachine& m) { m.InstallData(""); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaverMachine m;
    c.setUp(m);
    m.KeysAt(500, "q");
    EXPECT_EQ(RunSaver(m, SaverId::kSs3), 0);
    ASSERT_FALSE(m.frames.empty());
    bool plain = false;
    for (int row = 1; row <= 25; ++row)
      plain = plain || m.frames[0].Row(row).find("KOV V2.0") != std::string::npos;
    EXPECT_EQ(plain, c.letters);
    EXPECT_EQ(m.KeysLeft(), 0u);
  }
}

// The files do not lie in the current directory C:\ELSE, so they are found through the last
// argument of Run, the saver's own directory. RunSaver passes none, hence the direct call. The
// half block 0xDF is the sign of EGAVGA.BGI, as plain characters have no such byte.
TEST(Saver, FindsItsFilesBesideItselfWhereverItIsStarted) {
  SaverMachine m;
  m.InstallData("KOV/SS", testing::kTextScreenDrivers);
  ASSERT_EQ(m.Fs().MkDir("C:\\ELSE"), 0);
  ASSERT_EQ(m.Fs().ChDir("C:\\ELSE"), 0);
  m.KeysAt(100, "q");
  platform::RunGuarded(m, [&] {
    savers::Run(m, {"/$Oska"}, SaverId::kSs1, {16, true}, "C:\\KOV\\SS");
  });
  ASSERT_FALSE(m.frames.empty());
  bool halfBlocks = false;
  for (const platform::Cell& c : m.frames[0].cells) halfBlocks = halfBlocks || c.ch == 0xDF;
  EXPECT_TRUE(halfBlocks) << "EGAVGA.BGI was not found";
}

TEST(Saver, StartedByHandItSaysWhatFellBack) {
  struct Case {
    const char* what;
    std::function<void(SaverMachine&)> setUp;
    const char* note;  // on row 24
  };
  const Case cases[] = {
      {"a damaged driver",
       [](SaverMachine& m) {
         m.InstallData("SS", {"BOLD.CHR"});
         m.WriteHostFile("SS\\EGAVGA.BGI", "KOV-BGI 1\r\nname EGAVGA\r\n");
       },
       "EGAVGA.BGI damaged (no 'kind')"},
      {"no drivers", [](SaverMachine& m) { m.InstallData("SS", {"BOLD.CHR"}); },
       "no display drivers: plain characters"},
      {"no font", [](SaverMachine& m) { m.InstallData("SS", {"EGAVGA.BGI"}); },
       "BOLD.CHR not found: plain letters"},
      {"a damaged font",
       [](SaverMachine& m) {
         m.InstallData("SS", {"EGAVGA.BGI"});
         m.WriteHostFile("SS\\BOLD.CHR", "KCHR");
       },
       "SS\\BOLD.CHR damaged (shorter than its header)"},
      {"a damaged font beside the saver and a sound one in SS",
       [](SaverMachine& m) {
         m.InstallData("SS", {"EGAVGA.BGI", "BOLD.CHR"});
         m.WriteHostFile("BOLD.CHR", "KCHR");
       },
       "BOLD.CHR damaged (shorter than its header)"},
  };
  for (const Case& c : cases) {
    SaverMachine m;
    c.setUp(m);
    m.KeysAt(100, "q");
    RunSaver(m, SaverId::kSs5, {});
    ASSERT_FALSE(m.frames.empty());
    EXPECT_NE(m.frames[0].Row(24).find(c.note), std::string::npos)
        << c.what << ": " << m.frames[0].Row(24);
    // Plain letters only when no sound copy of the font was found.
    bool plain = false;
    // Takes a colon as the sign of plain letters. The search stops at row 23 because the notes on
    // row 24 may hold a colon themselves, as in "no display drivers: plain characters".
    for (int row = 1; row <= 23; ++row)
      plain = plain || m.frames[0].Row(row).find(':') != std::string::npos;
    // The expectation is read from the case's label: it must contain "font" and not "sound". So
    // "no font" expects plain letters, while "a damaged driver" and the case with a sound copy in
    // SS do not. Rewording a label can change what is tested.
    EXPECT_EQ(plain, std::string(c.what).find("font") != std::string::npos &&
                         std::string(c.what).find("sound") == std::string::npos)
        << c.what;
  }
}

// The field after the day is the weekday, counted from Sunday as 0, and the time follows. On 1
// January 2027 the result is the current year, while 14 June 2026 already gives the next one,
// 2027.
TEST(NewYear, CelebratesTheYearThatComesOrHasJustCome) {
  struct Case {
    platform::DateTime date;
    int year;
  };
  const Case cases[] = {
      {{2026, 12, 31, 4, 23, 59, 0, 0}, 2027},
      {{2027, 1, 1, 5, 0, 0, 30, 0}, 2027},
      {{1999, 12, 31, 5, 12, 0, 0, 0}, 2000},
      {{2026, 6, 14, 0, 12, 0, 0, 0}, 2027},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CelebratedYear(c.date), c.year) << c.date.year << "-" << c.date.month;
  }
}

// The clock starts two seconds before midnight and the key comes after three, so the run crosses
// from 2026 into 2027. The first and the last frame must both show 2027, so the year may not jump
// at midnight.
TEST(NewYear, ShowsTheComingYearAndItsWish) {
  // Without its font the year is plain text, which shows the number.
  SaverMachine m;
  m.SetNow({2026, 12, 31, 4, 23, 59, 58, 0});
  m.KeysAt(3000, "\r");  // midnight passes meanwhile
  EXPECT_EQ(RunSaver(m, SaverId::kNewYear, {}), 0);
  ASSERT_GE(m.frames.size(), 40u);
  for (const auto& f : {m.frames.front(), m.frames.back()}) {
    std::string all;
    for (int row = 1; row <= 25; ++row) all += f.Row(row);
    EXPECT_NE(all.find("2027"), std::string::npos);
    EXPECT_NE(all.find("Happy New Year!"), std::string::npos);
  }
  // The last seconds counted down, then the turn greeted.
  EXPECT_NE(m.frames.front().Row(18).find("00:00:02 to midnight"), std::string::npos)
      << m.frames.front().Row(18);
  // Sixteen pauses after 23:59:58 the clock stands within 23:59:59, so one second is left.
  EXPECT_NE(m.frames[16].Row(18).find("00:00:01 to midnight"), std::string::npos)
      << m.frames[16].Row(18);
  EXPECT_NE(m.frames.back().Row(18).find("The new year has begun!"), std::string::npos)
      << m.frames.back().Row(18);
  // With it, the year is drawn in yellow dots at the top.
  SaverMachine big;
  big.InstallData("SS");
  big.SetNow({2026, 12, 31, 4, 23, 0, 0, 0});
  big.KeysAt(200, "\r");
  RunSaver(big, SaverId::kNewYear, {}, {16, true});
  int yellow = 0;
  for (int row = 1; row <= 12; ++row)
    for (int col = 1; col <= 80; ++col) yellow += (big.frames[0].At(col, row).attr & 0x0F) == 14;
  EXPECT_GT(yellow, 20);
}

}  // namespace
}  // namespace savers
