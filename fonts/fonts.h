// The suite's five screen-font programs, as DOS font programs load the
// VGA's character set: each loads a set in which the letters, and the bytes
// that the suite's texts use as decorated letters (0x92 a capital A, 0xE1 a
// small b, 0xE4 a small s), are drawn in a look of its own. Box drawing,
// shades, arrows and the other symbols stay as code page 437 has them.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace fonts {

enum class Face { kBloody, kGreek, kMedieval, kMidevil, kScribble };

inline constexpr Face kAllFaces[] = {Face::kBloody, Face::kGreek, Face::kMedieval, Face::kMidevil,
                                     Face::kScribble};

// The DOS name of the face's program ("BLOODY.COM").
const char* ProgramName(Face face);

// The face's character set.
platform::GlyphTable Glyphs(Face face);

// The program: loads the set into the terminal and ends with 0, saying
// nothing; a set that could not be kept for the terminal is said and ends
// with 1.
int Run(platform::Platform& pf, const std::vector<std::string>& args, Face face);

}  // namespace fonts
