// A started program on a pseudo-terminal of ours: the bytes it writes go to
// the real terminal as they are (its own graphics and queries included) and
// into a mirror of the screen; the bytes the terminal sends (keys, mouse
// reports, answers to the program's queries) go to the program as they
// are; the terminal's size changes go on to it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/term/mirror.h"

namespace platform::term {

// A program to start, with everything prepared before the fork.
class ChildCommand {
 public:
  ChildCommand(std::string path, std::vector<std::string> argv, std::vector<std::string> env,
               std::string cwd);
  const char* Path() const { return path_.c_str(); }
  char* const* Argv() const { return argvPtrs_.data(); }
  char* const* Envp() const { return envPtrs_.data(); }
  const char* Cwd() const { return cwd_.empty() ? nullptr : cwd_.c_str(); }

 private:
  std::string path_, cwd_;
  std::vector<std::string> argv_, env_;
  std::vector<char*> argvPtrs_, envPtrs_;
};

// In a freshly forked child: into the folder, then the program. On failure
// the errno goes to reportFd and the child ends with 127. Async-signal-safe.
[[noreturn]] void ExecProgram(const ChildCommand& cmd, int reportFd);

struct RelayTerminal {
  int in = -1;    // what the terminal sends
  int out = -1;   // where the terminal is drawn
  int wake = -1;  // readable when the program's own signals want a look
  int cols = 80, rows = 25;
  // Called when wake was readable: the terminal's size, and whether it
  // changed.
  std::function<bool(int& cols, int& rows)> sizeChanged;
};

struct RelayOutcome {
  bool started = false;  // the program file was run
  bool hangup = false;   // the terminal went away meanwhile
};

// Starts the program on a new pseudo-terminal of the terminal's size with
// childModes as its modes, relays until it ends, and gives back how it
// went. inChild runs in the child before the program (signal dispositions).
RelayOutcome RunRelayed(const ChildCommand& cmd, RelayTerminal& term, const termios& childModes,
                        ScreenMirror& mirror, void (*inChild)(void*), void* ctx);

}  // namespace platform::term
