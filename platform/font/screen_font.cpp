/*
 * Keeps the glyphs in force for the 256 bytes twice, as code points and as UTF-8. Use changes both
 * together and raises the revision, so the loads and a refresh go through it. Tables from a caller
 * or from the store must pass DrawableTable first.
 */
#include "platform/font/screen_font.h"

#include <utility>

#include "platform/cp437.h"

namespace platform {

namespace {

GlyphTable MakeRom() {
  GlyphTable t{};
  for (int b = 0; b < 256; ++b)
    t[static_cast<std::size_t>(b)] = cp437::ToUnicode(static_cast<std::uint8_t>(b));
  return t;
}

bool In(char32_t cp, char32_t lo, char32_t hi) {
  return cp >= lo && cp <= hi;
}

}  // namespace

const GlyphTable& RomGlyphs() {
  static const GlyphTable kRom = MakeRom();
  return kRom;
}

bool DrawableGlyph(char32_t cp) {
  if (cp < 0x20 || In(cp, 0x7F, 0x9F)) return false;          // controls
  if (In(cp, 0xD800, 0xDFFF) || cp > 0x10FFFF) return false;  // no character
  if (In(cp, 0x0300, 0x036F) || In(cp, 0x1AB0, 0x1AFF) ||     // combining marks
      In(cp, 0x1DC0, 0x1DFF) || In(cp, 0x20D0, 0x20FF) || In(cp, 0xFE20, 0xFE2F))
    return false;
  if (cp == 0x00AD || In(cp, 0x200B, 0x200F) || In(cp, 0x2028, 0x202E) ||  // format
      In(cp, 0x2060, 0x206F) || cp == 0xFEFF || In(cp, 0xFFF9, 0xFFFB) || In(cp, 0xE0000, 0xE007F))
    return false;
  if (In(cp, 0xFE00, 0xFE0F) || In(cp, 0xE0100, 0xE01EF)) return false;  // variation selectors
  // Wide forms take two cells.
  if (In(cp, 0x1100, 0x115F) || In(cp, 0x2E80, 0xA4CF) || In(cp, 0xAC00, 0xD7A3) ||
      In(cp, 0xF900, 0xFAFF) || In(cp, 0xFF00, 0xFF60) || In(cp, 0xFFE0, 0xFFE6) ||
      In(cp, 0x1F300, 0x1FAFF) || In(cp, 0x20000, 0x3FFFD))
    return false;
  if (In(cp, 0xE000, 0xF8FF) || cp >= 0xF0000) return false;  // private use
  // Refuses the last two code points of each plane: 0x1FFFF & 0xFFFE is 0xFFFE, while 0xFFFD gives
  // 0xFFFC and passes.
  return (cp & 0xFFFE) != 0xFFFE;                             // noncharacters
}

bool DrawableTable(const GlyphTable& table) {
  for (char32_t cp : table)
    if (!DrawableGlyph(cp)) return false;
  return true;
}

ScreenFont::ScreenFont() {
  Use(RomGlyphs());
  // Use has just raised the revision, so the count is put back to 1.
  revision_ = 1;
}

void ScreenFont::Attach(std::unique_ptr<FontStore> store) {
  store_ = std::move(store);
  Refresh();
}

std::optional<std::uint8_t> ScreenFont::ByteOf(char32_t cp) const {
  // When several bytes show the same glyph, the lowest byte wins.
  for (std::size_t b = 0; b < glyphs_.size(); ++b)
    if (glyphs_[b] == cp) return static_cast<std::uint8_t>(b);
  return cp437::FromUnicode(cp);
}

bool ScreenFont::Load(const GlyphTable& table) {
  if (!DrawableTable(table)) return false;
  Use(table);
  // Use comes first, so a failed write still leaves the set in force here.
  return store_ == nullptr || store_->Write(&glyphs_);
}

bool ScreenFont::LoadForProgram(const GlyphTable& table) {
  if (!DrawableTable(table)) return false;
  Use(table);
  return true;
}

void ScreenFont::LoadRomFont() {
  Use(RomGlyphs());
  // Written even if the standard set was already in force, since LoadForProgram lets memory and
  // store differ.
  if (store_ != nullptr) store_->Write(nullptr);
}

void ScreenFont::Refresh() {
  if (store_ == nullptr) return;
  const std::optional<GlyphTable> kept = store_->Read();
  Use(kept && DrawableTable(*kept) ? *kept : RomGlyphs());
}

void ScreenFont::Use(const GlyphTable& table) {
  // An equal table keeps the revision, but the very first call must fill the UTF-8 strings
  // whatever the table holds.
  if (table == glyphs_ && !utf8_[0].empty()) return;
  glyphs_ = table;
  for (std::size_t b = 0; b < glyphs_.size(); ++b) {
    utf8_[b].clear();
    cp437::AppendUtf8(utf8_[b], glyphs_[b]);
  }
  ++revision_;
}

}  // namespace platform
