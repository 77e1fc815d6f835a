#include "platform/term/handover.h"

#include <unistd.h>

#include <csignal>

#include <utility>

#include "platform/term/renderer.h"
#include "platform/term/screen_handoff.h"

extern char** environ;

namespace platform::term {

std::vector<std::string> HostEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

Handover::Handover(const Screen& screen, bool relayed, std::vector<std::string>& env) {
  // A program on a terminal of ours finds the screen as we leave it.
  screen_ = relayed ? WriteScreenHandoff(screen) : -1;
  if (screen_ >= 0)
    env.push_back(std::string(kScreenHandoffVariable) + "=" + std::to_string(screen_));
  if (relayed) env.push_back(std::string(kRelayedVariable) + "=1");
  keys_ = relayed ? MakeKeysHandoff() : -1;
  if (keys_ >= 0) env.push_back(std::string(kKeysHandoffVariable) + "=" + std::to_string(keys_));
}

std::string Handover::KeysLeft() const {
  return keys_ >= 0 ? ReadKeysHandoff(keys_) : std::string();
}

void Handover::Close() {
  if (screen_ >= 0) ::close(screen_);
  if (keys_ >= 0) ::close(keys_);
  screen_ = keys_ = -1;
}

RelayOutcome RunOnRelay(const ChildCommand& child, Tty& tty, Signals& signals, ScreenMirror& mirror,
                        int screenCols, int screenRows, bool altScreen,
                        const std::function<void()>& sized, void (*inChild)(void*), void* ctx) {
  // The program on a terminal of ours: the real one relays, raw and
  // without output processing, and the mirror keeps what it shows.
  tty.SetRelayModes();
  signals.SetRaw(true);
  RelayTerminal rt;
  rt.in = tty.inFd;
  rt.out = tty.outFd;
  rt.wake = tty.wakeRead;
  rt.cols = tty.cols > 0 ? tty.cols : screenCols;
  rt.rows = tty.rows > 0 ? tty.rows : screenRows;
  rt.colors = tty.caps.colors;
  rt.utf8 = tty.caps.utf8;
  rt.bce = tty.caps.bce;
  rt.scrolls = tty.caps.scrolls;
  rt.margins = tty.caps.margins;
  rt.sizeChanged = [&](int& cols, int& rows) {
    tty.DrainWake();
    signals.ForgetResize();
    const int oldCols = tty.cols, oldRows = tty.rows;
    sized();
    cols = tty.cols;
    rows = tty.rows;
    return cols != oldCols || rows != oldRows;
  };
  rt.keepUndo = [&](std::string_view undo) { signals.KeepUndo(undo); };
  rt.suspend = [&] {
    // Stopped as by the key itself: the terminal given back (what the
    // program set on it undone, the user's modes and screen) until we are
    // continued; then the relay's modes and the screen it draws on again.
    ::raise(SIGTSTP);
    tty.SetRelayModes();
    if (altScreen) tty.Out(kEnterAltScreen);
    sized();
    rt.cols = tty.cols > 0 ? tty.cols : screenCols;
    rt.rows = tty.rows > 0 ? tty.rows : screenRows;
  };
  return RunRelayed(child, rt, tty.userModes, mirror, inChild, ctx);
}

}  // namespace platform::term
