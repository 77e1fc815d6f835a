// The temporary files that the suite's programs write beside a file's place
// and then rename into it: the platform's rewritten files (".kovtmp-") and
// the extractors' files (".kovsfx-"), each named with the number of the
// process that wrote it. One whose process was killed before the rename is
// a leftover that nothing else would ever remove.
#pragma once

#include <string_view>

namespace platform {

inline constexpr std::string_view kRewriteTempPrefix = ".kovtmp-";
inline constexpr std::string_view kExtractTempPrefix = ".kovsfx-";

// Whether name is prefix, a process number, "-" and more, and that process
// no longer runs.
bool IsStaleTemporary(std::string_view name, std::string_view prefix);

// Removes from the folder dirFd the plain files that IsStaleTemporary names
// (never a link or a folder). Failures are passed over: what stays is
// tried again next time.
void RemoveStaleFiles(int dirFd, std::string_view prefix);

}  // namespace platform
