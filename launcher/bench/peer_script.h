// The screens the ncursesw peer replays, as the benchmark hands them over:
// one step per input event that changes the screen. A step holds the
// pictures the launcher shows on the way (each with the pause after it)
// and, last, the one it stays on: the cells (without the pointer), whether
// the pointer shows and where the cursor stands.
//
// The file is text:
//   kovpeer 2 <steps>
//   step <trigger> <a> <b> <pictures>
//   picture <pause ms> <pointer shown 0|1> <pointer col> <pointer row> <cursor col> <cursor row>
//           <cols> <rows>
//   <rows lines of cols cells, each four hex digits: byte, attribute>
// with the trigger "start" (the first step), "key" (a = the key's code) or
// "press" (the left button at a,b).
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace kovbench {

struct Picture {
  int pauseMs = 0;
  bool pointerShown = false;
  int pointerCol = 1, pointerRow = 1;
  int cursorCol = 1, cursorRow = 1;
  int cols = 80, rows = 25;
  std::vector<std::uint16_t> cells;  // byte << 8 | attribute, row by row

  std::uint16_t At(int col, int row) const {
    return cells[static_cast<std::size_t>((row - 1) * cols + col - 1)];
  }
  std::uint8_t Ch(int col, int row) const { return static_cast<std::uint8_t>(At(col, row) >> 8); }
  std::uint8_t Attr(int col, int row) const {
    return static_cast<std::uint8_t>(At(col, row) & 0xFF);
  }
  bool SameScreen(const Picture& o) const {
    return cells == o.cells && pointerShown == o.pointerShown && cursorCol == o.cursorCol &&
           cursorRow == o.cursorRow;
  }
};

struct PeerStep {
  std::string trigger = "start";
  int a = 0, b = 0;
  std::vector<Picture> pictures;  // the last one stays
  const Picture& Final() const { return pictures.back(); }
};

inline bool WriteSteps(const std::string& path, const std::vector<PeerStep>& steps) {
  std::ofstream out(path, std::ios::trunc);
  out << "kovpeer 2 " << steps.size() << "\n";
  for (const PeerStep& s : steps) {
    out << "step " << s.trigger << ' ' << s.a << ' ' << s.b << ' ' << s.pictures.size() << "\n";
    for (const Picture& p : s.pictures) {
      out << "picture " << p.pauseMs << ' ' << (p.pointerShown ? 1 : 0) << ' ' << p.pointerCol
          << ' ' << p.pointerRow << ' ' << p.cursorCol << ' ' << p.cursorRow << ' ' << p.cols << ' '
          << p.rows << "\n";
      for (int row = 1; row <= p.rows; ++row) {
        for (int col = 1; col <= p.cols; ++col) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "%04x", p.At(col, row));
          out << hex;
        }
        out << "\n";
      }
    }
  }
  out.flush();
  return static_cast<bool>(out);
}

inline bool ReadSteps(const std::string& path, std::vector<PeerStep>& steps) {
  std::ifstream in(path);
  std::string word;
  int version = 0;
  std::size_t count = 0;
  if (!(in >> word >> version >> count) || word != "kovpeer" || version != 2) return false;
  steps.clear();
  for (std::size_t i = 0; i < count; ++i) {
    PeerStep s;
    std::size_t pictures = 0;
    if (!(in >> word >> s.trigger >> s.a >> s.b >> pictures) || word != "step" || pictures == 0)
      return false;
    for (std::size_t k = 0; k < pictures; ++k) {
      Picture p;
      int shown = 0;
      if (!(in >> word >> p.pauseMs >> shown >> p.pointerCol >> p.pointerRow >> p.cursorCol >>
            p.cursorRow >> p.cols >> p.rows) ||
          word != "picture" || p.cols < 1 || p.rows < 1 || p.cols > 1000 || p.rows > 1000)
        return false;
      p.pointerShown = shown != 0;
      for (int row = 1; row <= p.rows; ++row) {
        std::string line;
        if (!(in >> line) || line.size() != static_cast<std::size_t>(p.cols) * 4) return false;
        for (std::size_t col = 0; col < static_cast<std::size_t>(p.cols); ++col)
          p.cells.push_back(
              static_cast<std::uint16_t>(std::stoul(line.substr(col * 4, 4), nullptr, 16)));
      }
      s.pictures.push_back(std::move(p));
    }
    steps.push_back(std::move(s));
  }
  return !steps.empty();
}

}  // namespace kovbench
