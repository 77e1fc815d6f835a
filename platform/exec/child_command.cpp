// Starting a host program from the very file that was checked.
#include "platform/exec/child_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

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
#ifdef SYS_execveat
    // A script is started by its name beneath the handle of its folder,
    // while that name is still the file that was checked: its interpreter
    // opens it as /dev/fd/N/NAME, so the script sees its own name, and its
    // folder is the program's. The folder's handle must outlive the start
    // (only in this child, which is about to be replaced).
    struct stat checked {};
    struct stat named {};
    if (cmd.programDirFd >= 0 && !cmd.programName.empty() && ::fstat(cmd.fd, &checked) == 0 &&
        ::fstatat(cmd.programDirFd, cmd.programName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(named.st_mode) && named.st_dev == checked.st_dev &&
        named.st_ino == checked.st_ino && ::fcntl(cmd.programDirFd, F_SETFD, 0) == 0) {
      ::syscall(SYS_execveat, cmd.programDirFd, cmd.programName.c_str(), argv, envp,
                AT_SYMLINK_NOFOLLOW);
      if (errno != ENOSYS && errno != ELOOP) return errno;
    }
#endif
    // Else the interpreter opens the script as /dev/fd/N: that handle must
    // outlive the start too.
    if (::fcntl(cmd.fd, F_SETFD, 0) != 0) return errno;
  }
#ifdef SYS_execveat
  ::syscall(SYS_execveat, cmd.fd, "", argv, envp, AT_EMPTY_PATH);
  if (errno != ENOSYS) return errno;
#endif
  ::fexecve(cmd.fd, argv, envp);
  return errno;
}

ChildCommand::ChildCommand(const HostCommand& cmd, std::vector<std::string> argv,
                           std::vector<std::string> env)
    : cmd_(cmd), argv_(std::move(argv)), env_(std::move(env)) {
  for (std::string& a : argv_) argvPtrs_.push_back(a.data());
  argvPtrs_.push_back(nullptr);
  for (std::string& e : env_) envPtrs_.push_back(e.data());
  envPtrs_.push_back(nullptr);
}

void ExecProgram(const ChildCommand& cmd, int reportFd) {
  const int error = ExecChecked(cmd.Command(), cmd.Argv(), cmd.Envp());
  [[maybe_unused]] const ssize_t w = ::write(reportFd, &error, sizeof error);
  ::_exit(127);
}

}  // namespace platform
