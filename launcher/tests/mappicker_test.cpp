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
  EXPECT_TRUE(WroteAt("Found *.MAP", 21, 12));
  EXPECT_TRUE(WroteAt("File 'mymap.map' 1234 bytes", 21, 13)) << pf.Dump();
  EXPECT_EQ(pf.KeysLeft(), 0u);
  EXPECT_EQ(Opt(3), "-map mymap.map\r\n");
  EXPECT_EQ(Opt(5), "");
  EXPECT_EQ(k->menu.map, "mymap.map");
  EXPECT_EQ(k->menu.episode, "1");  // the warp stays on the screen
  EXPECT_EQ(k->menu.level, "2");
  // The box and its listing.
  EXPECT_EQ(pf.Text(33, 1, 14), " Select *.MAP ");
  EXPECT_EQ(pf.Text(3, 24, 11), " Type Name ");
  EXPECT_TRUE(WroteAt("MYMAP.MAP ", 4, 4));
  EXPECT_TRUE(WroteAt("- ", 4, 22));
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
  EXPECT_TRUE(WroteAt("Cannot find *.MAP", 21, 12));
  EXPECT_TRUE(WroteAt("'E9L9.MAP' not found", 21, 13));
  EXPECT_TRUE(WroteAt("Press a Key...", 21, 14));
  EXPECT_EQ(pf.KeysLeft(), 0u);
  EXPECT_EQ(k->menu.map, "");
  EXPECT_EQ(Opt(3), "-map OLD.MAP\r\n");
  EXPECT_EQ(Opt(5), "/v1\r\n/l1\r\n");
}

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
  EXPECT_TRUE(WroteAt("Too many files", 21, 12));
  EXPECT_TRUE(WroteAt("Select a file to use", 21, 13));
  EXPECT_TRUE(WroteAt("then use the Dos Prompt", 21, 14));
  EXPECT_TRUE(WroteAt("& Remove some of the", 21, 15));
  EXPECT_TRUE(WroteAt("*.MAP files", 21, 16));
  // The window is now the whole screen: the prompt stands at (3,21).
  EXPECT_TRUE(WroteAt("- ", 3, 21));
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
