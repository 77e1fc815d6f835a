// The signals a terminal program answers: one that ends the program gives
// the terminal back first and then goes on to the action that was in place
// before (a sanitizer's, which reports the crash, or the default); an
// interrupt (Ctrl+C) is noted for the program to take (a second one that
// comes before it was taken ends the program as the others do); a stop
// gives the terminal back and a resume takes it again; a resize, a resume
// and an interrupt are noted for the next flush and wake the wait for input
// (through the terminal's self-pipe).
#pragma once

#include <signal.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <string_view>

#include "platform/term/tty.h"

namespace platform::term {

class Signals {
 public:
  // How many signals are answered.
  static constexpr std::size_t kCount = 12;

  Signals();
  Signals(const Signals&) = delete;
  Signals& operator=(const Signals&) = delete;

  // The handlers in place for this terminal (where it is drawn, its modes,
  // its self-pipe), the terminal counted as not yet taken.
  void Install(const Tty& tty);
  // The dispositions found at Install back again.
  void Remove();
  // In a started program's process: the dispositions this program found
  // when it started. Async-signal-safe.
  void RestoreInChild() const;

  // Whether the terminal is in the program's mode, which a handler must
  // give back.
  void SetRaw(bool raw);
  // Where the screen is drawn now (-1: nowhere).
  void SetDrawFd(int fd);
  // The bytes a handler writes to give the terminal back: all modes reset,
  // the cursor shown at col,row (the screen's cursor on the terminal), or,
  // for a program that draws on the alternate screen, the terminal's own
  // screen back with its cursor.
  void KeepLeave(bool drawing, bool mouse, bool linuxConsole, int col, int row, bool altScreen) {
    // The bytes depend only on these: built again only when they change.
    const std::array<int, 6> key{drawing ? 1 : 0,  mouse ? 1 : 0, linuxConsole ? 1 : 0, col, row,
                                 altScreen ? 1 : 0};
    if (leaveKnown_ && key == leaveKey_) return;
    leaveKnown_ = true;
    leaveKey_ = key;
    WriteLeave(drawing, mouse, linuxConsole, col, row, altScreen);
  }

  // Bytes a handler writes first, before those that give the terminal back:
  // what undoes a relayed program's settings of the terminal itself (its
  // title, key modes, colours). Empty: none.
  void KeepUndo(std::string_view bytes);

  // A resume or a resize came since the last look (each told once).
  bool TakeResumed() { return Take(*resumed_); }
  bool TakeResized() { return Take(*resized_); }
  // An interrupt came and was not taken yet; taken (told once).
  bool InterruptWaits() const { return *interrupted_ != 0; }
  bool TakeInterrupt() { return Take(*interrupted_); }
  // Both forgotten (a relayed program's size was looked at meanwhile).
  void ForgetResize() {
    *resized_ = 0;
    *resumed_ = 0;
  }

 private:
  static bool Take(volatile std::sig_atomic_t& flag) {
    if (!flag) return false;
    flag = 0;
    return true;
  }
  void WriteLeave(bool drawing, bool mouse, bool linuxConsole, int col, int row, bool altScreen);

  struct sigaction old_[kCount] = {};
  bool leaveKnown_ = false;
  std::array<int, 6> leaveKey_{};
  // What the handlers set.
  volatile std::sig_atomic_t* resized_;
  volatile std::sig_atomic_t* resumed_;
  volatile std::sig_atomic_t* interrupted_;
};

}  // namespace platform::term
