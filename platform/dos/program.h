// Starting a host program from the very file that was checked.
#pragma once

#include "platform/exec/program_start.h"

namespace platform {

// For the child of a fork: changes to the command's folder (its handle, or
// else its path) and runs the program from its handle when it has one, else
// by its path. A "#!" script whose folder's handle is known is run by its
// name beneath that handle while the name still leads to the file that was
// checked (so the script sees its name and folder), else from the file's
// handle; either handle stays open across the start for its interpreter.
// Returns only when that failed, with the errno value.
int ExecChecked(const HostCommand& cmd, char* const argv[], char* const envp[]);

}  // namespace platform
