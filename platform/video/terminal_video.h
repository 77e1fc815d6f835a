// The VGA adapter in a terminal: mode 13h drawn as a picture (sixel or
// kitty where the terminal says it has them, else Unicode symbols), the
// retrace on the real clock with the frames paced by the terminal (one that
// cannot keep up gets fewer, never without the last), the text screen drawn
// whole again at mode 03h, and a request to grow for the 30-row mode.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/video/picture.h"
#include "platform/video/video.h"

namespace platform {

// What the terminal answered to the graphics queries.
struct TerminalGraphics {
  bool answered = false;     // the DA1 reply came
  bool sixel = false;        // DA1 lists 4
  bool kitty = false;        // the kitty query came back OK
  int cellW = 0, cellH = 0;  // from CSI 16 t; 0 when not told
  int colourRegisters = 0;   // the sixel colour registers (XTSMGRAPHICS); 0 when not told
};
// Reads the replies to the kitty query, CSI 16 t, XTSMGRAPHICS and DA1 from
// the bytes that came back (other bytes are passed over).
TerminalGraphics ParseGraphicsReplies(std::string_view bytes);
// The queries, the DA1 last so that its reply ends the wait.
std::string GraphicsQueries();
// Asked of a terminal that has sixels: how many colour registers it has
// (then DA1 again, to end the wait).
std::string SixelRegisterQuery();
// Sixels from the palette indices need a register for each of the 256
// palette entries; with fewer, chafa makes the sixels.
PictureEncoder EncoderFor(const TerminalGraphics& answers);

// The picture form for what the terminal answered, and, when it did not
// answer, for what chafa's terminal database guesses from the environment
// (TERM, COLORTERM ...).
PictureForm ChooseForm(const TerminalGraphics& answers, char** envp);

struct TerminalVideoHooks {
  int outFd = -1;  // the terminal's output
  int inFd = -1;   // its input: replies to the queries, keys
  // The text screen is drawn whole at the next flush.
  std::function<void()> redrawText;
  // The bytes that bring back the terminal's text-mode state (mouse reports
  // on), written when mode 03h is set.
  std::string textModeSequence;
  int originCol = 1, originRow = 1;  // where the 80x25 area stands
  // What came from the terminal while its answers were awaited: keys typed
  // meanwhile among the answers, for the keyboard.
  std::function<void(std::string_view)> takeInput;
  // Whether the program uses the mouse driver: its mouse reports then stay
  // on in the graphics mode (a move wakes a saver); for any other program a
  // report would count as a key that ends a fade.
  std::function<bool()> mouseInUse;
  // The bytes shown in place of a picture that the terminal is too small
  // for (a notice to enlarge it).
  std::function<std::string()> tooSmall;
};

std::unique_ptr<VideoOutput> MakeTerminalVideo(TerminalVideoHooks hooks);

}  // namespace platform
