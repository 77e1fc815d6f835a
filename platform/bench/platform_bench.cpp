// Figures of the terminal back end:
//   - the CPU that mouse polling costs at rest: a program polls the mouse in
//     a loop on a pseudo-terminal with no input for N seconds (10 unless
//     --seconds N), CPU time over wall time;
//   - how soon a key typed meanwhile is seen by the polling loop;
//   - the bytes written for a full redraw of a framed 80x25 screen and for a
//     one-cell change.
//
// Usage: platform_bench [--seconds N]

#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/term/renderer.h"
#include "platform/term/terminal.h"
#include "platform/testing/sample_screens.h"

namespace {

using platform::Platform;
using platform::Screen;
using platform::testing::DrawFramedScreen;

constexpr int kKeys = 10;

double Seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

long long MonotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

double CpuSeconds() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
}

void WriteLine(int fd, const std::string& line) {
  const char* p = line.data();
  std::size_t n = line.size();
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// The program on the pseudo-terminal: the framed screen, the pointer shown,
// then polling at rest; then it notes when each key arrives.
int PollingProgram(Platform& pf, double seconds, int reportFd) {
  DrawFramedScreen(pf.Crt());
  pf.MouseResetDriver();
  pf.MouseShowPointer();
  pf.MousePoll();
  // A program that polls at rest and times itself asks the clock between
  // samples; one that never asks it is only waiting for input, and its
  // sample would wait for that.
  pf.Now();
  pf.MousePoll();
  WriteLine(reportFd, "start\n");
  const long long start = MonotonicNs();
  const double cpu0 = CpuSeconds();
  long polls = 0;
  while (static_cast<double>(MonotonicNs() - start) / 1e9 < seconds) {
    pf.Now();
    pf.MousePoll();
    ++polls;
  }
  const double cpu = CpuSeconds() - cpu0;
  const double wall = static_cast<double>(MonotonicNs() - start) / 1e9;
  char line[128];
  std::snprintf(line, sizeof line, "idle %.6f %.6f %ld\n", cpu, wall, polls);
  WriteLine(reportFd, line);
  for (int k = 0; k < kKeys; ++k) {
    while (!pf.KeyPressed()) pf.MousePoll();
    const long long seen = MonotonicNs();
    pf.ReadKey();
    std::snprintf(line, sizeof line, "key %lld\n", seen);
    WriteLine(reportFd, line);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::max(0.1, std::atof(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--seconds N]\n", argv[0]);
      return 2;
    }
  }

  // Bytes of a full redraw and of a one-cell change.
  Screen screen;
  DrawFramedScreen(screen);
  platform::TermRenderer renderer;
  const std::size_t fullBytes = renderer.Render(platform::ComposeFrame(screen)).size();
  screen.TextColor(12);
  screen.GotoXY(40, 12);
  screen.Write("*");
  screen.GotoXY(1, 25);
  const std::size_t cellBytes = renderer.Render(platform::ComposeFrame(screen)).size();

  // Polling at rest on a pseudo-terminal.
  int report[2];
  if (::pipe(report) != 0) return 1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (pid == 0) {
    ::close(report[0]);
    char* args[] = {argv[0], nullptr};
    const int code =
        platform::RunOnTerminal(1, args, [&](Platform& pf, const std::vector<std::string>&) {
          return PollingProgram(pf, seconds, report[1]);
        });
    std::_Exit(code);
  }
  ::close(report[1]);

  double idleCpu = 0, idleWall = 0;
  long polls = 0;
  std::vector<long long> sent, seen;
  std::size_t idleOutput = 0, output = 0, outputAtStart = 0;
  bool idleDone = false;
  std::string pending;
  long long nextKeyAt = 0;
  unsigned seed = 1996;
  bool reportOpen = true;
  while (reportOpen) {
    pollfd fds[2] = {{master, POLLIN, 0}, {report[0], POLLIN, 0}};
    int wait = 200;
    if (idleDone && static_cast<int>(sent.size()) < kKeys)
      wait = static_cast<int>(std::max(0LL, (nextKeyAt - MonotonicNs()) / 1000000));
    ::poll(fds, 2, wait);
    if (fds[0].revents & POLLIN) {
      char buf[8192];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) output += static_cast<std::size_t>(n);
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buf[256];
      const ssize_t n = ::read(report[0], buf, sizeof buf);
      if (n <= 0) {
        reportOpen = false;
      } else {
        pending.append(buf, static_cast<std::size_t>(n));
      }
      std::size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (line == "start") {
          // What the first picture wrote is not counted.
          char drain[8192];
          pollfd m{master, POLLIN, 0};
          ssize_t got;
          while (::poll(&m, 1, 20) > 0 && (got = ::read(master, drain, sizeof drain)) > 0)
            output += static_cast<std::size_t>(got);
          outputAtStart = output;
        } else if (std::sscanf(line.c_str(), "idle %lf %lf %ld", &idleCpu, &idleWall, &polls) ==
                   3) {
          idleDone = true;
          idleOutput = output - outputAtStart;
          nextKeyAt = MonotonicNs() + 50000000LL;
        } else if (long long t = 0; std::sscanf(line.c_str(), "key %lld", &t) == 1) {
          seen.push_back(t);
        }
      }
    }
    // Keys at odd moments, so that they fall anywhere in a poll's wait.
    if (idleDone && static_cast<int>(sent.size()) < kKeys && MonotonicNs() >= nextKeyAt &&
        seen.size() == sent.size()) {
      sent.push_back(MonotonicNs());
      if (::write(master, "k", 1) != 1) break;
      seed = seed * 1103515245u + 12345u;
      nextKeyAt = MonotonicNs() + 37000000LL + static_cast<long long>(seed % 113) * 1000000LL;
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);

  std::printf("Terminal back end figures\n");
  if (idleWall > 0) {
    std::printf(
        "  idle mouse polling: %.1f s on a pseudo-terminal, CPU %.4f s = %.3f %% of a core, "
        "%.1f samples/s, %zu bytes written at rest\n",
        idleWall, idleCpu, 100.0 * idleCpu / idleWall, static_cast<double>(polls) / idleWall,
        idleOutput);
  } else {
    std::printf("  idle mouse polling: no figure (the polling program did not report)\n");
  }
  if (!seen.empty() && seen.size() <= sent.size()) {
    double sum = 0, worst = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      const double ms = static_cast<double>(seen[i] - sent[i]) / 1e6;
      sum += ms;
      worst = std::max(worst, ms);
    }
    std::printf("  keys typed while polling: %zu seen, latency mean %.2f ms, worst %.2f ms\n",
                seen.size(), sum / static_cast<double>(seen.size()), worst);
  }
  std::printf("  full redraw of a framed 80x25 screen: %zu bytes\n", fullBytes);
  std::printf("  one changed cell: %zu bytes\n", cellBytes);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
