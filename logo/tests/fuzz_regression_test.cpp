// Every input the fuzzers ever found failing, and their hand-made seeds,
// run again through the same entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "logo/fuzz/targets.h"

namespace logotest {
namespace {

namespace fs = std::filesystem;

// Replays stored fuzzer inputs through the entry each folder belongs to: Inputs reads every file
// of the folder whole, as raw bytes, and the tests pass them on one at a time. No result is
// compared, so an input passes when its entry returns normally.
std::vector<std::string> Inputs(const std::string& folder) {
  std::vector<std::string> out;
  const fs::path dir =
      fs::path(KOV_CONFIGURED_SOURCE_DIR) / "logo" / "fuzz" / "regressions" / folder;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

TEST(FuzzRegressions, PcxDecoder) {
  const auto inputs = Inputs("pcx");
  // With no inputs the loop would do nothing and the test would pass.
  EXPECT_FALSE(inputs.empty());
  for (const std::string& in : inputs)
    logofuzz::DecodeAnyPcx(reinterpret_cast<const std::uint8_t*>(in.data()), in.size());
}

TEST(FuzzRegressions, HoldFileReader) {
  const auto inputs = Inputs("hold");
  EXPECT_FALSE(inputs.empty());
  for (const std::string& in : inputs)
    logofuzz::ReadAnyHoldFile(reinterpret_cast<const std::uint8_t*>(in.data()), in.size());
}

}  // namespace
}  // namespace logotest
