// A small program for the terminal back end's end-to-end tests: it draws a
// framed screen, shows the keys and mouse states that reach it, and leaves
// on a key by one of the ways a program can end.
//
//   term_probe [--wait] [--code N]   the probe screen; q ends it with code N (3)
//   term_probe --child               a second screen, for a started program;
//                                    q ends it with code 7
//   term_probe --text                plain writes and key reads, for a
//                                    standard output that is no terminal;
//                                    r starts "C:\TERM_PROBE --say child"
//   term_probe --say WORD            writes WORD as a line and ends
//   term_probe --start DOSPATH       starts DOSPATH with an empty command
//                                    line, then waits for a key and ends
//   term_probe --print               a program of the host's own: red text
//                                    and a second line at the cursor
//   term_probe --ask                 asks the terminal where its cursor is and
//                                    writes the answer ("answer: ^[[20;3R")
//   term_probe --modes               leaves every terminal mode it can set
//                                    (alternate screen, scroll region,
//                                    origin, insert, no autowrap, line
//                                    drawing characters, application keypad
//                                    and cursor keys, colours) and ends
//
// On the probe screen: p runs --print and writes "after" at the cursor, k
// runs --ask, m
// runs --modes and draws the probe screen again, w waits a second and quits,
// s shows the mouse driver's answer to a reset on row 14.
//
// With --wait the probe first writes "probe: ready" and reads a line, runs
// the screen in a child process, then writes "probe: done status S signal G"
// and reads another line: the terminal's modes can be looked at before and
// after, whichever way the screen ended.

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/term/terminal.h"

namespace {

using platform::Platform;

struct ProbeState {
  int code = 3;
  std::string history;
  int lastX = -1, lastY = -1, lastButtons = -1;
};

void At(Platform& pf, int col, int row, std::uint8_t attr, const std::string& text) {
  pf.Crt().SetTextAttr(attr);
  pf.Crt().GotoXY(col, row);
  pf.Crt().Write(text);
}

void Frame(Platform& pf, const std::string& title) {
  auto& s = pf.Crt();
  s.TextBackground(1);
  s.TextColor(15);
  s.ClrScr();
  At(pf, 1, 1, 0x1F, "\xC9" + std::string(78, '\xCD') + "\xBB");
  for (int row = 2; row <= 23; ++row) {
    At(pf, 1, row, 0x1F, "\xBA");
    At(pf, 80, row, 0x1F, "\xBA");
  }
  At(pf, 1, 24, 0x1F, "\xC8" + std::string(78, '\xCD') + "\xBC");
  At(pf, 40 - static_cast<int>(title.size()) / 2, 1, 0x1E, " " + title + " ");
}

void ShowProbe(Platform& pf) {
  Frame(pf, "TERM PROBE");
  At(pf, 3, 3, 0x1F, "Glyphs: \x01\x02\x03 \xB0\xB1\xB2\xDB \xE1 \x82 \xCE");
  At(pf, 3, 4, 0x8E, "BLINK");
  At(pf, 3, 13, 0x1F, "pid " + std::to_string(::getpid()));
  At(pf, 1, 25, 0x30, " q quit  e error  x crash  r run child  n run missing  p print  m modes ");
}

void Report(Platform& pf, int row, const std::string& text) {
  At(pf, 3, row, 0x1F, text + std::string(74 - std::min<std::size_t>(74, text.size()), ' '));
}

std::string Hex(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v);
  return buf;
}

