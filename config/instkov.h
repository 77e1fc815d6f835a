// instkov, the configuration tool: prepares the data directory and its
// pointer file, lets the user choose the screen-font and screen-saver
// programs that the launcher runs, writes them into KOV.INI, and appends
// the drive's directory list to DIRS.VLX.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/dos/files.h"
#include "platform/platform.h"

namespace instkov {

using platform::Platform;

// Everything one run keeps.
struct InstKov {
  InstKov(Platform& p, std::vector<std::string> a) : pf(p), args(std::move(a)) {}
  Platform& pf;
  std::vector<std::string> args;  // DOS parameters: font answer, saver answer

  std::string startDir;  // e.g. "C:\KOV"; every path is built from it
  std::string fontAnswer, saverAnswer;
  std::array<std::string, 6> ini;  // KOV.INI lines 1 to 6
  std::string iniLine9;            // KOV.INI line 9 as it stood before the run
  std::string fontLine;            // KOV.INI line 7 as the first pass wrote it
  std::string drive;               // "C:": the drive whose directories are listed
};

// The program's entry: the whole run; gives the exit code.
int Run(Platform& pf, const std::vector<std::string>& args);

// ---- The run, in order ------------------------------------------------------
void ReadStartDir(InstKov& k);
void PrepareDataDir(InstKov& k);       // "\dukedat", made when missing
void PrepareDirDat(InstKov& k);        // DIRDAT.DAT, made or mended
void ChooseFont(InstKov& k);           // the "*.COM" list of "\fonts" and the answer
void WriteFontPass(InstKov& k);        // KOV.INI with eight lines
void ChooseSaver(InstKov& k);          // the "*.EXE" list of "\ss" and the answer
void WriteSaverPass(InstKov& k);       // KOV.INI with ten lines
void FindDrive(InstKov& k);            // the drive designator of the current drive
void AppendDirectoryList(InstKov& k);  // DIRS.VLX, one walk appended

// Appends one line for the directory p ("C:" for the root of drive C) and
// for every directory beneath it to the open DIRS.VLX, each after all of
// its subdirectories: p followed by the last name its search gave.
void WalkDirectories(InstKov& k, const std::string& p, platform::TextFile& out);

}  // namespace instkov
