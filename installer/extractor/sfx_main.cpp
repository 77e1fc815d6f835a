// The self-extractor: started (with any command line, which it does not
// read), it finds the archive appended to its own program file and writes
// the archive's files into the current directory.
//
// Exit codes: 0 everything written, 1 entries refused or not written,
// 2 no archive found or the archive damaged.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "installer/extractor/sfx.h"

int main() {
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
