// A DOS command tail as a program's parameters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a DOS command tail into parameters as DOS does (words at blanks
// and tabs).
std::vector<std::string> SplitParams(std::string_view commandTail);
// The parameters of a host argv as a DOS program sees them.
std::vector<std::string> ParamsFromArgv(int argc, char** argv);

}  // namespace platform
