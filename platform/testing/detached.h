// Runs a program as one run without any terminal would: in a session of its
// own (no controlling terminal), with standard input, output and error as
// pipes, and gives back what it wrote and its exit code.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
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
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return r;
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
  if (pid == 0) {
    ::setsid();
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (noInput) ::close(0);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) r.err = "write failed";
  ::close(in[1]);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  while ((n = ::read(err[0], buf, sizeof buf)) > 0) r.err.append(buf, static_cast<std::size_t>(n));
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace platform::testing
