#include "textui/start_folder.h"

#include "textui/suite.h"

namespace textui {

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

}  // namespace textui
