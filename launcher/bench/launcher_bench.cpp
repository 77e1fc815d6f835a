// The launcher against an ordinary ncursesw program that draws the same
// screens, side by side in one run. Both run on a pseudo-terminal of 80x25
// whose master side is this program: it counts the bytes they write, plays
// them into a terminal emulator (libvterm) and types keys and SGR mouse
// reports at them.
//
// The launcher is the real `kov` with its terminal back end, started with
// the password bypass on a demo drive C (demo/layout.sh). The peer, kov_peer,
// draws the launcher's own screens, taken from runs of the launcher on the
// headless machine, with ncursesw. On every step both screens must come out
// identical, cell for cell, in the emulator; the benchmark says so.
//
// Figures (median of the runs where several were taken):
//   - bytes of a full repaint of the main screen (after a resize signal);
//   - bytes of a dialog's opening and closing (the players prompt);
//   - bytes and time to the first byte of one echoed character (name prompt);
//   - idle CPU at the main screen;
//   - instructions per mouse motion event (hardware counters of the child
//     where the kernel offers them, else callgrind's count, else none);
//   - start-up time beyond the launcher's pauses, which a headless run of
//     the same start-up records on its virtual clock;
//   - peak RSS at the main screen, without and after the password's hash.
//
// Usage: launcher_bench [--seconds N] [--runs N] [--no-valgrind] [--keep]
#include <fcntl.h>
#include <linux/perf_event.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher/bench/peer_script.h"
#include "launcher/kov.h"
#include "platform/cp437.h"
#include "platform/dos/errors.h"
#include "platform/headless/headless.h"
#include "platform/term/renderer.h"
#include "platform/testing/paths.h"

namespace {

namespace fs = std::filesystem;
using kovbench::PeerStep;
using platform::Cell;
using platform::TermFrame;

constexpr int kCols = 80;
constexpr int kRows = 25;
const char* const kTerm = "xterm-256color";

double NowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void SleepMs(double ms) {
  std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(ms * 1000)));
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "launcher_bench: %s\n", why.c_str());
  std::exit(1);
}

// Runs a program with an argument vector and waits for it; its exit status.
int RunAndWait(const std::vector<std::string>& argv, bool quiet = false) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (quiet) {
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- Screens ----------------------------------------------------------------

// A cell as a user sees it: the glyph, its colours and blink. A blank's
// foreground and blink cannot be seen and count as none; the terminal's
// default colours count as light grey on black.
struct Seen {
  char32_t glyph = U' ';
  int fg = -1, bg = 0;
  bool blink = false;
  bool operator==(const Seen&) const = default;
};

Seen Visible(char32_t glyph, int fg, int bg, bool blink) {
  if (glyph == 0 || glyph == U' ' || glyph == 0xA0) return Seen{U' ', -1, bg, false};
  return Seen{glyph, fg, bg, blink};
}

Seen SeenOf(const Cell& c) {
  return Visible(platform::cp437::ToUnicode(c.ch), c.attr & 0x0F, (c.attr >> 4) & 0x07,
                 (c.attr & 0x80) != 0);
}

int PcOfTerminal(const VTermColor& c, int dflt) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return dflt;
  if (!VTERM_COLOR_IS_INDEXED(&c)) return -2;
  const int idx = c.indexed.idx;
  if (idx < 8) return platform::PcFromAnsi(idx);
  if (idx < 16) return 8 + platform::PcFromAnsi(idx - 8);
  return -2;
}

// What a screen shows: the cells and the cursor.
struct View {
  std::vector<Seen> cells;
  int cursorCol = 1, cursorRow = 1;
  bool cursorVisible = true;

  static View Of(const TermFrame& f) {
    View p;
    for (const Cell& c : f.cells) p.cells.push_back(SeenOf(c));
    p.cursorCol = f.cursorCol;
    p.cursorRow = f.cursorRow;
    p.cursorVisible = f.cursorVisible;
    return p;
  }
  // Cells that differ, and one more when the cursor does.
  int Differences(const View& o) const {
    int n = 0;
    for (std::size_t i = 0; i < cells.size() && i < o.cells.size(); ++i)
      n += cells[i] != o.cells[i];
    if (cursorCol != o.cursorCol || cursorRow != o.cursorRow || cursorVisible != o.cursorVisible)
      ++n;
    return n;
  }
  std::string Row(int row) const {
    std::string out;
    for (int col = 1; col <= kCols; ++col) {
      const char32_t g = cells[static_cast<std::size_t>((row - 1) * kCols + col - 1)].glyph;
      platform::cp437::AppendUtf8(out, g);
    }
    return out;
  }
};

