// For the link tests: machines that meet over DOSBox's links, each a child
// process of the test (so that they run side by side, each with its own
// environment and DOSBox), on ports of 127.0.0.1 picked at run time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "platform/exec/dosbox.h"
#include "platform/exec/program_start.h"
#include "platform/testing/free_port.h"

namespace platform::testing {

// Whether DOSBox is there to be started.
inline bool HasDosBox() {
  return dosbox::FindOnPath("dosbox", ProcessEnv()).has_value();
}

// A body run in a child process of its own, which ends with its result.
class Child {
 public:
  explicit Child(const std::function<int()>& body) {
    std::fflush(stdout);
    std::fflush(stderr);
    pid_ = ::fork();
    if (pid_ == 0) {
      // Nothing may climb out of the child into the test runner, which
      // would run the remaining tests a second time.
      int code = 1;
      try {
        code = body();
      } catch (...) {
      }
      ::_exit(code);
    }
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Waits for the child's end until the deadline; its exit code, or -1 when
  // it did not end (it is killed then) or did not exit by itself.
  int Wait(std::chrono::seconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (pid_ > 0) {
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() >= until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace platform::testing
