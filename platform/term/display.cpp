#include "platform/term/display.h"

#include <algorithm>
#include <string>

namespace platform::term {

namespace {

// What the user works with on the screen: the window of an open box, the
// pointer, and the cursor where it shows, or, while there is no pointer,
// where the program writes (text that scrolls up from the last row).
ViewFocus FocusOf(const Screen& screen, std::optional<PointerCell> pointer) {
  ViewFocus f;
  if (screen.WinLeft() > 1 || screen.WinTop() > 1 || screen.WinRight() < screen.Cols() ||
      screen.WinBottom() < screen.Rows())
    f.box = ViewBox{screen.WinLeft(), screen.WinTop(), screen.WinRight(), screen.WinBottom()};
  if (screen.CursorVisible() || !pointer)
    f.cursor = ViewCell{screen.CursorCol(), screen.CursorRow()};
  if (pointer) f.pointer = ViewCell{pointer->col, pointer->row};
  return f;
}

// The part of the frame the view shows, as a frame of the view's size; the
// cursor hidden where it is outside.
TermFrame Crop(const TermFrame& whole, const View& view) {
  TermFrame f;
  f.cols = view.Cols();
  f.rows = view.Rows();
  f.cells.reserve(static_cast<std::size_t>(f.cols) * static_cast<std::size_t>(f.rows));
  for (int row = 1; row <= f.rows; ++row)
    for (int col = 1; col <= f.cols; ++col)
      f.cells.push_back(whole.At(col + view.Left(), row + view.Top()));
  const int col = whole.cursorCol - view.Left(), row = whole.cursorRow - view.Top();
  const bool inside = col >= 1 && col <= f.cols && row >= 1 && row <= f.rows;
  f.cursorCol = std::clamp(col, 1, f.cols);
  f.cursorRow = std::clamp(row, 1, f.rows);
  f.cursorVisible = whole.cursorVisible && inside;
  return f;
}

}  // namespace

void Display::Configure() {
  renderer_.SetLook(tty_.caps.colors, tty_.caps.utf8 ? nullptr : &tty_.glyphs);
  renderer_.SetLean(true, tty_.caps.bce);
}

bool Display::Draw(Screen& screen, std::optional<PointerCell> pointer) {
  const TextMode need = screen.Mode();
  if (!Fits(need)) {
    if (!noticeShown_ || noticeMode_ != need) {
      // The size that a view needs.
      tty_.Out(EnlargeNotice(
          tty_.cols, tty_.rows,
          TextMode{std::min(need.cols, View::kMinCols), std::min(need.rows, View::kMinRows)}));
      noticeShown_ = true;
      noticeMode_ = need;
      renderer_.Invalidate();
    }
    return false;
  }
  noticeShown_ = false;
  const bool moved =
      view_.Follow(need.cols, need.rows, tty_.cols, tty_.rows, FocusOf(screen, pointer));
  const bool viewed = view_.Cols() < need.cols || view_.Rows() < need.rows;
  if (viewed != viewed_) renderer_.Invalidate();
  viewed_ = viewed;
  const bool samePointer =
      pointer.has_value() == lastPointer_.has_value() &&
      (!pointer || (pointer->col == lastPointer_->col && pointer->row == lastPointer_->row));
  if (!moved && renderer_.Valid() && screen.Revision() == lastRevision_ && samePointer &&
      screen.Bells() == lastBells_)
    return false;
  std::string out = viewed ? renderer_.Render(Crop(ComposeFrame(screen, pointer), view_))
                           : renderer_.Render(screen, pointer);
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
