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

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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

// One read of the program's output, and a turn's share of it: read into the
// mirror, and then the terminal's keys, a resize and the program's end are
// seen to, so that a program that writes without pause still gets its keys
// at once.
constexpr std::size_t kRead = 16384;
constexpr std::size_t kTurn = 32768;
// The screen is drawn no more often than a terminal shows frames: what
// comes meanwhile is drawn with the next.
constexpr std::int64_t kFrameNs = 16'000'000;
// What is read of the program's output once it has ended (something it
// left running may go on writing).
constexpr std::size_t kLastOutput = std::size_t{1} << 20;
// Resizes that keep coming are drawn no more often than this.
constexpr std::int64_t kResizeGapNs = 40'000'000;
// How much of what went to the program is remembered, to tell afterwards
// what of its unread input was the user's: more than a terminal's input
// queue holds.
constexpr std::size_t kSentKept = 64 * 1024;

std::int64_t NowNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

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

// Where the suspend key stands in what the terminal sent, for a program
// whose terminal turns that key into a stop (npos: nowhere).
std::size_t SuspendAt(int master, std::string_view bytes) {
  termios modes{};
  if (::tcgetattr(master, &modes) != 0 || (modes.c_lflag & ISIG) == 0 ||
      modes.c_cc[VSUSP] == _POSIX_VDISABLE)
    return std::string_view::npos;
  return bytes.find(static_cast<char>(modes.c_cc[VSUSP]));
}

}  // namespace

void ToProgram::Add(std::string_view bytes, bool answer) {
  if (bytes.empty()) return;
  if (!pending_.empty() && pending_.back().answer == answer) {
    pending_.back().bytes += bytes;
  } else {
    pending_.push_back({std::string(bytes), answer});
  }
}

void ToProgram::WriteTo(int fd) {
  while (!pending_.empty()) {
    Run& run = pending_.front();
    const ssize_t w = ::write(fd, run.bytes.data(), run.bytes.size());
    if (w <= 0) return;
    const auto n = static_cast<std::size_t>(w);
    Sent(std::string_view(run.bytes).substr(0, n), run.answer);
    if (n < run.bytes.size()) {
      run.bytes.erase(0, n);
      return;
    }
    pending_.pop_front();
  }
}

void ToProgram::Sent(std::string_view bytes, bool answer) {
  if (!sent_.empty() && sent_.back().answer == answer) {
    sent_.back().bytes += bytes;
  } else {
    sent_.push_back({std::string(bytes), answer});
  }
  sentBytes_ += bytes.size();
  while (sentBytes_ > kSentKept && sent_.size() > 1) {
    sentBytes_ -= sent_.front().bytes.size();
    sent_.pop_front();
  }
}

std::string ToProgram::UsersOf(std::string_view unread) const {
  std::string users;
  // What the program left unread is the end of what went to it, as it
  // went (a program that read raw): each byte is the user's or an answer.
  std::size_t left = unread.size();
  bool suffix = true;
  std::vector<std::string_view> parts;
  for (auto it = sent_.rbegin(); it != sent_.rend() && left > 0; ++it) {
    const std::size_t n = std::min(left, it->bytes.size());
    const std::string_view tail = std::string_view(it->bytes).substr(it->bytes.size() - n);
    if (tail != unread.substr(left - n, n)) {
      suffix = false;
      break;
    }
    if (!it->answer) parts.push_back(tail);
    left -= n;
  }
  if (suffix && left == 0) {
    for (auto p = parts.rbegin(); p != parts.rend(); ++p) users += *p;
  } else {
    // The line discipline changed it (a line being edited): the answers
    // are taken out wherever they stand, the latest first.
    users = unread;
    for (auto it = sent_.rbegin(); it != sent_.rend(); ++it) {
      if (!it->answer) continue;
      const std::size_t at = users.rfind(it->bytes);
      if (at != std::string::npos) users.erase(at, it->bytes.size());
    }
  }
  for (const Run& run : pending_)
    if (!run.answer) users += run.bytes;
  return users;
}

