// Drive C of the headless machine as a folder of the host: a fresh
// temporary one unless a test gives its own, and DOS paths looked up in it
// as a test names them.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform::headless {

// A fresh folder under the host's temporary folder (pattern as mkdtemp
// takes it).
std::filesystem::path MakeTempFolder(const char* pattern);

// The folder given, or a fresh temporary one when none is.
std::filesystem::path DriveFolder(const std::filesystem::path& given);

// The host path of a DOS path ("C:\DUKE3D\KOV.INI" or "DUKE3D\KOV.INI"),
// always from the root of the drive's folder: names found without regard
// to case, ".." no higher than the root.
std::filesystem::path HostPathIn(const std::filesystem::path& root, std::string_view dosPath);

}  // namespace platform::headless
