// The terminal machine: the screen drawn with escape sequences on /dev/tty,
// keys and mouse read from it in raw mode, programs started on a
// pseudo-terminal of ours whose screen the model takes over afterwards, and
// the terminal handed back in good order on every way out. Each of these is
// a part of its own beside this file; the machine hands each call to the
// part that does it.

#include "platform/term/terminal.h"

#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/exec/child_command.h"
#include "platform/exec/spawn.h"
#include "platform/font/font_file.h"
#include "platform/term/display.h"
#include "platform/term/handover.h"
#include "platform/term/host_memory.h"
#include "platform/term/input.h"
#include "platform/term/mouse_map.h"
#include "platform/term/pause_clock.h"
#include "platform/term/screen_handoff.h"
#include "platform/term/signals.h"
#include "platform/term/transcript.h"
#include "platform/term/tty.h"
#include "platform/video/terminal_video.h"

namespace platform {

namespace {

using term::KeySource;

// How long one mouse sample waits when nothing happens.
constexpr int kIdleSampleMs = 100;
constexpr std::int64_t kRelookNs = 1'000'000;

// The exit code of a program whose terminal went away, as a shell shows
// one that a hang-up ended.
constexpr int kHangUpCode = 128 + SIGHUP;
// The exit code of a program that wanted a key where none could come.
constexpr int kNoKeysCode = 1;

std::int64_t MonotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

class TerminalPlatform final : public Platform, private term::InputSink {
 public:
  TerminalPlatform(DosFs fs, TextMode mode, std::string name)
      : Platform(std::move(fs), mode), name_(std::move(name)) {
    // The character set of this terminal, as an earlier program loaded it.
    Font().Attach(OpenTerminalFontStore());
    display_.UseFont(&Font());
    tty_.Open();
    display_.Configure();
    input_.Configure();
    display_.Place();
    // The screen as the program that started this one left it.
    if (tty_.drawing) term::TakeHandedScreen(Crt());
    relayed_ = term::TakeRelayedMark();
    // Started from a shell, with no program of ours owning the screen, the
    // program draws on the alternate screen: the shell's comes back after.
    altScreen_ = !relayed_ && !tty_.caps.linuxConsole;
    keysBack_ = term::TakeKeysHandoff();
    if (!tty_.drawing)
      Crt().SetWriteObserver(&TerminalPlatform::ObserveWrite, this,
                             &TerminalPlatform::ObserveErase);
    signals_.Install(tty_);
    UpdateRescue();
    Take();
    if (tty_.drawing) {
      TerminalVideoHooks hooks{tty_.outFd, tty_.inFd, [this] { display_.Invalidate(); },
                               EnterSequence(true, false, altScreen_)};
      hooks.originCol = display_.OffsetCol(Crt().Cols()) + 1;
      hooks.originRow = display_.OffsetRow(Crt().Rows()) + 1;
      hooks.takeInput = [this](std::string_view bytes) { input_.Feed(bytes); };
      hooks.mouseInUse = [this] { return MouseInUse(); };
      hooks.tooSmall = [this] { return EnlargeNotice(tty_.cols, tty_.rows, TextMode{80, 25}); };
      Video().SetOutput(MakeTerminalVideo(std::move(hooks)));
    }
  }

  ~TerminalPlatform() override {
    Leave();
    tty_.Close();
  }

  // The last picture drawn and the terminal given back: every mode reset,
  // mouse reports off and those on their way swallowed, the cursor shown
  // where the program's cursor stands, the user's modes again. Done once;
  // later calls do nothing.
  void Leave() {
    if (left_) return;
    HostTitle("");
    Video().ShowText();
    Flush();
    if (!tty_.drawing) {
      transcript_.EndOpenLine();
      WriteTranscript(/*final=*/true);
    }
    const bool ownScreen = tty_.drawing && tty_.taken && altScreen_;
    Give(/*keepKeys=*/false, /*atExit=*/true);
    // Back on the terminal's own screen: what the program left above its
    // cursor stands there, as a DOS program's screen stays when it ends.
    if (ownScreen) {
      const int col = Crt().CursorCol(), row = Crt().CursorRow();
      tty_.Out(display_.Lines(Crt(), col > 1 ? row : row - 1));
    }
    // The keys not read are the caller's.
    const std::deque<std::uint8_t>& keys = KeyBuffer();
    term::WriteKeysHandoff(keysBack_, std::string(keys.begin(), keys.end()));
    keysBack_ = -1;
    signals_.Remove();
    left_ = true;
  }

