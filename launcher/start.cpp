#include "launcher/start.h"

#include <string>

#include "textui/boxes.h"
#include "textui/suite.h"

namespace kov {

namespace {

// The widest text the refusal box holds.
constexpr std::size_t kLineMax = 56;

std::string Cut(std::string s) {
  if (s.size() > kLineMax) s.resize(kLineMax);
  return s;
}

}  // namespace

// The error box's colours and form, wide enough for the reason: its lines
// (the reason, and what to do where it says), the program, the abort line.
void RefusalBox(Kov& k, const std::string& why, const std::string& program) {
  textui::FrameBox(k.pf, 10, 10, 70, 16, 0, 4, 0, " Error ", " Press a Key ");
  int row = 3;
  std::size_t from = 0;
  for (std::size_t end; (end = why.find('\n', from)) != std::string::npos && row < 4;
       from = end + 1)
    textui::PutText(k.pf, 3, row++, 4, 0, Cut(why.substr(from, end - from)));
  textui::PutText(k.pf, 3, row++, 4, 0, Cut(why.substr(from)));
  textui::PutText(k.pf, 3, row++, 4, 0, Cut("Program: " + program));
  k.pf.Crt().GotoXY(4, row);
  k.pf.Crt().Write(textui::AbortLineBox());
  k.pf.ReadKey();
}

bool RunGameProgram(Kov& k, std::string_view program, std::string_view commandLine) {
  // The record is kept by its place: a program started meanwhile adds its own.
  const std::size_t index = k.pf.Starts().size();
  k.pf.RunProgram(program, commandLine);
  const platform::StartRecord& rec = k.pf.Starts().at(index);
  if (rec.started || rec.refusal.empty()) return false;
  RefusalBox(k, rec.refusal, rec.program);
  return true;
}

}  // namespace kov
