// Runs a program as one run without any terminal would: in a session of its
// own (no controlling terminal), with standard input, output and error as
// pipes, and gives back what it wrote and its exit code.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace platform::testing {

struct Detached {
  std::string out, err;
  int code = -1;
};

// argv[0] is the program's path; env ("NAME=value") goes on top of the
// test's environment; input is all of standard input, or with noInput the
// program finds standard input closed.
inline Detached RunDetached(const std::vector<std::string>& argv,
                            const std::vector<std::string>& env, const std::string& input,
                            const std::filesystem::path& cwd, bool noInput = false) {
  Detached r;
  // in, out and err, each as {read end, write end}; -1 where none is open.
  int fds[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  const auto closeAll = [&fds] {
    for (auto& pair : fds)
      for (int& fd : pair)
        if (fd >= 0) ::close(std::exchange(fd, -1));
  };
  for (auto& pair : fds) {
    if (::pipe(pair) != 0) {
      closeAll();
      r.err = "pipe failed";
      return r;
    }
  }
  auto& [in, out, err] = fds;
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (std::string& a : words) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> vars = env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    bool given = false;
    for (const std::string& g : env)
      given = given || v.substr(0, g.find('=') + 1) == g.substr(0, g.find('=') + 1);
    if (!given) vars.emplace_back(v);
  }
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    closeAll();
    r.err = "fork failed";
    return r;
  }
  if (pid == 0) {
    ::setsid();
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (noInput) ::close(0);
    for (const auto& pair : fds)
      for (int fd : pair) ::close(fd);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(std::exchange(in[0], -1));
  ::close(std::exchange(out[1], -1));
  ::close(std::exchange(err[1], -1));
  // Standard input is fed and both outputs are read as the program goes,
  // so that neither side waits on a full pipe.
  std::size_t written = 0;
  if (input.empty()) {
    ::close(std::exchange(in[1], -1));
  } else {
    ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
  }
  std::string* sinks[2] = {&r.out, &r.err};
  while (in[1] >= 0 || out[0] >= 0 || err[0] >= 0) {
    pollfd polled[3] = {{in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    if (::poll(polled, 3, -1) < 0) {
      if (errno == EINTR) continue;
      r.err += "poll failed";
      break;
    }
    if ((polled[0].revents & (POLLERR | POLLHUP)) != 0) {
      // The program is gone or closed its input: the rest is not wanted.
      ::close(std::exchange(in[1], -1));
    } else if ((polled[0].revents & POLLOUT) != 0) {
      const ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) r.err += "write failed";
      if (written == input.size() || (n < 0 && errno != EAGAIN && errno != EINTR))
        ::close(std::exchange(in[1], -1));
    }
    for (int i = 0; i < 2; ++i) {
      if (polled[i + 1].revents == 0) continue;
      int& fd = fds[i + 1][0];
      char buf[4096];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0)
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR)
        ::close(std::exchange(fd, -1));
    }
  }
  closeAll();
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace platform::testing
