// The distribution folder that the build lays out: what rulan needs to find
// there, in DOS names, made from the suite's own programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "installer/extractor/sfx.h"
#include "installer/rulan.h"
#include "platform/testing/paths.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The CR LF lines of a DOS text file; a line without its CR LF fails.
std::vector<std::string> DosLines(const fs::path& p) {
  const std::string text = Slurp(p);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << p << " ends without CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

bool Is83(const std::string& name) {
  const std::size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  return !base.empty() && base.size() <= 8 && ext.size() <= 3 && ext.find('.') == std::string::npos;
}

class DistributionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dist_ = platform::testing::BinDir().parent_path() / "distribution";
    if (!fs::exists(dist_ / "INSTALL.EXE")) GTEST_SKIP() << "no distribution at " << dist_;
  }
  fs::path dist_;
};

TEST_F(DistributionTest, HoldsWhatRulanLooksForUnderDosNames) {
  for (const auto& e : fs::recursive_directory_iterator(dist_))
    EXPECT_TRUE(Is83(e.path().filename().string())) << e.path();
  for (const char* f :
       {"INSTALL.EXE", "NOSWITCH.EXE", "RULAN.EXE", "LOGO.EXE", "$1.VOX", "_SETUP.DLL", "_SS.DLL"})
    EXPECT_TRUE(fs::is_regular_file(dist_ / f)) << f;

  const std::vector<std::string> dat = DosLines(dist_ / "RULAN.DAT");
  ASSERT_EQ(dat.size(), 16u);
  EXPECT_EQ(dat[0], "1");           // the logo is shown
  EXPECT_EQ(dat[2], "C:\\DUKE3D");  // the game's directory
  EXPECT_EQ(dat[4], "0");
  const std::vector<std::string> cfg = DosLines(dist_ / "INSTALL.CFG");
  ASSERT_EQ(cfg.size(), 11u);
  EXPECT_EQ(cfg[0], "KOVFILES");  // relative to the distribution
  for (int slot = 0; slot < rulan::kSlots; ++slot) {
    const std::string name = cfg[static_cast<std::size_t>(slot) + 1] +
                             rulan::Slots()[static_cast<std::size_t>(slot)].shipped;
    // The DOS layer finds names without regard to case; the folder holds capitals.
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(fs::is_regular_file(dist_ / "KOVFILES" / upper)) << upper;
  }
  EXPECT_TRUE(fs::is_regular_file(dist_ / "KOVFILES" / "MODEMS.V_X"));
}

TEST_F(DistributionTest, ShipsTheSuitesOwnFilesInTheirFormats) {
  const fs::path files = dist_ / "KOVFILES";
  EXPECT_TRUE(Slurp(files / "KOV.EXA") == Slurp(platform::testing::BinDir() / "kov"));
  EXPECT_TRUE(Slurp(dist_ / "RULAN.EXE") == Slurp(platform::testing::BinDir() / "rulan"));
  const std::vector<std::string> ini = DosLines(files / "KOV.I_I");
  ASSERT_EQ(ini.size(), 10u);
  EXPECT_EQ(ini[2], "DIRDAT.DAT");
  EXPECT_EQ(ini[6], "");  // the font and saver: instkov's choice
  EXPECT_EQ(ini[7], "");
  // A Windows icon and a 256-colour PCX picture.
  const std::string ico = Slurp(files / "KOV.I_O");
  ASSERT_GE(ico.size(), 22u);
  EXPECT_EQ(ico.substr(0, 4), std::string("\0\0\1\0", 4));
  const std::string pcx = Slurp(files / "$1$1$1.PC_");
  ASSERT_GT(pcx.size(), 128u + 769u);
  EXPECT_EQ(pcx[0], '\x0A');
  EXPECT_EQ(pcx[3], 8);                      // bits per pixel
  EXPECT_EQ(pcx[pcx.size() - 769], '\x0C');  // the palette's mark
  // The modem list as MODEMS.VOX wants it: entries of three lines.
  const std::vector<std::string> modems = DosLines(files / "MODEMS.V_X");
  ASSERT_EQ(modems.size() % 4, 0u);
  EXPECT_EQ(modems.size() / 4, 24u);
  // The extractors carry an archive.
  for (const char* x : {"_SETUP.DLL", "_SS.DLL"})
    EXPECT_TRUE(kovsfx::FindAppended(Slurp(dist_ / x))) << x;
}

}  // namespace