int ProbeMain(Platform& pf, ProbeState& st) {
  ShowProbe(pf);
  // Ctrl+C ends the probe with a line, as a program's own ending.
  pf.OnInterrupt([&pf] { Report(pf, 10, "interrupted"); });
  const int driver = pf.MouseResetDriver();
  Report(pf, 14, "Mouse driver: " + std::to_string(driver));
  pf.MouseShowPointer();
  pf.Crt().GotoXY(3, 20);
  for (;;) {
    pf.MousePoll();
    const platform::MouseStatus m = pf.MouseGetStatus();
    if (m.x != st.lastX || m.y != st.lastY || m.buttons != st.lastButtons) {
      if ((m.buttons & 1) && !(st.lastButtons & 1))
        Report(pf, 9,
               "Click at " + std::to_string(m.x / 8 + 1) + "," + std::to_string(m.y / 8 + 1));
      st.lastX = m.x;
      st.lastY = m.y;
      st.lastButtons = m.buttons;
      Report(pf, 8,
             "Mouse x=" + std::to_string(m.x) + " y=" + std::to_string(m.y) +
                 " buttons=" + std::to_string(m.buttons));
      pf.Crt().GotoXY(3, 20);
    }
    while (pf.KeyPressed()) {
      int k = pf.ReadKey();
      std::string name = std::to_string(k);
      if (k == 0) name += ";" + std::to_string(pf.ReadKey());
      Report(pf, 5, "Last key: " + name);
      st.history += (st.history.empty() ? "" : " ") + name;
      if (st.history.size() > 60) st.history.erase(0, st.history.size() - 60);
      Report(pf, 6, "Keys: " + st.history);
      pf.Crt().GotoXY(3, 20);
      switch (k) {
        case 'q':
          return st.code;
        case 'e':
          pf.Crt().GotoXY(3, 21);
          pf.RunError(3);
        case 'x':
          pf.Flush();
          std::raise(SIGSEGV);
          break;
        case 'r': {
          const int r = pf.RunProgram("C:\\TERM_PROBE", " --child");
          const std::optional<int> exit = pf.Starts().back().exitCode;
          Report(pf, 11,
                 "Run result: " + std::to_string(r) + " exit " +
                     (exit ? std::to_string(*exit) : std::string("?")));
          pf.Crt().GotoXY(3, 20);
          break;
        }
        case 'p': {
          pf.RunProgram("C:\\TERM_PROBE", " --print");
          const platform::Cell c = pf.Crt().At(3, 20);
          pf.Crt().SetTextAttr(0x1F);
          pf.Crt().Write("after");
          Report(pf, 12,
                 "Cell 3,20: " + std::string(1, static_cast<char>(c.ch)) + " " + Hex(c.attr));
          pf.Crt().GotoXY(3, 20);
          break;
        }
        case 'm': {
          const int r = pf.RunProgram("C:\\TERM_PROBE", " --modes");
          ShowProbe(pf);
          Report(pf, 11, "Run result: " + std::to_string(r));
          pf.Crt().GotoXY(3, 20);
          break;
        }
        case 'k': {
          const int r = pf.RunProgram("C:\\TERM_PROBE", " --ask");
          Report(pf, 11, "Run result: " + std::to_string(r));
          pf.Crt().GotoXY(3, 20);
          break;
        }
        case 'w':
          pf.Delay(1000);
          return st.code;
        case 'n': {
          const int r = pf.RunProgram("C:\\NO_SUCH.EXE", "");
          Report(pf, 11, "Run result: " + std::to_string(r));
          pf.Crt().GotoXY(3, 20);
          break;
        }
        default:
          break;
      }
    }
  }
}

int ChildMain(Platform& pf) {
  Frame(pf, "CHILD PROBE");
  At(pf, 3, 3, 0x1F, "press q to go back");
  pf.Crt().GotoXY(3, 4);
  while (pf.ReadKey() != 'q') {
  }
  return 7;
}

int TextMain(Platform& pf) {
  auto& s = pf.Crt();
  s.WriteLn("Plain text");
  s.WriteLn("\xE1 and \xC9\xCD\xBB");
  s.GotoXY(10, 10);
  s.Write("moved");
  s.GotoXY(1, 12);
  for (;;) {
    const int k = pf.ReadKey();
    s.WriteLn("key " + std::to_string(k));
    if (k == 'q') return 5;
    if (k == 'r') {
      s.Write("run: ");
      pf.RunProgram("C:\\TERM_PROBE", " --say child");
      s.WriteLn("back");
    }
  }
}

