// The terminal machine: the screen drawn with escape sequences on /dev/tty,
// keys and mouse read from it in raw mode, programs started on a
// pseudo-terminal of ours whose screen the model takes over afterwards, and
// the terminal handed back in good order on every way out.

#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <array>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/exec/child_group.h"
#include "platform/exec/spawn.h"
#include "platform/font/font_file.h"
#include "platform/input_parser.h"
#include "platform/term/capabilities.h"
#include "platform/term/charset.h"
#include "platform/term/gpm_mouse.h"
#include "platform/term/mirror.h"
#include "platform/term/mouse_map.h"
#include "platform/term/pause_clock.h"
#include "platform/term/relay.h"
#include "platform/term/screen_handoff.h"
#include "platform/term_render.h"
#include "platform/video/terminal_video.h"

extern char** environ;

namespace platform {

namespace {

// How long a lone Esc waits for the rest of a sequence.
constexpr int kEscTimeoutMs = 25;
// How long one mouse sample waits when nothing happens.
constexpr int kIdleSampleMs = 100;
constexpr std::int64_t kRelookNs = 1'000'000;
// How long the terminal is given to answer a status request.
constexpr int kReplyWaitMs = 300;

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
  char leave[2][512] = {};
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
  if (g_rescue.haveModes) {
    ::tcsetattr(g_rescue.modeFd, TCSADRAIN, &g_rescue.userModes);
    ::tcflush(g_rescue.modeFd, TCIFLUSH);  // mouse reports that came meanwhile
  }
}

void OnFatalSignal(int sig) {
  const int savedErrno = errno;
  RescueTerminal();
  g_rescue.raw = 0;
  // A program started from here does not outlive this one.
  if (sig == SIGHUP || sig == SIGTERM) exec::EndRunningGroup(sig);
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
// they stand before what a program started meanwhile writes. A drawing put
// together out of the order of its lines (a box, a form: a write above the
// line being written, or over it) is held back until it is final and then
// given as the rows it covers look on the screen.
class Transcript {
 public:
  void Observe(const Screen& s, std::string_view bytes, int col, int row) {
    if (known_ && (row < row_ || (row == row_ && col < col_))) outOfOrder_ = true;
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
          if (r < bottom)
            ++r;
          else
            scrolled_ = true;
          EndLine();
          break;
        case 13:
          c = left;
          break;
        default:
          Touch(r);
          line_ += cp437::ToUtf8(b);
          ++cells_;
          justEnded_ = false;
          if (c < right) {
            ++c;
          } else {
            c = left;
            if (r < bottom)
              ++r;
            else
              scrolled_ = true;
          }
          break;
      }
    }
    col_ = c;
    row_ = r;
    known_ = true;
  }

  // The lines ended so far and not yet taken. A drawing out of order waits
  // for the final take (a key is wanted, a program starts, the program
  // ends); one that scrolled the screen meanwhile cannot be shown as rows
  // and goes as it was written.
  std::string TakeEnded(const Screen& s, bool final) {
    if (outOfOrder_ && !scrolled_) {
      if (!final) return {};
      std::string rows;
      for (int r = firstRow_; r <= lastRow_; ++r) {
        std::string line;
        for (int c = 1; c <= s.Cols(); ++c) line += cp437::ToUtf8(s.At(c, r).ch);
        rows += line.substr(0, line.find_last_not_of(' ') + 1) + '\n';
      }
      text_.clear();
      line_.clear();
      shown_ = 0;
      cells_ = 0;
      justEnded_ = true;
      ForgetRows();
      return rows;
    }
    ForgetRows();
    return std::exchange(text_, std::string());
  }
  // The line being written goes out as far as it is (a terminal that gets
  // plain lines, before a key is read): the rest follows when it ends, and
  // what a backspace takes back is rubbed out. A drawing out of order shows
  // whole at its final take instead.
  void ShowOpenLine() {
    if (outOfOrder_) return;
    text_ += line_.substr(shown_);
    shown_ = line_.size();
  }
  // Ends the line being written, if any.
  void EndOpenLine() {
    if (!line_.empty()) EndLine();
  }

