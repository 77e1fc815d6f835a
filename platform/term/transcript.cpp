/*
 * Turns the bytes a program writes to the screen into plain lines of UTF-8. Observe builds the
 * open line and moves it, once ended, to the pending text, which TakeEnded hands over. A write
 * that goes back above or left of the expected position switches to another source: the touched
 * rows are then read from the screen itself, unless it has scrolled. Erasing therefore has to run
 * while the old cells are still there.
 */
#include "platform/term/transcript.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/cp437.h"

namespace platform::term {

void Transcript::Observe(const Screen& s, std::string_view bytes, int col, int row) {
  if (known_ && (row < row_ || (row == row_ && col < col_))) outOfOrder_ = true;
  // After a line feed the open line is empty and justEnded_ is set, so moving from row 2 to row 5
  // adds no blank lines.
  if (known_ && row != row_ && (!line_.empty() || !justEnded_)) EndLine();
  // A write further right on its line: blanks up to it.
  const int at = col - s.WinLeft();
  // With the window's left edge at 1 and three cells written, a write at column 6 gives at = 5 and
  // adds two blanks.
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

std::string Transcript::TouchedRows(const Screen& s) const {
  std::string rows;
  for (int r = firstRow_; r <= lastRow_; ++r) {
    std::string line;
    for (int c = 1; c <= s.Cols(); ++c) line += cp437::ToUtf8(s.At(c, r).ch);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves an empty
    // line.
    rows += line.substr(0, line.find_last_not_of(' ') + 1) + '\n';
  }
  return rows;
}

void Transcript::Erasing(const Screen& s, bool wholeScreen) {
  if (!wholeScreen) {
    // A row deleted or inserted at the cursor: the line written there is
    // done, and what comes next starts afresh, wherever it stands.
    if (outOfOrder_) return;  // a part of the drawing
    EndOpenLine();
    // The next write is then compared with no earlier position, so it can't count as out of order.
    known_ = false;
    return;
  }
  // Everything so far is final as it stands now; what is written next at
  // the top of the cleared screen is a new drawing.
  if (outOfOrder_ && !scrolled_) {
    sealed_ += TouchedRows(s);
    line_.clear();
    shown_ = 0;
    cells_ = 0;
    justEnded_ = true;
  } else {
    EndOpenLine();
    sealed_ += text_;
  }
  text_.clear();
  ForgetRows();
}

std::string Transcript::TakeEnded(const Screen& s, bool final) {
  std::string sealed = std::exchange(sealed_, std::string());
  if (outOfOrder_ && !scrolled_) {
    if (!final) return sealed;
    std::string rows = sealed + TouchedRows(s);
    // The rows already hold this text as it looks on the screen; keeping it would give it out
    // twice.
    text_.clear();
    line_.clear();
    shown_ = 0;
    cells_ = 0;
    justEnded_ = true;
    ForgetRows();
    return rows;
  }
  ForgetRows();
  return sealed + std::exchange(text_, std::string());
}

void Transcript::ShowOpenLine() {
  if (outOfOrder_) return;
  text_ += line_.substr(shown_);
  shown_ = line_.size();
}

void Transcript::EndOpenLine() {
  if (!line_.empty()) EndLine();
}

void Transcript::EndLine() {
  text_ += line_.substr(std::min(shown_, line_.size()));
  text_ += '\n';
  line_.clear();
  shown_ = 0;
  cells_ = 0;
  justEnded_ = true;
}

void Transcript::PopChar() {
  // Drops the UTF-8 continuation bytes (10xxxxxx) first, then the lead byte, so a whole character
  // goes.
  while (!line_.empty() && (static_cast<unsigned char>(line_.back()) & 0xC0) == 0x80)
    line_.pop_back();
  if (!line_.empty()) line_.pop_back();
  if (shown_ > line_.size()) {
    text_ += "\b \b";
    shown_ = line_.size();
  }
}

void Transcript::Touch(int row) {
  firstRow_ = firstRow_ == 0 ? row : std::min(firstRow_, row);
  lastRow_ = std::max(lastRow_, row);
}

void Transcript::ForgetRows() {
  firstRow_ = lastRow_ = 0;
  outOfOrder_ = scrolled_ = false;
}

}  // namespace platform::term
