// The stroke tables of the savers' ten fonts: one alphabet of capitals,
// digits and a few signs drawn as pen strokes, and per font the look that
// the font gives it (width, slant, pen, serifs, doubled or tripled lines,
// height). The build turns them into the .CHR files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "savers/chr.h"

namespace savers {

// The ten fonts by DOS name ("BOLD", "EURO", "GOTH", "LCOM", "LITT",
// "SANS", "SCRI", "SIMP", "TRIP", "TSCR").
const std::vector<std::string>& FontNames();
// The font of that name (any case); an unknown name gives SIMP.
StrokeFont MakeFont(std::string_view name);

}  // namespace savers
