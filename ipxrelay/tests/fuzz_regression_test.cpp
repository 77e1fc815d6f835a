// Every input the relay's fuzzer kept (tools/fuzz-ipx-relay.sh), run again
// through the same script as the fuzzer runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ipxrelay/fuzz/harness.h"

namespace {

TEST(FuzzRegressions, RelayScripts) {
  const std::filesystem::path dir =
      std::filesystem::path(KOV_CONFIGURED_SOURCE_DIR) / "ipxrelay" / "fuzz" / "regressions";
  int inputs = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(e.path().filename().string());
    relayfuzz::RunScript(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
