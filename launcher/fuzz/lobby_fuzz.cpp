// libFuzzer: the lobby's reading of anything the network may bring.
#include "launcher/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lobbyfuzz::RunInput(data, size);
  return 0;
}