// A terminal emulator fed with what a program writes; its answers to
// queries go back to the program.
class Emulator {
 public:
  explicit Emulator(int answerFd) : vt_(vterm_new(kRows, kCols), vterm_free), fd_(answerFd) {
    vterm_set_utf8(vt_.get(), 1);
    vterm_output_set_callback(vt_.get(), &Emulator::Answer, this);
    screen_ = vterm_obtain_screen(vt_.get());
    callbacks_.settermprop = &Emulator::TermProp;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }

  void Feed(const char* bytes, std::size_t n) {
    vterm_input_write(vt_.get(), bytes, n);
    vterm_screen_flush_damage(screen_);
  }

  View Shown() const {
    View p;
    for (int row = 0; row < kRows; ++row) {
      for (int col = 0; col < kCols; ++col) {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
        p.cells.push_back(
            Visible(c.chars[0], PcOfTerminal(c.fg, 7), PcOfTerminal(c.bg, 0), c.attrs.blink != 0));
      }
    }
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
    p.cursorCol = pos.col + 1;
    p.cursorRow = pos.row + 1;
    p.cursorVisible = cursorVisible_;
    return p;
  }

  bool Shows(const std::string& utf8) const {
    const View p = Shown();
    for (int row = 1; row <= kRows; ++row)
      if (p.Row(row).find(utf8) != std::string::npos) return true;
    return false;
  }

 private:
  static void Answer(const char* s, std::size_t len, void* user) {
    auto* self = static_cast<Emulator*>(user);
    while (len > 0) {
      const ssize_t w = ::write(self->fd_, s, len);
      if (w <= 0) return;
      s += w;
      len -= static_cast<std::size_t>(w);
    }
  }
  static int TermProp(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE)
      static_cast<Emulator*>(user)->cursorVisible_ = val->boolean;
    return 1;
  }

  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  int fd_;
  bool cursorVisible_ = true;
};

// ---- A program on a pseudo-terminal ---------------------------------------------

class PtyProgram {
 public:
  PtyProgram(const std::vector<std::string>& argv, const fs::path& cwd,
             const std::vector<std::string>& env) {
    winsize ws{};
    ws.ws_row = kRows;
    ws.ws_col = kCols;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) Fail("forkpty failed: " + std::string(std::strerror(errno)));
    if (pid_ == 0) {
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      ::setenv("TERM", kTerm, 1);
      for (const auto& e : env) {
        const auto eq = e.find('=');
        ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    emu_ = std::make_unique<Emulator>(master_);
    started_ = NowMs();
  }
  ~PtyProgram() { Stop(); }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  pid_t Pid() const { return pid_; }
  double StartedMs() const { return started_; }
  long long Bytes() const { return bytes_; }
  double LastByteMs() const { return lastByte_; }
  double FirstByteAfter(double t) const {
    for (double b : byteTimes_)
      if (b >= t) return b;
    return -1;
  }
  const Emulator& Emu() const { return *emu_; }

  void Send(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
      const ssize_t w = ::write(master_, p, n);
      if (w < 0 && errno == EAGAIN) {
        Pump(1);
        continue;
      }
      if (w <= 0) return;
      p += w;
      n -= static_cast<std::size_t>(w);
    }
  }
  void Key(char c) { Send(std::string(1, c)); }
  void Press(int col, int row) { Send(Sgr(0, col, row, 'M')); }
  void Release(int col, int row) { Send(Sgr(0, col, row, 'm')); }
  void Motion(int col, int row) { Send(Sgr(35, col, row, 'M')); }
  void Click(int col, int row) {
    Press(col, row);
    Pump(30);
    Release(col, row);
  }

  // Reads what the program wrote for up to ms milliseconds; whether it
  // wrote anything.
  bool Pump(double ms) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::max(0.0, ms))) <= 0) return false;
    bool any = false;
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      any = true;
      bytes_ += n;
      lastByte_ = NowMs();
      byteTimes_.push_back(lastByte_);
      if (byteTimes_.size() > 4096) byteTimes_.erase(byteTimes_.begin(), byteTimes_.begin() + 2048);
      emu_->Feed(buf, static_cast<std::size_t>(n));
    }
    return any;
  }

  // Reads until `done` holds and then nothing came for quietMs; false when
  // `done` did not hold within timeoutMs.
  bool WaitFor(const std::function<bool()>& done, double timeoutMs, double quietMs = 0) {
    const double deadline = NowMs() + timeoutMs;
    bool ok = done();
    while (!ok && NowMs() < deadline) {
      if (Pump(std::min(20.0, deadline - NowMs())) || !Alive()) ok = done();
      if (!Alive() && !ok) return false;
    }
    if (!ok) return false;
    Quiet(quietMs);
    return true;
  }
  void Quiet(double quietMs) {
    double last = NowMs();
    while (NowMs() - last < quietMs) {
      if (Pump(quietMs - (NowMs() - last))) last = NowMs();
    }
  }

  bool Alive() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }

  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      for (int i = 0; i < 100 && Alive(); ++i) {
        Pump(0);
        SleepMs(10);
      }
      if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
      }
    }
    if (master_ >= 0) {
      ::close(master_);
      master_ = -1;
    }
  }

 private:
  static std::string Sgr(int code, int col, int row, char end) {
    return "\x1b[<" + std::to_string(code) + ";" + std::to_string(col) + ";" + std::to_string(row) +
           end;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::unique_ptr<Emulator> emu_;
  long long bytes_ = 0;
  double lastByte_ = 0, started_ = 0;
  std::vector<double> byteTimes_;
};

