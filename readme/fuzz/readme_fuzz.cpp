// libFuzzer: readme run whole on README.VOX, a text and keys from any bytes.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "readme/fuzz/targets.h"

namespace {

std::filesystem::path Drive() {
  static const std::filesystem::path drive = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "readme-fuzz-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    return std::filesystem::path(templ);
  }();
  return drive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  readmefuzz::RunOnAnyInput(Drive(), data, size);
  return 0;
}
