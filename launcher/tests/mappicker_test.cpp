// The map picker: the listing of *.MAP files, the found and not-found boxes,
// and the option files it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "launcher/kov.h"
#include "launcher/tests/game_fixture.h"

namespace {

using kovtest::GameTest;

class MapPickerTest : public GameTest {
 protected:
  // Maps M00.MAP .. M(n-1).MAP in the game's directory (listed in that order).
  void MakeMaps(int n) {
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "M%02d.MAP", i);
      pf.WriteHostFile(std::string("DUKE3D\\") + name, "map");
    }
  }
  static std::string MapName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%02d.MAP ", i);
    return name;
  }
};

TEST_F(MapPickerTest, AFoundMapIsWrittenAsTypedAndCancelsTheWarp) {
  pf.WriteHostFile("DUKE3D\\MYMAP.MAP", std::string(1234, 'x'));
  SetOpt(5, "/v1\r\n/l2\r\n");
  k->menu.episode = "1";
  k->menu.level = "2";
  pf.TypeKeys(
      "mymap.map\r"
      "ab");  // the name, then a key for each wait
  kov::MapPicker(*k);
  EXPECT_TRUE(MessageShown("Found *.MAP", 60, 16));
  EXPECT_TRUE(WroteAt("File 'mymap.map' 1234 bytes", 21, 13, kovtest::kRedOnBlack)) << pf.Dump();
  EXPECT_EQ(pf.KeysLeft(), 0u);
  EXPECT_EQ(Opt(3), "-map mymap.map\r\n");
  EXPECT_EQ(Opt(5), "");
  EXPECT_EQ(k->menu.map, "mymap.map");
  EXPECT_EQ(k->menu.episode, "1");  // the warp stays on the screen
  EXPECT_EQ(k->menu.level, "2");
  // The box and its listing, black on red.
  EXPECT_TRUE(FramedAt(1, 1, 80, 24, kovtest::kYellowOnBlue));
  EXPECT_TRUE(WroteAt(" Select *.MAP ", 33, 1, kovtest::kYellowOnBlue));
  EXPECT_TRUE(WroteAt(" Type Name ", 3, 24, kovtest::kYellowOnBlue));
  EXPECT_TRUE(WroteAt("MYMAP.MAP ", 4, 4, kovtest::kBlackOnRed));
  EXPECT_TRUE(WroteAt("- ", 4, 22, kovtest::kBlackOnRed));
}

TEST_F(MapPickerTest, ANameWithoutExtensionIsLookedUpAsTyped) {
  pf.WriteHostFile("DUKE3D\\NOEXT", "12345");
  pf.TypeKeys("NoExt\rab");
  kov::MapPicker(*k);
  EXPECT_TRUE(WroteAt("File 'NoExt' 5 bytes", 21, 13));
  EXPECT_EQ(Opt(3), "-map NoExt\r\n");
}

TEST_F(MapPickerTest, AMissingMapIsReportedAndForgotten) {
  SetOpt(3, "-map OLD.MAP\r\n");
  SetOpt(5, "/v1\r\n/l1\r\n");
  k->menu.map = "OLD.MAP";
  pf.TypeKeys(
      "E9L9.MAP\r"
      "ab");  // the name, then a key for each wait
  kov::MapPicker(*k);
  EXPECT_TRUE(MessageShown("Cannot find *.MAP", 60, 16));
  EXPECT_TRUE(WroteAt("'E9L9.MAP' not found", 21, 13, kovtest::kRedOnBlack));
  EXPECT_TRUE(WroteAt("Press a Key...", 21, 14, kovtest::kRedOnBlack));
  EXPECT_EQ(pf.KeysLeft(), 0u);
  EXPECT_EQ(k->menu.map, "");
  EXPECT_EQ(Opt(3), "-map OLD.MAP\r\n");
  EXPECT_EQ(Opt(5), "/v1\r\n/l1\r\n");
}

struct KeyWait {
  const char* name;
  const char* keys;      // the name typed, then the keys before the script ends
  const char* shown;     // written before the wait the script ends in
  const char* notShown;  // not written yet (nullptr: nothing to name)
};

