// Turns the bytes a terminal sends into what the PC would have seen: key
// codes for the keyboard buffer and mouse states. Pure: fed bytes, gives
// events; the caller decides when a lone Esc has waited long enough.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mouse.h"

namespace platform {

struct InputEvent {
  // kReply: a terminal's answer to a query (the device status report
  // "ESC [ 0 n", the primary device attributes "ESC [ ? ... c", window
  // sizes "ESC [ 6 ; h ; w t", strings such as kitty's "ESC _ G ... ESC \"),
  // its bytes in key.
  enum class Kind { kKey, kMouse, kReply };
  Kind kind = Kind::kKey;
  // For a key: the bytes for the key buffer, one character code, or 0 and
  // the scan code of an extended key; whether Shift was held with it (as
  // the terminal tells for the cursor and editing keys).
  std::string key;
  bool shifted = false;
  // For the mouse: the cell under the pointer (1-based) and the buttons
  // held (bit 0 left, bit 1 right, bit 2 middle).
  MouseInput mouse;

  static InputEvent Key(int code) {
    return InputEvent{Kind::kKey, std::string(1, char(code)), false, {}};
  }
  static InputEvent Extended(int scan, bool shifted = false) {
    return InputEvent{Kind::kKey, std::string{'\0', char(scan)}, shifted, {}};
  }
  static InputEvent Mouse(int col, int row, int buttons) {
    return InputEvent{Kind::kMouse, {}, false, MouseInput{col, row, buttons}};
  }
  static InputEvent Reply(std::string_view bytes) {
    return InputEvent{Kind::kReply, std::string(bytes), false, {}};
  }
  bool operator==(const InputEvent& o) const {
    return kind == o.kind && key == o.key && shifted == o.shifted && mouse.col == o.mouse.col &&
           mouse.row == o.mouse.row && mouse.buttons == o.mouse.buttons;
  }
};

// Understands: plain and control characters (Backspace as 0x7F or 8 gives 8,
// Ctrl+letter 1..26), UTF-8 characters through the code page 437 table
// (characters it has not got, and those that would read as control codes,
// are passed over), CSI and SS3 key sequences with or without xterm
// modifiers (Shift is noted, the others are ignored), the Linux console's F1-F5, SGR
// (1006) and X10 mouse reports with the buttons held kept across reports
// (the wheel and the buttons 8 to 11 are ignored), the terminal's answers
// to queries as kReply, and other bracketed responses, which are dropped.
class InputParser {
 public:
  // lfIsEnter: a line feed counts as Enter (for keys read from a file or
  // pipe, whose lines end in LF); otherwise it is Ctrl+J (10).
  explicit InputParser(bool lfIsEnter = false) : lfIsEnter_(lfIsEnter) {}

  // A terminal whose charset has single bytes: each byte from 0x80 up is
  // the character the table gives (0: none), not a part of UTF-8. The
  // table must outlive the parser.
  void SetHighBytes(const std::array<char32_t, 128>* high) { high_ = high; }

  // Takes bytes and gives the events they complete. An incomplete sequence
  // at the end is kept for the next call.
  std::vector<InputEvent> Feed(std::string_view bytes);

  // True while the start of a sequence waits for its rest.
  bool Pending() const { return !buf_.empty(); }

  // No more bytes came within the Esc timeout: a lone Esc becomes key 27;
  // the incomplete rest of any other sequence is dropped.
  std::vector<InputEvent> Expire();

  int ButtonsHeld() const { return held_; }
  // The terminal stopped reporting the mouse for a while (another program
  // had it): no button is known to be held any more.
  void ForgetButtons() { held_ = 0; }

 private:
  // Takes one item from the front of buf_. Returns the bytes it used, or 0
  // when the item is not complete yet.
  std::size_t ParseOne(std::vector<InputEvent>& out);
  std::size_t ParseCsi(std::vector<InputEvent>& out);
  std::size_t ParseSs3(std::vector<InputEvent>& out);
  std::size_t ParseString(std::vector<InputEvent>& out);
  std::size_t ParseUtf8(std::vector<InputEvent>& out);
  void Plain(unsigned char c, std::vector<InputEvent>& out) const;
  void MouseReport(int code, int col, int row, bool release, std::vector<InputEvent>& out);

  std::string buf_;
  const std::array<char32_t, 128>* high_ = nullptr;
  int held_ = 0;
  bool lfIsEnter_ = false;
};

}  // namespace platform
