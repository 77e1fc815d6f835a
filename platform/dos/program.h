// Starting a host program from the very file that was checked.
#pragma once

#include "platform/exec/program_start.h"

namespace platform {

// For the child of a fork: changes to the command's folder (its handle, or
// else its path) and runs the program from its handle when it has one (a
// "#!" script keeps the handle open across the start, so that its
// interpreter can read it), else by its path. Returns only when that
// failed, with the errno value.
int ExecChecked(const HostCommand& cmd, char* const argv[], char* const envp[]);

}  // namespace platform
