// For the link tests: machines that meet over DOSBox's links, each a child
// process of the test (so that they run side by side, each with its own
// environment and DOSBox), on ports of 127.0.0.1 picked at run time; and a
// plain DOSBox on the other side.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

// A plain DOSBox as a player starts it by hand, with nothing of ours: the
// folder as drive C, the autoexec's lines, then exit; no window, no sound,
// its output dropped.
class PlainDosBox {
 public:
  PlainDosBox(const std::filesystem::path& drive, const std::vector<std::string>& autoexec) {
    std::string conf =
        "[sdl]\nfullscreen=false\n[dosbox]\nmachine=svga_s3\nmemsize=16\n[cpu]\ncore=auto\n"
        "cycles=auto\n[mixer]\nnosound=true\n[ipx]\nipx=true\n[autoexec]\n"
        "mount c \"" +
        drive.string() + "\"\nc:\n";
    for (const std::string& line : autoexec) conf += line + "\n";
    conf += "exit\n";
    const std::filesystem::path file = drive / "plain.conf";
    std::ofstream(file, std::ios::binary) << conf;
    const std::string exe = dosbox::FindOnPath("dosbox", ProcessEnv()).value_or("dosbox").string();
    child_ = std::make_unique<Child>([exe, file] {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::setenv("SDL_VIDEODRIVER", "dummy", 1);
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      ::execl(exe.c_str(), exe.c_str(), "-conf", file.c_str(), static_cast<char*>(nullptr));
      return 127;
    });
  }
  int Wait(std::chrono::seconds deadline) { return child_->Wait(deadline); }

 private:
  std::unique_ptr<Child> child_;
};

}  // namespace platform::testing
