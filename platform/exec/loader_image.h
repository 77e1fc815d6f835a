// The DOS loader KOVLOAD.COM (dos/kovload.asm), assembled with nasm when
// the platform is built and kept in the library as its bytes.
#pragma once

#include <string_view>

namespace platform::dosbox {

std::string_view LoaderImage();

}  // namespace platform::dosbox
