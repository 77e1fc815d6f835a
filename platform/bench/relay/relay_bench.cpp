// Figures of the relay of a started program's screen:
//   - the time to take ESC followed by N MB of intermediate bytes (2, 4, 8),
//     in reads of 4 KB as the relay reads them, and the room it holds;
//   - the time one turn of a flood takes to read and draw (a program that
//     scrolls a line of two bytes at a time, and one of plain text): the
//     longest a key waits behind the program's output;
//   - 8 MB of text written by `cat` through the relay into a terminal
//     emulator (libvterm, in process, on its own thread) against the same
//     text straight into one of the same size, and the relay's CPU per MB;
//   - the bytes the terminal gets for a one-line scroll at full width, a
//     clear, one changed cell and a full screen of 16-colour cells, each
//     checked by the cells the terminal then shows.
//
// Usage: relay_bench [--mb N]

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "platform/exec/child_command.h"
#include "platform/term/mirror.h"
#include "platform/term/relay.h"
#include "platform/term/relay_view.h"
#include "platform/testing/pty_modes.h"

namespace {

using platform::term::RelayView;
using platform::term::ScreenMirror;

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long MaxRssKb() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

double ThreadCpu() {
  rusage ru{};
  ::getrusage(RUSAGE_THREAD, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The terminal: a libvterm screen of 80x25 that reads fd to its end, as a
// terminal emulator does (its screen kept, damage noted).
class Terminal {
 public:
  Terminal() : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks cb = {[](VTermRect, void*) { return 1; }};
    vterm_screen_set_callbacks(screen_, &cb, nullptr);
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  // Bytes until fd ends (EOF or EIO); their count.
  std::size_t ReadAll(int fd) {
    char buf[4096];
    std::size_t total = 0;
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return total;
      vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
      vterm_screen_flush_damage(screen_);
      total += static_cast<std::size_t>(n);
    }
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

using platform::testing::FreshModes;

// Lines of words of many lengths, some coloured, as a build log or a
// listing is: mb megabytes.
std::string Text(int mb) {
  std::mt19937 rng(29);
  std::string text;
  const std::size_t want = static_cast<std::size_t>(mb) << 20;
  static const char* const kWords[] = {"the",      "quick",   "brown",  "fox",  "jumps",
                                       "over",     "lazy",    "dog",    "0x1F", "compiling",
                                       "main.cpp", "warning", "[ OK ]", "---",  "done"};
  while (text.size() < want) {
    const int words = static_cast<int>(rng() % 14);
    std::string line;
    for (int w = 0; w < words; ++w) {
      if (rng() % 9 == 0) line += "\x1b[3" + std::to_string(rng() % 8) + "m";
      line += kWords[rng() % std::size(kWords)];
      line += ' ';
      if (rng() % 9 == 0) line += "\x1b[0m";
    }
    text += line + "\n";
  }
  return text;
}

struct Run {
  double seconds = 0;
  std::size_t bytes = 0;  // that reached the terminal
  double relayCpu = 0;
};

Run Straight(const std::filesystem::path& file) {
  int master = -1, slave = -1;
  termios modes = FreshModes();
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  ::openpty(&master, &slave, nullptr, &modes, &ws);
  Terminal terminal;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(slave, 1);
    ::close(master);
    ::execl("/bin/cat", "cat", file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(slave);
  Run r;
  r.bytes = terminal.ReadAll(master);
  r.seconds = Since(t0);
  ::waitpid(pid, nullptr, 0);
  ::close(master);
  return r;
}

Run Relayed(const std::filesystem::path& file) {
  int keys[2], drawn[2];
  if (::pipe2(keys, O_CLOEXEC) != 0 || ::pipe2(drawn, O_CLOEXEC) != 0) std::exit(1);
  Run r;
  const auto t0 = std::chrono::steady_clock::now();
  std::thread shown([&] {
    Terminal terminal;
    r.bytes = terminal.ReadAll(drawn[0]);
  });
  platform::term::RelayTerminal term;
  term.in = keys[0];
  term.out = drawn[1];
  // libvterm erases with the pen's colours and has scrolling regions and
  // margins.
  term.bce = term.scrolls = term.margins = true;
  ScreenMirror mirror(80, 25);
  platform::HostCommand cmd;
  cmd.exe = "/bin/cat";
  const platform::ChildCommand child(cmd, {"cat", file.string()}, {"PATH=/usr/bin:/bin"});
  const double cpu0 = ThreadCpu();
  platform::term::RunRelayed(child, term, FreshModes(), mirror, nullptr, nullptr);
  r.relayCpu = ThreadCpu() - cpu0;
  ::close(drawn[1]);
  shown.join();
  r.seconds = Since(t0);
  ::close(drawn[0]);
  ::close(keys[0]);
  ::close(keys[1]);
  return r;
}

// A program's screen on a terminal of its size: the bytes each write
// costs, and whether the terminal then shows what the program's screen does.
struct Drawn {
  ScreenMirror screen{80, 25};
  ScreenMirror terminal{80, 25};
  RelayView view{screen, 16, true, /*bce=*/true, /*scrolls=*/true, /*margins=*/true};
  Drawn() { terminal.Feed(view.Place(80, 25)); }
  std::size_t Write(std::string_view bytes) {
    std::string answers;
    bool resized = false;
    const std::string out = view.FromProgram(bytes, answers, resized);
    terminal.Feed(out);
    return out.size();
  }
  bool Agree() const {
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col)
        if (!(screen.CellAt(col, row) == terminal.CellAt(col, row))) return false;
    return screen.CursorCol() == terminal.CursorCol() && screen.CursorRow() == terminal.CursorRow();
  }
};

// A full screen of lines of text, each of 80 columns.
std::string FullScreen() {
  std::string s = "\x1b[H";
  for (int row = 1; row <= 25; ++row) {
    std::string line = "row " + std::to_string(row) + " ";
    while (line.size() < 80) line += static_cast<char>('a' + (line.size() + row) % 26);
    s += "\x1b[" + std::to_string(row) + ";1H" + line;
  }
  return s;
}

void Figure(const char* what, std::size_t program, std::size_t bytes, bool agree,
            std::size_t most) {
  std::printf("  %-40s %5zu bytes from the program, %6zu to the terminal (target %zu)%s\n", what,
              program, bytes, most, agree ? "" : "  CELLS DIFFER");
}

}  // namespace

int main(int argc, char** argv) {
  int bigMb = 8;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--mb") == 0) bigMb = std::max(1, std::atoi(argv[i + 1]));
  constexpr std::size_t kRead = 4096;
  for (int mb : {2, 4, 8}) {
    ScreenMirror screen(80, 25);
    RelayView view(screen, 256, true);
    view.Place(100, 30);
    std::string answers;
    bool resized = false;
    const std::string chunk(kRead, ' ');
    const long rss = MaxRssKb();
    const auto t0 = std::chrono::steady_clock::now();
    view.FromProgram("\x1b", answers, resized);
    for (std::size_t done = 0; done < (std::size_t{1} << 20) * mb; done += kRead)
      view.FromProgram(chunk, answers, resized);
    view.FromProgram("0done", answers, resized);
    std::printf("ESC and %d MB of intermediates: %.3f s, %ld KB more held at most\n", mb, Since(t0),
                MaxRssKb() - rss);
  }
  // A turn of the relay: as much as it reads before it looks at the
  // terminal's keys again (32 KB), into the mirror, then drawn.
  constexpr std::size_t kTurn = 32768;
  struct Flood {
    const char* name;
    std::string line;
  };
  for (const Flood& f : {Flood{"a scrolling flood of \"y\" lines", "y\r\n"},
                         Flood{"a flood of text lines", "The quick brown fox 0123456789\r\n"}}) {
    ScreenMirror screen(80, 25);
    RelayView view(screen, 256, true, true, true, true);
    view.Place(100, 30);
    std::string turn;
    while (turn.size() < kTurn) turn += f.line;
    turn.resize(kTurn);
    std::string answers;
    bool resized = false;
    constexpr int kTurns = 100;
    std::size_t out = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kTurns; ++i) {
      for (std::size_t at = 0; at < kTurn; at += 16384)
        out += view.Feed(std::string_view(turn).substr(at, 16384), answers, resized).size();
      out += view.Flush().size();
    }
    std::printf(
        "%s: %.3f ms a turn of %zu bytes (the longest a key waits), %zu bytes drawn a turn\n",
        f.name, Since(t0) * 1000 / kTurns, kTurn, out / kTurns);
  }

  // The same text through the relay and straight, from `cat` on a
  // pseudo-terminal of 80x25 into a terminal emulator of that size.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("relay_bench." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "text";
  const std::string text = Text(bigMb);
  std::ofstream(file, std::ios::binary) << text;
  constexpr int kRuns = 3;
  Run straight, relayed;
  straight.seconds = relayed.seconds = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    const Run s = Straight(file);
    if (s.seconds < straight.seconds) straight = s;
    const Run r = Relayed(file);
    if (r.seconds < relayed.seconds) relayed = r;
  }
  std::filesystem::remove_all(dir);
  const double mbs = static_cast<double>(text.size()) / (1 << 20);
  std::printf("%.1f MB of text into an 80x25 terminal (best of %d):\n", mbs, kRuns);
  std::printf("  straight: %.3f s, %zu bytes to the terminal\n", straight.seconds, straight.bytes);
  std::printf("  relay:    %.3f s, %zu bytes to the terminal: %.2fx straight (target 1.0x)\n",
              relayed.seconds, relayed.bytes, relayed.seconds / straight.seconds);
  std::printf("  the relay's CPU: %.1f ms a MB\n", relayed.relayCpu * 1000 / mbs);

  std::printf("What the terminal gets (80x25, each checked by its cells):\n");
  {
    Drawn d;
    d.Write(FullScreen());
    const std::string scroll = "\x1b[25;1H\n";
    const std::size_t n = d.Write(scroll);
    Figure("a one-line scroll at full width", scroll.size(), n, d.Agree(), 200);
  }
  {
    Drawn d;
    d.Write(FullScreen());
    const std::string clear = "\x1b[H\x1b[2J";
    const std::size_t n = d.Write(clear);
    Figure("a clear", clear.size(), n, d.Agree(), 20);
  }
  // One cell, in the pen the screen has and in a new colour.
  for (const bool colour : {false, true}) {
    Drawn d;
    d.Write(FullScreen());
    const std::string cell = std::string(colour ? "\x1b[31m" : "") + "\x1b[12;40HX";
    const std::size_t n = d.Write(cell);
    Figure(colour ? "one changed cell, in a new colour" : "one changed cell", cell.size(), n,
           d.Agree(), colour ? cell.size() : 12);
  }
  {
    Drawn d;
    d.Write(FullScreen());
    std::mt19937 rng(16);
    std::string colours = "\x1b[H";
    int fg = -1, bg = -1;
    for (int i = 0; i < 80 * 25 - 1; ++i) {
      const int f = static_cast<int>(rng() % 16), b = static_cast<int>(rng() % 8);
      if (f != fg || b != bg) {
        colours += "\x1b[" + std::to_string(f < 8 ? 30 + f : 90 + f - 8) + ";" +
                   std::to_string(40 + b) + "m";
        fg = f;
        bg = b;
      }
      colours += static_cast<char>('A' + rng() % 26);
    }
    const std::size_t n = d.Write(colours);
    Figure("a full screen of 16-colour cells", colours.size(), n, d.Agree(), colours.size());
  }
  return 0;
}
