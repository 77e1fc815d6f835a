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

namespace platform::testing {

// A port of 127.0.0.1 that is free for the type (SOCK_STREAM or
// SOCK_DGRAM), picked at random below the system's range of ports for
// outgoing connections: a call to a port of that range that nobody listens
// on yet can meet itself (TCP's simultaneous open), and a side that
// redials would then talk to its own echo.
inline int FreePort(int type) {
  int low = 32768;
  if (std::FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    if (std::fscanf(range, "%d", &low) != 1) low = 32768;
    std::fclose(range);
  }
  const int first = low > 11024 ? low - 10000 : 1024;
  const int last = low > first ? low - 1 : 65535;
  std::random_device seed;
  std::uniform_int_distribution<int> pick(first, last);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int port = pick(seed);
    const int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (free) return port;
  }
  return 0;
}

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
