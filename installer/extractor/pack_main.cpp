// Makes a self-extracting program: the extractor's own program file with a
// tar archive of the given files appended to it.
//
//   kovpack OUTPUT EXTRACTOR [FILE...]
//
// Each file goes in under its own name (without its folder); files with a
// run bit, or named .EXE, .COM or .BAT, come out runnable. The output is
// written whole: into a temporary beside it, then renamed.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "installer/extractor/sfx.h"

namespace {

const host::Usage kUsage{
    "kovpack",
    "OUTPUT EXTRACTOR [FILE...]",
    "Makes a self-extracting program: the extractor's program file with a tar archive\n"
    "of the files appended, each under its own name. OUTPUT is written whole.\n",
    "",
    {},
};

bool Slurp(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = host::AnswerHostOptions(argc, argv, kUsage)) return *answered;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT EXTRACTOR [FILE...]\n", argv[0]);
    return 2;
  }
  const std::string output = argv[1];
  std::string program;
  if (!Slurp(argv[2], program)) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
    return 1;
  }
  std::vector<kovsfx::Entry> entries;
  for (int i = 3; i < argc; ++i) {
    kovsfx::Entry e;
    e.name = std::filesystem::path(argv[i]).filename().string();
    struct stat st {};
    if (::stat(argv[i], &st) != 0 || !S_ISREG(st.st_mode) || !Slurp(argv[i], e.data)) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
      return 1;
    }
    e.mode = (st.st_mode & 0111) != 0 || kovsfx::IsProgramName(e.name) ? 0755 : 0644;
    entries.push_back(std::move(e));
  }
  const std::string archive = kovsfx::Pack(entries);
  const std::string temp = output + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << program << archive << kovsfx::Trailer(archive.size());
    out.close();
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], temp.c_str());
      std::remove(temp.c_str());
      return 1;
    }
  }
  ::chmod(temp.c_str(), 0755);
  if (std::rename(temp.c_str(), output.c_str()) != 0) {
    std::perror(output.c_str());
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}
