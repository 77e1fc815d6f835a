// What the relay fuzzer feeds any bytes into, shared with the test that
// replays every input that ever failed: a started program's screen relayed
// onto a larger terminal, in process. Both the program's screen and the
// terminal are libvterm screens; what the relay writes is read by the
// second, as a terminal would read it.
//
// The bytes are what the program writes, except where 0xFF begins an order:
//   FF 'f' x        first of all: x & 1 a terminal of single bytes (not
//                   UTF-8), (x >> 1) & 3 its colours (256, 16, 8, millions);
//                   what it cannot do: x & 8 erase with the background
//                   colour, x & 16 scroll a region, x & 32 margins (without
//                   the order it can all)
//   FF 'k' n BYTES  the terminal sends n bytes (keys, mouse reports)
//   FF 'r' c r      the terminal takes a size of 1-200 columns, 1-80 rows
//   FF 'e'          the program ends and its modes are given back; the
//                   same relay goes on with another (the next start)
// A 0xFF that begins no order is written as it is. A file of a program's
// whole output (a case of ../regressions) is an input as it is.
//
// What must hold, whatever the bytes: nothing crashes or hangs, the relay
// never leaves the terminal inside a sequence nor writes one the terminal
// would drop, its answers to the program are its own reports, and the
// terminal shows the program's screen cell for cell where it stands, with
// its background (looked at after a resize, at a program's end and at the
// end).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/term/charset.h"
#include "platform/term/mirror.h"
#include "platform/term/relay_view.h"
#include "platform/term/vt_tokenizer.h"

namespace relayfuzz {

using platform::term::RelayView;
using platform::term::ScreenMirror;
using platform::term::TermCell;
using platform::term::VtToken;
using platform::term::VtTokenizer;

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "relay fuzz: %s\n", what);
  std::abort();
}

// What the relay wrote for the terminal, read by the terminal's screen: no
// sequence dropped, none left open.
inline void Show(ScreenMirror& terminal, VtTokenizer& check, std::string_view out) {
  terminal.Feed(out);
  const std::size_t dropped = check.Dropped();
  check.Feed(out, [](const VtToken&) {});
  if (check.Dropped() != dropped) Fail("the relay wrote a sequence the terminal drops");
  if (check.Pending()) Fail("the relay left the terminal inside a sequence");
}

// Only cursor reports and size reports go to the program.
inline void CheckAnswers(std::string_view answers, bool utf8) {
  VtTokenizer t(utf8);
  t.Feed(answers, [](const VtToken& piece) {
    if (piece.kind != VtToken::Kind::kCsi || (piece.final != 'R' && piece.final != 't'))
      Fail("an answer to the program that is no report");
  });
  if (t.Pending() || t.Dropped() != 0) Fail("an answer cut short");
}

// The program's screen stands on the terminal at the view's place (in
// UTF-8: a terminal of single bytes gets stand-ins for what its charset
// has not got).
inline void CheckShown(const ScreenMirror& screen, const ScreenMirror& terminal,
                       const RelayView& view, int cols, int rows, bool utf8) {
  if (!utf8) return;
  if (cols < screen.Cols() || rows < screen.Rows()) return;  // the notice instead
  for (int row = 1; row <= screen.Rows(); ++row) {
    for (int col = 1; col <= screen.Cols(); ++col) {
      const TermCell want = screen.LookAt(col, row);
      const TermCell got = terminal.LookAt(col + view.OffsetCol(), row + view.OffsetRow());
      const char32_t w = want.chars[0] == 0 ? U' ' : want.chars[0];
      const char32_t g = got.chars[0] == 0 ? U' ' : got.chars[0];
      if (w != g) Fail("the terminal shows another cell than the program's screen");
      // The right half of a wide glyph keeps what libvterm had there
      // before: the glyph's left half shows its colours.
      if (want.chars[0] == TermCell::kWideRest) continue;
      // Half a wide glyph left behind shows as a plain blank (see LookAt),
      // whatever libvterm keeps of its colours.
      const int bg = screen.CellAt(col, row).attr & 0x70;
      if (want == TermCell{} && bg != 0) continue;
      if ((terminal.CellAt(col + view.OffsetCol(), row + view.OffsetRow()).attr & 0x70) != bg)
        Fail("the terminal shows a cell of the program's screen on another background");
    }
  }
}

inline void RunOnAnyInput(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  bool utf8 = true;
  int colors = 256;
  bool bce = true, scrolls = true, margins = true;
  if (size >= 3 && data[0] == 0xFF && data[1] == 'f') {
    utf8 = (data[2] & 1) == 0;
    constexpr int kColors[] = {256, 16, 8, 1 << 24};
    colors = kColors[(data[2] >> 1) & 3];
    bce = (data[2] & 8) == 0;
    scrolls = (data[2] & 16) == 0;
    margins = (data[2] & 32) == 0;
    at = 3;
  }
  const platform::term::HighBytes high = platform::term::HighBytesOf("ISO-8859-1");
  ScreenMirror screen(80, 25, utf8, utf8 ? nullptr : &high);
  // A terminal a little larger than the screen, which stands centred on it.
  int cols = 84, rows = 27;
  ScreenMirror terminal(cols, rows, utf8, utf8 ? nullptr : &high);
  VtTokenizer check(utf8);
  RelayView view(screen, colors, utf8, bce, scrolls, margins);
  // Both start blank, as the relay assumes the terminal shows the screen.
  Show(terminal, check, view.Start(cols, rows));

  std::string output;
  const auto flush = [&] {
    if (output.empty()) return;
    std::string answers;
    bool resized = false;
    Show(terminal, check, view.FromProgram(output, answers, resized));
    CheckAnswers(answers, utf8);
    output.clear();
  };
  while (at < size) {
    const std::uint8_t b = data[at++];
    if (b != 0xFF || at >= size) {
      output.push_back(static_cast<char>(b));
      continue;
    }
    const std::uint8_t order = data[at];
    if (order == 'k' && at + 1 < size) {
      flush();
      const std::size_t n = std::min<std::size_t>(data[at + 1], size - at - 2);
      const std::string sent(reinterpret_cast<const char*>(data + at + 2), n);
      at += 2 + n;
      view.FromTerminal(sent);
    } else if (order == 'r' && at + 2 < size) {
      flush();
      cols = data[at + 1] % 200 + 1;
      rows = data[at + 2] % 80 + 1;
      at += 3;
      terminal.Resize(cols, rows);
      Show(terminal, check, view.Place(cols, rows));
      CheckShown(screen, terminal, view, cols, rows, utf8);
    } else if (order == 'e') {
      flush();
      ++at;
      CheckShown(screen, terminal, view, cols, rows, utf8);
      Show(terminal, check, view.GiveBack());
    } else {
      output.push_back(static_cast<char>(b));
    }
  }
  flush();
  CheckShown(screen, terminal, view, cols, rows, utf8);
  Show(terminal, check, view.GiveBack());
}

}  // namespace relayfuzz
