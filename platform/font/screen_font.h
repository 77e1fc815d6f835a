// The VGA's loadable character set: the glyph the screen shows for each of
// the 256 bytes. A DOS font program loads a set of its own; the BIOS's text
// mode set loads the standard one (code page 437) from ROM again.
//
// A loaded set belongs to the terminal it was loaded in and outlives the
// program that loaded it: the terminal back end keeps it in a FontStore
// that every suite program of that terminal reads. Without a store the set
// lives in memory for the one machine (the headless machine of the tests).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// One code point per byte.
using GlyphTable = std::array<char32_t, 256>;

// Code page 437, as the ROM of the VGA has it.
const GlyphTable& RomGlyphs();

// Whether a code point can stand for a byte on a terminal: printable, one
// cell, no control, format or combining character (those would change what
// the terminal does with the text around it).
bool DrawableGlyph(char32_t cp);
bool DrawableTable(const GlyphTable& table);

// Where a terminal keeps its loaded set between programs.
class FontStore {
 public:
  virtual ~FontStore() = default;
  // The loaded set, or nullopt for the standard one (also when what is kept
  // is damaged or not ours).
  virtual std::optional<GlyphTable> Read() = 0;
  // Keeps a set; nullptr gives the terminal back the standard set. False
  // when the set could not be kept.
  virtual bool Write(const GlyphTable* table) = 0;
};

class ScreenFont {
 public:
  ScreenFont();  // the standard set, in memory

  // From now on the set is kept in (and first read from) the store; nullptr
  // keeps it in memory again.
  void Attach(std::unique_ptr<FontStore> store);

  char32_t Glyph(std::uint8_t byte) const { return glyphs_[byte]; }
  // The glyph as UTF-8, ready for the terminal.
  std::string_view Utf8(std::uint8_t byte) const { return utf8_[byte]; }
  // The byte that shows a glyph, looked for in the loaded set first, then in
  // code page 437 (with its look-alikes); nullopt when none does.
  std::optional<std::uint8_t> ByteOf(char32_t cp) const;
  const GlyphTable& Table() const { return glyphs_; }
  bool IsRom() const { return glyphs_ == RomGlyphs(); }

  // A font program's load: every glyph must be drawable, else nothing
  // changes. False when the set was refused or could not be kept for the
  // terminal (it is then in force for this program only).
  bool Load(const GlyphTable& table);
  // A set for this program alone, drawable like a load's: in force until
  // the next load, text mode set or refresh, while the terminal keeps the
  // set it had, so that the programs after this one (also after this one
  // is killed) find that set. False, and nothing changes, when refused.
  bool LoadForProgram(const GlyphTable& table);

  // What the BIOS's text mode set (mode 03h) does to the character set: the
  // standard set from ROM, for this program and the terminal's next ones.
  // The video device calls it on every text mode set.
  void LoadRomFont();

  // Reads the terminal's set again: another program of the terminal (one
  // this program started) may have loaded one.
  void Refresh();

  // Changes with every change of the glyphs; renderers redraw on a change.
  std::uint64_t Revision() const { return revision_; }

 private:
  void Use(const GlyphTable& table);

  GlyphTable glyphs_{};
  std::array<std::string, 256> utf8_;
  std::unique_ptr<FontStore> store_;
  std::uint64_t revision_ = 1;
};

}  // namespace platform
