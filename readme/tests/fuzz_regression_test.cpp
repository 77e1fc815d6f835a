// Every input the fuzzer ever found failing, and its hand-made seeds, run
// again through the same entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "readme/fuzz/targets.h"

namespace readme {
namespace {

namespace fs = std::filesystem;

TEST(FuzzRegressions, WholeRuns) {
  platform::HeadlessPlatform scratch;  // its temporary folder is the drive
  const fs::path dir = fs::path(KOV_CONFIGURED_SOURCE_DIR) / "readme" / "fuzz" / "regressions";
  int count = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(e.path().filename().string());
    readmefuzz::RunOnAnyInput(scratch.DriveC(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              bytes.size());
    ++count;
  }
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace readme
