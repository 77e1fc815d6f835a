#include "platform/exec/spawn.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/exec/child_group.h"

extern char** environ;

namespace platform {

bool SpawnAndWait(const HostCommand& cmd) {
  std::vector<std::string> words;
  words.push_back(cmd.exe.string());
  words.insert(words.end(), cmd.args.begin(), cmd.args.end());
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return SpawnAndWait(ChildCommand(cmd, std::move(words), std::move(env)));
}

namespace {

// Our controlling terminal when this program is its foreground job (-1
// otherwise): a program started on it is made the foreground job while it
// runs, as a shell does, since it leads a process group of its own.
int ForegroundTerminal() {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0 && ::tcgetpgrp(tty) == ::getpgrp()) return tty;
  if (tty >= 0) ::close(tty);
  return -1;
}

// The terminal's foreground job becomes group; a background caller is not
// stopped for it.
void GiveTerminal(int tty, pid_t group) {
  sigset_t ttou, old;
  ::sigemptyset(&ttou);
  ::sigaddset(&ttou, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &ttou, &old);
  ::tcsetpgrp(tty, group);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

bool SpawnAndWait(const ChildCommand& cmd, void (*inChild)(void*), void* ctx) {
  // The child tells of a failed chdir or execve through a pipe that closes
  // by itself when execve succeeds.
  const auto failed = [&cmd](int error) {
    if (cmd.Command().startError != nullptr) *cmd.Command().startError = error;
  };
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    failed(errno);
    return false;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const int tty = ForegroundTerminal();
  // No hang-up may come between the start and the note of its group.
  sigset_t ending, old;
  ::sigemptyset(&ending);
  ::sigaddset(&ending, SIGHUP);
  ::sigaddset(&ending, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &ending, &old);
  const pid_t pid = ::fork();
  if (pid < 0) failed(errno);
  if (pid == 0) {
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    ::setpgid(0, 0);
    if (tty >= 0) GiveTerminal(tty, ::getpid());
    if (inChild != nullptr) inChild(ctx);
    ExecProgram(cmd, report[1]);
  }
  if (pid > 0) {
    ::setpgid(pid, pid);
    exec::NoteRunningGroup(pid);
    if (tty >= 0) GiveTerminal(tty, pid);
  }
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  ::close(report[1]);
  bool started = pid > 0;
  if (pid > 0) {
    int error = 0;
    ssize_t n;
    do {
      n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
      started = false;  // chdir or execve failed
      failed(error);
    }
    int status = 0;
    for (;;) {
      const pid_t w = ::waitpid(pid, &status, tty >= 0 ? WUNTRACED : 0);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 || !WIFSTOPPED(status)) break;
      // Stopped from the keyboard: so is this program, as one job with it,
      // and when this one goes on, so does the started one.
      GiveTerminal(tty, ::getpgrp());
      ::raise(SIGTSTP);
      if (::tcgetpgrp(tty) == ::getpgrp()) GiveTerminal(tty, pid);
      ::kill(-pid, SIGCONT);
    }
    exec::NoteRunningGroup(0);
    if (tty >= 0) GiveTerminal(tty, ::getpgrp());
    if (started && cmd.Command().exitCode != nullptr)
      *cmd.Command().exitCode = exec::ExitCodeOf(status);
  }
  if (tty >= 0) ::close(tty);
  ::close(report[0]);
  return started;
}

ScopedHostSettings::ScopedHostSettings(const HostCommand& cmd) {
  for (const auto& [name, value] : cmd.env) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  if (!cmd.output.empty()) {
    const int mode = cmd.appendOutput ? O_APPEND : O_TRUNC;
    int fd = ::open(cmd.output.c_str(), O_WRONLY | O_CREAT | mode | O_CLOEXEC, 0644);
    // What cannot be logged is dropped rather than shown on our screen.
    if (fd < 0) fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      std::fflush(stdout);
      std::fflush(stderr);
      // A stream is sent to the file only once its own copy is kept, so
      // that it can be put back.
      savedOut_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
      savedErr_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
      if (savedOut_ >= 0) ::dup2(fd, STDOUT_FILENO);
      if (savedErr_ >= 0) ::dup2(fd, STDERR_FILENO);
      ::close(fd);
    }
  }
}

ScopedHostSettings::~ScopedHostSettings() {
  if (savedOut_ >= 0 || savedErr_ >= 0) {
    std::fflush(stdout);
    std::fflush(stderr);
  }
  if (savedOut_ >= 0) {
    ::dup2(savedOut_, STDOUT_FILENO);
    ::close(savedOut_);
  }
  if (savedErr_ >= 0) {
    ::dup2(savedErr_, STDERR_FILENO);
    ::close(savedErr_);
  }
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
  }
}

}  // namespace platform
