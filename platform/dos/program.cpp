// Starting a host program from the very file that was checked.
#include "platform/dos/program.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int ExecChecked(const HostCommand& cmd, char* const argv[], char* const envp[]) {
  if (cmd.dirFd >= 0) {
    if (::fchdir(cmd.dirFd) != 0) return errno;
  } else if (!cmd.cwd.empty() && ::chdir(cmd.cwd.c_str()) != 0) {
    return errno;
  }
  if (cmd.fd < 0) {
    ::execve(cmd.exe.c_str(), argv, envp);
    return errno;
  }
  char head[2] = {};
  if (::pread(cmd.fd, head, sizeof head, 0) == 2 && head[0] == '#' && head[1] == '!') {
    // The interpreter opens the script as /dev/fd/N: that handle must
    // outlive the start (only in this child, which is about to be
    // replaced).
    if (::fcntl(cmd.fd, F_SETFD, 0) != 0) return errno;
  }
#ifdef SYS_execveat
  ::syscall(SYS_execveat, cmd.fd, "", argv, envp, AT_EMPTY_PATH);
  if (errno != ENOSYS) return errno;
#endif
  ::fexecve(cmd.fd, argv, envp);
  return errno;
}

}  // namespace platform