 private:
  void EndLine() {
    text_ += line_.substr(std::min(shown_, line_.size()));
    text_ += '\n';
    line_.clear();
    shown_ = 0;
    cells_ = 0;
    justEnded_ = true;
  }
  void PopChar() {
    while (!line_.empty() && (static_cast<unsigned char>(line_.back()) & 0xC0) == 0x80)
      line_.pop_back();
    if (!line_.empty()) line_.pop_back();
    if (shown_ > line_.size()) {
      text_ += "\b \b";
      shown_ = line_.size();
    }
  }

  // The rows written on since the last take.
  void Touch(int row) {
    firstRow_ = firstRow_ == 0 ? row : std::min(firstRow_, row);
    lastRow_ = std::max(lastRow_, row);
  }
  void ForgetRows() {
    firstRow_ = lastRow_ = 0;
    outOfOrder_ = scrolled_ = false;
  }

  std::string text_;
  std::string line_;
  int firstRow_ = 0, lastRow_ = 0;
  bool outOfOrder_ = false;
  bool scrolled_ = false;
  std::size_t shown_ = 0;  // bytes of line_ already in text_
  bool known_ = false;
  bool justEnded_ = true;
  int cells_ = 0;          // cells in line_
  int col_ = 1, row_ = 1;  // where the next byte would go
};

// ---- The machine -----------------------------------------------------------

// Where the program's keys come from.
enum class KeySource {
  kNone,      // nowhere: the first key read ends the program
  kTerminal,  // a terminal: its end is a hang-up
  kStream,    // standard input, a file or a pipe whose lines end in LF
};

// The exit code of a program whose terminal went away, as a shell shows
// one that a hang-up ended.
constexpr int kHangUpCode = 128 + SIGHUP;
// The exit code of a program that wanted a key where none could come.
constexpr int kNoKeysCode = 1;

class TerminalPlatform final : public Platform {
 public:
  TerminalPlatform(DosFs fs, TextMode mode, std::string name)
      : Platform(std::move(fs), mode), name_(std::move(name)) {
    // The character set of this terminal, as an earlier program loaded it.
    Font().Attach(OpenTerminalFontStore());
    renderer_.UseFont(&Font());
    OpenTerminal();
    // The screen as the program that started this one left it.
    if (display_) term::TakeHandedScreen(Crt());
    relayed_ = term::TakeRelayedMark();
    keysBack_ = term::TakeKeysHandoff();
    if (!display_) Crt().SetWriteObserver(&TerminalPlatform::ObserveWrite, this);
    InstallHandlers();
    Take();
    if (display_) {
      TerminalVideoHooks hooks{outFd_, inFd_, [this] { renderer_.Invalidate(); },
                               EnterSequence(true)};
      hooks.originCol = renderer_.OffsetCol(Crt().Cols()) + 1;
      hooks.originRow = renderer_.OffsetRow(Crt().Rows()) + 1;
      hooks.takeInput = [this](std::string_view bytes) { Apply(parser_.Feed(bytes)); };
      hooks.mouseInUse = [this] { return MouseInUse(); };
      Video().SetOutput(MakeTerminalVideo(std::move(hooks)));
    }
  }

  ~TerminalPlatform() override {
    Leave();
    if (ttyFd_ >= 0) ::close(ttyFd_);
    if (inFd_ >= 0 && inFd_ != ttyFd_) ::close(inFd_);
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
  }

  // The last picture drawn and the terminal given back: every mode reset,
  // mouse reports off and those on their way swallowed, the cursor shown
  // where the program's cursor stands, the user's modes again. Done once;
  // later calls do nothing.
  void Leave() {
    if (left_) return;
    Video().ShowText();
    Flush();
    if (!display_) {
      transcript_.EndOpenLine();
      WriteTranscript(/*final=*/true);
    }
    Give(/*keepKeys=*/false, /*atExit=*/true);
    // The keys not read are the caller's.
    const std::deque<std::uint8_t>& keys = KeyBuffer();
    term::WriteKeysHandoff(keysBack_, std::string(keys.begin(), keys.end()));
    keysBack_ = -1;
    RemoveHandlers();
    left_ = true;
  }