  // The terminal on standard output cannot place the cursor, which a
  // screen needs: a line that says so, on standard error.
  bool CannotShowScreen() const {
    if (!tty_.plainTerminal) return false;
    const std::string text =
        name_ + " needs a terminal that can move its cursor; TERM=" + tty_.caps.term + " cannot\n";
    term::WriteAll(STDERR_FILENO, text.data(), text.size());
    return true;
  }

  DosVersion GetDosVersion() override { return DosVersion{6, 22}; }
  int ProcessorClass() override { return 486; }
  long MemAvailKb() override {
    // The host's available memory, seen through the 640 KB of a DOS machine.
    return term::HostAvailableKb(640);
  }
  long MaxAvailKb() override { return std::max(0L, MemAvailKb() - 16); }
  // The environment as a DOS program lists it.
  std::vector<std::string> Environment() override {
    return term::DosEnvironment(term::HostEnvironment(), tty_.caps.utf8, tty_.highBytes);
  }

  void Flush() override {
    if (!tty_.drawing) {
      WriteTranscript();
      return;
    }
    if (!tty_.taken) return;
    // The VGA picture owns the terminal until the text mode is back.
    if (Video().Graphics()) return;
    ServiceSignals();
    std::optional<PointerCell> pointer;
    if (MousePointerVisible()) {
      const MouseStatus m = MouseGetStatus();
      pointer = PointerCell{m.x / 8 + 1, m.y / 8 + 1};
    }
    if (display_.Draw(Crt(), pointer)) UpdateRescue();
  }

 protected:
  void WaitForKey() override {
    NeedKeyboard();
    pauses_.Break();
    if (!tty_.drawing && tty_.plainTerminal && KeyBuffer().empty()) {
      transcript_.ShowOpenLine();
      WriteTranscript(/*final=*/true);
    }
    while (KeyBuffer().empty() && !signals_.InterruptWaits()) {
      if (tty_.source == KeySource::kNone || tty_.inputEof) NoMoreKeys();
      input_.Pump(-1);
      Flush();  // the pointer follows the mouse while waiting
    }
  }

  void CheckInput() override {
    NeedKeyboard();
    // Just after a wait for input (a mouse sample) the terminal has had no
    // time to say more: the look is spared, so an idle loop that asks for
    // keys and samples the mouse in turn polls once a round.
    if (MonotonicNs() - lastLookNs_ < kRelookNs) return;
    input_.Pump(0);
    lastLookNs_ = MonotonicNs();
  }

  void SampleMouse() override {
    NeedKeyboard();
    Flush();
    const bool drew = display_.TakeDrew();
    const bool changed = input_.TakeArrived() || drew;
    // With nothing to read the driver's answer can only be what it was.
    if (tty_.source == KeySource::kNone || tty_.inputEof) NoMoreKeys();
    // One wait per sample: a look when something changed, else a wait
    // that input ends at once. A program that asked the clock since the
    // last sample may be timing something and gets its answer soon; one
    // that did not can only be waiting for input, and waits without limit
    // (a resize or a resume is still drawn meanwhile).
    const bool timing = ClockAsks() != clockAsksAtSample_ || tty_.inFd < 0;
    clockAsksAtSample_ = ClockAsks();
    input_.Pump(changed ? 0 : timing ? kIdleSampleMs : -1);
    lastLookNs_ = MonotonicNs();
    input_.TakeArrived();
  }

  bool HasMouse() override {
    if (!tty_.drawing && !tty_.WillDraw()) return false;
    term::GpmMouse& gpm = input_.Gpm();
    if (tty_.caps.linuxConsole && !gpm.IsOpen()) gpm.Open();
    return tty_.caps.mouse || gpm.IsOpen();
  }