class MapPickerWaits : public MapPickerTest, public ::testing::WithParamInterface<KeyWait> {};

// Each box waits for its key before its extra lines; the not-found case waits
// once more after them; the option files are written only after the last key.
TEST_P(MapPickerWaits, ForAKeyBeforeGoingOn) {
  const KeyWait& c = GetParam();
  pf.WriteHostFile("DUKE3D\\MYMAP.MAP", "map");
  SetOpt(5, "/v1\r\n/l1\r\n");
  pf.TypeKeys(c.keys);
  EXPECT_THROW(kov::MapPicker(*k), platform::ScriptExhausted);
  EXPECT_TRUE(Wrote(c.shown));
  EXPECT_FALSE(c.notShown != nullptr && Wrote(c.notShown));
  EXPECT_EQ(Opt(3), "");
  EXPECT_EQ(Opt(5), "/v1\r\n/l1\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Maps, MapPickerWaits,
    ::testing::Values(KeyWait{"found_box", "mymap.map\r", "Found *.MAP",
                              "File 'mymap.map' 3 bytes"},
                      KeyWait{"found_line", "mymap.map\ra", "File 'mymap.map' 3 bytes", nullptr},
                      KeyWait{"missing_box", "x.map\r", "Cannot find *.MAP", "'x.map' not found"},
                      KeyWait{"missing_line", "x.map\ra", "Press a Key...", nullptr}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(MapPickerTest, AnEmptyNameTouchesNothing) {
  SetOpt(3, "-map OLD.MAP\r\n");
  pf.TypeKeys("\r");
  kov::MapPicker(*k);
  EXPECT_EQ(Opt(3), "-map OLD.MAP\r\n");
  EXPECT_EQ(k->menu.map, "");
  // No map at all: the box stays empty.
  EXPECT_EQ(pf.Text(4, 4, 20), std::string(20, ' '));
}

TEST_F(MapPickerTest, NinetyFiveMapsFillNineteenRowsOfFive) {
  MakeMaps(95);
  pf.TypeKeys("\r");
  kov::MapPicker(*k);
  EXPECT_FALSE(Wrote("Too many files"));
  for (int i = 0; i < 95; ++i)
    EXPECT_TRUE(WroteAt(MapName(i), 4 + 8 * (i % 5), 4 + i / 5)) << MapName(i);
  // The prompt stands in the box's last listing row.
  EXPECT_TRUE(WroteAt("- ", 4, 22));
  EXPECT_EQ(pf.Text(4, 22, 10), "- 0.MAP M9");
}

TEST_F(MapPickerTest, TheNinetySixthMapEndsTheListing) {
  MakeMaps(96);
  pf.TypeKeys("k\r");
  kov::MapPicker(*k);
  EXPECT_TRUE(WroteAt(MapName(94), 4 + 8 * 4, 22));
  EXPECT_FALSE(Wrote(MapName(95)));
  EXPECT_TRUE(MessageShown("Too many files", 50, 18));
  int row = 13;
  for (const char* line :
       {"Select a file to use", "then use the Dos Prompt", "& Remove some of the", "*.MAP files"})
    EXPECT_TRUE(WroteAt(line, 21, row++, kovtest::kRedOnBlack)) << line;
  // The window is now the whole screen: the prompt stands at (3,21).
  EXPECT_TRUE(WroteAt("- ", 3, 21, kovtest::kBlackOnRed));
  EXPECT_EQ(pf.Crt().WinLeft(), 1);
  EXPECT_EQ(pf.Crt().WinBottom(), 25);
  EXPECT_EQ(pf.KeysLeft(), 0u);
}

TEST_F(MapPickerTest, OnlyOrdinaryFilesAreListed) {
  pf.WriteHostFile("DUKE3D\\E1L1.MAP", "map");
  std::filesystem::create_directory(pf.HostPath("DUKE3D") / "SUB.MAP");
  pf.TypeKeys("\r");
  kov::MapPicker(*k);
  EXPECT_TRUE(WroteAt("E1L1.MAP ", 4, 4));
  EXPECT_FALSE(Wrote("SUB.MAP "));
}

}  // namespace
