// The installer core rulan and the starters install and noswitch.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace rulan {

using platform::Platform;

// The switch without which rulan refuses to work.
inline constexpr std::string_view kSwitch = "/$Qjdc88";
inline constexpr int kSlots = 10;
// The copy buffer's size: CopyBlocks moves a file in blocks of this many bytes.
inline constexpr std::size_t kBlockSize = 2048;

// One slot of the shipped files: its packed and its installed extension and
// the percentage shown once it is found.
struct Slot {
  const char* shipped;
  const char* installed;
  const char* percent;
};
const std::array<Slot, kSlots>& Slots();

// Everything one run of rulan keeps.
struct Rulan {
  Rulan(Platform& p, std::vector<std::string> a) : pf(p), args(std::move(a)) {}
  Platform& pf;
  std::vector<std::string> args;  // DOS parameters, args[0] = first parameter

  std::string startDir;    // StartDir
  std::string sourceDir;   // SourceDir: INSTALL.CFG line 1
  std::string defaultDir;  // DefaultDir: RULAN.DAT line 3
  std::string targetDir;   // TargetDir
  bool showLogo = false;   // ShowLogo: RULAN.DAT line 1 is 1
  std::array<std::string, 4> screenText;
  std::array<std::string, 2> closingText;
  std::array<std::string, kSlots> shippedNames;
  platform::DateTime date;  // read once in the start-up report
  // The files whose copy stopped short (a full or refusing disk); each was
  // removed again and is named in the closing lines.
  std::vector<std::string> shortCopies;
  // What an extractor that did not end well left out: its folder and the
  // names of the files it did not write, or why none could be checked.
  std::vector<std::string> notExtracted;
  // The extractor copies made at the start and not yet deleted: whichever
  // way the run ends, they go.
  std::vector<std::string> extractorCopies;
  bool installing = false;  // the install box is on the screen
  std::array<char, kBlockSize> buffer{};
};

// The program's entry; gives the exit code.
int Run(Platform& pf, const std::vector<std::string>& args);

// ---- The run, in order ------------------------------------------------------
void SwitchTest(Rulan& r);
void CopyStartUpFiles(Rulan& r);
void StartUpReport(Rulan& r);
void ReadRulanDat(Rulan& r);
void ReadInstallCfg(Rulan& r);
void CheckFiles(Rulan& r);
void RunLogo(Rulan& r);
// False when the user quit with Ctrl+Q.
bool InstallScreen(Rulan& r);
void QuitInstall(Rulan& r);
void Install(Rulan& r);
void ExtractFontsAndSavers(Rulan& r);
void ClosingLines(Rulan& r);
void RemoveExtractorCopies(Rulan& r);

// ---- Helpers --------------------------------------------------------------------
// Copies source to destination in blocks of kBlockSize; the destination is
// replaced only by a whole copy. A copy that stops short is named on the
// screen and in shortCopies, and leaves the destination as it was; false
// then.
bool CopyBlocks(Rulan& r, const std::string& source, const std::string& destination);
// Opens the file for reading and writing, closes it and erases it; false
// (and the file left alone) when it cannot be opened so.
bool DeleteFile(Rulan& r, const std::string& path);
// After an extractor that could not be started or ended with a failure:
// every file of its archive ("_setup.dll" or "_ss.dll" in StartDir) that is
// not in the current directory as the archive holds it is named in
// notExtracted under the folder's name as shown.
void CheckExtraction(Rulan& r, const std::string& shownFolder, const std::string& archive,
                     const platform::StartRecord& start);
// The first component of a directory path that DOS could not name, or ""
// when every one is a DOS name ("." and ".." are).
std::string NonDosComponent(std::string_view dir);
// KOV.TP's one 1280-byte record.
std::string KovTpRecord();

// ---- The starters ---------------------------------------------------------------
// Clears the screen, starts "rulan.exe" from the current directory with
// the given command line and ends with rulan's own exit code; its own words
// are not read. With nothing to start it says so and ends with 1.
int RunStarter(Platform& pf, std::string_view commandLine);

}  // namespace rulan
