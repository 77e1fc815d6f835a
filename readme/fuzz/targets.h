// What the fuzzer feeds any bytes into, shared with the test that replays
// every input that ever failed: a whole run of readme on the headless
// machine with a README.VOX, a text and keys made from the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "readme/readme.h"

namespace readmefuzz {

// The bytes: a first byte of flags, a README.VOX of up to 300 bytes (its
// length in the second byte, doubled), keys up to a 0xFF byte, then the
// text.
inline void RunOnAnyInput(const std::filesystem::path& drive, const std::uint8_t* data,
                          std::size_t size) {
  std::size_t at = 0;
  auto next = [&]() -> int { return at < size ? data[at++] : -1; };
  const int flags = std::max(next(), 0);
  const std::size_t voxLen = static_cast<std::size_t>(std::max(next(), 0)) * 2 % 301;
  std::string vox;
  if (flags & 1) vox = "TEXT.TXT\r\n";  // a name that exists, else the bytes as the name
  for (std::size_t i = 0; i < voxLen && at < size; ++i) vox.push_back(static_cast<char>(next()));
  platform::HeadlessPlatform pf(drive);
  pf.SetColourDisplay((flags & 2) == 0);
  namespace key = platform::key;
  constexpr int kScans[] = {key::kUp,   key::kDown,  key::kPgUp, key::kPgDn, key::kHome, key::kEnd,
                            key::kLeft, key::kRight, key::kF1,   key::kDel,  key::kF12,  key::kIns};
  // At most 32 keys: each extended key draws the whole view again.
  int keys = 0;
  for (int k = next(); k >= 0 && k != 0xFF && keys < 32; k = next(), ++keys) {
    if (k < 0x80)
      pf.TypeExtended(kScans[k % std::size(kScans)]);
    else if (k != 0x80 && k != 0x80 + key::kEsc)  // no lone extended-key prefix, no early Esc
      pf.TypeKey(k - 0x80);
  }
  pf.TypeKey(key::kEsc);
  pf.WriteHostFile("README.VOX", vox);
  pf.WriteHostFile("TEXT.TXT", std::string(reinterpret_cast<const char*>(data) + at, size - at));
  if ((flags & 4) != 0) pf.WriteHostFile("README.VOX", "");
  readme::Run(pf, {});
}

}  // namespace readmefuzz
