// libFuzzer: a started program's output, the terminal's input and its
// resizes, interleaved, through the relay and its screens.
#include "platform/fuzz/relay_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  relayfuzz::RunOnAnyInput(data, size);
  return 0;
}
