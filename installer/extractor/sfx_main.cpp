// The self-extractor: started (with any command line, which it does not
// read but for --help and --version), it finds the archive appended to its own program file and
// writes the archive's files into the current directory.
//
// Exit codes: 0 everything written, 1 entries refused or not written,
// 2 no archive found or the archive damaged.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "host/command_line.h"
#include "installer/extractor/sfx.h"

namespace {

const host::Usage kUsage{
    "kovsfx",
    "",
    "The self-extractor of KOV v2.0 (shipped as _SETUP.DLL and _SS.DLL, with an archive\n"
    "appended): writes the archive's files into the current directory, each one whole.\n"
    "Exit status: 0 everything written, 1 entries refused or not written, 2 no archive\n"
    "found or the archive damaged.\n",
    "  none: the command line is not read\n",
    {},
};

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = host::AnswerHostOptions(argc, argv, kUsage)) return *answered;
  std::ifstream self("/proc/self/exe", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
  const auto span = kovsfx::FindAppended(bytes);
  if (!self || !span) {
    std::puts("No archive found in this program.");
    return 2;
  }
  const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) {
    std::perror("Cannot open the current directory");
    return 2;
  }
  const kovsfx::Outcome out =
      kovsfx::Extract(bytes.data() + span->offset, span->size, here,
                      [](const std::string& line) { std::printf("%s\n", line.c_str()); });
  ::close(here);
  std::fflush(stdout);
  if (out.damaged) return 2;
  return out.Clean() ? 0 : 1;
}
