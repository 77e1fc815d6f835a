// What starting a DOS program costs: RunProgram on a small DOS program (it
// writes one file and ends) through DOSBox and our loader, run blind, against
// a host program that does nothing. Prints the wall time of each start and
// the mean.
//
// Usage: dosbox_bench [--runs N] [DOSTEST.COM]   (default: 5 runs, the test
// program built next to this benchmark)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double TimeStart(platform::HeadlessPlatform& pf, const char* program, bool* ok) {
  const auto t0 = Clock::now();
  const int r = pf.RunProgram(program, " one two");
  const auto t1 = Clock::now();
  *ok = r == 0 && pf.Starts().back().started;
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  fs::path dostest;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else
      dostest = a;
  }
  if (dostest.empty()) {
    std::error_code ec;
    dostest = fs::read_symlink("/proc/self/exe", ec).parent_path() / "dostest.com";
  }
  if (!fs::exists(dostest)) {
    std::fprintf(stderr, "dosbox_bench: no DOS test program at %s\n", dostest.c_str());
    return 1;
  }

  platform::HeadlessPlatform pf;
  pf.SetRealStarts(true);
  fs::copy_file(dostest, pf.HostPath("DOSTEST.COM"));
  fs::copy_file("/bin/true", pf.HostPath("TRUE"));

  std::printf("start-up cost over %d runs (DOSBox blind, SDL_VIDEODRIVER=dummy)\n", runs);
  for (const char* program : {"TRUE", "DOSTEST.COM"}) {
    double total = 0;
    for (int i = 0; i < runs; ++i) {
      bool ok = false;
      const double s = TimeStart(pf, program, &ok);
      if (!ok) {
        std::fprintf(stderr, "dosbox_bench: %s did not start: %s\n", program,
                     pf.Starts().back().refusal.c_str());
        return 1;
      }
      total += s;
      std::printf("  %-12s run %d: %.3f s\n", program, i + 1, s);
    }
    std::printf("%-12s mean: %.3f s a start\n", program, total / runs);
  }
  return 0;
}
