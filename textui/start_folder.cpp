/*
 * Tells the user where the suite is looking when it is started outside drive C or misses a file.
 * OutsideDriveCLine returns an empty string when there is nothing to report; StopOutsideDriveC
 * then simply returns, and otherwise halts the program, while NotFoundLines only adds the line to
 * its list. DistributionFolder searches the disk anew on each call, first relative to the running
 * executable, then in fixed folders.
 */
#include "textui/start_folder.h"

#include <unistd.h>

#include <array>
#include <climits>
#include <filesystem>
#include <system_error>

#include "textui/suite.h"

#ifndef KOV_DISTRIBUTION_DIR
#define KOV_DISTRIBUTION_DIR "/usr/local/lib/kov"
#endif

namespace textui {

namespace fs = std::filesystem;

std::string OutsideDriveCLine(platform::Platform& pf) {
  const std::filesystem::path& outside = pf.Fs().StartedOutside();
  if (outside.empty()) return {};
  return "Started in " + outside.string() + ", outside drive C's folder " +
         pf.Fs().DriveRoot('C').string() + " (DOS_DRIVE_C).";
}

void StopOutsideDriveC(platform::Platform& pf) {
  const std::string line = OutsideDriveCLine(pf);
  if (line.empty()) return;
  pf.Crt().WriteLn(line);
  pf.Crt().WriteLn("Nothing was changed: start it in a directory of drive C, or set DOS_DRIVE_C.");
  pf.Crt().WriteLn(AbortLine());
  platform::Halt(platform::kFailedRun);
}

std::string DistributionFolder() {
  std::vector<fs::path> candidates;
  std::array<char, PATH_MAX> self{};
  // readlink adds no terminating zero, so the path is built from the returned length. On failure n
  // is -1 and only the fixed folders are tried.
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n > 0) {
    const fs::path dir =
        fs::path(std::string(self.data(), static_cast<std::size_t>(n))).parent_path();
    // bin/kov (games/kov in a package) and libexec/kov/PROGRAM of an
    // installation, whose distribution is lib/kov; bin/PROGRAM of a build.
    candidates = {dir / ".." / "lib" / "kov", dir / ".." / ".." / "lib" / "kov",
                  dir / ".." / "distribution"};
  }
  // A copy of the distribution's programs (the game directory's KOV.EXE)
  // lies beside none of them: the configured prefix's, then the packages'.
  candidates.insert(candidates.end(), {KOV_DISTRIBUTION_DIR, "/usr/lib/kov"});
  // The first folder that holds INSTALL.EXE wins, so the order of the candidates matters. With the
  // error code passed in, an unreadable path counts as no match and does not throw.
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    if (fs::is_regular_file(candidate / "INSTALL.EXE", ec)) {
      const fs::path found = fs::weakly_canonical(candidate, ec);
      return (ec ? candidate : found).string();
    }
  }
  // With no match the configured folder is returned unchecked, so the message still has a path to
  // name.
  return KOV_DISTRIBUTION_DIR;
}

std::vector<std::string> NotFoundLines(platform::Platform& pf, const std::string& fileName) {
  std::vector<std::string> lines;
  if (std::string outside = OutsideDriveCLine(pf); !outside.empty()) lines.push_back(outside);
  const std::string dosDir = pf.Fs().CurrentDir();
  const platform::ResolvedPath here = pf.Fs().Resolve(dosDir);
  lines.push_back("Looked for " + fileName + " in " + dosDir + ", which is " + here.host.string() +
                  " (drive C is " + pf.Fs().DriveRoot('C').string() + ": DOS_DRIVE_C).");
  lines.push_back("The suite's distribution is in " + DistributionFolder() +
                  ": a game directory is installed from a copy of it in drive C.");
  return lines;
}

void WriteNotFoundLines(platform::Platform& pf, const std::string& fileName) {
  for (const std::string& line : NotFoundLines(pf, fileName)) pf.Crt().WriteLn(line);
}

}  // namespace textui
