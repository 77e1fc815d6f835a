/*
 * Turns driver descriptions from text into DriverInfo and back, and picks the one to draw with.
 * ParseBgi gives either a whole description or nothing plus a reason. ChooseDriver takes a list of
 * descriptions, drops those failing CanDraw or Fits and keeps the highest DrawKind, so the order
 * of that enum decides the result. One table of names serves both reading and writing, so a kind
 * is spelled the same both ways.
 */
#include "savers/bgi.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <map>

namespace savers {

namespace {

constexpr std::size_t kMaxBytes = 4096;
constexpr std::string_view kMagic = "KOV-BGI 1";

// The size must match the rows: a spare element would be kText with an empty name, and an empty
// kind value would then be accepted.
constexpr std::array<std::pair<DrawKind, std::string_view>, 9> kKindNames = {{
    {DrawKind::kText, "text"},
    {DrawKind::kMonoBlocks, "monoblocks"},
    {DrawKind::kMonoHalf, "monohalf"},
    {DrawKind::kCgaBlocks, "cgablocks"},
    {DrawKind::kHalfBlocks, "halfblocks"},
    {DrawKind::kBraille, "braille"},
    {DrawKind::kBraille16, "braille16"},
    {DrawKind::kVga256, "vga256"},
    {DrawKind::kTrueColour, "truecolour"},
}};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // CR is taken off the end, which lets ParseBgi split at LF alone and still read CR LF files.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool Fail(std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
  return false;
}

}  // namespace

std::string_view KindName(DrawKind kind) {
  for (const auto& [k, n] : kKindNames) {
    if (k == kind) return n;
  }
  // A kind missing from the table would be written as text and read back as a text driver.
  return "text";
}

std::optional<DrawKind> KindFromName(std::string_view name) {
  for (const auto& [k, n] : kKindNames) {
    if (n == name) return k;
  }
  return std::nullopt;
}

bool CanDraw(DrawKind kind) {
  // Leans on the enum order: a kind added after kTrueColour is refused until this bound moves.
  return kind >= DrawKind::kText && kind <= DrawKind::kTrueColour;
}

bool Fits(const DriverInfo& d, const DisplayCaps& caps) {
  // The need for braille comes from the kind, as the file has no key for it: a 16-colour UTF-8
  // terminal without those glyphs can take EGAVGA but not VESA16.
  const bool braille = d.kind == DrawKind::kBraille || d.kind == DrawKind::kBraille16;
  return caps.colors >= d.minColors && (caps.utf8 || !d.needsUtf8) && (caps.braille || !braille);
}

std::string EncodeBgi(const DriverInfo& d) {
  std::string out(kMagic);
  out += "\r\nname " + d.name + "\r\nkind " + std::string(KindName(d.kind)) + "\r\ncolors " +
         std::to_string(d.minColors) + "\r\nutf8 " + (d.needsUtf8 ? "yes" : "no") + "\r\n";
  if (!d.about.empty()) out += "about " + d.about + "\r\n";
  return out;
}

std::optional<DriverInfo> ParseBgi(std::string_view bytes, std::string* why) {
  auto fail = [&](std::string text) -> std::optional<DriverInfo> {
    Fail(why, std::move(text));
    return std::nullopt;
  };
  if (bytes.size() > kMaxBytes) return fail("longer than a driver description");
  DriverInfo d;
  std::map<std::string, int> seen;
  std::size_t at = 0;
  bool first = true;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    // A last line without LF runs to the end of the text; at then passes the size and the loop
    // stops.
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = Trim(bytes.substr(at, end - at));
    at = end + 1;
    if (first) {
      if (line != kMagic) return fail("not a driver description");
      first = false;
      continue;
    }
    if (line.empty()) continue;
    const std::size_t gap = line.find_first_of(" \t");
    const std::string key(line.substr(0, gap));
    // A key alone on its line gets an empty value, which the checks below refuse for the four
    // required keys.
    const std::string_view value = gap == std::string_view::npos ? "" : Trim(line.substr(gap));
    if (key == "name") {
      if (value.empty() || value.size() > 8 || !std::all_of(value.begin(), value.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c));
          }))
        return fail("bad name");
      d.name = std::string(value);
    } else if (key == "kind") {
      const auto kind = KindFromName(value);
      if (!kind) return fail("unknown kind '" + std::string(value) + "'");
      d.kind = *kind;
    } else if (key == "colors") {
      int n = -1;
      const auto r = std::from_chars(value.data(), value.data() + value.size(), n);
      // The number must fill the value: "16x" stops early, "-1" is below 0, and an empty or
      // overflowing value sets ec.
      if (r.ec != std::errc() || r.ptr != value.data() + value.size() || n < 0)
        return fail("bad colour count");
      d.minColors = n;
    } else if (key == "utf8") {
      if (value != "yes" && value != "no") return fail("utf8 is neither yes nor no");
      d.needsUtf8 = value == "yes";
    } else if (key == "about") {
      d.about = std::string(value);
      // Skips the count below, so about may come twice and the last one holds.
      continue;
    } else {
      continue;
    }
    if (++seen[key] > 1) return fail("'" + key + "' given twice");
  }
  if (first) return fail("empty");
  for (const char* key : {"name", "kind", "colors", "utf8"}) {
    if (!seen.count(key)) return fail(std::string("no '") + key + "'");
  }
  return d;
}

const std::vector<DriverInfo>& ShippedDrivers() {
  // Built on the first call and kept, so the reference stays good. The order is by name, which
  // does no harm as ChooseDriver compares kinds.
  static const std::vector<DriverInfo> drivers = {
      {"ATT", DrawKind::kMonoHalf, 0, true, "monochrome half blocks, 80x50 dots"},
      {"CGA", DrawKind::kCgaBlocks, 8, true, "four-colour blocks, 80x25 dots"},
      {"EGAVGA", DrawKind::kHalfBlocks, 16, true, "16-colour half blocks, 80x50 dots"},
      {"HERC", DrawKind::kMonoBlocks, 0, true, "monochrome shaded blocks, 80x25 dots"},
      // The 320x200 mode shows as a picture of Unicode symbols where the
      // terminal has neither sixels nor kitty's pictures: UTF-8 it must take.
      {"IBM8514", DrawKind::kTrueColour, 16777216, true, "true colour, 320x200 dots"},
      {"PC3270", DrawKind::kText, 0, false, "plain characters, 80x25"},
      {"SCREENS", DrawKind::kBraille, 0, true, "braille dots, 160x100, one colour"},
      {"VESA16", DrawKind::kBraille16, 16, true, "braille dots, 160x100, 16 colours"},
      {"VGA256", DrawKind::kVga256, 256, true, "256 colours, 320x200 dots"},
  };
  return drivers;
}

DriverInfo BuiltInTextDriver() {
  return DriverInfo{"TEXT", DrawKind::kText, 0, false, "plain characters, built in"};
}

DriverInfo ChooseDriver(const std::vector<DriverInfo>& present, const DisplayCaps& caps) {
  const DriverInfo* best = nullptr;
  for (const DriverInfo& d : present) {
    if (!CanDraw(d.kind) || !Fits(d, caps)) continue;
    // From the shipped list, 16 colours with UTF-8 and braille give VESA16, the same without
    // braille EGAVGA, and without UTF-8 PC3270.
    if (best == nullptr || d.kind > best->kind) best = &d;
  }
  return best != nullptr ? *best : BuiltInTextDriver();
}

}  // namespace savers