// ---- Readings of a process ----------------------------------------------------

long ProcStatusKb(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return -1;
}

// CPU time the process has used, in nanoseconds.
double CpuNs(pid_t pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = -1;
  if (sched >> ns) return ns;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atof(field.c_str());
    if (i == 15) stime = std::atof(field.c_str());
  }
  return (utime + stime) * 1e9 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The user-space instructions a process runs, from the hardware counters.
class InstructionCounter {
 public:
  explicit InstructionCounter(pid_t pid) {
    perf_event_attr a{};
    a.size = sizeof a;
    a.type = PERF_TYPE_HARDWARE;
    a.config = PERF_COUNT_HW_INSTRUCTIONS;
    a.exclude_kernel = 1;
    a.exclude_hv = 1;
    fd_ = static_cast<int>(::syscall(SYS_perf_event_open, &a, pid, -1, -1, 0));
  }
  ~InstructionCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Works() const { return fd_ >= 0; }
  double Read() const {
    std::uint64_t v = 0;
    return fd_ >= 0 && ::read(fd_, &v, sizeof v) == sizeof v ? static_cast<double>(v) : -1;
  }

 private:
  int fd_ = -1;
};

bool HardwareCountersWork() {
  return InstructionCounter(static_cast<pid_t>(::getpid())).Works();
}

// ---- The scenario ----------------------------------------------------------------

// What the benchmark does at the main screen, in order; each event that
// changes the screen is a step of the peer.
struct Event {
  enum Kind { kKey, kClick } kind;
  int key = 0;
  int col = 0, row = 0;
};

constexpr int kPlayersCol = 5, kPlayersRow = 10;  // "(P)layers"
constexpr int kNameCol = 70, kNameRow = 14;       // "(N)ame"
constexpr int kEchoes = 5;
constexpr char kNoteLine[] = "Just press [Ctrl + Q] to quit.";

struct Scenario {
  int dialogs = 5;
  std::vector<Event> events;  // after the key at the closing note
  Scenario() {
    for (int i = 0; i < dialogs; ++i) {
      events.push_back({Event::kClick, 0, kPlayersCol, kPlayersRow});
      events.push_back({Event::kKey, '*'});
    }
    events.push_back({Event::kClick, 0, kNameCol, kNameRow});
    for (int i = 0; i < kEchoes; ++i) events.push_back({Event::kKey, 'A'});
    events.push_back({Event::kKey, '\r'});
  }
};

// The launcher's screens after a run of the events on the headless machine:
// the step of the last event, and the pictures drawn on the way to it.
struct Snapshot {
  PeerStep step;
  std::size_t pictures = 0;  // pictures the whole run drew
  long pausesMs = 0;
  std::size_t pauses = 0;
};

