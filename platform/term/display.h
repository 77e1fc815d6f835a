// The screen model drawn on the terminal: only what changed since the last
// flush, the mouse pointer on top, the bell. A terminal smaller than the
// text mode shows the part of it that the view (view.h) follows; in place
// of the screen a notice while the terminal is too small for any view.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/screen.h"
#include "platform/term/mirror.h"
#include "platform/term/renderer.h"
#include "platform/term/tty.h"
#include "platform/term/view.h"

namespace platform {
class ScreenFont;
}

namespace platform::term {

class Display {
 public:
  explicit Display(const Tty& tty) : tty_(tty) {}
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // The glyphs drawn for the screen's bytes.
  void UseFont(const ScreenFont* font) { renderer_.UseFont(font); }
  // Draws as the terminal can: its colours, its charset, the lean way.
  void Configure();
  // The terminal's size as last looked at.
  void Place() { renderer_.Place(tty_.cols, tty_.rows); }
  // Where the screen's cell (1,1) stands on the terminal, less one: less
  // than 0 where a view shows a part of the screen.
  int OffsetCol(int cols) const {
    return renderer_.OffsetCol(tty_.cols > 0 ? std::min(cols, tty_.cols) : cols) - view_.Left();
  }
  int OffsetRow(int rows) const {
    return renderer_.OffsetRow(tty_.rows > 0 ? std::min(rows, tty_.rows) : rows) - view_.Top();
  }
  // Whether the terminal shows a screen of this mode (otherwise the notice).
  bool Fits(TextMode mode) const {
    return term::View::CanShow(tty_.cols, tty_.rows, mode.cols, mode.rows);
  }

  // Draws what changed on the screen and where the pointer moved (none:
  // not shown), and a bell rung meanwhile. True when bytes went out.
  bool Draw(Screen& screen, std::optional<PointerCell> pointer);
  // The next Draw draws the screen whole.
  void Invalidate() { renderer_.Invalidate(); }
  // The same after a change of the terminal (taken, resized, resumed):
  // the notice too is shown again where it is wanted.
  void DrawWhole() {
    renderer_.Invalidate();
    noticeShown_ = false;
  }
  // Whether anything was drawn since the last call.
  bool TakeDrew() {
    const bool drew = drew_;
    drew_ = false;
    return drew;
  }

  // The screen's rows 1 to lastRow as lines of text (see TermRenderer).
  std::string Lines(const Screen& screen, int lastRow) const {
    return renderer_.Lines(screen, lastRow);
  }
  // A mirror of the screen's size showing the screen as it is drawn now
  // and given back (the cursor at the screen's cursor).
  std::unique_ptr<ScreenMirror> Mirror(const Screen& screen) const;

 private:
  const Tty& tty_;
  TermRenderer renderer_;
  View view_;
  bool viewed_ = false;  // the last drawing showed a part of the screen
  bool noticeShown_ = false;
  TextMode noticeMode_;
  std::uint64_t lastRevision_ = 0;
  std::optional<PointerCell> lastPointer_;
  int lastBells_ = 0;
  bool drew_ = false;
};

}  // namespace platform::term
