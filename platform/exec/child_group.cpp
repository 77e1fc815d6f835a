// The started program's process group, and how it is ended.
#include "platform/exec/child_group.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace platform::exec {

namespace {

// Written before a program starts waiting and read by signal handlers.
volatile std::sig_atomic_t g_group = 0;

constexpr long kLookNs = 20'000'000;   // 20 ms between looks
constexpr int kHangUpGraceLooks = 50;  // 1 s after SIGHUP, and after SIGTERM then
constexpr int kTermGraceLooks = 25;    // 0.5 s after a SIGTERM that comes first

// Whether the group has ended within the grace: its leader, our child, is
// reaped as it ends, so that a dead leader no longer counts.
bool GoneWithin(pid_t group, int looks) {
  for (int i = 0;; ++i) {
    int status = 0;
    ::waitpid(group, &status, WNOHANG);
    if (::kill(-group, 0) != 0 && errno == ESRCH) return true;
    if (i == looks) return false;
    const timespec step{0, kLookNs};
    ::nanosleep(&step, nullptr);
  }
}

}  // namespace

void NoteRunningGroup(pid_t group) {
  g_group = static_cast<std::sig_atomic_t>(group);
}

pid_t RunningGroup() {
  return static_cast<pid_t>(g_group);
}

void EndRunningGroup(int why) {
  const int savedErrno = errno;
  const pid_t group = static_cast<pid_t>(g_group);
  if (group > 0) {
    bool gone = false;
    if (why == SIGHUP) {
      ::kill(-group, SIGHUP);
      gone = GoneWithin(group, kHangUpGraceLooks);
    }
    if (!gone) {
      ::kill(-group, SIGTERM);
      gone = GoneWithin(group, why == SIGHUP ? kHangUpGraceLooks : kTermGraceLooks);
    }
    if (!gone) ::kill(-group, SIGKILL);
  }
  errno = savedErrno;
}

int ExitCodeOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return 255;
}

}  // namespace platform::exec
