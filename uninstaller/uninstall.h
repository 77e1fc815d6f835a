// uninstall: removes an installation of the suite. It reads the removal
// list that the installer wrote, deletes what the list names, then the
// fonts, savers, option files and files of the current directory that the
// suite put there in use, and removes the installation's directories.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/fenced_dir.h"
#include "platform/platform.h"

namespace uninstall {

using platform::Platform;

// Everything one run keeps.
struct UnInstall {
  explicit UnInstall(Platform& p) : pf(p) {}
  Platform& pf;
  std::array<std::string, 13> list;  // deisvox.un, lines 1 to 13
  std::string baseDir;               // BaseDir: line 1, the installation directory
  // The directory the uninstaller runs in, held open: everything it
  // deletes lies beneath it, reached without crossing a symbolic link.
  platform::FencedDir here;
  std::string hereDos;         // its DOS path, "C:\KOV", which BaseDir must name
  bool configToolRun = false;  // ConfigToolRun: DIRS.VLX and DIRDAT.DAT go too
};

// The program's entry: the whole run; gives the exit code. It reads no
// command line.
int Run(Platform& pf, const std::vector<std::string>& args);

// ---- The run, in order ------------------------------------------------------
void ShowIntro(UnInstall& u);
void AskContinue(UnInstall& u);    // ends the run unless the answer is Y
void AskConfigTool(UnInstall& u);  // sets ConfigToolRun
// deisvox.un; a missing or damaged one, or one that is not the list of the
// directory the uninstaller runs in, ends the run.
void ReadList(UnInstall& u);
void DeleteListed(UnInstall& u);  // lines 2 to 12 (and 13), with progress marks
void DeleteFixedSet(UnInstall& u);
void DeleteOptionFiles(UnInstall& u);
void DeleteCurrentDirFiles(UnInstall& u);
// With the temporary files that killed programs left in the installation's
// folders, which would keep the folders from going.
void RemoveDirectories(UnInstall& u);
void RemoveLeftovers(UnInstall& u);
void Finish(UnInstall& u);

// Deletes a file beneath the installation: opened first; one that cannot
// be opened, or is read-only, or is reached only through a symbolic link,
// gets its message (none when empty) and stays. A
// symbolic link in the file's place is removed itself. Failing to erase a
// file that could be opened ends the program with the run-time error.
void DeleteFile(UnInstall& u, const std::string& path, const std::string& message);

// Whether the DOS path names something beneath the directory dir, both
// taken as the drive sees them now (relative to the current directories,
// "." and ".." worked out, capitals and small letters alike).
bool LiesBeneath(const platform::DosFs& fs, std::string_view path, std::string_view dir);
// Whether two DOS paths name the same directory, taken so.
bool SameDirectory(const platform::DosFs& fs, std::string_view a, std::string_view b);

}  // namespace uninstall
