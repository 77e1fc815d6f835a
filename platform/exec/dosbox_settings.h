// The user's own DOSBox settings, layered between the suite's: the user's
// file for every game ($XDG_CONFIG_HOME/kov/dosbox.conf) and the game
// directory's (kovbox.conf), each given to DOSBox with its own -conf where
// it is there, later ones winning. DOSBox passes over in silence what it
// does not know; the log says so, and names each of the user's lines that
// the suite's own configuration overrides.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exec/program_start.h"

namespace platform::dosbox {

// The user's DOSBox settings for one game, in the game's directory.
inline constexpr const char* kGameSettingsName = "kovbox.conf";

// The user's DOSBox settings for every game: $XDG_CONFIG_HOME/kov/dosbox.conf,
// else ~/.config/kov/dosbox.conf; nothing without an absolute folder for it.
std::optional<std::filesystem::path> UserSettingsFile(const HostEnv& env);

// One of the user's files as a start found it: given to DOSBox, or there
// but not given, and why.
struct UserFile {
  std::filesystem::path path;  // absolute
  bool given = false;
  std::string text;     // what it holds, as far as it is checked
  std::string problem;  // why it is not given ("is a folder", "cannot be read: ...")
};

// The user's files of a start whose DOS directory is gameDir's host folder,
// in the order DOSBox is given them; a file that is not there is left out.
std::vector<UserFile> FindUserFiles(const HostEnv& env, const std::filesystem::path& gameDir);

// A setting of the suite's own configuration that a user's file cannot
// change: its section and key, and the user's setting behind it
// ("DOS_COM1").
struct OwnedKey {
  std::string section, key, by;
};
// The settings that a configuration text holds, as owned keys.
std::vector<OwnedKey> OwnedKeys(std::string_view conf);

// What the log says about a user file's lines, one note each: a line that
// DOSBox 0.74 passes over (no section or setting of its own, no "="), a
// setting that the suite overrides, an [autoexec] whose lines do not run.
std::vector<std::string> CheckUserFile(const UserFile& file, const std::vector<OwnedKey>& owned);

// Words as a line that a shell takes back as the same words.
std::string ShellLine(const std::vector<std::string>& words);

}  // namespace platform::dosbox
