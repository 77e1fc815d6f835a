// Every input the lobby's fuzzer kept (tools/fuzz-lobby.sh), run again as
// the fuzzer runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "launcher/fuzz/harness.h"

namespace {

// RunInput returns nothing that is checked here: an input fails by crashing or by a check inside
// the harness, and the trace names its file.
TEST(FuzzRegressions, LobbyMessages) {
  const std::filesystem::path dir =
      std::filesystem::path(KOV_CONFIGURED_SOURCE_DIR) / "launcher" / "fuzz" / "regressions";
  int inputs = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(e.path().filename().string());
    lobbyfuzz::RunInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++inputs;
  }
  // Guards against an empty folder, with which the loop would pass without running anything.
  EXPECT_GT(inputs, 0);
}

}  // namespace
