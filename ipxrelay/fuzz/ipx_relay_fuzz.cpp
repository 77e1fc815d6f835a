// libFuzzer: the relay's decisions on any script of datagrams and time.
#include "ipxrelay/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  relayfuzz::RunScript(data, size);
  return 0;
}
