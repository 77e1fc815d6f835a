// Runs a built program of the suite as a user's shell would: an argument
// vector, a working folder and the environment, standard input closed and
// no controlling terminal; standard output and standard error are kept
// apart. A program still running after the deadline is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// Forks a child that becomes the program with its output on two pipes, while the parent polls both
// until each ends, then reaps the child. Draining both together keeps the child from blocking on
// one full pipe while the parent waits on the other. The argument and environment arrays are built
// before the fork, so the child makes only system calls.
extern char** environ;

namespace hosttest {

struct Ran {
  int status = -1;  // the exit status; -1 when killed or not started
  std::string out, err;
};

inline Ran RunBinary(const std::filesystem::path& exe, const std::vector<std::string>& args,
                     const std::filesystem::path& cwd, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string v(*e);
    // Drive and terminal settings of the calling shell are dropped, so they reach the program only
    // through extraEnv.
    if (v.starts_with("DOS_DRIVE_") || v.starts_with("KOV_TERMINAL=")) continue;
    env.push_back(v);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  // These pointers lead into env's own strings, so env must not change from here until the exec.
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = {exe.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int out[2], err[2];
  // The pipe ends close at exec and only the copies on 1 and 2 survive, which lets end of file
  // arrive once the program's side closes.
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return {};
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
    return {};
  }
  if (pid == 0) {
    ::setsid();
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::dup2(none, 0);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  Ran r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open = 2;
  bool killed = false;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    // An interrupted poll is retried with the time left worked out afresh.
    if (::poll(fds, 2, static_cast<int>(left)) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        // poll skips a negative descriptor, so the finished pipe no longer wakes the loop.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int st = 0;
  ::waitpid(pid, &st, 0);
  r.status = !killed && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace hosttest