  // ---- For the devices that draw on the terminal too ----------------------
  // Where the screen is drawn (-1 while the text goes out as plain lines).
  int TerminalFd() const { return display_ ? outFd_ : -1; }
  // What the terminal can do.
  const term::Capabilities& TerminalCapabilities() const { return caps_; }
  // Sends a query and waits up to timeoutMs for the answer that ends in
  // final (DA1 "ESC [ c" -> 'c', "ESC [ 16 t" -> 't', kitty's "ESC _ G ..."
  // -> '\\'). Keys and mouse reports that come meanwhile are taken as ever.
  std::optional<std::string> QueryTerminal(std::string_view request, char final, int timeoutMs) {
    if (!display_ || source_ != KeySource::kTerminal || inputEof_) return std::nullopt;
    Out(request);
    const long long deadline = NowMs() + timeoutMs;
    for (;;) {
      for (auto it = replies_.begin(); it != replies_.end(); ++it) {
        if (!it->empty() && it->back() == final) {
          std::string answer = std::move(*it);
          replies_.erase(it);
          return answer;
        }
      }
      const long long left = deadline - NowMs();
      if (left <= 0) return std::nullopt;
      Pump(static_cast<int>(left));
    }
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
  // The environment as a DOS program lists it.
  std::vector<std::string> Environment() override {
    return term::DosEnvironment(HostEnvironment(), caps_.utf8, highBytes_);
  }

  // The environment as the host keeps it, for the programs we start.
  static std::vector<std::string> HostEnvironment() {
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
    std::string out = renderer_.Render(Crt(), pointer);
    Crt().ClearDirty();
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
    NeedKeyboard();
    pauses_.Break();
    if (!display_ && plainTerminal_ && KeyBuffer().empty()) {
      transcript_.ShowOpenLine();
      WriteTranscript(/*final=*/true);
    }
    while (KeyBuffer().empty()) {
      if (source_ == KeySource::kNone || inputEof_) NoMoreKeys();
      Pump(-1);
      Flush();  // the pointer follows the mouse while waiting
    }
  }

  void CheckInput() override {
    NeedKeyboard();
    // Just after a wait for input (a mouse sample) the terminal has had no
    // time to say more: the look is spared, so an idle loop that asks for
    // keys and samples the mouse in turn polls once a round.
    if (MonotonicNs() - lastLookNs_ < kRelookNs) return;
    Pump(0);
    lastLookNs_ = MonotonicNs();
  }

  void SampleMouse() override {
    NeedKeyboard();
    Flush();
    const bool changed = drewSinceSample_ || inputSinceSample_;
    drewSinceSample_ = false;
    inputSinceSample_ = false;
    // With nothing to read the driver's answer can only be what it was.
    if (source_ == KeySource::kNone || inputEof_) NoMoreKeys();
    // One wait per sample: a look when something changed, else a wait
    // that input ends at once. A program that asked the clock since the
    // last sample may be timing something and gets its answer soon; one
    // that did not can only be waiting for input, and waits without limit
    // (a resize or a resume is still drawn meanwhile).
    const bool timing = ClockAsks() != clockAsksAtSample_ || inFd_ < 0;
    clockAsksAtSample_ = ClockAsks();
    Pump(changed ? 0 : timing ? kIdleSampleMs : -1);
    lastLookNs_ = MonotonicNs();
    inputSinceSample_ = false;
  }

  bool HasMouse() override {
    if (!display_ && !WillDraw()) return false;
    if (caps_.linuxConsole && !gpm_.IsOpen()) gpm_.Open();
    return caps_.mouse || gpm_.IsOpen();
  }

  void HostDelay(int ms) override {
    // Input that comes meanwhile waits in the terminal; a resize or a
    // resume (their signals end the sleep) is drawn at once.
    const std::int64_t deadline = pauses_.Begin(MonotonicNs(), ms);
    const timespec until{static_cast<time_t>(deadline / 1'000'000'000),
                         static_cast<long>(deadline % 1'000'000'000)};
    for (;;) {
      pollfd p{wakeRead_, POLLIN, 0};
      if (wakeRead_ >= 0 && ::poll(&p, 1, 0) > 0) {
        DrainWake();
        Flush();
      }
      const int r = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
      if (r != EINTR) return;
    }
  }

  // A tone is the terminal's bell; the caller keeps its pause.
  void HostSound(int /*hz*/, int /*ms*/) override {
    if (display_) Out("\a");
  }

  DateTime HostNow() override { return LocalDateTime(); }

  bool HostRun(const StartRecord&, const HostCommand& cmd) override {
    struct stat st {};
    if (cmd.fd >= 0 &&
        (::fstat(cmd.fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0))
      return false;
    std::vector<std::string> words;
    words.push_back(cmd.exe.string());
    words.insert(words.end(), cmd.args.begin(), cmd.args.end());
    // A program on a terminal of ours finds the screen as we leave it.
    std::vector<std::string> env = HostEnvironment();
    const bool relayed = display_ && taken_ && cmd.output.empty();
    const int handoff = relayed ? term::WriteScreenHandoff(Crt()) : -1;
    if (handoff >= 0)
      env.push_back(std::string(term::kScreenHandoffVariable) + "=" + std::to_string(handoff));
    if (relayed) env.push_back(std::string(term::kRelayedVariable) + "=1");
    const int keysBack = relayed ? term::MakeKeysHandoff() : -1;
    if (keysBack >= 0)
      env.push_back(std::string(term::kKeysHandoffVariable) + "=" + std::to_string(keysBack));
    const term::ChildCommand child(cmd, std::move(words), std::move(env));

    // What the terminal has sent so far is ours (the release of the click
    // that started this, keys typed ahead), not the started program's.
    while (Pump(0)) {
    }
    // Our text stands before the started program's.
    if (!display_) {
      transcript_.EndOpenLine();
      WriteTranscript(/*final=*/true);
    }
    Flush();
    // The mirror starts as the terminal shows the screen now.
    std::unique_ptr<term::ScreenMirror> mirror;
    if (display_ && taken_) mirror = MirrorOfScreen();
    Give(/*keepKeys=*/true);
    // Like a shell waiting for its child: Ctrl+C and Ctrl+\ belong to the
    // started program.
    struct sigaction ign {};
    struct sigaction oldInt {};
    struct sigaction oldQuit {};
    ign.sa_handler = SIG_IGN;
    ::sigemptyset(&ign.sa_mask);
    ::sigaction(SIGINT, &ign, &oldInt);
    ::sigaction(SIGQUIT, &ign, &oldQuit);

    bool started = false;
    bool hangup = false;
    // A program whose output goes to a log of its own (DOSBox, which draws
    // in a window) is started as it is.
    if (mirror && relayed) {
      // The program on a terminal of ours: the real one relays, raw and
      // without output processing, and the mirror keeps what it shows.
      termios relayModes = rawModes_;
      relayModes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      if (haveModes_) ::tcsetattr(inFd_, TCSADRAIN, &relayModes);
      g_rescue.raw = 1;
      term::RelayTerminal rt;
      rt.in = inFd_;
      rt.out = outFd_;
      rt.wake = wakeRead_;
      rt.cols = termCols_ > 0 ? termCols_ : Crt().Cols();
      rt.rows = termRows_ > 0 ? termRows_ : Crt().Rows();
      rt.sizeChanged = [this](int& cols, int& rows) {
        DrainWake();
        g_rescue.resized = 0;
        g_rescue.resumed = 0;
        const int oldCols = termCols_, oldRows = termRows_;
        QuerySize();
        cols = termCols_;
        rows = termRows_;
        return cols != oldCols || rows != oldRows;
      };
      const term::RelayOutcome o =
          term::RunRelayed(child, rt, userModes_, *mirror, &TerminalPlatform::InChild, this);
      started = o.started;
      hangup = o.hangup;
      // Keys the program left unread are ours now, as the keyboard buffer
      // outlives a program on a PC: first those it had taken in, then
      // those still on their way.
      if (keysBack >= 0) PushKeyBytes(term::ReadKeysHandoff(keysBack));
      if (!o.unread.empty()) Apply(parser_.Feed(o.unread));
      g_rescue.raw = 0;
      if (haveModes_) ::tcsetattr(inFd_, TCSADRAIN, &userModes_);
      if (!hangup) {
        // The screen model now holds what the program left.
        const int ox = renderer_.OffsetCol(Crt().Cols()), oy = renderer_.OffsetRow(Crt().Rows());
        mirror->CopyInto(Crt(), ox, oy);
      }
    } else {
      started = RunDirect(child);
    }
    if (handoff >= 0) ::close(handoff);
    if (keysBack >= 0) ::close(keysBack);
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    if (hangup) HangUp();
    Take();
    ReleaseButtons();
    Flush();
    return started;
  }

 private:
  // The program started as it is, on our own standard files (plain lines).
  bool RunDirect(const term::ChildCommand& cmd) {
    return SpawnAndWait(cmd, &TerminalPlatform::InChild, this);
  }

  // In the started program's process: the signal dispositions this
  // program found when it started.
  static void InChild(void* ctx) {
    auto* self = static_cast<TerminalPlatform*>(ctx);
    for (std::size_t i = 0; i < kHandlerCount; ++i)
      ::sigaction(kHandlers[i].sig, &self->oldHandlers_[i], nullptr);
  }

  // A mirror of the terminal showing the screen as it is drawn now and
  // given back.
  std::unique_ptr<term::ScreenMirror> MirrorOfScreen() {
    const int cols = termCols_ > 0 ? termCols_ : Crt().Cols();
    const int rows = termRows_ > 0 ? termRows_ : Crt().Rows();
    auto mirror = std::make_unique<term::ScreenMirror>(cols, rows, caps_.utf8, &highBytes_);
    TermRenderer r;
    r.SetLook(caps_.colors, caps_.utf8 ? nullptr : &glyphs_);
    r.Place(cols, rows);
    mirror->Feed(r.Render(ComposeFrame(Crt())));
    // And what giving the terminal back writes.
    mirror->Feed(LeaveSequence(mouseOn_, TermCol(Crt().CursorCol()), TermRow(Crt().CursorRow()),
                               caps_.linuxConsole));
    return mirror;
  }

  // The plain lines ended so far, onto standard output; final where no more
  // drawing can come before the text is wanted.
  void WriteTranscript(bool final = false) {
    const std::string text = transcript_.TakeEnded(Crt(), final);
    if (!text.empty()) WriteRaw(STDOUT_FILENO, text.data(), text.size());
  }

  static void ObserveWrite(void* ctx, std::string_view bytes, int col, int row) {
    auto* self = static_cast<TerminalPlatform*>(ctx);
    self->transcript_.Observe(self->Crt(), bytes, col, row);
  }

  static std::int64_t MonotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  }
  static long long NowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }

  // Which terminal there is and what it can do. Standard output that is a
  // capable terminal is drawn on; one that is not (TERM=dumb, unknown) gets
  // plain lines; any other standard output gets plain lines until the
  // program first needs the keyboard, and then the terminal is drawn on.
  void OpenTerminal() {
    // Looked at before any file of ours can take a closed descriptor's number.
    const bool haveStdin = ::fcntl(STDIN_FILENO, F_GETFD) != -1;
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeRead_ = wake[0];
      wakeWrite_ = wake[1];
    }
    ttyFd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    const bool stdoutTty = ::isatty(STDOUT_FILENO) != 0;
    const int probeFd = ttyFd_ >= 0 ? ttyFd_ : STDOUT_FILENO;
    caps_ = term::ReadCapabilities(std::getenv("TERM"), probeFd);
    plainTerminal_ = stdoutTty && !caps_.Draws();
    if (!caps_.utf8) {
      glyphs_ = term::GlyphsFor(caps_.codeset);
      highBytes_ = term::HighBytesOf(caps_.codeset);
    }
    renderer_.SetLook(caps_.colors, caps_.utf8 ? nullptr : &glyphs_);
    renderer_.SetLean(true, caps_.bce);
    if (ttyFd_ >= 0) {
      inFd_ = ttyFd_;
      source_ = KeySource::kTerminal;
      if (stdoutTty && caps_.Draws()) {
        display_ = true;
        outFd_ = ttyFd_;
      }
    } else if (stdoutTty && ::isatty(STDIN_FILENO)) {
      inFd_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
      source_ = inFd_ >= 0 ? KeySource::kTerminal : KeySource::kNone;
      if (caps_.Draws()) {
        display_ = true;
        outFd_ = STDOUT_FILENO;
      }
    } else if (haveStdin && !::isatty(STDIN_FILENO)) {
      // Keys from standard input, whose lines end in LF.
      inFd_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
      source_ = inFd_ >= 0 ? KeySource::kStream : KeySource::kNone;
      parser_ = InputParser(/*lfIsEnter=*/true);
    }
    if (caps_.utf8 == false) parser_.SetHighBytes(&highBytes_);
    if (source_ == KeySource::kTerminal && ::tcgetattr(inFd_, &userModes_) == 0) {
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

  // Plain lines so far, and a terminal to draw on once keys are wanted.
  bool WillDraw() const { return !display_ && ttyFd_ >= 0 && caps_.Draws(); }

  // The program wants the keyboard: from now on the screen is drawn on the
  // terminal, if there is one that can show it.
  void NeedKeyboard() {
    if (!WillDraw() || left_) return;
    transcript_.EndOpenLine();
    WriteTranscript(/*final=*/true);
    Crt().SetWriteObserver(nullptr, nullptr);
    display_ = true;
    outFd_ = ttyFd_;
    g_rescue.fd = outFd_;
    taken_ = false;
    Take();
    Flush();
  }

  // No key can ever come: the program ends with a message that says why.
  [[noreturn]] void NoMoreKeys() {
    if (source_ == KeySource::kTerminal) HangUp();
    Flush();
    const std::string why = source_ == KeySource::kNone
                                ? ": no terminal to read keys from\n"
                                : ": no more keys, standard input has ended\n";
    const std::string text = name_ + why;
    WriteRaw(STDERR_FILENO, text.data(), text.size());
    throw ProgramEnd{kNoKeysCode};
  }

  // The terminal has gone (end of its input, an error on it): the program
  // ends as a hang-up ends it, its modes given back as far as they can be.
  [[noreturn]] void HangUp() {
    inputEof_ = true;
    Give(/*keepKeys=*/false);
    display_ = false;
    outFd_ = -1;
    g_rescue.fd = -1;
    Crt().SetWriteObserver(nullptr, nullptr);
    throw ProgramEnd{kHangUpCode};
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
    rescueKnown_ = false;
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

  // The terminal's cell of a screen cell.
  int TermCol(int col) const { return col + renderer_.OffsetCol(Crt().Cols()); }
  int TermRow(int row) const { return row + renderer_.OffsetRow(Crt().Rows()); }

  // The bytes a signal handler writes to give the terminal back; kept in
  // step with the program's cursor.
  void UpdateRescue() {
    // The bytes depend only on these: built again only when they change.
    const std::array<int, 5> key{display_ ? 1 : 0, caps_.mouse ? 1 : 0, caps_.linuxConsole ? 1 : 0,
                                 TermCol(Crt().CursorCol()), TermRow(Crt().CursorRow())};
    if (rescueKnown_ && key == rescueKey_) return;
    rescueKnown_ = true;
    rescueKey_ = key;
    std::string bytes;
    if (display_) {
      // CAN first: it ends an escape sequence cut off by the signal.
      bytes = "\x18" + LeaveSequence(caps_.mouse, TermCol(Crt().CursorCol()),
                                     TermRow(Crt().CursorRow()), caps_.linuxConsole);
    }
    const int next = 1 - g_rescue.slot;
    const std::size_t n = std::min(bytes.size(), sizeof g_rescue.leave[0]);
    std::memcpy(g_rescue.leave[next], bytes.data(), n);
    g_rescue.leaveLen[next] = static_cast<std::sig_atomic_t>(n);
    g_rescue.slot = next;
  }

  // Into the program's mode: raw keys, no echo, no flow control, no
  // signals from keys; every mode another program may have left reset,
  // cursor hidden, mouse reports on, the screen drawn whole.
  void Take() {
    if (source_ == KeySource::kTerminal && haveModes_ && !inputEof_)
      ::tcsetattr(inFd_, TCSADRAIN, &rawModes_);
    if (display_) {
      mouseOn_ = caps_.mouse;
      Out(EnterSequence(mouseOn_, caps_.linuxConsole));
      QuerySize();
      renderer_.Invalidate();
      noticeShown_ = false;
    }
    g_rescue.raw = 1;
    taken_ = true;
  }

  // Back to the user's mode; the screen stays as it is. Mouse reports that
  // were already on their way are swallowed: keys among them stay ours when
  // keepKeys is set.
  // A program of ours started on a terminal of ours leaves at its end what
  // it has not read to the program that started it, which reads it back.
  void Give(bool keepKeys, bool atExit = false) {
    if (!taken_) return;
    g_rescue.raw = 0;
    if (display_) {
      Out(LeaveSequence(mouseOn_, TermCol(Crt().CursorCol()), TermRow(Crt().CursorRow()),
                        caps_.linuxConsole));
      if (mouseOn_ && !(atExit && relayed_)) SwallowMouseReports(keepKeys);
      mouseOn_ = false;
    }
    // A terminal that has gone away takes its modes back at once, if at all.
    if (haveModes_) ::tcsetattr(inFd_, inputEof_ ? TCSANOW : TCSADRAIN, &userModes_);
    taken_ = false;
  }

  // Asks the terminal for its status and reads until the answer: the
  // terminal answers in order, so every report it sent before it took the
  // order to stop has come by then.
  void SwallowMouseReports(bool keepKeys) {
    if (source_ != KeySource::kTerminal || inputEof_) return;
    Out("\x1b[5n");
    const long long deadline = NowMs() + kReplyWaitMs;
    for (;;) {
      const long long left = deadline - NowMs();
      if (left <= 0) break;
      pollfd p{inFd_, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      char buf[4096];
      const ssize_t got = ::read(inFd_, buf, sizeof buf);
      if (got <= 0) {
        if (got < 0 && errno == EINTR) continue;
        break;
      }
      bool answered = false;
      for (const InputEvent& e :
           parser_.Feed(std::string_view(buf, static_cast<std::size_t>(got)))) {
        if (e.kind == InputEvent::Kind::kReply && e.key.size() >= 3 && e.key.back() == 'n')
          answered = true;
        else if (e.kind == InputEvent::Kind::kKey && keepKeys && !answered)
          PushKeyBytes(e.key);
      }
      if (answered) break;
    }
    parser_.ForgetButtons();
  }

  void QuerySize() {
    winsize ws{};
    const int fd = display_ ? outFd_ : inFd_;
    if (fd >= 0 && ::ioctl(fd, TIOCGWINSZ, &ws) == 0) {
      termCols_ = ws.ws_col;
      termRows_ = ws.ws_row;
    }
    renderer_.Place(termCols_, termRows_);
  }

  void ServiceSignals() {
    if (g_rescue.resumed) {
      g_rescue.resumed = 0;
      if (display_ && taken_) Out(EnterSequence(mouseOn_, caps_.linuxConsole));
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

  // Takes what the terminal sent: keys into the buffer, mouse states to
  // the driver, all of them, and answers to queries aside. True when
  // anything came. The driver reports the buttons as they are
  // when the program polls, so a press and a release that both came
  // between two polls are no click.
  bool Apply(const std::vector<InputEvent>& events) {
    bool any = false;
    bool replied = false;
    for (const InputEvent& e : events) {
      switch (e.kind) {
        case InputEvent::Kind::kKey:
          PushKeyBytes(e.key);
          any = true;
          break;
        case InputEvent::Kind::kMouse:
          ApplyMouse(e.mouse);
          any = true;
          break;
        case InputEvent::Kind::kReply:
          replies_.push_back(e.key);
          if (replies_.size() > 16) replies_.pop_front();
          replied = true;
          break;
      }
    }
    if (any) inputSinceSample_ = true;
    return any || replied;
  }

  void ApplyMouse(const MouseInput& terminalCell) {
    SetPhysicalMouse(mouseMap_.Map(terminalCell, renderer_.OffsetCol(Crt().Cols()),
                                   renderer_.OffsetRow(Crt().Rows()), Crt().Cols(), Crt().Rows()));
  }

  // While another program had the terminal its mouse reports went to that
  // program, the release of the click that started it among them: as the
  // mouse driver would, count every button as released again.
  void ReleaseButtons() {
    parser_.ForgetButtons();
    mouseMap_.Forget();
    const MouseStatus at = MouseGetStatus();
    SetPhysicalMouse({at.x / 8 + 1, at.y / 8 + 1, 0});
  }

  // Waits up to timeoutMs (0: only a look, -1: no limit) for input and
  // takes what came. True when keys, mouse states or answers arrived.
  bool Pump(int timeoutMs) {
    const long long deadline = timeoutMs < 0 ? 0 : NowMs() + timeoutMs;
    for (;;) {
      const bool reading = inFd_ >= 0 && !inputEof_;
      if (timeoutMs < 0 && !reading) return false;
      long long wait = timeoutMs < 0 ? -1 : std::max(0LL, deadline - NowMs());
      if (parser_.Pending()) {
        const long long esc = std::max(0LL, lastByteMs_ + kEscTimeoutMs - NowMs());
        wait = wait < 0 ? esc : std::min(wait, esc);
      }
      pollfd fds[3];
      nfds_t n = 0;
      fds[n++] = pollfd{wakeRead_, POLLIN, 0};
      const nfds_t iIn = reading ? n++ : 99;
      if (reading) fds[iIn] = pollfd{inFd_, POLLIN, 0};
      const int gpmFd = gpm_.Fd();
      const nfds_t iGpm = gpmFd >= 0 ? n++ : 99;
      if (gpmFd >= 0) fds[iGpm] = pollfd{gpmFd, POLLIN, 0};
      const int r = ::poll(fds, n, static_cast<int>(wait));
      if (r < 0 && errno != EINTR) return false;
      if (r > 0 && (fds[0].revents & POLLIN)) {
        DrainWake();
        Flush();
      }
      if (r < 0) Flush();  // a signal: a resize or a resume wants drawing
      bool took = false;
      if (r > 0 && iGpm != 99 && (fds[iGpm].revents & POLLIN)) {
        for (const MouseInput& m : gpm_.Read()) ApplyMouse(m);
        inputSinceSample_ = true;
        took = true;
      }
      if (r > 0 && iIn != 99 && (fds[iIn].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[4096];
        const ssize_t got = ::read(inFd_, buf, sizeof buf);
        if (got > 0) {
          lastByteMs_ = NowMs();
          took = Apply(parser_.Feed(std::string_view(buf, static_cast<std::size_t>(got)))) || took;
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          inputEof_ = true;
          took = Apply(parser_.Expire()) || took;
          // A terminal that ends its input has gone away.
          if (source_ == KeySource::kTerminal) HangUp();
        }
      }
      if (took) return true;
      if (parser_.Pending() && NowMs() - lastByteMs_ >= kEscTimeoutMs) {
        if (Apply(parser_.Expire())) return true;
      }
      if (timeoutMs >= 0 && NowMs() >= deadline) return false;
    }
  }

  std::string name_;            // the program's name, for messages
  bool display_ = false;        // the screen is drawn on the terminal
  bool plainTerminal_ = false;  // plain lines go to a terminal
  KeySource source_ = KeySource::kNone;
  int ttyFd_ = -1;  // the controlling terminal, -1 when none
  int inFd_ = -1;
  int outFd_ = -1;
  int wakeRead_ = -1, wakeWrite_ = -1;
  term::Capabilities caps_;
  term::GlyphTable glyphs_;
  term::HighBytes highBytes_{};
  bool relayed_ = false;  // started by a program of ours on its terminal
  int keysBack_ = -1;     // where the keys not read go back to that program
  term::GpmMouse gpm_;
  term::MouseMap mouseMap_;
  bool mouseOn_ = false;             // mouse reports asked for
  std::deque<std::string> replies_;  // the terminal's answers to queries
  bool haveModes_ = false;
  termios userModes_{};
  termios rawModes_{};
  bool taken_ = false;
  bool left_ = false;
  bool inputEof_ = false;
  InputParser parser_;
  long long lastByteMs_ = 0;
  TermRenderer renderer_;
  term::PauseClock pauses_;
  std::int64_t lastLookNs_ = 0;  // the end of the last look at the input
  bool rescueKnown_ = false;
  std::array<int, 5> rescueKey_{};
  int termCols_ = 0, termRows_ = 0;
  bool noticeShown_ = false;
  TextMode noticeMode_;
  std::uint64_t lastRevision_ = 0;
  std::optional<PointerCell> lastPointer_;
  int lastBells_ = 0;
  bool drewSinceSample_ = false;
  bool inputSinceSample_ = false;
  std::uint64_t clockAsksAtSample_ = 0;
  Transcript transcript_;
  struct sigaction oldHandlers_[kHandlerCount] = {};
};

}  // namespace

int RunOnTerminal(int argc, char** argv, const ProgramEntry& entry, TextMode mode) {
  std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "program";
  if (const std::size_t slash = name.find_last_of('/'); slash != std::string::npos)
    name.erase(0, slash + 1);
  TerminalPlatform pf(DosFs::FromEnvironment(), mode, name);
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
