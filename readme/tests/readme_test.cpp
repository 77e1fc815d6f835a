/*
 * Runs the viewer on a headless platform, one object that holds its files, queued keys and screen,
 * then checks what the run left there. Files and keys go in before readme::Run is called, because
 * nothing can be typed while it runs. The stops and the key moves are tables fed to parameterised
 * tests, and the last test asks ReadmeText directly, without a platform.
 */
#include "readme/readme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/keys.h"

namespace readme {
namespace {

namespace key = platform::key;

// The literal is split because b is a hex digit: joined, \x92b would be read as one longer escape.
const std::string kAbort =
    " \xAF \x92"
    "borting...";

// Lines "Line 1" ... "Line n", CR LF after each.
std::string Numbered(int n, const std::string& eol = "\r\n") {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "Line " + std::to_string(i) + eol;
  return s;
}

class ReadmeTest : public ::testing::Test {
 protected:
  // README.VOX naming the text (none when vox is null), the text, keys
  // typed (an Esc is added at the end).
  int RunWith(const char* vox, const std::string& text, const std::vector<int>& extended = {}) {
    // A null vox leaves the file out, while "" writes an empty one; the two end in different
    // messages.
    if (vox != nullptr) pf.WriteHostFile("README.VOX", vox);
    pf.WriteHostFile("READ.ME", text);
    for (int scan : extended) pf.TypeExtended(scan);
    pf.TypeKey(key::kEsc);
    return readme::Run(pf, {});
  }
  std::string RowText(int row) const { return pf.TrimmedRow(row); }
  std::vector<std::string> Rows(int from, int to) const {
    std::vector<std::string> out;
    for (int r = from; r <= to; ++r) out.push_back(RowText(r));
    return out;
  }

