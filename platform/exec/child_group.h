// The process group of the program started and waited for now. Every
// program the machine starts leads a process group of its own (and, on a
// pseudo-terminal of ours, a session), so that it and whatever it starts in
// turn can be ended together: when our terminal hangs up, or when this
// program is ended, the started one goes with it rather than living on
// without a terminal. The group is kept where a signal handler can reach it.
#pragma once

#include <sys/types.h>

namespace platform::exec {

// The group of the program being waited for; 0 when there is none.
void NoteRunningGroup(pid_t group);
pid_t RunningGroup();

// Async-signal-safe: ends the running program's group. For a hang-up
// (why = SIGHUP) the group gets SIGHUP, then SIGTERM, then SIGKILL, each
// after a short grace in which it may end; for any other reason it starts
// at SIGTERM with a shorter grace, so that a caller that ends us by its own
// SIGTERM still finds our program gone before its SIGKILL. Returns once
// the group has ended or has been sent SIGKILL; at once when no program
// runs.
void EndRunningGroup(int why);

// A program's end as a shell shows it: its exit code, or 128 + the signal
// that ended it.
int ExitCodeOf(int waitStatus);

}  // namespace platform::exec
