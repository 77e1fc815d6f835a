// Framed boxes, error and message boxes.
#include "textui/boxes.h"

#include "textui/suite.h"

namespace textui {

namespace {

using namespace frame;

// Title and footer are set into the frame with at most this many characters.
constexpr std::size_t kFrameTextMax = 30;
// A box message holds at most this many characters.
constexpr std::size_t kMessageMax = 25;

void PutChar(Platform& pf, int col, int row, int color, int back, char ch) {
  PutText(pf, col, row, color, back, std::string_view(&ch, 1));
}

// The common body of the error and message boxes; false when the message
// was refused as too long.
bool MessageFrame(Platform& pf, int x1, int y1, int x2, int y2, const std::string& message,
                  std::string_view tooLong, std::string title) {
  auto& crt = pf.Crt();
  if (message.size() > kMessageMax) {
    crt.WriteLn(tooLong);
    return false;
  }
  FrameBox(pf, x1, y1, x2, y2, 0, 4, 0, std::move(title), " Press a Key ");
  crt.TextBackground(0);
  crt.TextColor(4);
  crt.GotoXY(3, 3);
  crt.Write(message);
  return true;
}

}  // namespace

void FrameBox(Platform& pf, int x1, int y1, int x2, int y2, int frameColor, int frameBack,
              int fillBack, std::string title, std::string footer) {
  auto& crt = pf.Crt();
  if (title.size() > kFrameTextMax) title.resize(kFrameTextMax);
  if (footer.size() > kFrameTextMax) footer.resize(kFrameTextMax);

  crt.Window(x1, y1, x2, y2);
  FillWindow(pf, fillBack);
  // The extra row keeps the bottom-right corner from scrolling the box; at
  // the screen's last row the request is refused and the corner scrolls.
  crt.Window(x1, y1, x2, y2 + 1);

  const int w = x2 - x1 + 1;
  const int h = y2 - y1 + 1;
  const int fc = frameColor;
  const int fb = frameBack;
  for (int c = 2; c <= w - 1; ++c) PutChar(pf, c, 1, fc, fb, kHorizontal);
  for (int r = 2; r <= h - 1; ++r) PutChar(pf, 1, r, fc, fb, kVertical);
  for (int r = 2; r <= h - 1; ++r) PutChar(pf, w, r, fc, fb, kVertical);
  for (int c = 2; c <= w - 1; ++c) PutChar(pf, c, h, fc, fb, kHorizontal);
  PutChar(pf, 1, 1, fc, fb, kTopLeft);
  PutChar(pf, 1, h, fc, fb, kBottomLeft);
  PutChar(pf, w, 1, fc, fb, kTopRight);
  PutChar(pf, w, h, fc, fb, kBottomRight);
  const int titleCol = (w - static_cast<int>(title.size())) / 2;
  PutText(pf, titleCol, 1, fc, fb, title);
  PutText(pf, 3, h, fc, fb, footer);
}

void PutText(Platform& pf, int col, int row, int color, int back, std::string_view text) {
  auto& crt = pf.Crt();
  crt.GotoXY(col, row);
  crt.TextColor(color);
  crt.TextBackground(back);
  crt.Write(text);
}

void FillWindow(Platform& pf, int back) {
  auto& crt = pf.Crt();
  crt.TextColor(7);
  crt.TextBackground(back);
  crt.ClrScr();
}

void ErrorBox(Platform& pf, int x1, int y1, int x2, int y2, std::string message) {
  if (!MessageFrame(pf, x1, y1, x2, y2, message, "ERRMSG too long", " Error ")) return;
  pf.Crt().GotoXY(4, 4);
  pf.Crt().Write(AbortLineBox());
  pf.ReadKey();
}

void MessageBox(Platform& pf, int x1, int y1, int x2, int y2, std::string message) {
  if (!MessageFrame(pf, x1, y1, x2, y2, message, "MES too long", " Message ")) return;
  pf.ReadKey();
}

}  // namespace textui
