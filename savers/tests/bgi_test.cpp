// Display drivers: the description format, the shipped files and which
// driver a terminal gets.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "savers/bgi.h"
#include "savers/tests/saver_fixture.h"

namespace savers {
namespace {

// Checks ParseBgi on texts written out here and on the shipped .BGI files, then ChooseDriver on
// tables of drivers and terminal capabilities. ShippedDrivers() links the last two tests: the
// files on disk must parse to exactly its entries, and the choice cases pick their drivers from it
// without opening a file. The table loops put the row's label or capabilities in the failure
// message, which would otherwise not tell the rows apart.
TEST(DriverFile, ReadsWhatItSaysAndRefusesTheRest) {
  const std::string good =
      "KOV-BGI 1\r\nname EGAVGA\r\nkind halfblocks\r\ncolors 16\r\nutf8 yes\r\nabout x\r\n";
  const auto d = ParseBgi(good);
  // Stops the test here on a refusal, because the next line dereferences the optional.
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, (DriverInfo{"EGAVGA", DrawKind::kHalfBlocks, 16, true, "x"}));
  // Any order, LF ends, unknown keys passed over.
  EXPECT_EQ(ParseBgi("KOV-BGI 1\nutf8 no\nspeed 9\n\ncolors 0\nkind text\nname A1"),
            (DriverInfo{"A1", DrawKind::kText, 0, false, ""}));

  struct Case {
    const char* what;
    std::string bytes;
  };
  // Apart from the empty and the binary one, each text departs from an accepted description in a
  // single point, so a refusal can be tied to it. The binary text needs its explicit length of 12
  // (3 bytes and the 9 of the magic): without it the string would end at the leading zero and
  // repeat the empty case.
  const Case bad[] = {
      {"empty", ""},
      {"no magic", "name X\nkind text\ncolors 0\nutf8 no\n"},
      {"another version", "KOV-BGI 2\nname X\nkind text\ncolors 0\nutf8 no\n"},
      {"no name", "KOV-BGI 1\nkind text\ncolors 0\nutf8 no\n"},
      {"no kind", "KOV-BGI 1\nname X\ncolors 0\nutf8 no\n"},
      {"unknown kind", "KOV-BGI 1\nname X\nkind hologram\ncolors 0\nutf8 no\n"},
      {"colour count no number", "KOV-BGI 1\nname X\nkind text\ncolors many\nutf8 no\n"},
      {"negative colour count", "KOV-BGI 1\nname X\nkind text\ncolors -1\nutf8 no\n"},
      {"utf8 neither", "KOV-BGI 1\nname X\nkind text\ncolors 0\nutf8 maybe\n"},
      {"name twice", "KOV-BGI 1\nname X\nname Y\nkind text\ncolors 0\nutf8 no\n"},
      {"a name that is no DOS name", "KOV-BGI 1\nname ..\\X\nkind text\ncolors 0\nutf8 no\n"},
      {"too long", "KOV-BGI 1\nname X\nkind text\ncolors 0\nutf8 no\n" + std::string(5000, ' ')},
      {"binary", std::string("\x00\xFF\x10KOV-BGI 1", 12)},
  };
  for (const Case& c : bad) {
    // Declared inside the loop so that a reason left by an earlier row cannot pass for this one's.
    std::string why;
    EXPECT_FALSE(ParseBgi(c.bytes, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

TEST(DriverFile, TheShippedFilesReadBack) {
  // An empty list would let the loop below pass without checking anything; adding a driver means
  // changing this count.
  ASSERT_EQ(ShippedDrivers().size(), 9u);
  for (const DriverInfo& d : ShippedDrivers()) {
    // A file that cannot be opened leaves the text empty, which ParseBgi refuses, so the
    // comparison fails under the driver's name.
    std::ifstream in(testing::DataDir() / (d.name + ".BGI"), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(ParseBgi(bytes.str()), d) << d.name;
  }
}

TEST(DriverChoice, TheRichestDrawingTheTerminalCanShow) {
  // Keeps the order of the names given. A name that no shipped driver has adds nothing and raises
  // no error, so a misspelt one just shortens the list.
  const auto only = [](std::initializer_list<const char*> names) {
    std::vector<DriverInfo> v;
    for (const char* n : names) {
      for (const DriverInfo& d : ShippedDrivers())
        if (d.name == n) v.push_back(d);
    }
    return v;
  };
  struct Case {
    std::vector<DriverInfo> present;
    DisplayCaps caps;
    const char* chosen;
  };
  const std::vector<DriverInfo> all = ShippedDrivers();
  const std::vector<DriverInfo> textScreen = only({"ATT", "CGA", "EGAVGA", "HERC", "PC3270"});
  // Colour counts are thresholds: 1000 colours are enough for VGA256 but not for IBM8514, and 8
  // are too few for VESA16. TEXT is expected from lists that do not hold it, even the empty one.
  // Rows without a third capability take the default for braille.
  const Case cases[] = {
      // The 320x200 mode where the terminal has the colours for it, braille
      // in colours wherever there are 16 colours and UTF-8.
      {all, {16777216, true}, "IBM8514"},
      {all, {256, true}, "VGA256"},
      {all, {16, true}, "VESA16"},
      // One colour of braille beats the CGA's four colours of blocks.
      {all, {8, true}, "SCREENS"},
      {all, {0, true}, "SCREENS"},
      // The Linux console: its font has no braille.
      {all, {8, true, false}, "CGA"},
      {all, {16, true, false}, "EGAVGA"},
      {all, {256, true, false}, "VGA256"},
      {all, {256, false}, "PC3270"},
      {all, {0, false}, "PC3270"},
      {textScreen, {16, true}, "EGAVGA"},
      {textScreen, {8, true}, "CGA"},
      {textScreen, {2, true}, "ATT"},
      {only({"HERC", "PC3270"}), {16, true}, "HERC"},
      {only({"HERC"}), {16, false}, "TEXT"},
      {only({"VGA256", "IBM8514"}), {16777216, true}, "IBM8514"},
      {only({"VGA256", "IBM8514"}), {1000, true}, "VGA256"},
      {only({"VGA256", "IBM8514"}), {16777216, false}, "TEXT"},  // pictures of symbols
      {only({"VESA16", "SCREENS"}), {8, true}, "SCREENS"},
      {only({"VESA16"}), {8, true}, "TEXT"},
      {only({"EGAVGA"}), {8, true}, "TEXT"},
      {{}, {256, true}, "TEXT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseDriver(c.present, c.caps).name, c.chosen)
        << c.caps.colors << " colours, utf8 " << c.caps.utf8 << ", braille " << c.caps.braille;
  }
  // The name alone does not show how the fallback draws, so its kind is checked too, with default
  // capabilities.
  EXPECT_EQ(ChooseDriver({}, {}).kind, DrawKind::kText);
}

}  // namespace
}  // namespace savers