void CopyDrive(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

// The headless machine noting what the terminal would show at each flush
// (the terminal back end draws there) and the pause that follows it.
class CapturingPlatform : public platform::HeadlessPlatform {
 public:
  using HeadlessPlatform::HeadlessPlatform;
  void Flush() override {
    HeadlessPlatform::Flush();
    kovbench::Picture p = Now();
    if (pictures.empty() || !pictures.back().SameScreen(p)) pictures.push_back(std::move(p));
  }
  kovbench::Picture Now() const {
    kovbench::Picture p;
    const platform::Screen& crt = Crt();
    p.cols = crt.Cols();
    p.rows = crt.Rows();
    for (int row = 1; row <= p.rows; ++row)
      for (int col = 1; col <= p.cols; ++col)
        p.cells.push_back(
            static_cast<std::uint16_t>(crt.At(col, row).ch << 8 | crt.At(col, row).attr));
    p.pointerShown = MousePointerVisible();
    const platform::MouseStatus m = MouseGetStatus();
    p.pointerCol = m.x / 8 + 1;
    p.pointerRow = m.y / 8 + 1;
    p.cursorCol = crt.CursorCol();
    p.cursorRow = crt.CursorRow();
    return p;
  }
  std::vector<kovbench::Picture> pictures;

 protected:
  void HostDelay(int ms) override {
    HeadlessPlatform::HostDelay(ms);
    if (!pictures.empty()) pictures.back().pauseMs += ms;
  }
};

// Runs the launcher through the first upTo events; `before` is the run of
// upTo - 1 events, whose pictures this one starts with.
Snapshot Headless(const fs::path& templ, const fs::path& work, const Scenario& sc, int upTo,
                  const Snapshot* before) {
  CopyDrive(templ, work);
  CapturingPlatform pf(work);
  // The terminal's clock: the start-up report shows today's date.
  const std::time_t t = std::time(nullptr);
  std::tm lt{};
  ::localtime_r(&t, &lt);
  pf.SetNow({lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec, 0,
             lt.tm_wday});
  if (pf.Fs().ChDir("C:\\DUKE3D") != 0) Fail("the demo drive has no C:\\DUKE3D");
  pf.TypeKeys("x");
  for (int i = 0; i < upTo; ++i) {
    const Event& e = sc.events[static_cast<std::size_t>(i)];
    if (e.kind == Event::kKey)
      pf.TypeKey(e.key);
    else
      pf.AddClick(e.col, e.row);
  }
  try {
    kov::Run(pf, {"$LNPD"});
    Fail("the launcher ended on the headless machine before the scenario's step " +
         std::to_string(upTo));
  } catch (const platform::ScriptExhausted&) {
  }
  Snapshot s;
  s.pausesMs = pf.TotalDelayMs();
  s.pauses = pf.Delays().size();
  s.pictures = pf.pictures.size();
  PeerStep& p = s.step;
  // The pictures this step drew on the way, then the one it waits on.
  if (before != nullptr) {
    for (std::size_t i = before->pictures; i < pf.pictures.size(); ++i)
      p.pictures.push_back(pf.pictures[i]);
  }
  const kovbench::Picture last = pf.Now();
  if (!p.pictures.empty() && p.pictures.back().SameScreen(last)) p.pictures.pop_back();
  p.pictures.push_back(last);
  if (upTo > 0) {
    const Event& e = sc.events[static_cast<std::size_t>(upTo - 1)];
    p.trigger = e.kind == Event::kKey ? "key" : "press";
    p.a = e.kind == Event::kKey ? e.key : e.col;
    p.b = e.kind == Event::kKey ? 0 : e.row;
  }
  return s;
}

// The frame a picture shows with the pointer at col,row.
TermFrame FrameOf(const PeerStep& step, int pointerCol, int pointerRow) {
  const kovbench::Picture& s = step.Final();
  TermFrame f;
  f.cols = s.cols;
  f.rows = s.rows;
  for (int row = 1; row <= s.rows; ++row)
    for (int col = 1; col <= s.cols; ++col) {
      Cell c{s.Ch(col, row), s.Attr(col, row)};
      if (s.pointerShown && col == pointerCol && row == pointerRow)
        c.attr = platform::PointerAttr(c.attr);
      f.cells.push_back(c);
    }
  f.cursorCol = s.cursorCol;
  f.cursorRow = s.cursorRow;
  return f;
}

// ---- Measuring one program --------------------------------------------------------

struct Figures {
  std::vector<double> repaint, open, close, echo, echoLatencyMs, motionBytes;
  double firstClose = -1;
  std::vector<double> startupBeyondMs;
  double idleCpuPct = -1;
  long rssKb = -1, rssAfterHashKb = -1;
  double insnPerMotion = -1;
  std::string insnHow;
  int mismatches = 0;
  std::vector<View> pictures;  // the screen after each step, first run
};

struct Setup {
  fs::path bin, source, work, templ;
  Scenario scenario;
  std::vector<Snapshot> steps;  // [0] the main screen, then one per event
  double idleSeconds = 20;
  int runs = 5;
  bool valgrind = true;
  bool keep = false;  // leave the work folder (drives, the peer's steps)
  int motions = 100;
};

// Motions along the frame's top line (row 7) and back, one cell at a time:
// the pointer shows on every cell of it.
std::pair<int, int> MotionCell(int i) {
  const int span = 60;
  const int k = i % (2 * span);
  return {10 + (k < span ? k : 2 * span - k), 7};
}

class Session {
 public:
  Session(Setup& s, Figures& f, bool launcher, int run)
      : s_(s), f_(f), launcher_(launcher), run_(run) {}

  // Brings the program to its main screen; false when it did not get there.
  bool Start(const std::vector<std::string>& wrapper = {}, double slow = 1) {
    const fs::path drive =
        s_.work / (std::string(launcher_ ? "kov" : "peer") + std::to_string(run_));
    CopyDrive(s_.templ, drive);
    std::vector<std::string> argv = wrapper;
    if (launcher_) {
      argv.push_back((s_.bin / "kov").string());
      argv.push_back("$LNPD");
      p_ = std::make_unique<PtyProgram>(argv, drive / "DUKE3D",
                                        std::vector<std::string>{"DOS_DRIVE_C=" + drive.string()});
      if (!p_->WaitFor([&] { return p_->Emu().Shows(kNoteLine); }, 30000 * slow)) {
        std::fprintf(stderr, "launcher_bench: the launcher's start-up note did not come\n");
        return false;
      }
      p_->Key('x');
    } else {
      const fs::path script = s_.work / "peer.steps";
      argv.push_back((s_.bin / "kov_peer").string());
      argv.push_back(script.string());
      p_ = std::make_unique<PtyProgram>(argv, s_.work, std::vector<std::string>{});
    }
    pointer_ = {s_.steps[0].step.Final().pointerCol, s_.steps[0].step.Final().pointerRow};
    step_ = 0;
    if (!Expect(10000 * slow, 0)) return false;
    mainAt_ = NowMs();
    p_->Quiet(200 * slow);
    return true;
  }

  double StartUpBeyondPausesMs() const {
    return mainAt_ - p_->StartedMs() - static_cast<double>(s_.steps[0].pausesMs);
  }

  PtyProgram& P() { return *p_; }

  // Waits until the screen shows the present step; false (and a note) when
  // it does not in time.
  bool Expect(double timeoutMs, double quietMs) {
    const View want = View::Of(FrameOf(s_.steps[step_].step, pointer_.first, pointer_.second));
    const bool ok =
        p_->WaitFor([&] { return p_->Emu().Shown().Differences(want) == 0; }, timeoutMs, quietMs);
    if (!ok) {
      ++f_.mismatches;
      const View got = p_->Emu().Shown();
      std::fprintf(stderr,
                   "launcher_bench: %s, step %zu: %d cells differ from the launcher's screen\n",
                   launcher_ ? "launcher" : "peer", step_, got.Differences(want));
      for (int row = 1; row <= kRows; ++row)
        if (got.Row(row) != want.Row(row))
          std::fprintf(stderr, "  row %2d shows |%s|\n         want |%s|\n", row,
                       got.Row(row).c_str(), want.Row(row).c_str());
    }
    return ok;
  }

  // The bytes that one event brings until its step is shown and the
  // program has gone quiet.
  double Apply(const Event& e) {
    const long long before = p_->Bytes();
    const double sent = NowMs();
    if (e.kind == Event::kKey) {
      p_->Key(static_cast<char>(e.key));
    } else {
      p_->Click(e.col, e.row);
      pointer_ = {e.col, e.row};
    }
    ++step_;
    Expect(5000, 150);
    lastLatencyMs_ = p_->FirstByteAfter(sent) - sent;
    if (run_ == 0) f_.pictures.push_back(p_->Emu().Shown());
    return static_cast<double>(p_->Bytes() - before);
  }
  double LastLatencyMs() const { return lastLatencyMs_; }

  double Repaint() {
    const long long before = p_->Bytes();
    ::kill(p_->Pid(), SIGWINCH);
    p_->WaitFor([] { return false; }, 0);
    p_->Quiet(250);
    Expect(3000, 0);
    return static_cast<double>(p_->Bytes() - before);
  }

  // Sends the motions, the last one included; the bytes they brought.
  double Motions(int n, double gapMs) {
    const long long before = p_->Bytes();
    for (int i = 0; i < n; ++i) {
      const auto [col, row] = MotionCell(i);
      p_->Motion(col, row);
      pointer_ = {col, row};
      const double until = NowMs() + gapMs;
      while (NowMs() < until) p_->Pump(until - NowMs());
    }
    Expect(5000, 200);
    return static_cast<double>(p_->Bytes() - before);
  }

  double IdleCpuPct(double seconds) {
    const double cpu0 = CpuNs(p_->Pid()), t0 = NowMs();
    const double end = t0 + seconds * 1000;
    while (NowMs() < end) p_->Pump(end - NowMs());
    const double cpu = CpuNs(p_->Pid()) - cpu0, wall = NowMs() - t0;
    return cpu0 < 0 ? -1 : 100.0 * cpu / (wall * 1e6);
  }

 private:
  Setup& s_;
  Figures& f_;
  bool launcher_;
  int run_;
  std::unique_ptr<PtyProgram> p_;
  std::pair<int, int> pointer_{1, 1};
  std::size_t step_ = 0;
  double mainAt_ = 0;
  double lastLatencyMs_ = -1;
};

// One run: the main screen, the repaints, the dialogs, the echoes, the
// motions; the idle figure in the first run.
void MeasureRun(Setup& s, Figures& f, bool launcher, int run, bool hardwareCounters) {
  Session ses(s, f, launcher, run);
  if (!ses.Start()) {
    ++f.mismatches;
    return;
  }
  if (launcher) {
    f.startupBeyondMs.push_back(ses.StartUpBeyondPausesMs());
    f.rssKb = std::max(f.rssKb, ProcStatusKb(ses.P().Pid(), "VmHWM:"));
  } else {
    f.rssKb = std::max(f.rssKb, ProcStatusKb(ses.P().Pid(), "VmHWM:"));
  }
  if (run == 0) {
    f.pictures.push_back(ses.P().Emu().Shown());
    f.idleCpuPct = ses.IdleCpuPct(s.idleSeconds);
  }
  f.repaint.push_back(ses.Repaint());
  const auto& ev = s.scenario.events;
  std::size_t i = 0;
  for (int d = 0; d < s.scenario.dialogs; ++d) {
    f.open.push_back(ses.Apply(ev[i++]));
    const double close = ses.Apply(ev[i++]);
    if (d == 0 && run == 0)
      f.firstClose = close;
    else
      f.close.push_back(close);
  }
  ses.Apply(ev[i++]);  // the name prompt
  for (int e = 0; e < kEchoes; ++e) {
    f.echo.push_back(ses.Apply(ev[i++]));
    f.echoLatencyMs.push_back(ses.LastLatencyMs());
  }
  ses.Apply(ev[i++]);  // Enter: the main screen again

  if (hardwareCounters) {
    InstructionCounter counter(ses.P().Pid());
    const double gap = 5;
    const double i0 = counter.Read(), t0 = NowMs();
    ses.P().Quiet(s.motions * gap);
    const double idle = counter.Read() - i0, idleMs = NowMs() - t0;
    const double i1 = counter.Read(), t1 = NowMs();
    f.motionBytes.push_back(ses.Motions(s.motions, gap) / s.motions);
    const double moving = counter.Read() - i1, movingMs = NowMs() - t1;
    const double per = (moving - idle * movingMs / idleMs) / s.motions;
    f.insnPerMotion = f.insnPerMotion < 0 ? per : std::min(f.insnPerMotion, per);
    f.insnHow = "hardware counters";
  } else {
    f.motionBytes.push_back(ses.Motions(s.motions, 5) / s.motions);
  }
}

// The peak RSS of a launcher that hashed the password: a first start that
// sets an empty one and passes the gate with it.
long RssAfterHash(Setup& s) {
  const fs::path drive = s.work / "kovhash";
  CopyDrive(s.templ, drive);
  fs::remove(drive / "DUKE3D" / "KOVSET.INI");
  PtyProgram p({(s.bin / "kov").string()}, drive / "DUKE3D", {"DOS_DRIVE_C=" + drive.string()});
  if (!p.WaitFor([&] { return p.Emu().Shows("Enter New Password"); }, 30000)) return -1;
  p.Key('\r');
  if (!p.WaitFor([&] { return p.Emu().Shows("Enter Password"); }, 30000)) return -1;
  p.Key('\r');
  if (!p.WaitFor([&] { return p.Emu().Shows(kNoteLine); }, 30000)) return -1;
  p.Key('x');
  if (!p.WaitFor([&] { return p.Emu().Shows("\"Esc\" = Exit"); }, 30000, 300)) return -1;
  return ProcStatusKb(p.Pid(), "VmHWM:");
}

// ---- Instructions through callgrind ------------------------------------------------

// Total instructions of the newest callgrind dump under dir.
double NewestDumpIr(const fs::path& dir, const std::string& prefix, fs::file_time_type after) {
  std::optional<fs::path> newest;
  fs::file_time_type best = after;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const auto t = fs::last_write_time(e.path());
    if (t > best) {
      best = t;
      newest = e.path();
    }
  }
  if (!newest) return -1;
  std::ifstream in(*newest);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
      return std::atof(line.substr(line.find(':') + 1).c_str());
  }
  return -1;
}

