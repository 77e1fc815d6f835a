// Lumen, the 256-colour graphics kit: the start-up banner, the two virtual
// pages, PCX pictures shown with a fade from black, the fade back to black
// and the return to the text mode. The operations are called in this order:
// InitLumen, CreateVirtualPages, ShowPcx, FadeOut, CloseLumen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace lumen {

inline constexpr std::string_view kVersion = "1.06";
inline constexpr std::size_t kPageBytes = 64000;
inline constexpr std::size_t kLoadBufferBytes = 65535;
// The longest file name the kit takes: a bare 8.3 name.
inline constexpr std::size_t kMaxName = 12;

// The kit's state for one run.
struct Lumen {
  explicit Lumen(platform::Platform& p) : pf(p) {}
  platform::Platform& pf;
  platform::VgaPalette palette{};  // the picture's colours, 0-63
  std::vector<std::uint8_t> page1, page2;
  std::vector<std::uint8_t> load;  // the loaded file
};

void InitLumen(Lumen& kit);
void CreateVirtualPages(Lumen& kit);
void ShowPcx(Lumen& kit, std::string_view name);
void FadeOut(Lumen& kit);
void CloseLumen(Lumen& kit);

// The steps inside them.
void SetPalette(Lumen& kit, const platform::VgaPalette& colours);
void FadeIn(Lumen& kit, const platform::VgaPalette& target);
std::int64_t FileLength(Lumen& kit, std::string_view name);
void LoadFile(Lumen& kit, std::string_view name, std::int64_t length);

// The abort line of the kit and of the logo viewer.
std::string AbortLine();

}  // namespace lumen
