#include "platform/exec/spawn.h"


#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace platform {

bool SpawnAndWait(const HostCommand& cmd) {
  std::vector<std::string> words;
  words.push_back(cmd.exe.string());
  words.insert(words.end(), cmd.args.begin(), cmd.args.end());
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return SpawnAndWait(term::ChildCommand(cmd, std::move(words), std::move(env)));
}

bool SpawnAndWait(const term::ChildCommand& cmd, void (*inChild)(void*), void* ctx) {
  // The child tells of a failed chdir or execve through a pipe that closes
  // by itself when execve succeeds.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (inChild != nullptr) inChild(ctx);
    term::ExecProgram(cmd, report[1]);
  }
  ::close(report[1]);
  bool started = pid > 0;
  if (pid > 0) {
    int error = 0;
    ssize_t n;
    do {
      n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    if (n > 0) started = false;  // chdir or execve failed
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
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
    int fd = ::open(cmd.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // What cannot be logged is dropped rather than shown on our screen.
    if (fd < 0) fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      std::fflush(stdout);
      std::fflush(stderr);
      savedOut_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
      savedErr_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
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
