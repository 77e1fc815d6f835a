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

// The error box's colours and form, wide enough for the reason.
void RefusalBox(Kov& k, const std::string& why, const std::string& program) {
  textui::FrameBox(k.pf, 10, 10, 70, 16, 0, 4, 0, " Error ", " Press a Key ");
  textui::PutText(k.pf, 3, 3, 4, 0, Cut(why));
  textui::PutText(k.pf, 3, 4, 4, 0, Cut("Program: " + program));
  k.pf.Crt().GotoXY(4, 5);
  k.pf.Crt().Write(textui::AbortLineBox());
  k.pf.ReadKey();
}

}  // namespace

bool RunGameProgram(Kov& k, std::string_view program, std::string_view commandLine) {
  k.pf.RunProgram(program, commandLine);
  const platform::StartRecord& rec = k.pf.Starts().back();
  if (rec.started || rec.refusal.empty()) return false;
  RefusalBox(k, rec.refusal, rec.program);
  return true;
}

}  // namespace kov