  platform::HeadlessPlatform pf;
};

// One way for a run to end before any text is shown. A delays list of three also tells the test to
// expect the beep.
struct Stop {
  const char* name;
  bool colour;
  const char* vox;  // README.VOX, none when null
  std::vector<std::string> lines;
  std::vector<int> delays;
  int rows;  // the text mode left
};

class ReadmeStops : public ReadmeTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(ReadmeStops, EndWithTheirMessages) {
  const Stop& s = GetParam();
  pf.SetColourDisplay(s.colour);
  // Old output goes on the screen first, so the row comparison also proves it gone in every case,
  // even where the mode stays at 25 rows.
  pf.Crt().Write("old text");
  if (s.vox != nullptr) pf.WriteHostFile("README.VOX", s.vox);
  EXPECT_EQ(readme::Run(pf, {}), 1);  // each stop is a failed run
  std::vector<std::string> want = s.lines;
  want.push_back("");  // and nothing below
  EXPECT_EQ(Rows(1, static_cast<int>(want.size())), want) << pf.Dump();
  EXPECT_EQ(pf.Delays(), s.delays);
  // The beep of a missing text: 1000 Hz for 100 ms, before its message.
  using Tones = std::vector<platform::HeadlessPlatform::Tone>;
  const Tones beep = {{1000, 100}};
  EXPECT_EQ(pf.Tones(), s.delays.size() == 3 ? beep : Tones{});
  EXPECT_EQ(pf.Crt().Rows(), s.rows);
  EXPECT_EQ(pf.KeysLeft(), 0u);
}

// NoColourDisplay has a usable README.VOX and still stops, so the display is tested first. NoText
// shows that the name ends with the first line: the second turns up in no message.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadmeStops,
    ::testing::Values(Stop{"NoColourDisplay",
                           false,
                           "READ.ME\r\n",
                           {"Loading Graphics...", "Cannot load Graphics...", kAbort},
                           {700},
                           25},
                      // The 30-row mode has cleared the screen.
                      Stop{"NoReadmeVox",
                           true,
                           nullptr,
                           {"Cannot find file 'README.VOX'", "Aborting..."},
                           {700},
                           30},
                      Stop{"NoText",
                           true,
                           "MISSING.TXT\r\nignored\r\n",
                           {"Loading file 'MISSING.TXT'", "Cannot find file 'MISSING.TXT'",
                            "Aborting..."},
                           {700, 1000, 100},  // the beep keeps its pause
                           30},
                      Stop{"EmptyReadmeVox",
                           true,
                           "",
                           {"Loading file ''", "Cannot find file ''", "Aborting..."},
                           {700, 1000, 100},
                           30}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ReadmeTest, DosTextFillsTheThirtyRowScreenInYellowOnRed) {
  EXPECT_EQ(RunWith("READ.ME\r\n", Numbered(10)), 0);
  EXPECT_EQ(pf.Crt().Mode(), (platform::TextMode{80, 30}));
  EXPECT_EQ(pf.VideoLog().TextRowRequests(), std::vector<int>{30});
  EXPECT_EQ(pf.Delays(), (std::vector<int>{700, 1000}));
  for (int r = 1; r <= 10; ++r) EXPECT_EQ(RowText(r), "Line " + std::to_string(r));
  // After the text: line 11 is the empty rest after the last CR, then
  // nothing.
  for (int r = 11; r <= 30; ++r) EXPECT_EQ(RowText(r), "") << r;
  // Row 30 lies below the 24 view rows, so the colour has to cover the whole screen. 0x4E is
  // background 4, red, and foreground 14, yellow.
  for (int r : {1, 24, 30})
    for (int c : {1, 80}) EXPECT_EQ(pf.AttrAt(c, r), 0x4E) << c << "," << r;
}

TEST_F(ReadmeTest, LfOnlyTextIsOneLineWithSquares) {
  EXPECT_EQ(RunWith("READ.ME", "ab\ncd\n\x07\x08\x09 x"), 0);
  // The four squares after cd are the second LF and the bytes 7, 8 and 9.
  EXPECT_EQ(RowText(1),
            "ab\xFE"
            "cd\xFE\xFE\xFE\xFE x");
  EXPECT_EQ(RowText(2), "");
}

TEST_F(ReadmeTest, FirstByteOfEveryLaterLineIsNeverShown) {
  // CR without LF: the next line's first character is lost; an empty line
  // between two CRs shows nothing.
  EXPECT_EQ(RunWith("READ.ME", "one\rtwo\r\rfour\r\nfive"), 0);
  // The lost byte is the t of two and the f of four, but before five it is the LF, which is why CR
  // LF text loses nothing visible.
  EXPECT_EQ(Rows(1, 6), (std::vector<std::string>{"one", "wo", "", "our", "five", ""}));
}

TEST_F(ReadmeTest, OnlyTheFirst63000BytesCanBeViewed) {
  std::string text = Numbered(9000);  // over 90,000 bytes
  ASSERT_GT(text.size(), 63000u);
  // The last CR within the buffer ends line N; line N + 1 is cut.
  const std::string head = text.substr(0, 63000);
  const int n = static_cast<int>(std::count(head.begin(), head.end(), '\r'));
  EXPECT_EQ(RunWith("READ.ME", text, {key::kEnd}), 0);
  EXPECT_EQ(RowText(24), "Line " + std::to_string(n));
  EXPECT_EQ(RowText(1), "Line " + std::to_string(n - 23));
}

struct Keys {
  const char* name;
  std::vector<int> scans;
  std::string row1;   // what row 1 shows afterwards
  std::string row24;  // and row 24
};

class ReadmeKeys : public ReadmeTest, public ::testing::WithParamInterface<Keys> {};

// 40 lines: N = 40, M = 17.
TEST_P(ReadmeKeys, MoveAndClamp) {
  const Keys& k = GetParam();
  EXPECT_EQ(RunWith("READ.ME", Numbered(40), k.scans), 0);
  EXPECT_EQ(RowText(1), k.row1) << pf.Dump();
  EXPECT_EQ(RowText(24), k.row24);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadmeKeys,
    ::testing::Values(
        Keys{"UpOnLineOne", {key::kUp}, "Line 1", "Line 24"},
        Keys{"Down", {key::kDown, key::kDown}, "Line 3", "Line 26"},
        Keys{"PgUpNearTheTop", {key::kDown, key::kDown, key::kPgUp}, "Line 1", "Line 24"},
        Keys{"PgDnAtTheEnd", {key::kPgDn, key::kPgDn}, "Line 17", "Line 40"},
        Keys{"DownAtTheEnd", {key::kEnd, key::kDown}, "Line 17", "Line 40"},
        Keys{"PgDnThenPgUp", {key::kPgDn, key::kPgUp}, "Line 1", "Line 24"},
        Keys{"RightAndLeft", {key::kRight, key::kRight, key::kLeft}, "ine 1", "ine 24"},
        Keys{"LeftAtColumnOne", {key::kLeft}, "Line 1", "Line 24"},
        Keys{"Home", {key::kEnd, key::kRight, key::kHome}, "Line 1", "Line 24"},
        Keys{"OtherExtendedKey", {key::kF1, key::kDel}, "Line 1", "Line 24"}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ReadmeTest, ColumnStopsAtOneThousand) {
  std::string line(1005, '.');
  line.replace(998, 7, "ABCDEFG");  // columns 999 to 1005
  std::vector<int> right(1010, key::kRight);
  EXPECT_EQ(RunWith("READ.ME", line + "\r\nshort\r\n", right), 0);
  // 1,010 presses would reach column 1011 and a blank row; the stop at 1000 leaves B to G, the
  // line's last six characters.
  EXPECT_EQ(RowText(1), "BCDEFG");  // from column 1000
  EXPECT_EQ(RowText(2), "");
}

TEST_F(ReadmeTest, OrdinaryKeysDrawNothingExtendedKeysDrawAgain) {
  auto revision = [](const std::vector<int>& plain, const std::vector<int>& extended) {
    platform::HeadlessPlatform m;
    m.WriteHostFile("README.VOX", "READ.ME");
    m.WriteHostFile("READ.ME", Numbered(30));
    for (int k : plain) m.TypeKey(k);
    for (int s : extended) m.TypeExtended(s);
    m.TypeKey(key::kEsc);
    EXPECT_EQ(readme::Run(m, {}), 0);
    return m.Crt().Revision();
  };
  const auto none = revision({}, {});
  EXPECT_EQ(revision({'a', key::kEnter, ' '}, {}), none);
  // F1 moves nothing, so the higher count comes from drawing the same view again.
  EXPECT_GT(revision({}, {key::kF1}), none);
}

TEST_F(ReadmeTest, EscLeavesTheScreenAsItIs) {
  EXPECT_EQ(RunWith("READ.ME", Numbered(3)), 0);
  EXPECT_EQ(pf.Crt().Mode(), (platform::TextMode{80, 30}));
  EXPECT_EQ(RowText(1), "Line 1");
  EXPECT_EQ(pf.Crt().TextAttr(), 0x4E);
}

TEST(ReadmeText, NothingIsReadPastTheText) {
  const ReadmeText t("a\r");
  EXPECT_EQ(t.CrCount(), 1);
  EXPECT_EQ(t.Line(1), "a");
  EXPECT_EQ(t.Line(2), "");
  EXPECT_EQ(t.Line(3), "");
  EXPECT_EQ(t.MaxTop(), 1);
  const ReadmeText empty("");
  // View is full size, 1,920 bytes, whatever the text; missing lines and columns come out as
  // spaces.
  EXPECT_EQ(empty.View(1, 1), std::string(24 * 80, ' '));
  EXPECT_EQ(ReadmeText("x\r").View(5, 1000), std::string(24 * 80, ' '));
}

}  // namespace
}  // namespace readme
