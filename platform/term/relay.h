// A started program on a pseudo-terminal of ours, of the DOS screen's size:
// the bytes it writes go into a mirror of its screen, which is drawn on the
// real terminal where the DOS screen stands (its own pictures and questions
// go on to the terminal); the bytes the terminal sends (keys, mouse reports
// moved into the screen, answers to the program's questions) go to the
// program; a resize of the terminal draws the screen again at its new place.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exec/child_command.h"
#include "platform/term/mirror.h"

namespace platform::term {

struct RelayTerminal {
  int in = -1;               // what the terminal sends
  int out = -1;              // where the terminal is drawn
  int wake = -1;             // readable when the program's own signals want a look
  int cols = 80, rows = 25;  // the terminal's size
  int colors = 16;           // its colours
  bool utf8 = true;          // its charset is UTF-8
  bool bce = false;          // it erases with the background colour
  bool scrolls = false;      // it has a scrolling region (and scrolls it by a count)
  bool margins = false;      // and left and right margins
  // Called when wake was readable: the terminal's size, and whether it
  // changed.
  std::function<bool(int& cols, int& rows)> sizeChanged;
  // Called with the bytes that undo what the program set on the terminal
  // whenever they change (empty at the end), for a signal that ends us.
  std::function<void(std::string_view undo)> keepUndo;
  // Called when the user's suspend key (Ctrl+Z) stopped a program whose
  // terminal makes it a stop: the caller gives the terminal back and stops
  // with it, and takes the terminal again when continued. None: the key
  // goes to the program as it is.
  std::function<void()> suspend;
};

struct RelayOutcome {
  bool started = false;  // the program file was run
  bool hangup = false;   // the terminal went away meanwhile
  // What the terminal sent that the program never read (a key it only
  // looked at, keys typed ahead): the caller's to read, as on a PC, where
  // the keyboard buffer outlives the program.
  std::string unread;
};

// What goes to a relayed program, in order: what the user typed and what
// the relay answered for the terminal, kept apart, so that at the end only
// the user's keys go back as unread (an answer to a question the program
// never read is no one's key).
class ToProgram {
 public:
  void Add(std::string_view bytes, bool answer);
  bool Empty() const { return pending_.empty(); }
  // As much as fd takes now.
  void WriteTo(int fd);
  // Of unread, what the program's side held unread at its end (the end of
  // what went to it, or that changed by the line discipline), the user's
  // bytes; then those that never went.
  std::string UsersOf(std::string_view unread) const;

 private:
  struct Run {
    std::string bytes;
    bool answer;
  };
  void Sent(std::string_view bytes, bool answer);
  std::deque<Run> pending_, sent_;
  std::size_t sentBytes_ = 0;
};

// Starts the program on a new pseudo-terminal of the mirror's size (the DOS
// screen's) with childModes as its modes, relays until it ends, and gives
// back how it went. The terminal shows the program's screen where the DOS
// screen stands on it (see RelayView), and the mirror keeps that screen.
// The program's output is read a turn's share at a time, with the
// terminal's keys, its resizes and the program's end seen to between
// turns, and its screen drawn no more often than a terminal shows frames;
// what the program set on the terminal is undone when it ends.
// inChild runs in the child before the program (signal dispositions).
RelayOutcome RunRelayed(const ChildCommand& cmd, RelayTerminal& term, const termios& childModes,
                        ScreenMirror& mirror, void (*inChild)(void*), void* ctx);

}  // namespace platform::term