  void HostDelay(int ms) override {
    // Input that comes meanwhile waits in the terminal; a resize or a
    // resume (their signals end the sleep) is drawn at once.
    const std::int64_t deadline = pauses_.Begin(MonotonicNs(), ms);
    const timespec until{static_cast<time_t>(deadline / 1'000'000'000),
                         static_cast<long>(deadline % 1'000'000'000)};
    for (;;) {
      pollfd p{tty_.wakeRead, POLLIN, 0};
      if (tty_.wakeRead >= 0 && ::poll(&p, 1, 0) > 0) {
        tty_.DrainWake();
        Flush();
      }
      // Ctrl+C cuts the pause short: the program takes it at its end.
      if (signals_.InterruptWaits()) return;
      const int r = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
      if (r != EINTR) return;
    }
  }

  // The title as the terminal allows: the one it had is kept on its stack
  // of titles (where it has one) and taken back.
  void HostTitle(const std::string& title) override {
    if (!tty_.drawing || tty_.caps.titleStart.empty()) return;
    if (title.empty()) {
      if (titlePushed_) tty_.Out("\x1b[23;2t");
      titlePushed_ = false;
      return;
    }
    std::string shown;
    for (char c : title) shown += (c >= ' ' && c < 0x7F) ? c : '?';
    if (!titlePushed_) tty_.Out("\x1b[22;2t");
    titlePushed_ = true;
    tty_.Out(tty_.caps.titleStart + shown + tty_.caps.titleEnd);
  }

  // A tone is the terminal's bell; the caller keeps its pause.
  void HostSound(int /*hz*/, int /*ms*/) override {
    if (tty_.drawing) tty_.Out("\a");
  }

  DateTime HostNow() override { return LocalDateTime(); }
  bool HostInterrupted() override { return signals_.TakeInterrupt(); }

  bool HostRun(const StartRecord& rec, const HostCommand& cmd) override {
    struct stat st {};
    if (cmd.fd >= 0 &&
        (::fstat(cmd.fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0)) {
      if (cmd.startError != nullptr) *cmd.startError = EACCES;
      return false;
    }
    std::vector<std::string> words;
    words.push_back(cmd.exe.string());
    words.insert(words.end(), cmd.args.begin(), cmd.args.end());
    std::vector<std::string> env = term::HostEnvironment();
    // The user's own shell gets the terminal itself, at its size, as a
    // shell escape does; every other program on the screen is relayed.
    const bool shellEscape = rec.kind == ProgramKind::kShell && tty_.drawing && tty_.taken;
    const bool relayed = tty_.drawing && tty_.taken && cmd.output.empty() && !shellEscape;
    term::Handover handover(Crt(), relayed, env);
    const ChildCommand child(cmd, std::move(words), std::move(env));

    // What the terminal has sent so far is ours (the release of the click
    // that started this, keys typed ahead), not the started program's.
    while (input_.Pump(0)) {
    }
    // Our text stands before the started program's.
    if (!tty_.drawing) {
      transcript_.EndOpenLine();
      WriteTranscript(/*final=*/true);
    }
    Flush();
    // The mirror starts as the terminal shows the screen now, without the
    // mouse pointer, which is ours and not the started program's.
    std::unique_ptr<term::ScreenMirror> mirror;
    if (relayed) {
      if (!Video().Graphics() && display_.Draw(Crt(), std::nullopt)) UpdateRescue();
      mirror = display_.Mirror(Crt());
    }
    Give(/*keepKeys=*/true, /*atExit=*/false, /*leaveAltScreen=*/shellEscape);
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
    if (relayed) {
      const term::RelayOutcome o = term::RunOnRelay(
          child, tty_, signals_, *mirror, Crt().Cols(), Crt().Rows(), altOn_,
          [this] { QuerySize(); }, &TerminalPlatform::InChild, this);
      started = o.started;
      hangup = o.hangup;
      // Keys the program left unread are ours now, as the keyboard buffer
      // outlives a program on a PC: first those it had taken in, then
      // those still on their way.
      PushKeyBytes(handover.KeysLeft());
      if (!o.unread.empty()) input_.Feed(o.unread);
      signals_.SetRaw(false);
      tty_.SetUserModes();
      if (!hangup) {
        // The screen model now holds what the program left.
        mirror->CopyInto(Crt(), 0, 0);
      }
    } else if (shellEscape) {
      // On the terminal's own screen, with the terminal as its standard
      // files; the screen is drawn again whole afterwards.
      started = SpawnAndWait(child, &TerminalPlatform::InShellChild, this);
    } else {
      // The program started as it is, on our own standard files (plain
      // lines).
      started = SpawnAndWait(child, &TerminalPlatform::InChild, this);
    }
    handover.Close();
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    if (hangup) HangUp();
    Take();
    ReleaseButtons();
    Flush();
    return started;
  }

 private:
  // ---- What the terminal sends ---------------------------------------------
  void TakeKeys(std::string_view bytes, bool shifted) override {
    // What is typed at the notice is lost, as the screen it was meant for
    // is not shown.
    if (AtNotice()) return;
    if (shifted && bytes.size() == 2 && bytes[0] == '\0') {
      PushExtendedKey(static_cast<unsigned char>(bytes[1]), true);
    } else {
      PushKeyBytes(bytes);
    }
  }
  void TakeMouse(const MouseInput& terminalCell) override {
    if (AtNotice()) return;
    SetPhysicalMouse(mouseMap_.Map(terminalCell, display_.OffsetCol(Crt().Cols()),
                                   display_.OffsetRow(Crt().Rows()), Crt().Cols(), Crt().Rows()));
  }
  void Redraw() override { Flush(); }
  bool Interrupted() const override { return signals_.InterruptWaits(); }

  // The terminal has gone (end of its input, an error on it): the program
  // ends as a hang-up ends it, its modes given back as far as they can be.
  [[noreturn]] void HangUp() override {
    tty_.inputEof = true;
    Give(/*keepKeys=*/false);
    tty_.drawing = false;
    tty_.outFd = -1;
    signals_.SetDrawFd(-1);
    Crt().SetWriteObserver(nullptr, nullptr);
    throw ProgramEnd{kHangUpCode};
  }

  // While another program had the terminal its mouse reports went to that
  // program, the release of the click that started it among them: as the
  // mouse driver would, count every button as released again.
  void ReleaseButtons() {
    input_.ForgetButtons();
    mouseMap_.Forget();
    const MouseStatus at = MouseGetStatus();
    SetPhysicalMouse({at.x / 8 + 1, at.y / 8 + 1, 0});
  }

  // In the started program's process: the signal dispositions this
  // program found when it started.
  static void InChild(void* ctx) { static_cast<TerminalPlatform*>(ctx)->signals_.RestoreInChild(); }
  // The same for the user's shell, whose standard files are the terminal.
  static void InShellChild(void* ctx) {
    auto* self = static_cast<TerminalPlatform*>(ctx);
    const int fd = self->tty_.ttyFd;
    if (fd >= 0) {
      for (int n = 0; n <= 2; ++n)
        if (fd != n) ::dup2(fd, n);
    }
    self->signals_.RestoreInChild();
  }

  // ---- Plain lines ---------------------------------------------------------
  // The plain lines ended so far, onto standard output; final where no more
  // drawing can come before the text is wanted.
  void WriteTranscript(bool final = false) {
    const std::string text = transcript_.TakeEnded(Crt(), final);
    if (!text.empty()) term::WriteAll(STDOUT_FILENO, text.data(), text.size());
  }

  static void ObserveWrite(void* ctx, std::string_view bytes, int col, int row) {
    auto* self = static_cast<TerminalPlatform*>(ctx);
    self->transcript_.Observe(self->Crt(), bytes, col, row);
  }
  static void ObserveErase(void* ctx, bool wholeScreen) {
    auto* self = static_cast<TerminalPlatform*>(ctx);
    self->transcript_.Erasing(self->Crt(), wholeScreen);
  }

  // The program wants the keyboard: from now on the screen is drawn on the
  // terminal, if there is one that can show it.
  void NeedKeyboard() {
    if (!tty_.WillDraw() || left_) return;
    transcript_.EndOpenLine();
    WriteTranscript(/*final=*/true);
    Crt().SetWriteObserver(nullptr, nullptr);
    tty_.drawing = true;
    tty_.outFd = tty_.ttyFd;
    signals_.SetDrawFd(tty_.outFd);
    tty_.taken = false;
    Take();
    Flush();
  }

  // No key can ever come: the program ends with a message that says why.
  [[noreturn]] void NoMoreKeys() {
    if (tty_.source == KeySource::kTerminal) HangUp();
    Flush();
    const std::string why = tty_.source == KeySource::kNone
                                ? ": no terminal to read keys from\n"
                                : ": no more keys, standard input has ended\n";
    const std::string text = name_ + why;
    term::WriteAll(STDERR_FILENO, text.data(), text.size());
    throw ProgramEnd{kNoKeysCode};
  }

  // ---- The terminal's modes ------------------------------------------------
  // Into the program's mode: raw keys, no echo, no flow control, no
  // signals from keys; every mode another program may have left reset,
  // cursor hidden, mouse reports on, the screen drawn whole.
  void Take() {
    tty_.SetRawModes();
    if (tty_.drawing) {
      tty_.mouseOn = tty_.caps.mouse;
      // Into the alternate screen before anything else moves the cursor
      // that it saves.
      tty_.Out((altScreen_ && !altOn_ ? std::string(kEnterAltScreen) : std::string()) +
               EnterSequence(tty_.mouseOn, tty_.caps.linuxConsole, altScreen_));
      altOn_ = altScreen_;
      QuerySize();
      display_.DrawWhole();
    }
    signals_.SetRaw(true);
    tty_.taken = true;
  }

  // Back to the user's mode; the screen stays as it is. Mouse reports that
  // were already on their way are swallowed: keys among them stay ours when
  // keepKeys is set.
  // A program of ours started on a terminal of ours leaves at its end what
  // it has not read to the program that started it, which reads it back.
  // leaveAltScreen: the terminal's own screen is shown meanwhile (for the
  // user's shell).
  void Give(bool keepKeys, bool atExit = false, bool leaveAltScreen = false) {
    if (!tty_.taken) return;
    signals_.SetRaw(false);
    if (tty_.drawing) {
      const AltScreen alt = !altScreen_                ? AltScreen::kNone
                            : atExit || leaveAltScreen ? AltScreen::kLeave
                                                       : AltScreen::kStay;
      tty_.Out(LeaveSequence(tty_.mouseOn, TermCol(Crt().CursorCol()), TermRow(Crt().CursorRow()),
                             tty_.caps.linuxConsole, alt));
      if (alt == AltScreen::kLeave) altOn_ = false;
      if (tty_.mouseOn && !(atExit && relayed_)) input_.SwallowMouseReports(keepKeys);
      tty_.mouseOn = false;
    }
    tty_.SetUserModes();
    tty_.taken = false;
  }

  // ---- Size and signals ----------------------------------------------------
  void QuerySize() {
    tty_.QuerySize();
    display_.Place();
  }

  // A resume takes the terminal again; both it and a resize draw the
  // screen whole at its new size.
  void ServiceSignals() {
    if (signals_.TakeResumed()) {
      // The stop gave the terminal its own screen back.
      if (tty_.drawing && tty_.taken) {
        tty_.Out((altScreen_ ? std::string(kEnterAltScreen) : std::string()) +
                 EnterSequence(tty_.mouseOn, tty_.caps.linuxConsole, altScreen_));
        altOn_ = altScreen_;
      }
      QuerySize();
      display_.DrawWhole();
    }
    if (signals_.TakeResized()) {
      const bool atNotice = AtNotice();
      QuerySize();
      // What was typed at the notice and not read yet is lost as well.
      if (atNotice && !AtNotice() && tty_.haveModes) ::tcflush(tty_.inFd, TCIFLUSH);
      display_.DrawWhole();
    }
  }

  // The terminal's cell of a screen cell (the nearest, outside the view).
  int TermCol(int col) const { return std::max(1, col + display_.OffsetCol(Crt().Cols())); }
  int TermRow(int row) const { return std::max(1, row + display_.OffsetRow(Crt().Rows())); }
  // The terminal shows the notice in place of the text screen.
  bool AtNotice() {
    return tty_.drawing && tty_.taken && !Video().Graphics() && !display_.Fits(Crt().Mode());
  }

  // The bytes a signal handler writes to give the terminal back; kept in
  // step with the program's cursor.
  void UpdateRescue() {
    signals_.KeepLeave(tty_.drawing, tty_.caps.mouse, tty_.caps.linuxConsole,
                       TermCol(Crt().CursorCol()), TermRow(Crt().CursorRow()), altScreen_);
  }

  std::string name_;  // the program's name, for messages
  term::Tty tty_;
  term::Signals signals_;
  term::Display display_{tty_};
  term::Input input_{tty_, *this};
  term::MouseMap mouseMap_;
  term::PauseClock pauses_;
  term::Transcript transcript_;
  bool relayed_ = false;    // started by a program of ours on its terminal
  bool altScreen_ = false;  // the program draws on the alternate screen
  bool altOn_ = false;      // the terminal shows its alternate screen
  int keysBack_ = -1;       // where the keys not read go back to that program
  bool left_ = false;
  bool titlePushed_ = false;     // the terminal's own title waits on its stack
  std::int64_t lastLookNs_ = 0;  // the end of the last look at the input
  std::uint64_t clockAsksAtSample_ = 0;
};

}  // namespace

int RunOnTerminal(int argc, char** argv, const ProgramEntry& entry, TextMode mode, ScreenUse use) {
  std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "program";
  if (const std::size_t slash = name.find_last_of('/'); slash != std::string::npos)
    name.erase(0, slash + 1);
  TerminalPlatform pf(DosFs::FromEnvironment(), mode, name);
  if (use == ScreenUse::kFullScreen && pf.CannotShowScreen()) {
    pf.Leave();
    return kFailedRun;
  }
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