std::string ReadLine() {
  std::string line;
  char c;
  while (::read(0, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

}  // namespace

// A program that is none of ours: plain bytes at the cursor.
int PrintMain() {
  std::fputs("\x1b[31mprinted in red\x1b[0m\r\nsecond line\r\n", stdout);
  std::fflush(stdout);
  return 0;
}

// A program that asks the terminal a question and waits for the answer.
int AskMain() {
  termios saved{};
  if (::tcgetattr(0, &saved) != 0) return 2;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 20;  // two seconds
  ::tcsetattr(0, TCSANOW, &raw);
  std::fputs("\x1b[6n", stdout);
  std::fflush(stdout);
  std::string answer;
  char c = 0;
  while (answer.size() < 32 && ::read(0, &c, 1) == 1) {
    answer.push_back(c == '\x1b' ? '^' : c);
    if (c == 'R') break;
  }
  ::tcsetattr(0, TCSANOW, &saved);
  std::printf("answer: %s", answer.c_str());
  std::fflush(stdout);
  return 0;
}

// A program that leaves the terminal in every mode it can.
int ModesMain() {
  std::fputs(
      "\x1b[?1049h\x1b[2J\x1b[5;10r\x1b[?6h\x1b[4h\x1b[?7l\x1b(0\x1b=\x1b[?1h"
      "\x1b[41;33m\x1b[?25l\x1b[?2004h\x1b[Hmodes left set",
      stdout);
  std::fflush(stdout);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--print") == 0) return PrintMain();
  if (argc == 2 && std::strcmp(argv[1], "--modes") == 0) return ModesMain();
  if (argc == 2 && std::strcmp(argv[1], "--ask") == 0) return AskMain();
  bool wait = false, child = false, text = false;
  std::string say, start;
  ProbeState st;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--wait") == 0) {
      wait = true;
    } else if (std::strcmp(argv[i], "--child") == 0) {
      child = true;
    } else if (std::strcmp(argv[i], "--text") == 0) {
      text = true;
    } else if (std::strcmp(argv[i], "--say") == 0 && i + 1 < argc) {
      say = argv[++i];
    } else if (std::strcmp(argv[i], "--start") == 0 && i + 1 < argc) {
      start = argv[++i];
    } else if (std::strcmp(argv[i], "--code") == 0 && i + 1 < argc) {
      st.code = std::atoi(argv[++i]);
    }
  }
  const auto run = [&] {
    return platform::RunOnTerminal(
        static_cast<int>(rest.size()), rest.data(),
        [&](Platform& pf, const std::vector<std::string>&) {
          if (!say.empty()) {
            pf.Crt().WriteLn(say);
            return 0;
          }
          if (!start.empty()) {
            pf.RunProgram(start, "");
            pf.ReadKey();
            return 0;
          }
          if (child) return ChildMain(pf);
          if (text) return TextMain(pf);
          return ProbeMain(pf, st);
        },
        {}, text || !say.empty() ? platform::ScreenUse::kLines : platform::ScreenUse::kFullScreen);
  };
  if (!wait) return run();

  std::cout << "probe: ready" << std::endl;
  ReadLine();
  // Like a job-control shell: the screen runs as the terminal's foreground
  // job in a process group of its own, so that it can be stopped.
  std::signal(SIGTTOU, SIG_IGN);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(0, ::getpgrp());
    std::signal(SIGTTOU, SIG_DFL);
    std::_Exit(run());
  }
  ::setpgid(pid, pid);
  ::tcsetpgrp(0, pid);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  ::tcsetpgrp(0, ::getpgrp());
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  std::cout << "\nprobe: done status " << code << " signal " << sig << std::endl;
  // What the terminal sent after the screen ended, as the shell would get it.
  std::string line = ReadLine();
  for (char& c : line)
    if (c == '\x1b') c = '^';
  std::cout << "probe: got [" << line << "]" << std::endl;
  return code < 0 ? 128 + sig : code;
}