// Asks callgrind in the program to zero its counts or to dump them. The
// program may be asleep in a read: a byte it ignores wakes it.
bool Callgrind(PtyProgram& p, const char* what, bool wake) {
  const pid_t ctl = ::fork();
  if (ctl < 0) return false;
  if (ctl == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    const std::string pid = std::to_string(p.Pid());
    ::execlp("callgrind_control", "callgrind_control", what, pid.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  const double deadline = NowMs() + 30000;
  bool woke = false;
  const double wakeAt = NowMs() + 300;
  while (::waitpid(ctl, &status, WNOHANG) == 0) {
    if (NowMs() > deadline) {
      ::kill(ctl, SIGKILL);
      ::waitpid(ctl, &status, 0);
      return false;
    }
    if (wake && !woke && NowMs() > wakeAt) {
      p.Key('~');
      woke = true;
    }
    p.Pump(10);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double CallgrindPerMotion(Setup& s, Figures& f, bool launcher) {
  const fs::path dir = s.work / (launcher ? "cg-kov" : "cg-peer");
  fs::create_directories(dir);
  Session ses(s, f, launcher, 100);
  // Valgrind's own warnings (a system call it does not know) go to a log,
  // not onto the screen being measured.
  const std::vector<std::string> wrapper = {"valgrind", "--tool=callgrind", "--quiet",
                                            "--log-file=" + (dir / "valgrind.log").string(),
                                            "--callgrind-out-file=" + (dir / "cg.out").string()};
  if (!ses.Start(wrapper, 20)) return -1;
  ses.P().Quiet(1000);
  const double gap = 20;
  const bool wake = !launcher;
  auto window = [&](bool moving, double& ms) {
    if (!Callgrind(ses.P(), "-z", wake)) return -1.0;
    ses.P().Quiet(300);
    const auto mark = fs::file_time_type::clock::now();
    const double t0 = NowMs();
    if (moving)
      ses.Motions(s.motions, gap);
    else
      ses.P().Quiet(s.motions * gap + 200);
    if (!Callgrind(ses.P(), "-d", wake)) return -1.0;
    ms = NowMs() - t0;
    SleepMs(200);
    return NewestDumpIr(dir, "cg.out", mark);
  };
  double idleMs = 0, movingMs = 0;
  const double idle = window(false, idleMs);
  const double moving = window(true, movingMs);
  if (idle < 0 || moving < 0) return -1;
  return (moving - idle * movingMs / idleMs) / s.motions;
}

// ---- Output ---------------------------------------------------------------------------

std::string Num(double v, int decimals = 0) {
  if (v < 0) return "-";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  if (decimals == 0 && v >= 1000) {
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3)
      s.insert(static_cast<std::size_t>(i), ",");
  }
  return s;
}

std::string Ratio(double a, double b) {
  if (a < 0 || b <= 0) return "-";
  return Num(a / b, 2);
}

void Row(const std::string& name, const std::string& a, const std::string& b,
         const std::string& r) {
  std::printf("| %s | %s | %s | %s |\n", name.c_str(), a.c_str(), b.c_str(), r.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Setup s;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      s.idleSeconds = std::atof(argv[++i]);
    } else if (a == "--runs" && i + 1 < argc) {
      s.runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--no-valgrind") {
      s.valgrind = false;
    } else if (a == "--keep") {
      s.keep = true;
    } else {
      std::fprintf(stderr,
                   "usage: launcher_bench [--seconds N] [--runs N] [--no-valgrind] [--keep]\n");
      return 2;
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  s.bin = platform::testing::BinDir();
  s.source = platform::testing::SourceDir();
  for (const char* prog : {"kov", "kov_peer", "standin"})
    if (!fs::exists(s.bin / prog)) Fail("no " + std::string(prog) + " in " + s.bin.string());

  std::string tmpl = (fs::temp_directory_path() / "launcher_bench.XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) Fail("cannot make a work folder");
  s.work = tmpl;
  s.templ = s.work / "drive";
  fs::create_directories(s.templ);
  if (RunAndWait({"bash", (s.source / "demo" / "layout.sh").string(), s.templ.string(),
                  s.bin.string()}) != 0)
    Fail("demo/layout.sh failed");
  std::ofstream(s.templ / "DUKE3D" / "KOVSET.INI") << "PasswordBypass=on\r\n";

  // The launcher's screens from the headless machine, and the pauses of its
  // start-up.
  const int events = static_cast<int>(s.scenario.events.size());
  for (int i = 0; i <= events; ++i)
    s.steps.push_back(
        Headless(s.templ, s.work / "headless", s.scenario, i, i > 0 ? &s.steps.back() : nullptr));
  {
    std::vector<PeerStep> peerSteps;
    for (const auto& st : s.steps) peerSteps.push_back(st.step);
    if (!kovbench::WriteSteps((s.work / "peer.steps").string(), peerSteps))
      Fail("cannot write the peer's steps");
  }

  const bool hw = HardwareCountersWork();
  Figures kov, peer;
  std::fprintf(stderr, "launcher_bench: %d runs of each program, idle %.0f s ...\n", s.runs,
               s.idleSeconds);
  for (int run = 0; run < s.runs; ++run) {
    MeasureRun(s, kov, true, run, hw);
    MeasureRun(s, peer, false, run, hw);
  }
  kov.rssAfterHashKb = RssAfterHash(s);
  if (!hw && s.valgrind && RunAndWait({"valgrind", "--version"}, true) == 0) {
    std::fprintf(stderr, "launcher_bench: counting instructions with callgrind ...\n");
    kov.insnPerMotion = CallgrindPerMotion(s, kov, true);
    peer.insnPerMotion = CallgrindPerMotion(s, peer, false);
    kov.insnHow = peer.insnHow = "callgrind";
  }

  // The two screens, step by step, as the emulator shows them.
  int differing = 0;
  const std::size_t pictures = std::min(kov.pictures.size(), peer.pictures.size());
  for (std::size_t i = 0; i < pictures; ++i)
    differing += kov.pictures[i].Differences(peer.pictures[i]) != 0;

  std::printf(
      "Launcher (kov, terminal back end) and ncursesw peer on a pseudo-terminal, %dx%d, "
      "TERM=%s; median of %d runs\n\n",
      kCols, kRows, kTerm, s.runs);
  Row("figure", "launcher", "ncursesw", "ratio");
  std::printf("|---|---|---|---|\n");
  const double repK = Median(kov.repaint), repP = Median(peer.repaint);
  Row("full repaint of the main screen", Num(repK) + " B", Num(repP) + " B", Ratio(repK, repP));
  const double oK = Median(kov.open), oP = Median(peer.open), cK = Median(kov.close),
               cP = Median(peer.close);
  Row("dialog opens / closes",
      Num(oK) + " / " + Num(cK) + " B (" + Num(kov.firstClose) + " the first time)",
      Num(oP) + " / " + Num(cP) + " B (" + Num(peer.firstClose) + " the first time)",
      Ratio(oK, oP) + " / " + Ratio(cK, cP));
  const double eK = Median(kov.echo), eP = Median(peer.echo);
  Row("one echoed character", Num(eK) + " B", Num(eP) + " B", Ratio(eK, eP));
  const double lK = Median(kov.echoLatencyMs), lP = Median(peer.echoLatencyMs);
  Row("key to the echo's first byte", Num(lK, 2) + " ms", Num(lP, 2) + " ms", Ratio(lK, lP));
  Row("idle CPU, " + Num(s.idleSeconds) + " s", Num(kov.idleCpuPct, 3) + " %",
      Num(peer.idleCpuPct, 3) + " %", Ratio(kov.idleCpuPct, peer.idleCpuPct));
  const double mK = Median(kov.motionBytes), mP = Median(peer.motionBytes);
  Row("bytes per mouse motion event", Num(mK, 1) + " B", Num(mP, 1) + " B", Ratio(mK, mP));
  if (kov.insnPerMotion >= 0 || peer.insnPerMotion >= 0)
    Row("instructions per mouse motion event (" + kov.insnHow + ")",
        Num(kov.insnPerMotion / 1000, 1) + " k", Num(peer.insnPerMotion / 1000, 1) + " k",
        Ratio(kov.insnPerMotion, peer.insnPerMotion));
  else
    Row("instructions per mouse motion event", "not measurable here", "not measurable here", "-");
  Row("start-up beyond the " + Num(static_cast<double>(s.steps[0].pausesMs)) +
          " ms of mandated pauses (" + std::to_string(s.steps[0].pauses) + " pauses)",
      Num(Median(kov.startupBeyondMs), 1) + " ms", "-", "goal 20 ms");
  Row("peak RSS at the main screen",
      Num(static_cast<double>(kov.rssKb) / 1024, 1) + " MB (" +
          Num(static_cast<double>(kov.rssAfterHashKb) / 1024, 1) + " MB after the password hash)",
      Num(static_cast<double>(peer.rssKb) / 1024, 1) + " MB",
      Ratio(static_cast<double>(kov.rssKb), static_cast<double>(peer.rssKb)));
  std::printf(
      "\nScreens in the emulator: %s (%zu steps compared; %d not as the headless launcher "
      "drew them)\n",
      differing == 0 && pictures > 0 ? "identical, cell for cell" : "DIFFERENT", pictures,
      kov.mismatches + peer.mismatches);

  if (s.keep) {
    std::fprintf(stderr, "launcher_bench: the work folder stays at %s\n", s.work.c_str());
  } else {
    std::error_code ec;
    fs::remove_all(s.work, ec);
  }
  return differing == 0 && kov.mismatches + peer.mismatches == 0 ? 0 : 1;
}
