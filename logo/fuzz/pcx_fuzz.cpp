// libFuzzer: the PCX decoder on any bytes.
#include "logo/fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  logofuzz::DecodeAnyPcx(data, size);
  return 0;
}
