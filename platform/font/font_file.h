// Where a terminal's loaded character set waits between programs: a small
// file per terminal in a folder of the user's own, named by the terminal's
// identity.
//
// The identity is that of the controlling terminal of the outermost suite
// program: its device's name ("pts-3" for /dev/pts/3) and the session that
// owns it, by its leader's process number and start time (a new terminal
// that gets the same device, or a leader with a number used before, is
// another terminal). The programs it starts may run on a pseudo-terminal
// that relays to the same real terminal, so the identity is handed down in
// the environment (kTerminalVariable) and a program that finds it there
// uses it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/font/screen_font.h"

namespace platform {

inline constexpr const char* kTerminalVariable = "KOV_TERMINAL";

// A name that can stand for a terminal: 1 to 64 letters, digits, '.', '_'
// or '-' and not starting with a dot.
bool ValidTerminalId(std::string_view id);

// The controlling terminal's identity, nullopt without one.
std::optional<std::string> ControllingTerminalId();
// Whether the terminal an identity names is still there: its session's
// leader lives, with the start time the identity says.
bool TerminalStillThere(std::string_view id);
// Removes from the folder the kept sets (and a killed write's temporary
// files) of terminals that are no longer there.
void RemoveGoneTerminals(const std::filesystem::path& folder);

// The folder for the users' kept sets: $XDG_RUNTIME_DIR/kov-fonts when that
// variable names a folder of the user's own that nobody else may write to,
// else /tmp/kov-fonts-UID. The folder is made with mode 0700 when missing
// and must then be the user's own, a real folder (no link) with no rights
// for others; nullopt when no such folder can be had.
std::optional<std::filesystem::path> FontFolder();

// A kept set in folder / (id + ".font"). The file is written whole (a
// temporary file, then a rename) and read with care: a file that is not a
// regular file of the user's own, has the wrong size, lacks the mark, fails
// its check sum or holds a glyph that cannot be drawn means the standard set.
class FontFile : public FontStore {
 public:
  FontFile(std::filesystem::path folder, std::string id);
  std::optional<GlyphTable> Read() override;
  bool Write(const GlyphTable* table) override;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
};

// The file's bytes for a set, and back (nullopt for anything else).
std::string EncodeFontFile(const GlyphTable& table);
std::optional<GlyphTable> DecodeFontFile(std::string_view bytes);

// For the terminal back end: the store of the terminal this program runs
// in. The identity comes from the environment, else from the controlling
// terminal, and is then put into the environment for the programs this one
// starts. nullptr when there is no terminal; a store that keeps nothing
// (its loads fail) when there is no folder to keep sets in.
std::unique_ptr<FontStore> OpenTerminalFontStore();

}  // namespace platform
