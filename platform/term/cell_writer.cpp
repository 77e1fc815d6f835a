/*
 * Ends a frame: puts around the drawn cells the sequences that take the terminal's cursor from
 * shown to want, using the position and jump count that MoveTo and Wrote kept while drawing.
 */
#include "platform/term/cell_writer.h"

#include "platform/term/renderer.h"

namespace platform {

std::string CellWriter::Goto(int col, int row) const {
  return CursorTo(col + ox_, row + oy_);
}

std::string CellWriter::Finish(std::string body, bool full, bool drawing, const CursorPlace& want,
                               CursorPlace& shown) {
  const bool endsThere = posKnown_ && col_ == want.col && row_ == want.row;
  // One jump whose writing ends at the wanted cell leaves the cursor visible; two, or one NoteJump
  // (which adds 2), hide a shown cursor while cells are drawn.
  const bool hide =
      full || (drawing && shown.visible && (jumps_ > 1 || (jumps_ == 1 && !endsThere)));
  std::string out;
  if (hide) {
    out.reserve(body.size() + 16);
    out += "\x1b[?25l";
    out += body;
  } else {
    out = std::move(body);
  }
  const bool cursorMoved =
      full || want.col != shown.col || want.row != shown.row || want.visible != shown.visible;
  if (drawing || cursorMoved) {
    if (!posKnown_ || col_ != want.col || row_ != want.row) {
      out += Goto(want.col, want.row);
      posKnown_ = true;
      col_ = want.col;
      row_ = want.row;
    }
    const bool wasHidden = hide || !shown.visible;
    if (want.visible && wasHidden) {
      out += "\x1b[?25h";
    } else if (!want.visible && !wasHidden) {
      out += "\x1b[?25l";
    }
  }
  shown = want;
  return out;
}

}  // namespace platform
