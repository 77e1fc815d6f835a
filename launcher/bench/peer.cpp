// kov_peer: the launcher's screens drawn by an ordinary ncursesw program, as
// the yardstick of the launcher's benchmark. It replays the steps the
// benchmark gives it (see peer_script.h): it draws the first, and each
// input event that a step names (a key, a press of the left button) brings
// the next one, with the pictures the launcher shows on the way and their
// pauses. Every mouse report moves the pointer cell, drawn as the
// launcher draws it (foreground and background swapped), and a resize
// signal repaints the whole screen, as Ctrl+L would.
//
// Usage: kov_peer STEPS_FILE
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "launcher/bench/peer_script.h"
#include "platform/cp437.h"
#include "platform/term/renderer.h"

namespace {

// PC colour order (blue = 1, red = 4) into the terminal's (red = 1, blue = 4).
short Ansi(int pc) {
  const short low = static_cast<short>(platform::AnsiFromPc(pc & 7));
  return static_cast<short>(pc >= 8 ? low + 8 : low);
}

short PairOf(std::uint8_t attr) {
  return static_cast<short>(1 + (attr & 0x0F) + 16 * ((attr >> 4) & 0x07));
}

void InitPairs() {
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg)
      init_pair(PairOf(static_cast<std::uint8_t>(fg | bg << 4)), Ansi(fg), Ansi(bg));
}

void PutCell(int col, int row, std::uint8_t ch, std::uint8_t attr) {
  wchar_t text[2] = {static_cast<wchar_t>(platform::cp437::ToUnicode(ch)), L'\0'};
  cchar_t cc{};
  setcchar(&cc, text, (attr & 0x80) != 0 ? A_BLINK : A_NORMAL, PairOf(attr), nullptr);
  mvadd_wch(row - 1, col - 1, &cc);
}

struct Peer {
  std::vector<kovbench::PeerStep> steps;
  std::size_t current = 0;
  int pointerCol = 1, pointerRow = 1;

  const kovbench::Picture* shown = nullptr;

  void DrawCell(int col, int row) {
    const kovbench::Picture& s = *shown;
    if (col < 1 || row < 1 || col > s.cols || row > s.rows) return;
    std::uint8_t attr = s.Attr(col, row);
    if (s.pointerShown && col == pointerCol && row == pointerRow)
      attr = platform::PointerAttr(attr);
    PutCell(col, row, s.Ch(col, row), attr);
  }

  void Show() {
    move(shown->cursorRow - 1, shown->cursorCol - 1);
    refresh();
  }

  // The step's pictures in turn, each held for its pause.
  void DrawStep() {
    for (const kovbench::Picture& p : steps[current].pictures) {
      shown = &p;
      for (int row = 1; row <= p.rows; ++row)
        for (int col = 1; col <= p.cols; ++col) DrawCell(col, row);
      Show();
      if (p.pauseMs > 0) napms(p.pauseMs);
    }
  }

  void MovePointer(int col, int row) {
    if (col == pointerCol && row == pointerRow) return;
    const int oldCol = pointerCol, oldRow = pointerRow;
    pointerCol = col;
    pointerRow = row;
    if (!shown->pointerShown) return;
    DrawCell(oldCol, oldRow);
    DrawCell(col, row);
    Show();
  }

  void Advance() {
    ++current;
    DrawStep();
  }

  bool Next(const char* trigger) const {
    return current + 1 < steps.size() && steps[current + 1].trigger == trigger;
  }

  void OnKey(int key) {
    if (Next("key") && steps[current + 1].a == key) Advance();
  }

  void OnMouse(const MEVENT& ev) {
    MovePointer(ev.x + 1, ev.y + 1);
    if ((ev.bstate & BUTTON1_PRESSED) != 0 && Next("press")) Advance();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kov_peer STEPS_FILE\n");
    return 2;
  }
  Peer peer;
  if (!kovbench::ReadSteps(argv[1], peer.steps)) {
    std::fprintf(stderr, "kov_peer: cannot read the steps in %s\n", argv[1]);
    return 1;
  }
  peer.pointerCol = peer.steps[0].Final().pointerCol;
  peer.pointerRow = peer.steps[0].Final().pointerRow;

  std::setlocale(LC_ALL, "");
  initscr();
  if (has_colors()) start_color();
  if (!has_colors() || COLORS < 16) {
    endwin();
    std::fprintf(stderr, "kov_peer: the terminal needs 16 colours\n");
    return 1;
  }
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  mouseinterval(0);
  mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
  // Any motion, as the launcher asks for it.
  std::fputs("\x1b[?1003h", stdout);
  std::fflush(stdout);
  InitPairs();
  peer.DrawStep();

  for (;;) {
    const int key = getch();
    if (key == ERR) continue;
    if (key == KEY_RESIZE) {
      clearok(curscr, TRUE);
      peer.Show();
    } else if (key == KEY_MOUSE) {
      MEVENT ev{};
      if (getmouse(&ev) == OK) peer.OnMouse(ev);
    } else if (key == 0x11) {  // Ctrl+Q
      break;
    } else {
      peer.OnKey(key);
    }
  }
  std::fputs("\x1b[?1003l", stdout);
  endwin();
  return 0;
}
