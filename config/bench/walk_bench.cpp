// Figures of the configuration tool's directory walk: the time instkov's
// WalkDirectories takes to list a generated tree (100,000 directories
// unless --dirs N) into DIRS.VLX, against `find DIR -xdev -type d` on the
// same tree in the same run. Each is run three times after a warm-up, and
// the best times are compared; the target is a ratio of at most 1.2.
//
// Usage: walk_bench [--dirs N]

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/instkov.h"
#include "platform/headless/headless.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double Now() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A tree of n directories below root (root included), ten to a parent,
// named as DOS names, with a small file in every tenth directory.
void MakeTree(const fs::path& root, long n) {
  std::vector<std::string> dirs{root.string()};
  long made = 1;
  for (std::size_t parent = 0; made < n; ++parent) {
    for (int i = 0; i < 10 && made < n; ++i, ++made) {
      const std::string d = dirs[parent] + "/D" + std::to_string(made);
      if (::mkdir(d.c_str(), 0755) != 0) {
        std::perror(d.c_str());
        std::exit(1);
      }
      if (made % 10 == 0) std::ofstream(d + "/FILE.TXT") << "x\n";
      dirs.push_back(d);
    }
  }
}

long CountLines(const fs::path& file) {
  std::ifstream in(file);
  long n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

// find(1) on the tree, its output into a file; the seconds it took.
double RunFind(const fs::path& root, const fs::path& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string dir = root.string();
  std::vector<char*> argv{const_cast<char*>("find"),  dir.data(),
                          const_cast<char*>("-xdev"), const_cast<char*>("-type"),
                          const_cast<char*>("d"),     nullptr};
  const double t0 = Now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "find cannot be started\n");
    std::exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double t = Now() - t0;
  posix_spawn_file_actions_destroy(&actions);
  return t;
}

// instkov's walk of drive C (the tree), appended to a fresh list outside
// the tree; the seconds it took.
double RunWalk(const fs::path& root, const fs::path& out) {
  fs::remove(out);
  platform::HeadlessPlatform pf(root);
  pf.Fs() = platform::DosFs({{'C', root}, {'D', out.parent_path()}});
  instkov::InstKov k(pf, {});
  platform::TextFile f(pf, "D:\\" + out.filename().string());
  f.Rewrite();
  f.Close();
  f.Append();
  const double t0 = Now();
  instkov::WalkDirectories(k, "C:", f);
  f.Close();
  return Now() - t0;
}

}  // namespace

int main(int argc, char** argv) {
  long n = 100000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--dirs") n = std::max(1L, std::atol(argv[i + 1]));

  std::string templ = (fs::temp_directory_path() / "walk-bench-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path work(templ);
  const fs::path tree = work / "tree";
  const fs::path outs = work / "out";
  fs::create_directories(tree);
  fs::create_directories(outs);
  std::printf("making a tree of %ld directories...\n", n);
  std::fflush(stdout);
  MakeTree(tree, n);

  RunFind(tree, outs / "find.txt");  // warm-up: the tree into the caches
  double bestFind = 1e9, bestWalk = 1e9;
  for (int round = 0; round < 3; ++round) {
    bestFind = std::min(bestFind, RunFind(tree, outs / "find.txt"));
    bestWalk = std::min(bestWalk, RunWalk(tree, outs / "dirs.vlx"));
  }
  const long findLines = CountLines(outs / "find.txt");
  const long walkLines = CountLines(outs / "dirs.vlx");

  std::printf("directories: find %ld, walk %ld\n", findLines, walkLines);
  std::printf("find -xdev -type d: %.3f s\n", bestFind);
  std::printf("WalkDirectories:    %.3f s\n", bestWalk);
  std::printf("ratio walk/find:    %.2f (target at most 1.20)\n", bestWalk / bestFind);

  std::error_code ec;
  fs::remove_all(work, ec);
  return findLines == walkLines ? 0 : 1;
}
