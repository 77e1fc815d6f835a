// Figures of the relay of a started program's screen:
//   - the time to take ESC followed by N MB of intermediate bytes (2, 4, 8),
//     in reads of 4 KB as the relay reads them, and the room it holds;
//   - the time one slice of a flood takes to read and draw (a program that
//     scrolls a line of two bytes at a time, and one of plain text): the
//     longest a key waits behind the program's output.
//
// Usage: relay_bench

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/term/mirror.h"
#include "platform/term/relay_view.h"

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

}  // namespace

int main() {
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
  struct Flood {
    const char* name;
    std::string line;
  };
  for (const Flood& f : {Flood{"a scrolling flood of \"y\" lines", "y\r\n"},
                         Flood{"a flood of text lines", "The quick brown fox 0123456789\r\n"}}) {
    ScreenMirror screen(80, 25);
    RelayView view(screen, 256, true);
    view.Place(100, 30);
    std::string slice;
    while (slice.size() < kRead) slice += f.line;
    slice.resize(kRead);
    std::string answers;
    bool resized = false;
    constexpr int kSlices = 500;
    std::size_t out = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSlices; ++i) out += view.FromProgram(slice, answers, resized).size();
    std::printf("%s: %.3f ms a slice of %zu bytes, %zu bytes drawn a slice\n", f.name,
                Since(t0) * 1000 / kSlices, kRead, out / kSlices);
  }
  return 0;
}
