#include "platform/term/input_parser.h"

#include <algorithm>
#include <optional>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace platform {

namespace {

// A sequence longer than this is no key or mouse report: it is dropped.
constexpr std::size_t kMaxSequence = 64;
// An answer string longer than this is dropped.
constexpr std::size_t kMaxReply = 4096;

bool IsParamByte(unsigned char c) {
  return c >= 0x30 && c <= 0x3F;
}
bool IsIntermediateByte(unsigned char c) {
  return c >= 0x20 && c <= 0x2F;
}
bool IsFinalByte(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}

// The numbers of a parameter string "1;5" (an empty field reads as def).
std::vector<int> Numbers(std::string_view params, int def) {
  std::vector<int> out;
  int value = -1;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 100000) value = 100000;
    } else if (c == ';' || c == ':') {
      out.push_back(value < 0 ? def : value);
      value = -1;
    } else {
      return {};
    }
  }
  out.push_back(value < 0 ? def : value);
  return out;
}

// Scan code of a "CSI n ~" key.
std::optional<int> TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return key::kHome;
    case 2:
      return key::kIns;
    case 3:
      return key::kDel;
    case 4:
    case 8:
      return key::kEnd;
    case 5:
      return key::kPgUp;
    case 6:
      return key::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return key::kF1 + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return key::kF1 + 5 + (n - 17);
    case 23:
      return key::kF11;
    case 24:
      return key::kF12;
    default:
      return std::nullopt;
  }
}

// Scan code of a cursor or function key given by a final letter (CSI or SS3).
std::optional<int> LetterKey(char c) {
  switch (c) {
    case 'A':
      return key::kUp;
    case 'B':
      return key::kDown;
    case 'C':
      return key::kRight;
    case 'D':
      return key::kLeft;
    case 'H':
      return key::kHome;
    case 'F':
      return key::kEnd;
    case 'P':
      return key::kF1;
    case 'Q':
      return key::kF1 + 1;
    case 'R':
      return key::kF1 + 2;
    case 'S':
      return key::kF1 + 3;
    default:
      return std::nullopt;
  }
}

