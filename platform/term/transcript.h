// The screen's text as plain lines, for a program whose output is no
// terminal (or one that cannot place the cursor).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace platform::term {

// The program's text as plain lines, for an output that is no terminal:
// line feeds and moves of the cursor to another row end a line; a wrap at
// the window's edge does not. Ended lines are taken as they come, so that
// they stand before what a program started meanwhile writes. A drawing put
// together out of the order of its lines (a box, a form: a write above the
// line being written, or over it) is held back until it is final and then
// given as the rows it covers look on the screen.
class Transcript {
 public:
  void Observe(const Screen& s, std::string_view bytes, int col, int row);

  // The lines ended so far and not yet taken. A drawing out of order waits
  // for the final take (a key is wanted, a program starts, the program
  // ends); one that scrolled the screen meanwhile cannot be shown as rows
  // and goes as it was written.
  std::string TakeEnded(const Screen& s, bool final);
  // The line being written goes out as far as it is (a terminal that gets
  // plain lines, before a key is read): the rest follows when it ends, and
  // what a backspace takes back is rubbed out. A drawing out of order shows
  // whole at its final take instead.
  void ShowOpenLine();
  // Ends the line being written, if any.
  void EndOpenLine();
  // Text is about to go from the screen (see Screen::EraseObserver): what
  // was written before is final. A clear of the whole screen ends a drawing
  // out of order too, given as its rows look before they go.
  void Erasing(const Screen& s, bool wholeScreen);

 private:
  void EndLine();
  void PopChar();
  // The rows written on since the last take, as they look now.
  std::string TouchedRows(const Screen& s) const;

  // The rows written on since the last take.
  void Touch(int row);
  void ForgetRows();

  std::string sealed_;  // final before a clear of the screen, not taken yet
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

}  // namespace platform::term
