// The one-line editor.
#include "textui/lineedit.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "platform/keys.h"

namespace textui {

namespace {

// The longest text a string can hold.
constexpr std::size_t kTextMax = 255;

int UpCase(int ch) {
  return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch;
}

// The bytes that may go into the value (already upper-cased).
bool Accepted(int ch) {
  // Leaves out 123 to 125 and takes 126. Key upper-cases first, so small letters arrive here as
  // capitals.
  return (ch >= 32 && ch <= 122) || ch == 126 || ch == 0x92 || ch == 0xE1 || ch == 0xE4;
}

// A negative count gives an empty string; cast unclamped, it would become a huge size.
std::string Blanks(long n) {
  return std::string(static_cast<std::size_t>(std::max(n, 0L)), ' ');
}

// Edits the caller's string directly through the reference. The character at pos stands in column
// x + pos, so cell x stays a blank margin: with x = 10 the first character is in column 11. Tail
// and the erasing rely on pos staying within its range.
struct Editor {
  platform::Platform& pf;
  int x, y;
  std::string& value;
  int max;
  int pos = 1;  // 1 .. length + 1

  int Length() const { return static_cast<int>(value.size()); }
  void Place() { pf.Crt().GotoXY(x + pos, y); }
  // The value from pos on, at most max characters.
  std::string Tail() const {
    return value.substr(static_cast<std::size_t>(pos - 1),
                        static_cast<std::size_t>(std::max(max, 0)));
  }
  void WriteAt(int col, std::string_view text) {
    pf.Crt().GotoXY(col, y);
    pf.Crt().Write(text);
  }

  // Needs pos > 1. The added blank wipes the last character, which the shorter text no longer
  // covers: "ABC" with pos 3 becomes "AC", and "C " is written from x + 2.
  void BackspaceStep() {
    --pos;
    value.erase(static_cast<std::size_t>(pos - 1), 1);
    WriteAt(x + pos, Tail() + " ");
    Place();
  }

  void Extended(int scan) {
    namespace key = platform::key;
    switch (scan) {
      case key::kLeft:
        if (pos > 1) --pos;
        break;
      case key::kRight:
        if (Length() >= pos) ++pos;
        break;
      case key::kHome:
        pos = 1;
        break;
      case key::kEnd:
        pos = Length() + 1;
        break;
      case key::kDel:
        // Deleting is a step right followed by a backspace, so pos ends where it was. Past the
        // last character nothing happens.
        if (Length() >= pos) {
          ++pos;
          BackspaceStep();
        }
        break;
      default:
        break;
    }
    Place();
  }

  void Insert(char ch) {
    const bool room = Length() < max && value.size() < kTextMax;
    if (!room) return;
    value.insert(static_cast<std::size_t>(pos - 1), 1, ch);
    WriteAt(x + pos, Tail());
    ++pos;
    Place();
  }

  // True when editing ends.
  bool Key(int ch) {
    if (ch == 0) {
      Extended(pf.ReadKey());
      return false;
    }
    ch = UpCase(ch);
    if (Accepted(ch)) {
      Insert(static_cast<char>(ch));
    } else if (ch == platform::key::kBackspace) {
      if (pos > 1) BackspaceStep();
    } else if (ch == platform::key::kEsc) {
      WriteAt(x + 1, Blanks(std::max(Length(), 1)));
      value.clear();
      pos = 1;
      return true;
    } else if (ch == platform::key::kEnter) {
      return true;
    }
    return false;
  }

  void Run() {
    WriteAt(x, Blanks(static_cast<long>(max) + 2));
    WriteAt(x + 1, value);
    pos = Length() + 1;
    Place();
    while (!Key(pf.ReadKey())) {
    }
    // Fills the field's max + 2 cells: with max 8 and "ABC" that is 1 + 3 + 6 = 10. A value longer
    // than max still gets one blank after it.
    WriteAt(x, " " + value + Blanks(std::max(static_cast<long>(max) - Length() + 1, 1L)));
    pf.Crt().WriteLn();
  }
};

}  // namespace

void EditLine(platform::Platform& pf, int x, int y, std::string& value, int max,
              EditColours colours) {
  if (colours == EditColours::kInstaller) {
    pf.Crt().TextColor(14);
    pf.Crt().TextBackground(4);
  }
  Editor ed{pf, x, y, value, max};
  ed.Run();
}

}  // namespace textui
