// The terminal the program runs on: which one there is and what it can do,
// where keys come from and where the screen goes, its modes and its size.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string_view>

#include "platform/term/capabilities.h"
#include "platform/term/charset.h"

namespace platform::term {

// Where the program's keys come from.
enum class KeySource {
  kNone,      // nowhere: the first key read ends the program
  kTerminal,  // a terminal: its end is a hang-up
  kStream,    // standard input, a file or a pipe whose lines end in LF
};

// Writes all of n bytes to fd, as far as it takes them. Async-signal-safe.
void WriteAll(int fd, const char* p, std::size_t n);

class Tty {
 public:
  Tty() = default;
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  // Which terminal there is and what it can do. Standard output that is a
  // capable terminal is drawn on; one that is not (TERM=dumb, unknown) gets
  // plain lines; any other standard output gets plain lines until the
  // program first needs the keyboard, and then the terminal is drawn on.
  void Open();
  // Closes what Open opened.
  void Close();

  // Plain lines so far, and a terminal to draw on once keys are wanted.
  bool WillDraw() const { return !drawing && ttyFd >= 0 && caps.Draws(); }

  // Into the program's mode: raw keys, no echo, no flow control, of the
  // signal keys only interrupt and suspend (when there is a terminal to
  // read keys from).
  void SetRawModes() const;
  // The user's modes again; a terminal that has gone away takes them at
  // once, if at all.
  void SetUserModes() const;
  // For a program relayed on a terminal of ours: raw, and without output
  // processing.
  void SetRelayModes() const;

  // Writes bytes where the screen is drawn (nothing while it is not).
  void Out(std::string_view bytes) const;
  // The terminal's size, as it says now.
  void QuerySize();
  // Empties the self-pipe that the signal handlers write into.
  void DrainWake() const;

  bool drawing = false;        // the screen is drawn on the terminal
  bool plainTerminal = false;  // plain lines go to a terminal
  KeySource source = KeySource::kNone;
  bool linesEndInLf = false;  // keys come as lines that end in LF
  int ttyFd = -1;             // the controlling terminal, -1 when none
  int inFd = -1;
  int outFd = -1;
  int wakeRead = -1, wakeWrite = -1;
  Capabilities caps;
  GlyphTable glyphs;
  HighBytes highBytes{};
  bool haveModes = false;
  termios userModes{};
  termios rawModes{};
  bool taken = false;     // the terminal is in the program's mode
  bool inputEof = false;  // no more input can come
  bool mouseOn = false;   // mouse reports asked for
  int cols = 0, rows = 0;
};

}  // namespace platform::term
