// Starting a host program from the very file that was checked, with its
// argument vector and environment prepared before the fork.
#pragma once

#include <string>
#include <vector>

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

// A program to start, with everything prepared before the fork.
class ChildCommand {
 public:
  // The host command (a checked program file's handle and its folder's, or
  // a path) with its whole argument vector and environment.
  ChildCommand(const HostCommand& cmd, std::vector<std::string> argv, std::vector<std::string> env);
  const HostCommand& Command() const { return cmd_; }
  char* const* Argv() const { return argvPtrs_.data(); }
  char* const* Envp() const { return envPtrs_.data(); }

 private:
  HostCommand cmd_;
  std::vector<std::string> argv_, env_;
  std::vector<char*> argvPtrs_, envPtrs_;
};

// In a freshly forked child: into the folder, then the program. On failure
// the errno goes to reportFd and the child ends with 127. Async-signal-safe.
[[noreturn]] void ExecProgram(const ChildCommand& cmd, int reportFd);

}  // namespace platform
