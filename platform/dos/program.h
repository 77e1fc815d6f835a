// Starting a host program from the very file that was checked.
#pragma once

#include <filesystem>

namespace platform {

// A program file found beneath its drive, as the back end receives it.
struct HostProgram {
  int fd = -1;                // the checked program file, open for reading
  std::filesystem::path exe;  // its host path: the name the program is told
  int dirFd = -1;             // the folder to start it in, a handle
  std::filesystem::path dir;  // that folder's host path
};

// For the child of a fork: changes to the program's folder and runs the
// program from its handle (a "#!" script keeps the handle open across the
// start, so that its interpreter can read it). Returns only when that
// failed, with the errno value.
int ExecChecked(const HostProgram& prog, char* const argv[], char* const envp[]);

}  // namespace platform
