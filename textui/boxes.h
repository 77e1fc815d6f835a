// Framed boxes, error and message boxes.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace textui {

using platform::Platform;

// The double-line frame's characters (code page 437).
namespace frame {
inline constexpr char kHorizontal = '\xCD';
inline constexpr char kVertical = '\xBA';
inline constexpr char kTopLeft = '\xC9';
inline constexpr char kBottomLeft = '\xC8';
inline constexpr char kTopRight = '\xBB';
inline constexpr char kBottomRight = '\xBC';
}  // namespace frame

// A filled box with a double-line frame, a title set into the top edge and a
// footer into the bottom edge (each cut to 30 characters). Leaves the window
// at (x1,y1)-(x2,y2+1), the colours at the frame's and the cursor after the
// footer.
void FrameBox(Platform& pf, int x1, int y1, int x2, int y2, int frameColor, int frameBack,
              int fillBack, std::string title, std::string footer);

// Cursor to (col,row) of the current window, colours set, text written.
void PutText(Platform& pf, int col, int row, int color, int back, std::string_view text);

// Light grey on the given background, the current window cleared.
void FillWindow(Platform& pf, int back);

// " Error " box with the message and the abort line; waits for one key.
// A message of 26 or more characters gives only the line "ERRMSG too long".
void ErrorBox(Platform& pf, int x1, int y1, int x2, int y2, std::string message);

// " Message " box; waits for one key. "MES too long" for 26 or more.
void MessageBox(Platform& pf, int x1, int y1, int x2, int y2, std::string message);

}  // namespace textui
