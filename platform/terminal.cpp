// The terminal machine: the screen drawn with escape sequences on /dev/tty,
// keys and mouse read from it in raw mode, programs started with fork and
// execve, and the terminal handed back in good order on every way out.

#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/input_parser.h"
#include "platform/term_render.h"
#include "platform/video/terminal_video.h"

extern char** environ;

namespace platform {

namespace {

// How long a lone Esc waits for the rest of a sequence.
constexpr int kEscTimeoutMs = 25;
// How long one mouse sample waits when nothing happens.
constexpr int kIdleSampleMs = 100;

// ---- What the signal handlers reach --------------------------------------
//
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
  char leave[2][192] = {};
  volatile std::sig_atomic_t leaveLen[2] = {0, 0};
  volatile std::sig_atomic_t slot = 0;
  int wakeFd = -1;  // write end of the self-pipe
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t resumed = 0;
};

SignalRescue g_rescue;

void WriteRaw(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void Wake() {
  if (g_rescue.wakeFd >= 0) {
    const char b = 'w';
    [[maybe_unused]] const ssize_t w = ::write(g_rescue.wakeFd, &b, 1);
  }
}

// Async-signal-safe: the terminal back to the user's modes.
void RescueTerminal() {
  if (!g_rescue.raw) return;
  const int s = g_rescue.slot;
  if (g_rescue.fd >= 0)
    WriteRaw(g_rescue.fd, g_rescue.leave[s], static_cast<std::size_t>(g_rescue.leaveLen[s]));
  if (g_rescue.haveModes) ::tcsetattr(g_rescue.modeFd, TCSADRAIN, &g_rescue.userModes);
}

void OnFatalSignal(int sig) {
  const int savedErrno = errno;
  RescueTerminal();
  g_rescue.raw = 0;
  // The handler was installed to be reset on entry: raised again, the
  // signal takes its default action once this handler returns.
  ::raise(sig);
  errno = savedErrno;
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
  unsigned flags;
};

constexpr HandlerSpec kHandlers[] = {
    {SIGINT, OnFatalSignal, SA_RESETHAND},  {SIGTERM, OnFatalSignal, SA_RESETHAND},
    {SIGHUP, OnFatalSignal, SA_RESETHAND},  {SIGQUIT, OnFatalSignal, SA_RESETHAND},
    {SIGSEGV, OnFatalSignal, SA_RESETHAND}, {SIGABRT, OnFatalSignal, SA_RESETHAND},
    {SIGBUS, OnFatalSignal, SA_RESETHAND},  {SIGFPE, OnFatalSignal, SA_RESETHAND},
    {SIGILL, OnFatalSignal, SA_RESETHAND},  {SIGTSTP, OnStop, SA_RESTART},
    {SIGCONT, OnContinue, SA_RESTART},      {SIGWINCH, OnResize, SA_RESTART},
};
constexpr std::size_t kHandlerCount = std::size(kHandlers);

// ---- Plain transcript ----------------------------------------------------

// The program's text as plain lines, for an output that is no terminal:
// line feeds and moves of the cursor to another row end a line; a wrap at
// the window's edge does not. Ended lines are taken as they come, so that
// they stand before what a program started meanwhile writes.
class Transcript {
 public:
  void Observe(const Screen& s, std::string_view bytes, int col, int row) {
    if (known_ && row != row_ && (!line_.empty() || !justEnded_)) EndLine();
    // A write further right on its line: blanks up to it.
    const int at = col - s.WinLeft();
    if (at > cells_) {
      line_.append(static_cast<std::size_t>(at - cells_), ' ');
      cells_ = at;
    }
    int c = col;
    int r = row;
    const int left = s.WinLeft(), right = s.WinRight(), bottom = s.WinBottom();
    for (char ch : bytes) {
      const auto b = static_cast<std::uint8_t>(ch);
      switch (b) {
        case 7:
          break;
        case 8:
          if (c > left) --c;
          PopChar();
          if (cells_ > 0) --cells_;
          break;
        case 10:
          if (r < bottom) ++r;
          EndLine();
          break;
        case 13:
          c = left;
          break;
        default:
          line_ += cp437::ToUtf8(b);
          ++cells_;
          justEnded_ = false;
          if (c < right) {
            ++c;
          } else {
            c = left;
            if (r < bottom) ++r;
          }
          break;
      }
    }
    col_ = c;
    row_ = r;
    known_ = true;
  }

  // The lines ended so far and not yet taken.
  std::string TakeEnded() { return std::exchange(text_, std::string()); }
  // Ends the line being written, if any.
  void EndOpenLine() {
    if (!line_.empty()) EndLine();
  }

 private:
  void EndLine() {
    text_ += line_;
    text_ += '\n';
    line_.clear();
    cells_ = 0;
    justEnded_ = true;
  }
  void PopChar() {
    while (!line_.empty() && (static_cast<unsigned char>(line_.back()) & 0xC0) == 0x80)
      line_.pop_back();
    if (!line_.empty()) line_.pop_back();
  }

  std::string text_;
  std::string line_;
  bool known_ = false;
  bool justEnded_ = true;
  int cells_ = 0;          // cells in line_
  int col_ = 1, row_ = 1;  // where the next byte would go
};

// ---- The machine -----------------------------------------------------------

class TerminalPlatform final : public Platform {
 public:
  TerminalPlatform(DosFs fs, TextMode mode) : Platform(std::move(fs), mode) {
    OpenTerminal();
    if (!display_) Crt().SetWriteObserver(&TerminalPlatform::ObserveWrite, this);
    InstallHandlers();
    Take();
    if (display_) {
      Video().SetOutput(MakeTerminalVideo(
          {outFd_, inFd_, [this] { renderer_.Invalidate(); }, EnterSequence(true)}));
    }
  }

  ~TerminalPlatform() override {
    Leave();
    if (inFd_ >= 0) ::close(inFd_);
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
  }

  // The last picture drawn and the terminal given back: attributes reset,
  // mouse reports off, the cursor shown where the program's cursor stands,
  // the user's modes again. Done once; later calls do nothing.
  void Leave() {
    if (left_) return;
    Video().ShowText();
    Flush();
    if (!display_) {
      transcript_.EndOpenLine();
      WriteTranscript();
    }
    Give();
    RemoveHandlers();
    left_ = true;
  }

  DosVersion GetDosVersion() override { return DosVersion{6, 22}; }
  int ProcessorClass() override { return 486; }
  long MemAvailKb() override {
    // The host's available memory, seen through the 640 KB of a DOS machine.
    long kb = 640;
    std::ifstream in("/proc/meminfo");
    std::string name;
    long value = 0;
    std::string unit;
    while (in >> name >> value >> unit) {
      if (name == "MemAvailable:") {
        kb = std::min(kb, value);
        break;
      }
    }
    return std::max(0L, kb);
  }
  long MaxAvailKb() override { return std::max(0L, MemAvailKb() - 16); }
  std::vector<std::string> Environment() override {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
    return env;
  }

  void Flush() override {
    if (!display_) {
      WriteTranscript();
      return;
    }
    if (!taken_) return;
    // The VGA picture owns the terminal until the text mode is back.
    if (Video().Graphics()) return;
    ServiceSignals();
    const TextMode need = Crt().Mode();
    const bool tooSmall =
        (termCols_ > 0 && termCols_ < need.cols) || (termRows_ > 0 && termRows_ < need.rows);
    if (tooSmall) {
      if (!noticeShown_ || noticeMode_ != need) {
        Out(EnlargeNotice(termCols_, termRows_, need));
        noticeShown_ = true;
        noticeMode_ = need;
        renderer_.Invalidate();
      }
      return;
    }
    noticeShown_ = false;
    std::optional<PointerCell> pointer;
    if (MousePointerVisible()) {
      const MouseStatus m = MouseGetStatus();
      pointer = PointerCell{m.x / 8 + 1, m.y / 8 + 1};
    }
    const bool samePointer =
        pointer.has_value() == lastPointer_.has_value() &&
        (!pointer || (pointer->col == lastPointer_->col && pointer->row == lastPointer_->row));
    if (renderer_.Valid() && Crt().Revision() == lastRevision_ && samePointer &&
        Crt().Bells() == lastBells_)
      return;
    std::string out = renderer_.Render(ComposeFrame(Crt(), pointer));
    if (Crt().Bells() != lastBells_) out += '\a';
    lastRevision_ = Crt().Revision();
    lastPointer_ = pointer;
    lastBells_ = Crt().Bells();
    if (out.empty()) return;
    drewSinceSample_ = true;
    Out(out);
    UpdateRescue();
  }

 protected:
  void WaitForKey() override {
    while (KeyBuffer().empty()) {
      if (inFd_ < 0 || inputEof_) Halt(0);  // no keys will ever come
      Pump(-1);
      Flush();  // the pointer follows the mouse while waiting
    }
  }

  void CheckInput() override { Pump(0); }

  void SampleMouse() override {
    Flush();
    const bool changed = drewSinceSample_ || inputSinceSample_;
    drewSinceSample_ = false;
    inputSinceSample_ = false;
    if (!Pump(0) && !changed) Pump(kIdleSampleMs);
    inputSinceSample_ = false;
  }

  bool HasMouse() override { return display_; }

  void HostDelay(int ms) override {
    // Input that comes meanwhile waits in the terminal; a resize or a
    // resume is drawn at once.
    const long long deadline = NowMs() + ms;
    for (;;) {
      const long long left = deadline - NowMs();
      if (left <= 0) return;
      pollfd p{wakeRead_, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left));
      if (r > 0) {
        DrainWake();
        Flush();
      }
    }
  }

  // A tone is the terminal's bell; the caller keeps its pause.
  void HostSound(int /*hz*/, int /*ms*/) override {
    if (display_) Out("\a");
  }

  DateTime HostNow() override {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    ::localtime_r(&ts.tv_sec, &local);
    DateTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.dayOfWeek = local.tm_wday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
    return t;
  }

  bool HostRun(const StartRecord&, const std::filesystem::path& exe,
               const std::vector<std::string>& args, const std::filesystem::path& cwd) override {
    struct stat st {};
    if (::stat(exe.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0)
      return false;
    std::vector<std::string> words;
    words.push_back(exe.string());
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string dir = cwd.string();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    // What the terminal has sent so far is ours (the release of the click
    // that started this, keys typed ahead), not the started program's.
    while (Pump(0)) {
    }
    // Our text stands before the started program's.
    if (!display_) transcript_.EndOpenLine();
    Flush();
    Give();
    // Like a shell waiting for its child: Ctrl+C and Ctrl+\ belong to the
    // started program.
    struct sigaction ign {};
    struct sigaction oldInt {};
    struct sigaction oldQuit {};
    ign.sa_handler = SIG_IGN;
    ::sigemptyset(&ign.sa_mask);
    ::sigaction(SIGINT, &ign, &oldInt);
    ::sigaction(SIGQUIT, &ign, &oldQuit);

    const pid_t pid = ::fork();
    if (pid == 0) {
      // The started program gets the signal dispositions this program
      // found when it started.
      for (std::size_t i = 0; i < kHandlerCount; ++i)
        ::sigaction(kHandlers[i].sig, &oldHandlers_[i], nullptr);
      int error = 0;
      if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
        error = errno;
      } else {
        ::execve(argv[0], argv.data(), environ);
        error = errno;
      }
      WriteRaw(report[1], reinterpret_cast<const char*>(&error), sizeof error);
      ::_exit(127);
    }
    ::close(report[1]);
    bool started = pid > 0;
    if (pid > 0) {
      int error = 0;
      ssize_t n;
      do {
        n = ::read(report[0], &error, sizeof error);
      } while (n < 0 && errno == EINTR);
      if (n > 0) started = false;  // chdir or execve failed
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    ::close(report[0]);
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    Take();
    ReleaseButtons();
    Flush();
    return started;
  }

 private:
  // The plain lines ended so far, onto standard output.
  void WriteTranscript() {
    const std::string text = transcript_.TakeEnded();
    if (!text.empty()) WriteRaw(STDOUT_FILENO, text.data(), text.size());
  }

  static void ObserveWrite(void* ctx, std::string_view bytes, int col, int row) {
    auto* self = static_cast<TerminalPlatform*>(ctx);
    self->transcript_.Observe(self->Crt(), bytes, col, row);
  }

  static long long NowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }

  void OpenTerminal() {
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeRead_ = wake[0];
      wakeWrite_ = wake[1];
    }
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (::isatty(STDOUT_FILENO)) {
      display_ = true;
      inFd_ = tty >= 0 ? tty : ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
      if (tty < 0 && ::isatty(STDIN_FILENO)) {
        ::close(inFd_);
        inFd_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
      }
      outFd_ = tty >= 0 ? inFd_ : STDOUT_FILENO;
    } else if (tty >= 0) {
      inFd_ = tty;  // keys from the terminal, text as plain lines
    } else {
      // Keys from standard input, whose lines end in LF; none at all when it
      // is closed.
      inFd_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
      parser_ = InputParser(/*lfIsEnter=*/true);
    }
    if (inFd_ >= 0 && ::isatty(inFd_) && ::tcgetattr(inFd_, &userModes_) == 0) {
      haveModes_ = true;
      rawModes_ = userModes_;
      rawModes_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR |
                                                  IGNCR | ICRNL | IXON | IXOFF);
      rawModes_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
      rawModes_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
      rawModes_.c_cflag |= CS8;
      rawModes_.c_cc[VMIN] = 1;
      rawModes_.c_cc[VTIME] = 0;
    }
    QuerySize();
  }

  void InstallHandlers() {
    g_rescue.fd = display_ ? outFd_ : -1;
    g_rescue.modeFd = haveModes_ ? inFd_ : -1;
    g_rescue.haveModes = haveModes_;
    g_rescue.userModes = userModes_;
    g_rescue.rawModes = rawModes_;
    g_rescue.wakeFd = wakeWrite_;
    g_rescue.raw = 0;
    g_rescue.resized = 0;
    g_rescue.resumed = 0;
    UpdateRescue();
    for (std::size_t i = 0; i < kHandlerCount; ++i) {
      ::sigaction(kHandlers[i].sig, nullptr, &oldHandlers_[i]);
      // A signal ignored from the start (nohup) stays ignored.
      if (oldHandlers_[i].sa_handler == SIG_IGN) continue;
      struct sigaction sa {};
      sa.sa_handler = kHandlers[i].fn;
      sa.sa_flags = static_cast<int>(kHandlers[i].flags);
      ::sigemptyset(&sa.sa_mask);
      ::sigaction(kHandlers[i].sig, &sa, nullptr);
    }
    g_rescue.armed = 1;
  }

  void RemoveHandlers() {
    if (!g_rescue.armed) return;
    for (std::size_t i = 0; i < kHandlerCount; ++i)
      ::sigaction(kHandlers[i].sig, &oldHandlers_[i], nullptr);
    g_rescue.armed = 0;
    g_rescue.fd = -1;
    g_rescue.modeFd = -1;
    g_rescue.wakeFd = -1;
  }

  // The bytes a signal handler writes to give the terminal back; kept in
  // step with the program's cursor.
  void UpdateRescue() {
    std::string bytes;
    if (display_) {
      // CAN first: it ends an escape sequence cut off by the signal.
      bytes = "\x18" + LeaveSequence(true, Crt().CursorCol(), Crt().CursorRow());
    }
    const int next = 1 - g_rescue.slot;
    const std::size_t n = std::min(bytes.size(), sizeof g_rescue.leave[0]);
    std::memcpy(g_rescue.leave[next], bytes.data(), n);
    g_rescue.leaveLen[next] = static_cast<std::sig_atomic_t>(n);
    g_rescue.slot = next;
  }

  // Into the program's mode: raw keys, no echo, no flow control, no
  // signals from keys; cursor hidden and mouse reports on.
  void Take() {
    if (haveModes_) ::tcsetattr(inFd_, TCSADRAIN, &rawModes_);
    if (display_) {
      Out(EnterSequence(true));
      QuerySize();
      renderer_.Invalidate();
      noticeShown_ = false;
    }
    g_rescue.raw = 1;
    taken_ = true;
  }

  // Back to the user's mode; the screen stays as it is.
  void Give() {
    if (!taken_) return;
    g_rescue.raw = 0;
    if (display_) Out(LeaveSequence(true, Crt().CursorCol(), Crt().CursorRow()));
    if (haveModes_) ::tcsetattr(inFd_, TCSADRAIN, &userModes_);
    taken_ = false;
  }

  void QuerySize() {
    winsize ws{};
    const int fd = display_ ? outFd_ : inFd_;
    if (fd >= 0 && ::ioctl(fd, TIOCGWINSZ, &ws) == 0) {
      termCols_ = ws.ws_col;
      termRows_ = ws.ws_row;
    }
  }

  void ServiceSignals() {
    if (g_rescue.resumed) {
      g_rescue.resumed = 0;
      if (display_ && taken_) Out(EnterSequence(true));
      QuerySize();
      renderer_.Invalidate();
      noticeShown_ = false;
    }
    if (g_rescue.resized) {
      g_rescue.resized = 0;
      QuerySize();
      renderer_.Invalidate();
      noticeShown_ = false;
    }
  }

  void DrainWake() {
    char buf[64];
    while (wakeRead_ >= 0 && ::read(wakeRead_, buf, sizeof buf) > 0) {
    }
  }

  void Out(std::string_view bytes) {
    if (outFd_ < 0) return;
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
      const ssize_t w = ::write(outFd_, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && errno == EAGAIN) {
        pollfd pf{outFd_, POLLOUT, 0};
        ::poll(&pf, 1, 100);
        continue;
      }
      if (w <= 0) return;  // the terminal is gone
      p += w;
      n -= static_cast<std::size_t>(w);
    }
  }

  // Takes queued input: keys into the buffer, mouse states to the driver. A
  // press or release ends the batch, so that each change of the buttons is
  // seen by at least one sample even when the next one came in the same
  // read.
  bool TakeQueued() {
    bool any = false;
    while (!queued_.empty()) {
      const InputEvent e = queued_.front();
      queued_.pop_front();
      any = true;
      if (e.kind == InputEvent::Kind::kKey) {
        PushKeyBytes(e.key);
        continue;
      }
      SetPhysicalMouse(e.mouse);
      if (e.mouse.buttons != buttons_) {
        buttons_ = e.mouse.buttons;
        break;
      }
    }
    if (any) inputSinceSample_ = true;
    return any;
  }

  // While another program had the terminal its mouse reports went to that
  // program, the release of the click that started it among them: as the
  // mouse driver would, count every button as released again.
  void ReleaseButtons() {
    parser_.ForgetButtons();
    std::erase_if(queued_, [](const InputEvent& e) { return e.kind == InputEvent::Kind::kMouse; });
    const MouseStatus at = MouseGetStatus();
    SetPhysicalMouse({at.x / 8 + 1, at.y / 8 + 1, 0});
    buttons_ = 0;
  }

  bool Apply(const std::vector<InputEvent>& events) {
    queued_.insert(queued_.end(), events.begin(), events.end());
    return TakeQueued();
  }

  // Waits up to timeoutMs (0: only a look, -1: no limit) for input and
  // takes what came. True when keys or mouse states arrived.
  bool Pump(int timeoutMs) {
    const long long deadline = timeoutMs < 0 ? 0 : NowMs() + timeoutMs;
    if (TakeQueued()) return true;
    for (;;) {
      const bool reading = inFd_ >= 0 && !inputEof_;
      if (timeoutMs < 0 && !reading) return false;
      long long wait = timeoutMs < 0 ? -1 : std::max(0LL, deadline - NowMs());
      if (parser_.Pending()) {
        const long long esc = std::max(0LL, lastByteMs_ + kEscTimeoutMs - NowMs());
        wait = wait < 0 ? esc : std::min(wait, esc);
      }
      pollfd fds[2];
      nfds_t n = 0;
      fds[n++] = pollfd{wakeRead_, POLLIN, 0};
      if (reading) fds[n++] = pollfd{inFd_, POLLIN, 0};
      const int r = ::poll(fds, n, static_cast<int>(wait));
      if (r < 0 && errno != EINTR) return false;
      if (r > 0 && (fds[0].revents & POLLIN)) {
        DrainWake();
        Flush();
      }
      if (r < 0) Flush();  // a signal: a resize or a resume wants drawing
      if (r > 0 && reading && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[4096];
        const ssize_t got = ::read(inFd_, buf, sizeof buf);
        if (got > 0) {
          lastByteMs_ = NowMs();
          if (Apply(parser_.Feed(std::string_view(buf, static_cast<std::size_t>(got)))))
            return true;
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          inputEof_ = true;
          if (Apply(parser_.Expire())) return true;
        }
      }
      if (parser_.Pending() && NowMs() - lastByteMs_ >= kEscTimeoutMs) {
        if (Apply(parser_.Expire())) return true;
      }
      if (timeoutMs >= 0 && NowMs() >= deadline) return false;
    }
  }

  bool display_ = false;  // the screen is drawn (standard output is a terminal)
  int inFd_ = -1;
  int outFd_ = -1;
  int wakeRead_ = -1, wakeWrite_ = -1;
  bool haveModes_ = false;
  termios userModes_{};
  termios rawModes_{};
  bool taken_ = false;
  bool left_ = false;
  bool inputEof_ = false;
  InputParser parser_;
  std::deque<InputEvent> queued_;
  int buttons_ = 0;  // as last handed to the driver
  long long lastByteMs_ = 0;
  TermRenderer renderer_;
  int termCols_ = 0, termRows_ = 0;
  bool noticeShown_ = false;
  TextMode noticeMode_;
  std::uint64_t lastRevision_ = 0;
  std::optional<PointerCell> lastPointer_;
  int lastBells_ = 0;
  bool drewSinceSample_ = false;
  bool inputSinceSample_ = false;
  Transcript transcript_;
  struct sigaction oldHandlers_[kHandlerCount] = {};
};

}  // namespace

int RunOnTerminal(int argc, char** argv, const ProgramEntry& entry, TextMode mode) {
  TerminalPlatform pf(DosFs::FromEnvironment(), mode);
  const std::vector<std::string> params = ParamsFromArgv(argc, argv);
  int code = 0;
  try {
    bool returned = false;
    const int guarded = RunGuarded(pf, [&] {
      code = entry(pf, params);
      returned = true;
    });
    if (!returned) code = guarded;
  } catch (const ProgramEnd& end) {
    code = end.code;
  } catch (...) {
    pf.Leave();  // the terminal first, then the failure goes on its way
    throw;
  }
  pf.Leave();
  return code;
}

}  // namespace platform