RelayOutcome RunRelayed(const ChildCommand& cmd, RelayTerminal& term, const termios& childModes,
                        ScreenMirror& mirror, void (*inChild)(void*), void* ctx) {
  RelayOutcome outcome;
  RelayView view(mirror, term.colors, term.utf8, term.bce, term.scrolls, term.margins);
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
  ToProgram toChild;  // keys and answers the program has not taken yet
  bool exited = false, masterOpen = true, termOpen = term.in >= 0;
  int status = 0;
  int hangupTicks = 0;
  bool resizeDue = false;
  std::int64_t lastResize = 0;
  winsize shownSize = ws;
  std::string undo;  // as last handed to keepUndo
  char buf[kRead];
  bool drawDue = false;  // the mirror has changes not drawn yet
  std::int64_t lastDraw = 0;
  const std::string first = view.Start(term.cols, term.rows);
  WriteAll(term.out, first.data(), first.size());
  // The pseudo-terminal follows the screen's size (and the cells' pixels).
  const auto followSize = [&] {
    const winsize nws = screenSize();
    if (master < 0 || std::memcmp(&nws, &shownSize, sizeof nws) == 0) return;
    shownSize = nws;
    ::ioctl(master, TIOCSWINSZ, &nws);
  };
  // What the mirror changed, drawn: now, or when the next frame is due.
  const auto draw = [&](bool now) {
    if (!drawDue) return;
    const std::int64_t t = NowNs();
    if (!now && t - lastDraw < kFrameNs) return;
    drawDue = false;
    lastDraw = t;
    const std::string shown = view.Flush();
    WriteAll(term.out, shown.data(), shown.size());
  };
  // A turn's share of the program's output: 1 when some came, 0 when none
  // is there, -1 once its side is gone.
  const auto readTurn = [&] {
    std::size_t taken = 0;
    int result = 0;
    std::string passed, answers;
    bool resized = false;
    while (taken < kTurn) {
      const ssize_t got = ::read(master, buf, sizeof buf);
      if (got > 0) {
        passed += view.Feed(std::string_view(buf, static_cast<std::size_t>(got)), answers, resized);
        taken += static_cast<std::size_t>(got);
        result = 1;
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) break;
      // EIO: no one has the program's side open any more.
      if (result == 0) result = -1;
      break;
    }
    if (result <= 0) return result;
    drawDue = true;
    toChild.Add(answers, /*answer=*/true);
    WriteAll(term.out, passed.data(), passed.size());
    if (resized) followSize();
    draw(false);
    if (term.keepUndo) {
      std::string now = view.Undo();
      if (now != undo) {
        undo = std::move(now);
        term.keepUndo(undo);
      }
    }
    return 1;
  };
  while (!exited) {
    pollfd fds[4];
    nfds_t count = 0;
    const nfds_t iMaster = masterOpen ? count++ : 99;
    if (masterOpen)
      fds[iMaster] = {master, static_cast<short>(POLLIN | (toChild.Empty() ? 0 : POLLOUT)), 0};
    const nfds_t iTerm = termOpen ? count++ : 99;
    if (termOpen) fds[iTerm] = {term.in, POLLIN, 0};
    const nfds_t iWake = term.wake >= 0 ? count++ : 99;
    if (term.wake >= 0) fds[iWake] = {term.wake, POLLIN, 0};
    const nfds_t iPid = pidfd >= 0 ? count++ : 99;
    if (pidfd >= 0) fds[iPid] = {pidfd, POLLIN, 0};
    // Without a process handle the program's end is looked for now and
    // then; a resize held back is drawn when its time comes.
    int timeout = pidfd >= 0 && masterOpen ? -1 : 50;
    if (resizeDue) {
      const std::int64_t wait = lastResize + kResizeGapNs - NowNs();
      const int ms = wait > 0 ? static_cast<int>(wait / 1'000'000) + 1 : 0;
      timeout = timeout < 0 ? ms : std::min(timeout, ms);
    }
    if (drawDue) {
      const std::int64_t wait = lastDraw + kFrameNs - NowNs();
      const int ms = wait > 0 ? static_cast<int>(wait / 1'000'000) + 1 : 0;
      timeout = timeout < 0 ? ms : std::min(timeout, ms);
    }
    const int r = ::poll(fds, count, timeout);
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && iMaster != 99) {
      if (fds[iMaster].revents & (POLLIN | POLLHUP | POLLERR)) masterOpen = readTurn() >= 0;
      if (masterOpen && (fds[iMaster].revents & POLLOUT)) toChild.WriteTo(master);
    }
    if (r > 0 && iTerm != 99 && (fds[iTerm].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t got = ::read(term.in, buf, sizeof buf);
      if (got > 0) {
        const std::string_view in(buf, static_cast<std::size_t>(got));
        const std::size_t stop = term.suspend && masterOpen ? SuspendAt(master, in) : in.npos;
        toChild.Add(view.FromTerminal(in.substr(0, stop)), /*answer=*/false);
        if (masterOpen) toChild.WriteTo(master);
        if (stop != in.npos) {
          // The program's own job control, as its terminal would do it (a
          // program of a session of its own is not stopped by the key):
          // stopped, we with it, and continued with us, its screen drawn
          // again. What came after the key is dropped.
          ::kill(-pid, SIGTSTP);
          ::kill(-pid, SIGSTOP);
          term.suspend();
          ::kill(-pid, SIGCONT);
          resizeDue = true;
          const std::string shown = view.Place(term.cols, term.rows);
          WriteAll(term.out, shown.data(), shown.size());
        }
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
    if (r > 0 && iWake != 99 && (fds[iWake].revents & POLLIN)) {
      // Noted, and the pipe emptied: a storm of resizes is drawn now and
      // then, not once for each.
      char drain[64];
      while (::read(term.wake, drain, sizeof drain) > 0) {
      }
      resizeDue = true;
    }
    if (resizeDue && term.sizeChanged && NowNs() - lastResize >= kResizeGapNs) {
      resizeDue = false;
      lastResize = NowNs();
      int cols = term.cols, rows = term.rows;
      if (term.sizeChanged(cols, rows)) {
        // The program's screen keeps its size: drawn again at its new place.
        term.cols = cols;
        term.rows = rows;
        const std::string shown = view.Place(cols, rows);
        WriteAll(term.out, shown.data(), shown.size());
      }
      followSize();
    }
    draw(false);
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
  // What the program wrote last (as much of it as there is now, and no
  // more than a bound: what it left running may write on), and what the
  // user typed that it left unread (read before the master closes, which
  // hangs the program's side up); the relay's answers are no one's now.
  if (master >= 0) {
    for (std::size_t last = 0; last < kLastOutput && readTurn() > 0; last += kTurn) {
    }
    if (!outcome.hangup) outcome.unread = toChild.UsersOf(TakeUnread(slave));
    ::close(master);
  }
  if (!outcome.hangup) draw(true);
  mirror.KeepMoves(false);
  // What the program set on the terminal is undone.
  if (!outcome.hangup) {
    const std::string back = view.GiveBack();
    WriteAll(term.out, back.data(), back.size());
  }
  if (term.keepUndo && !undo.empty()) term.keepUndo("");
  ::close(slave);
  return outcome;
}

}  // namespace platform::term
