#include "platform/term/relay.h"

#include "platform/exec/child_command.h"
#include "platform/exec/child_group.h"
#include "platform/term/relay_view.h"
#include "platform/term/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <utility>

namespace platform::term {

namespace {

// How many looks (50 ms apart) a program gets to end after its hang-up
// before it is sent SIGTERM, and then SIGKILL.
constexpr int kHangUpTermTicks = 20;
constexpr int kHangUpKillTicks = 40;

int PidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

}  // namespace

namespace {

// The bytes still waiting in a pseudo-terminal's input, whatever mode the
// program left it in (a line not ended yet included).
std::string TakeUnread(int slave) {
  std::string unread;
  termios raw{};
  if (::tcgetattr(slave, &raw) != 0) return unread;
  ::cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(slave, TCSANOW, &raw) != 0) return unread;
  char buf[4096];
  for (;;) {
    const ssize_t got = ::read(slave, buf, sizeof buf);
    if (got > 0) {
      unread.append(buf, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return unread;
  }
}

}  // namespace

RelayOutcome RunRelayed(const ChildCommand& cmd, RelayTerminal& term, const termios& childModes,
                        ScreenMirror& mirror, void (*inChild)(void*), void* ctx) {
  RelayOutcome outcome;
  RelayView view(mirror, term.colors, term.utf8);
  // The screen's size, and its size in pixels for programs that draw
  // pictures: as many as its cells take on the terminal.
  const auto screenSize = [&term, &view] {
    winsize w{};
    w.ws_col = static_cast<unsigned short>(view.Cols());
    w.ws_row = static_cast<unsigned short>(view.Rows());
    winsize real{};
    if (term.out >= 0 && ::ioctl(term.out, TIOCGWINSZ, &real) == 0 && real.ws_col > 0 &&
        real.ws_row > 0) {
      w.ws_xpixel = static_cast<unsigned short>(real.ws_xpixel / real.ws_col * w.ws_col);
      w.ws_ypixel = static_cast<unsigned short>(real.ws_ypixel / real.ws_row * w.ws_row);
    }
    return w;
  };
  winsize ws = screenSize();
  int master = -1, slave = -1;
  termios modes = childModes;
  // A start that fails before the program runs says why.
  const auto failed = [&cmd](int error) {
    if (cmd.Command().startError != nullptr) *cmd.Command().startError = error;
  };
  if (::openpty(&master, &slave, nullptr, &modes, &ws) != 0) {
    failed(errno);
    return outcome;
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    failed(errno);
    ::close(master);
    ::close(slave);
    return outcome;
  }

  // No hang-up may come between the start and the note of its group.
  sigset_t ending, oldMask;
  ::sigemptyset(&ending);
  ::sigaddset(&ending, SIGHUP);
  ::sigaddset(&ending, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &ending, &oldMask);
  const pid_t pid = ::fork();
  const int forkError = errno;
  if (pid == 0) {
    ::sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    // A session of its own with our pseudo-terminal as its terminal.
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    if (inChild != nullptr) inChild(ctx);
    ExecProgram(cmd, report[1]);
  }
  if (pid > 0) exec::NoteRunningGroup(pid);
  ::sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  // Our own handle of the program's side stays open until the end: what
  // the program leaves unread is read back through it.
  ::close(report[1]);
  if (pid < 0) {
    failed(forkError);
    ::close(slave);
    ::close(master);
    ::close(report[0]);
    return outcome;
  }
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  outcome.started = n <= 0;
  if (!outcome.started && cmd.Command().startError != nullptr) *cmd.Command().startError = error;

  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  const int pidfd = PidFd(pid);
  std::string toChild;  // keys the program has not taken yet
  bool exited = false, masterOpen = true, termOpen = term.in >= 0;
  int status = 0;
  int hangupTicks = 0;
  char buf[8192];
  const std::string first = view.Start(term.cols, term.rows);
  WriteAll(term.out, first.data(), first.size());
  const auto drainMaster = [&] {
    for (;;) {
      const ssize_t got = ::read(master, buf, sizeof buf);
      if (got > 0) {
        bool resized = false;
        const std::string shown = view.FromProgram(
            std::string_view(buf, static_cast<std::size_t>(got)), toChild, resized);
        WriteAll(term.out, shown.data(), shown.size());
        if (resized) {
          const winsize nws = screenSize();
          ::ioctl(master, TIOCSWINSZ, &nws);
        }
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) return true;
      return false;  // EIO: no one has the program's side open any more
    }
  };
  while (!exited) {
    pollfd fds[4];
    nfds_t count = 0;
    const nfds_t iMaster = masterOpen ? count++ : 99;
    if (masterOpen)
      fds[iMaster] = {master, static_cast<short>(POLLIN | (toChild.empty() ? 0 : POLLOUT)), 0};
    const nfds_t iTerm = termOpen ? count++ : 99;
    if (termOpen) fds[iTerm] = {term.in, POLLIN, 0};
    const nfds_t iWake = term.wake >= 0 ? count++ : 99;
    if (term.wake >= 0) fds[iWake] = {term.wake, POLLIN, 0};
    const nfds_t iPid = pidfd >= 0 ? count++ : 99;
    if (pidfd >= 0) fds[iPid] = {pidfd, POLLIN, 0};
    // Without a process handle the program's end is looked for now and then.
    const int r = ::poll(fds, count, pidfd >= 0 && masterOpen ? -1 : 50);
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && iMaster != 99) {
      if (fds[iMaster].revents & (POLLIN | POLLHUP | POLLERR)) masterOpen = drainMaster();
      if (masterOpen && !toChild.empty() && (fds[iMaster].revents & POLLOUT)) {
        const ssize_t w = ::write(master, toChild.data(), toChild.size());
        if (w > 0) toChild.erase(0, static_cast<std::size_t>(w));
      }
    }
    if (r > 0 && iTerm != 99 && (fds[iTerm].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t got = ::read(term.in, buf, sizeof buf);
      if (got > 0) {
        toChild += view.FromTerminal(std::string_view(buf, static_cast<std::size_t>(got)));
        const ssize_t w = ::write(master, toChild.data(), toChild.size());
        if (w > 0) toChild.erase(0, static_cast<std::size_t>(w));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal is gone: so is the program's, as on a hang-up.
        outcome.hangup = true;
        termOpen = false;
        masterOpen = false;
        ::close(master);
        master = -1;
        ::kill(-pid, SIGHUP);
        ::kill(pid, SIGHUP);
      }
    }
    if (r > 0 && iWake != 99 && (fds[iWake].revents & POLLIN) && term.sizeChanged) {
      int cols = term.cols, rows = term.rows;
      if (term.sizeChanged(cols, rows)) {
        // The program's screen keeps its size: drawn again at its new place.
        term.cols = cols;
        term.rows = rows;
        const std::string shown = view.Place(cols, rows);
        WriteAll(term.out, shown.data(), shown.size());
        if (master >= 0) {
          const winsize nws = screenSize();
          ::ioctl(master, TIOCSWINSZ, &nws);
        }
      }
    }
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid || (w < 0 && errno == ECHILD)) exited = true;
    // A program that outlives its terminal's hang-up is ended.
    if (outcome.hangup && !exited) {
      ++hangupTicks;
      const int sig = hangupTicks == kHangUpTermTicks   ? SIGTERM
                      : hangupTicks == kHangUpKillTicks ? SIGKILL
                                                        : 0;
      if (sig != 0) {
        ::kill(-pid, sig);
        ::kill(pid, sig);
      }
    }
  }
  if (!exited) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  exec::NoteRunningGroup(0);
  if (outcome.started && cmd.Command().exitCode != nullptr)
    *cmd.Command().exitCode = exec::ExitCodeOf(status);
  if (pidfd >= 0) ::close(pidfd);
  // What the program wrote last, and what it left unread (read before the
  // master closes, which hangs the program's side up).
  if (master >= 0) {
    drainMaster();
    if (!outcome.hangup) outcome.unread = TakeUnread(slave) + toChild;
    ::close(master);
  }
  ::close(slave);
  return outcome;
}

}  // namespace platform::term
