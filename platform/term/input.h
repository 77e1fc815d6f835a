// Keys, mouse reports and the terminal's answers, read from the terminal
// (and the console's mouse from gpm) and handed to the machine: keys into
// the keyboard buffer, mouse states to the driver; answers that no question
// waits for are let go.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/mouse.h"
#include "platform/term/gpm_mouse.h"
#include "platform/term/input_parser.h"
#include "platform/term/tty.h"

namespace platform::term {

// Where what the terminal sends goes.
class InputSink {
 public:
  // Key bytes for the keyboard buffer; shifted: Shift was held.
  virtual void TakeKeys(std::string_view bytes, bool shifted) = 0;
  // The mouse on a terminal cell (1-based) with the buttons held.
  virtual void TakeMouse(const MouseInput& terminalCell) = 0;
  // A signal came or the self-pipe woke the wait: a resize or a resume
  // wants drawing.
  virtual void Redraw() = 0;
  // The terminal has gone away (end of its input, an error on it).
  [[noreturn]] virtual void HangUp() = 0;
  // Ctrl+C came: a wait for input ends, for the program to take it.
  virtual bool Interrupted() const = 0;

 protected:
  ~InputSink() = default;
};

class Input {
 public:
  Input(Tty& tty, InputSink& sink) : tty_(tty), sink_(sink) {}
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Reads keys as the terminal sends them: lines that end in LF, the
  // single bytes of its charset.
  void Configure();

  // Waits up to timeoutMs (0: only a look, -1: no limit) for input and
  // takes what came. True when keys, mouse states or answers arrived. An
  // interrupt ends the wait.
  bool Pump(int timeoutMs);
  // Bytes of the terminal's that were read elsewhere (by the graphics
  // mode, or left unread by a program we started), taken as if read here.
  bool Feed(std::string_view bytes) { return Apply(parser_.Feed(bytes)); }

  // Asks the terminal for its status and reads until the answer: the
  // terminal answers in order, so every report it sent before it took the
  // order to stop has come by then. Keys among them stay ours when
  // keepKeys is set.
  void SwallowMouseReports(bool keepKeys);

  // No button is known to be held any more.
  void ForgetButtons() { parser_.ForgetButtons(); }
  // Whether keys or mouse states came since the last call.
  bool TakeArrived() {
    const bool arrived = arrived_;
    arrived_ = false;
    return arrived;
  }

  GpmMouse& Gpm() { return gpm_; }

 private:
  // Takes what the terminal sent: keys into the buffer, mouse states to
  // the driver, all of them; answers are let go. True when
  // anything came. The driver reports the buttons as they are
  // when the program polls, so a press and a release that both came
  // between two polls are no click.
  bool Apply(const std::vector<InputEvent>& events);

  Tty& tty_;
  InputSink& sink_;
  InputParser parser_;
  long long lastByteMs_ = 0;
  GpmMouse gpm_;
  bool arrived_ = false;  // keys or mouse states since the last look
};

}  // namespace platform::term
