#include "platform/term/display.h"

#include <string>

namespace platform::term {

void Display::Configure() {
  renderer_.SetLook(tty_.caps.colors, tty_.caps.utf8 ? nullptr : &tty_.glyphs);
  renderer_.SetLean(true, tty_.caps.bce);
}

bool Display::Draw(Screen& screen, std::optional<PointerCell> pointer) {
  const TextMode need = screen.Mode();
  const bool tooSmall =
      (tty_.cols > 0 && tty_.cols < need.cols) || (tty_.rows > 0 && tty_.rows < need.rows);
  if (tooSmall) {
    if (!noticeShown_ || noticeMode_ != need) {
      tty_.Out(EnlargeNotice(tty_.cols, tty_.rows, need));
      noticeShown_ = true;
      noticeMode_ = need;
      renderer_.Invalidate();
    }
    return false;
  }
  noticeShown_ = false;
  const bool samePointer =
      pointer.has_value() == lastPointer_.has_value() &&
      (!pointer || (pointer->col == lastPointer_->col && pointer->row == lastPointer_->row));
  if (renderer_.Valid() && screen.Revision() == lastRevision_ && samePointer &&
      screen.Bells() == lastBells_)
    return false;
  std::string out = renderer_.Render(screen, pointer);
  screen.ClearDirty();
  if (screen.Bells() != lastBells_) out += '\a';
  lastRevision_ = screen.Revision();
  lastPointer_ = pointer;
  lastBells_ = screen.Bells();
  if (out.empty()) return false;
  drew_ = true;
  tty_.Out(out);
  return true;
}

std::unique_ptr<ScreenMirror> Display::Mirror(const Screen& screen) const {
  const int cols = screen.Cols(), rows = screen.Rows();
  auto mirror = std::make_unique<ScreenMirror>(cols, rows, tty_.caps.utf8, &tty_.highBytes);
  TermRenderer r;
  r.SetLook(tty_.caps.colors, tty_.caps.utf8 ? nullptr : &tty_.glyphs);
  r.Place(cols, rows);
  mirror->Feed(r.Render(ComposeFrame(screen)));
  // And what giving the terminal back writes.
  mirror->Feed(
      LeaveSequence(tty_.mouseOn, screen.CursorCol(), screen.CursorRow(), tty_.caps.linuxConsole));
  return mirror;
}

}  // namespace platform::term
