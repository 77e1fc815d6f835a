// Where on the host a program was started, and where it looked. A program
// started in a folder outside drive C's folder begins at C:\, which is no
// directory the user chose: the programs that write into or delete from
// their start directory stop instead. A program that finds no installation
// (or no distribution) where it was started says where it looked, in which
// host folder, and where the suite's distribution is.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace textui {

// "Started in /tmp/x, outside drive C's folder /home/u/dos (DOS_DRIVE_C)."
// when the program was started outside drive C's folder; "" otherwise.
std::string OutsideDriveCLine(platform::Platform& pf);

// Started outside drive C's folder: that line, what to do, the abort line,
// and the end of the run with exit code 1, before anything is touched.
void StopOutsideDriveC(platform::Platform& pf);

// The folder that holds the suite's distribution (INSTALL.EXE and the
// rest): beside the running program where it lies in an installation
// (lib/kov of its prefix) or in a build (distribution), else the one the
// build was configured to install.
std::string DistributionFolder();

// The lines that follow a stop for a file of the installation (or of the
// distribution) that is not in the current directory: the outside line
// when there is one, the DOS directory and its host folder that were
// looked in, drive C's folder with DOS_DRIVE_C, and where the distribution
// is that a game directory is installed from.
std::vector<std::string> NotFoundLines(platform::Platform& pf, const std::string& fileName);

// Writes those lines, each as a line.
void WriteNotFoundLines(platform::Platform& pf, const std::string& fileName);

}  // namespace textui
