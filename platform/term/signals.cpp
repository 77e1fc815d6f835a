#include "platform/term/signals.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/exec/child_group.h"
#include "platform/term/renderer.h"

namespace platform::term {

namespace {

// A signal handler cannot be handed the machine, so the few facts it needs
// to give the terminal back are kept here, written before the handlers can
// run and read only with async-signal-safe calls. There is one terminal
// machine at a time.
struct SignalRescue {
  volatile std::sig_atomic_t armed = 0;  // the handlers are installed
  volatile std::sig_atomic_t raw = 0;    // the terminal is in the program's mode
  int fd = -1;                           // where the screen is drawn, -1 when none
  int modeFd = -1;                       // the terminal whose modes were changed
  bool haveModes = false;
  termios userModes{};
  termios rawModes{};
  // The bytes that give the terminal back, in two slots so that one can be
  // rewritten while the other may be in use.
  char leave[2][512] = {};
  volatile std::sig_atomic_t leaveLen[2] = {0, 0};
  volatile std::sig_atomic_t slot = 0;
  // And those that undo what a relayed program set, written first.
  char undo[2][512] = {};
  volatile std::sig_atomic_t undoLen[2] = {0, 0};
  volatile std::sig_atomic_t undoSlot = 0;
  int wakeFd = -1;  // write end of the self-pipe
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t resumed = 0;
  // Ctrl+C: noted for the program's next look, while it takes them.
  volatile std::sig_atomic_t interruptible = 0;
  volatile std::sig_atomic_t interrupted = 0;
  // The actions in place before ours, which take a fatal signal after us:
  // a sanitizer's report, or the default action.
  int previousSig[Signals::kCount] = {};
  struct sigaction previous[Signals::kCount] = {};
};

SignalRescue g_rescue;

void Wake() {
  if (g_rescue.wakeFd >= 0) {
    const char b = 'w';
    [[maybe_unused]] const ssize_t w = ::write(g_rescue.wakeFd, &b, 1);
  }
}

// Async-signal-safe: the terminal back to the user's modes.
void RescueTerminal() {
  if (!g_rescue.raw) return;
  const int u = g_rescue.undoSlot;
  if (g_rescue.fd >= 0 && g_rescue.undoLen[u] > 0)
    WriteAll(g_rescue.fd, g_rescue.undo[u], static_cast<std::size_t>(g_rescue.undoLen[u]));
  const int s = g_rescue.slot;
  if (g_rescue.fd >= 0)
    WriteAll(g_rescue.fd, g_rescue.leave[s], static_cast<std::size_t>(g_rescue.leaveLen[s]));
  if (g_rescue.haveModes) {
    ::tcsetattr(g_rescue.modeFd, TCSADRAIN, &g_rescue.userModes);
    ::tcflush(g_rescue.modeFd, TCIFLUSH);  // mouse reports that came meanwhile
  }
}

// Faults of the program itself: the instruction that caused one runs
// again when the handler returns, and faults again.
bool IsFault(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE;
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  const int savedErrno = errno;
  RescueTerminal();
  g_rescue.raw = 0;
  // A program started from here does not outlive this one.
  if (sig == SIGHUP || sig == SIGTERM) exec::EndRunningGroup(sig);
  // The terminal given back, the action found before ours takes the
  // signal: a fault comes again as the instruction runs again, a signal
  // that was sent is raised again (blocked until this handler returns).
  struct sigaction then {};
  then.sa_handler = SIG_DFL;
  ::sigemptyset(&then.sa_mask);
  for (std::size_t i = 0; i < Signals::kCount; ++i)
    if (g_rescue.previousSig[i] == sig && g_rescue.previous[i].sa_sigaction != OnFatalSignal)
      then = g_rescue.previous[i];
  ::sigaction(sig, &then, nullptr);
  if (!IsFault(sig) || info == nullptr || info->si_code <= 0) ::raise(sig);
  errno = savedErrno;
}

// The first interrupt is the program's, taken at its next look at the
// keyboard or the clock; one that comes while that one still waits (a
// program that does not look) ends the program at once, as one it does not
// take does.
void OnInterrupt(int sig) {
  if (g_rescue.interruptible && !g_rescue.interrupted) {
    g_rescue.interrupted = 1;
    Wake();
    return;
  }
  OnFatalSignal(sig, nullptr, nullptr);
}

void OnStop(int) {
  const int savedErrno = errno;
  const bool wasRaw = g_rescue.raw != 0;
  RescueTerminal();
  g_rescue.raw = 0;
  struct sigaction dfl {};
  struct sigaction mine {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, &mine);
  sigset_t unblock;
  sigset_t old;
  ::sigemptyset(&unblock);
  ::sigaddset(&unblock, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &unblock, &old);
  ::raise(SIGTSTP);  // stops here until continued
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  ::sigaction(SIGTSTP, &mine, nullptr);
  if (wasRaw) {
    if (g_rescue.haveModes) ::tcsetattr(g_rescue.modeFd, TCSADRAIN, &g_rescue.rawModes);
    g_rescue.raw = 1;
    g_rescue.resumed = 1;
    Wake();
  }
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  if (g_rescue.raw) {
    if (g_rescue.haveModes) ::tcsetattr(g_rescue.modeFd, TCSADRAIN, &g_rescue.rawModes);
    g_rescue.resumed = 1;
    Wake();
  }
  errno = savedErrno;
}

void OnResize(int) {
  const int savedErrno = errno;
  g_rescue.resized = 1;
  Wake();
  errno = savedErrno;
}

struct HandlerSpec {
  int sig;
  void (*fn)(int);
  void (*fatal)(int, siginfo_t*, void*);
  unsigned flags;
};

// A fatal signal's handler is reset on entry: a fault within it ends the
// program at once.
constexpr unsigned kFatal = SA_RESETHAND | SA_SIGINFO;
constexpr HandlerSpec kHandlers[] = {
    {SIGINT, OnInterrupt, nullptr, SA_RESTART}, {SIGTERM, nullptr, OnFatalSignal, kFatal},
    {SIGHUP, nullptr, OnFatalSignal, kFatal},   {SIGQUIT, nullptr, OnFatalSignal, kFatal},
    {SIGSEGV, nullptr, OnFatalSignal, kFatal},  {SIGABRT, nullptr, OnFatalSignal, kFatal},
    {SIGBUS, nullptr, OnFatalSignal, kFatal},   {SIGFPE, nullptr, OnFatalSignal, kFatal},
    {SIGILL, nullptr, OnFatalSignal, kFatal},   {SIGTSTP, OnStop, nullptr, SA_RESTART},
    {SIGCONT, OnContinue, nullptr, SA_RESTART}, {SIGWINCH, OnResize, nullptr, SA_RESTART},
};
static_assert(std::size(kHandlers) == Signals::kCount);

}  // namespace

Signals::Signals()
    : resized_(&g_rescue.resized),
      resumed_(&g_rescue.resumed),
      interrupted_(&g_rescue.interrupted) {}

void Signals::Install(const Tty& tty) {
  g_rescue.fd = tty.drawing ? tty.outFd : -1;
  g_rescue.modeFd = tty.haveModes ? tty.inFd : -1;
  g_rescue.haveModes = tty.haveModes;
  g_rescue.userModes = tty.userModes;
  g_rescue.rawModes = tty.rawModes;
  g_rescue.wakeFd = tty.wakeWrite;
  g_rescue.raw = 0;
  g_rescue.resized = 0;
  g_rescue.resumed = 0;
  g_rescue.interrupted = 0;
  g_rescue.interruptible = 1;
  g_rescue.undoLen[0] = 0;
  g_rescue.undoLen[1] = 0;
  leaveKnown_ = false;
  for (std::size_t i = 0; i < kCount; ++i) {
    ::sigaction(kHandlers[i].sig, nullptr, &old_[i]);
    g_rescue.previousSig[i] = kHandlers[i].sig;
    g_rescue.previous[i] = old_[i];
    // A signal ignored from the start (nohup) stays ignored.
    if (old_[i].sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    if (kHandlers[i].fatal != nullptr) {
      sa.sa_sigaction = kHandlers[i].fatal;
    } else {
      sa.sa_handler = kHandlers[i].fn;
    }
    sa.sa_flags = static_cast<int>(kHandlers[i].flags);
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(kHandlers[i].sig, &sa, nullptr);
  }
  g_rescue.armed = 1;
}

void Signals::Remove() {
  if (!g_rescue.armed) return;
  for (std::size_t i = 0; i < kCount; ++i) ::sigaction(kHandlers[i].sig, &old_[i], nullptr);
  g_rescue.armed = 0;
  g_rescue.interruptible = 0;
  g_rescue.fd = -1;
  g_rescue.modeFd = -1;
  g_rescue.wakeFd = -1;
}

void Signals::SetRaw(bool raw) {
  g_rescue.raw = raw ? 1 : 0;
}

void Signals::SetDrawFd(int fd) {
  g_rescue.fd = fd;
}

void Signals::WriteLeave(bool drawing, bool mouse, bool linuxConsole, int col, int row,
                         bool altScreen) {
  std::string bytes;
  if (drawing) {
    // CAN first: it ends an escape sequence cut off by the signal.
    bytes = "\x18" + LeaveSequence(mouse, col, row, linuxConsole,
                                   altScreen ? AltScreen::kLeave : AltScreen::kNone);
  }
  const int next = 1 - g_rescue.slot;
  const std::size_t n = std::min(bytes.size(), sizeof g_rescue.leave[0]);
  std::memcpy(g_rescue.leave[next], bytes.data(), n);
  g_rescue.leaveLen[next] = static_cast<std::sig_atomic_t>(n);
  g_rescue.slot = next;
}

void Signals::KeepUndo(std::string_view bytes) {
  // CAN first: it ends an escape sequence cut off by the signal. Bytes that
  // do not fit are left out whole, never cut.
  const std::string all = bytes.empty() ? std::string() : "\x18" + std::string(bytes);
  const std::size_t n = all.size() <= sizeof g_rescue.undo[0] ? all.size() : 0;
  const int next = 1 - g_rescue.undoSlot;
  std::memcpy(g_rescue.undo[next], all.data(), n);
  g_rescue.undoLen[next] = static_cast<std::sig_atomic_t>(n);
  g_rescue.undoSlot = next;
}

void Signals::RestoreInChild() const {
  for (std::size_t i = 0; i < kCount; ++i) ::sigaction(kHandlers[i].sig, &old_[i], nullptr);
}

}  // namespace platform::term
