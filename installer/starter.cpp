// The starters install and noswitch: the same program, differing only in
// the command line they hand rulan.
#include "installer/rulan.h"
#include "textui/start_folder.h"
#include "textui/suite.h"

namespace rulan {

int RunStarter(Platform& pf, std::string_view commandLine) {
  return platform::RunGuarded(pf, [&] {
    textui::StopOutsideDriveC(pf);
    pf.Crt().ClrScr();
    // rulan's record is kept by its place: programs it starts add their own.
    const std::size_t index = pf.Starts().size();
    const int error = pf.RunProgram("rulan.exe", commandLine);
    // Nothing to start is a failed run: the reason, where there is one the
    // user can act on, else the missing file or the error that stopped it.
    const platform::StartRecord& rec = pf.Starts().at(index);
    // rulan's own ending is the starter's: an installation that rulan
    // refused or left incomplete is a failed run here too.
    if (rec.started) platform::Halt(rec.exitCode.value_or(0));
    std::string reason = rec.refusal;
    if (reason.empty())
      reason = error == platform::err::kFileNotFound
                   ? "Cannot find 'RULAN.EXE'"
                   : "Cannot start 'RULAN.EXE' (" + std::string(platform::ErrorText(error)) + ")";
    std::string_view why = reason;
    for (std::size_t end; (end = why.find('\n')) != std::string_view::npos;
         why.remove_prefix(end + 1))
      pf.Crt().WriteLn(why.substr(0, end));
    pf.Crt().WriteLn(why);
    pf.Crt().WriteLn(textui::AbortLine());
    if (error == platform::err::kFileNotFound && rec.refusal.empty())
      textui::WriteNotFoundLines(pf, "RULAN.EXE");
    platform::Halt(platform::kFailedRun);
  });
}

}  // namespace rulan
