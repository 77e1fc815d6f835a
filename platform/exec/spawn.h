// Starting a host program from the machine itself, and the environment and
// output that a started program is given.
#pragma once

#include "platform/exec/child_command.h"
#include "platform/exec/program_start.h"

namespace platform {

// Runs cmd.exe with its arguments in cmd.cwd and waits for it; false when it
// could not be started. Standard input, output and error are ours.
bool SpawnAndWait(const HostCommand& cmd);
// The same for a command prepared whole (argument vector, environment);
// inChild runs in the child before the program (signal dispositions).
bool SpawnAndWait(const ChildCommand& cmd, void (*inChild)(void*) = nullptr, void* ctx = nullptr);

// For as long as it lives, our environment holds cmd.env's settings and our
// standard output and error go to cmd.output (when it names a file): what a
// program started meanwhile inherits. Everything is put back afterwards.
class ScopedHostSettings {
 public:
  explicit ScopedHostSettings(const HostCommand& cmd);
  ~ScopedHostSettings();
  ScopedHostSettings(const ScopedHostSettings&) = delete;
  ScopedHostSettings& operator=(const ScopedHostSettings&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  int savedOut_ = -1;
  int savedErr_ = -1;
};

}  // namespace platform
