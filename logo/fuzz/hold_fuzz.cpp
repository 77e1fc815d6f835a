// libFuzzer: the reader of $1.VOX on any bytes.
#include "logo/fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  logofuzz::ReadAnyHoldFile(data, size);
  return 0;
}
