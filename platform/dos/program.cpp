// Starting a host program from the very file that was checked.
#include "platform/dos/program.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int ExecChecked(const HostProgram& prog, char* const argv[], char* const envp[]) {
  if (prog.dirFd >= 0 && ::fchdir(prog.dirFd) != 0) return errno;
  char head[2] = {};
  if (::pread(prog.fd, head, sizeof head, 0) == 2 && head[0] == '#' && head[1] == '!') {
    // The interpreter opens the script as /dev/fd/N: that handle must
    // outlive the start (only in this child, which is about to be
    // replaced).
    if (::fcntl(prog.fd, F_SETFD, 0) != 0) return errno;
  }
#ifdef SYS_execveat
  ::syscall(SYS_execveat, prog.fd, "", argv, envp, AT_EMPTY_PATH);
  if (errno != ENOSYS) return errno;
#endif
  ::fexecve(prog.fd, argv, envp);
  return errno;
}

}  // namespace platform
