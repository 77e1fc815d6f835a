// The terminal handed to a program we start: what a program of ours finds
// (the screen as we leave it, the mark that it runs on a terminal of ours, a
// handle for the keys it leaves unread), and the relay that runs it on a
// pseudo-terminal of ours while the mirror keeps what it shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/term/mirror.h"
#include "platform/term/relay.h"
#include "platform/term/signals.h"
#include "platform/term/tty.h"

namespace platform::term {

// The environment as the host keeps it, for the programs we start.
std::vector<std::string> HostEnvironment();

class Handover {
 public:
  // For a relayed start, the handles for the screen and the keys, named in
  // env; nothing otherwise.
  Handover(const Screen& screen, bool relayed, std::vector<std::string>& env);
  ~Handover() { Close(); }
  Handover(const Handover&) = delete;
  Handover& operator=(const Handover&) = delete;

  // The keys the started program took in and left unread.
  std::string KeysLeft() const;
  // The handles closed (the program has ended).
  void Close();

 private:
  int screen_ = -1;
  int keys_ = -1;
};

// Runs the program relayed: the terminal raw and without output processing
// meanwhile (the user's modes are the program's), its size changes passed
// on. sized looks at the terminal's size again, for a resize meanwhile.
// The suspend key stops the program and us with it (a program that takes
// it as a key gets it); continued, the screen is drawn again, on the
// alternate screen where altScreen is set. Afterwards the terminal is still
// in the relay's modes.
RelayOutcome RunOnRelay(const ChildCommand& child, Tty& tty, Signals& signals, ScreenMirror& mirror,
                        int screenCols, int screenRows, bool altScreen,
                        const std::function<void()>& sized, void (*inChild)(void*), void* ctx);

}  // namespace platform::term
