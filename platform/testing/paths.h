// Where the end-to-end tests find the sources and the built programs: the
// environment may name them (KOV_SOURCE_DIR, KOV_BIN_DIR); otherwise the
// folders the build was configured with.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace platform::testing {

inline std::filesystem::path SourceDir() {
  if (const char* dir = std::getenv("KOV_SOURCE_DIR"); dir && *dir) return dir;
  return KOV_CONFIGURED_SOURCE_DIR;
}

inline std::filesystem::path BinDir() {
  if (const char* dir = std::getenv("KOV_BIN_DIR"); dir && *dir) return dir;
  return KOV_CONFIGURED_BIN_DIR;
}

}  // namespace platform::testing
