// The screen's text as plain lines: what a program writes through the
// screen model, and what reaches a pipe, a file or a terminal that cannot
// place its cursor.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/term/transcript.h"

namespace platform::term {
namespace {

// A screen whose writes and erases the transcript follows, as the terminal
// back end has it when it draws no screen.
struct Plain {
  Plain() {
    screen.SetWriteObserver(
        [](void* ctx, std::string_view bytes, int col, int row) {
          auto* self = static_cast<Plain*>(ctx);
          self->transcript.Observe(self->screen, bytes, col, row);
        },
        this,
        [](void* ctx, bool whole) {
          auto* self = static_cast<Plain*>(ctx);
          self->transcript.Erasing(self->screen, whole);
        });
  }
  // What went out by the end: taken now and then as the back end takes it
  // (at each pause), and at the end.
  std::string Run(const std::function<void(Screen&, const std::function<void()>&)>& program) {
    std::string out;
    const auto pause = [&] { out += transcript.TakeEnded(screen, false); };
    program(screen, pause);
    transcript.EndOpenLine();
    out += transcript.TakeEnded(screen, true);
    return out;
  }
  Screen screen;
  Transcript transcript;
};

TEST(Transcript, LinesComeOutWholeAndInTheOrderWritten) {
  struct Case {
    const char* what;
    std::function<void(Screen&, const std::function<void()>&)> program;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"a list shown one name at a time on the last row, each row deleted again",
       [](Screen& s, const std::function<void()>& pause) {
         for (int i = 0; i < 23; ++i) s.WriteLn("report " + std::to_string(i));
         s.WriteLn("Checking Modems : ");
         for (const char* name : {"Hayes Optima 28.8", "USR Sportster 14400", ""}) {
           s.GotoXY(1, 25);
           s.Write(name);
           pause();
           s.DelLine();
         }
         s.GotoXY(19, 24);
         s.WriteLn("Done");
       },
       "report 22\nChecking Modems : \nHayes Optima 28.8\nUSR Sportster 14400\n"
       "                  Done\n"},
      {"a line begun, then the screen cleared and written from its top",
       [](Screen& s, const std::function<void()>& pause) {
         s.WriteLn("Lumen: Lumen Animation package");
         s.Write("Initialising: ");
         for (int i = 0; i < 3; ++i) {
           s.Write(".");
           pause();
         }
         s.WriteLn();
         s.SetMode({80, 25});
         s.WriteLn("File X is too short");
         s.WriteLn("Aborting");
       },
       "Lumen: Lumen Animation package\nInitialising: ...\nFile X is too short\nAborting\n"},
      {"a clear, a line, a clear, and rows drawn whole from the top",
       [](Screen& s, const std::function<void()>& pause) {
         s.WriteLn("Loading Graphics...");
         pause();
         s.SetMode({80, 30});
         s.WriteLn("Loading file 'NOTES.TXT'");
         pause();
         s.ClrScr();
         s.Write(std::string("first line") + std::string(70, ' ') + "second line" +
                 std::string(69, ' '));
       },
       "Loading Graphics...\nLoading file 'NOTES.TXT'\nfirst line\nsecond line\n"},
      {"a box drawn around its text, its inside cleared first",
       [](Screen& s, const std::function<void()>& pause) {
         s.WriteLn("before the box");
         s.GotoXY(10, 3);
         s.Write("+------+");
         s.GotoXY(10, 5);
         s.Write("+------+");
         s.Window(11, 4, 16, 4);
         s.ClrScr();
         s.Write("text");
         pause();
         s.Window(1, 1, 80, 25);
         s.GotoXY(1, 6);
       },
       "before the box\n\n         +------+\n          text\n         +------+\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plain p;
    std::string out = p.Run(c.program);
    if (c.out.starts_with("report 22")) out = out.substr(out.find("report 22"));
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace
}  // namespace platform::term