// The mouse driver's bit for a terminal button number (0 left, 1 middle,
// 2 right).
int ButtonBit(int button) {
  switch (button) {
    case 0:
      return 1;
    case 1:
      return 4;
    case 2:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

std::vector<InputEvent> InputParser::Feed(std::string_view bytes) {
  buf_.append(bytes);
  std::vector<InputEvent> out;
  while (!buf_.empty()) {
    const std::size_t used = ParseOne(out);
    if (used == 0) break;
    buf_.erase(0, used);
  }
  return out;
}

std::vector<InputEvent> InputParser::Expire() {
  std::vector<InputEvent> out;
  if (buf_ == "\x1b") out.push_back(InputEvent::Key(key::kEsc));
  buf_.clear();
  return out;
}

std::size_t InputParser::ParseOne(std::vector<InputEvent>& out) {
  const auto c = static_cast<unsigned char>(buf_[0]);
  if (c == 0x1B) {
    if (buf_.size() < 2) return 0;
    if (buf_[1] == '[') return ParseCsi(out);
    if (buf_[1] == 'O') return ParseSs3(out);
    if (buf_[1] == '_' || buf_[1] == 'P' || buf_[1] == ']') return ParseString(out);
    // Esc followed by anything else: the Esc key on its own; the next
    // byte is read afresh.
    out.push_back(InputEvent::Key(key::kEsc));
    return 1;
  }
  if (c >= 0x80) return ParseUtf8(out);
  Plain(c, out);
  return 1;
}

void InputParser::Plain(unsigned char c, std::vector<InputEvent>& out) const {
  switch (c) {
    case 0x00:  // Ctrl+@ (Ctrl+2), an extended key on the PC
      out.push_back(InputEvent::Extended(3));
      return;
    case 0x7F:
      out.push_back(InputEvent::Key(key::kBackspace));
      return;
    case 0x0A:
      out.push_back(InputEvent::Key(lfIsEnter_ ? key::kEnter : 0x0A));
      return;
    default:
      out.push_back(InputEvent::Key(c));
      return;
  }
}

std::size_t InputParser::ParseUtf8(std::vector<InputEvent>& out) {
  const auto lead = static_cast<unsigned char>(buf_[0]);
  if (high_ != nullptr) {
    const char32_t cp = (*high_)[lead - 0x80];
    const std::optional<std::uint8_t> byte = cp != 0 ? cp437::FromUnicode(cp) : std::nullopt;
    if (byte && *byte >= 0x20 && *byte != 0x7F) out.push_back(InputEvent::Key(*byte));
    return 1;
  }
  std::size_t len = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    cp = lead & 0x07;
  } else {
    return 1;  // no lead byte: dropped
  }
  for (std::size_t i = 1; i < len; ++i) {
    if (i >= buf_.size()) return 0;
    const auto b = static_cast<unsigned char>(buf_[i]);
    if ((b & 0xC0) != 0x80) return i;  // broken: drop what came so far
    cp = (cp << 6) | (b & 0x3F);
  }
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  const bool invalid = cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
  if (overlong || invalid) return len;
  const std::optional<std::uint8_t> byte = cp437::FromUnicode(cp);
  if (byte && *byte >= 0x20 && *byte != 0x7F) out.push_back(InputEvent::Key(*byte));
  return len;
}

std::size_t InputParser::ParseCsi(std::vector<InputEvent>& out) {
  if (buf_.size() < 3) return 0;
  const char third = buf_[2];

  // X10 mouse report: ESC [ M and three bytes, each 32 more than its value.
  if (third == 'M') {
    if (buf_.size() < 6) return 0;
    const int code = static_cast<unsigned char>(buf_[3]) - 32;
    const int col = static_cast<unsigned char>(buf_[4]) - 32;
    const int row = static_cast<unsigned char>(buf_[5]) - 32;
    if (code >= 0 && col >= 1 && row >= 1) MouseReport(code, col, row, (code & 3) == 3, out);
    return 6;
  }

  // Linux console F1-F5: ESC [ [ A .. ESC [ [ E.
  if (third == '[') {
    if (buf_.size() < 4) return 0;
    const char c = buf_[3];
    if (c >= 'A' && c <= 'E') out.push_back(InputEvent::Extended(key::kF1 + (c - 'A')));
    return 4;
  }

  // Parameters, intermediates, final byte.
  std::size_t i = 2;
  while (i < buf_.size() && IsParamByte(static_cast<unsigned char>(buf_[i]))) ++i;
  const std::size_t paramsEnd = i;
  while (i < buf_.size() && IsIntermediateByte(static_cast<unsigned char>(buf_[i]))) ++i;
  if (i >= buf_.size()) return buf_.size() > kMaxSequence ? buf_.size() : 0;
  const auto fin = static_cast<unsigned char>(buf_[i]);
  if (!IsFinalByte(fin)) return i;  // broken: dropped, the odd byte is read afresh
  const std::string_view params = std::string_view(buf_).substr(2, paramsEnd - 2);
  const bool plainParams = paramsEnd == i;  // no intermediates
  const std::size_t used = i + 1;

  if (!params.empty() && params[0] == '<') {
    // SGR mouse report: ESC [ < code ; col ; row M (press, motion) or m (release).
    if (!plainParams || (fin != 'M' && fin != 'm')) return used;
    const std::vector<int> n = Numbers(params.substr(1), 0);
    if (n.size() == 3 && n[1] >= 1 && n[2] >= 1) MouseReport(n[0], n[1], n[2], fin == 'm', out);
    return used;
  }
  if (plainParams && fin == 'c' && !params.empty() && params[0] == '?') {
    out.push_back(InputEvent::Reply(std::string_view(buf_).substr(0, used)));
    return used;
  }
  if (!params.empty() && !(params[0] >= '0' && params[0] <= '9') && params[0] != ';')
    return used;  // other private responses (ESC [ > ...) are no keys
  if (!plainParams) return used;
  const std::vector<int> n = Numbers(params, 1);
  if (n.empty()) return used;
  // Device status ("ESC [ 0 n"), window sizes ("ESC [ 6 ; h ; w t").
  if (fin == 'n' || fin == 't') {
    out.push_back(InputEvent::Reply(std::string_view(buf_).substr(0, used)));
    return used;
  }

  // xterm's modifier parameter: 1 + the sum of Shift 1, Alt 2, Ctrl 4.
  const bool shifted = n.size() >= 2 && n[1] >= 2 && ((n[1] - 1) & 1) != 0;
  if (fin == '~') {
    if (const auto scan = TildeKey(n[0])) out.push_back(InputEvent::Extended(*scan, shifted));
  } else if (fin == 'Z') {
    out.push_back(InputEvent::Extended(15));  // Shift+Tab
  } else if (const auto scan = LetterKey(static_cast<char>(fin))) {
    out.push_back(InputEvent::Extended(*scan, shifted));
  }
  return used;
}

std::size_t InputParser::ParseString(std::vector<InputEvent>& out) {
  // ESC _ (APC), ESC P (DCS) or ESC ] (OSC), ended by ST (ESC \\) or BEL:
  // a terminal's answer (kitty graphics, XTGETTCAP, colours), never keys.
  for (std::size_t i = 2; i < buf_.size(); ++i) {
    if (buf_[i] == '\a' || (buf_[i] == '\\' && buf_[i - 1] == '\x1b')) {
      out.push_back(InputEvent::Reply(std::string_view(buf_).substr(0, i + 1)));
      return i + 1;
    }
  }
  return buf_.size() > kMaxReply ? buf_.size() : 0;
}

std::size_t InputParser::ParseSs3(std::vector<InputEvent>& out) {
  // ESC O, optional modifier digits, one letter.
  std::size_t i = 2;
  int modifier = 0;
  while (i < buf_.size() && ((buf_[i] >= '0' && buf_[i] <= '9') || buf_[i] == ';')) {
    modifier = buf_[i] == ';' ? 0 : std::min(modifier * 10 + (buf_[i] - '0'), 100);
    ++i;
  }
  const bool shifted = modifier >= 2 && ((modifier - 1) & 1) != 0;
  if (i >= buf_.size()) return buf_.size() > kMaxSequence ? buf_.size() : 0;
  const auto fin = static_cast<unsigned char>(buf_[i]);
  if (!IsFinalByte(fin)) {
    // Esc and then a capital O, typed fast.
    out.push_back(InputEvent::Key(key::kEsc));
    return 1;
  }
  if (const auto scan = LetterKey(static_cast<char>(fin))) {
    out.push_back(InputEvent::Extended(*scan, shifted));
  } else if (fin == 'M') {
    out.push_back(InputEvent::Key(key::kEnter));  // keypad Enter
  } else if (fin >= 'j' && fin <= 'y') {
    out.push_back(InputEvent::Key("*+,-./0123456789"[fin - 'j']));  // keypad
  } else if (fin == 'X') {
    out.push_back(InputEvent::Key('='));
  }
  return i + 1;
}

void InputParser::MouseReport(int code, int col, int row, bool release,
                              std::vector<InputEvent>& out) {
  // The wheel (64 and up) and the buttons 8 to 11 (128 and up), whose low
  // bits would read as the first three, are no buttons of the PC's mouse.
  if (code & (64 | 128)) return;
  // Bit 5 marks motion; a press and a drag both say the button is down.
  const int button = code & 3;
  if (button == 3) {
    held_ = 0;  // X10 release, or motion with no button down
  } else if (release) {
    held_ &= ~ButtonBit(button);
  } else {
    held_ |= ButtonBit(button);
  }
  out.push_back(InputEvent::Mouse(col, row, held_));
}

}  // namespace platform
