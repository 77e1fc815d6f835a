#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/errors.h"
#include "platform/dos/walk.h"
#include "platform/testing/descriptor_limit.h"
#include "platform/testing/scratch.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using testing::DescriptorLimit;
using testing::OpenFds;
using testing::TempDir;

void Touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// The walk's lines: the directory and the search's last name, joined by
// a bar so that both can be seen.
std::vector<std::string> Walk(const DosFs& dfs, std::string_view dir, int* result = nullptr) {
  std::vector<std::string> lines;
  const int e = WalkDirectoryTree(dfs, dir, [&](std::string_view d, std::string_view last) {
    lines.push_back(std::string(d) + "|" + std::string(last));
  });
  if (result) *result = e;
  return lines;
}

// Runs fn as an unprivileged user when the test runs as the superuser,
// who may read any directory; gives the lines fn made.
std::vector<std::string> WalkUnprivileged(const fs::path& root) {
  auto walk = [&root] { return Walk(DosFs({{'C', root}}), "C:"); };
  if (::geteuid() != 0) return walk();
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {"pipe failed"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    const gid_t nobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
    std::string out;
    for (const std::string& line : walk()) out += line + "\n";
    const ssize_t w = ::write(pipeFds[1], out.data(), out.size());
    ::_exit(w == static_cast<ssize_t>(out.size()) ? 0 : 3);
  }
  ::close(pipeFds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the unprivileged walk failed";
  std::vector<std::string> lines;
  for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(text.substr(at, nl - at));
  return lines;
}

TEST(DosWalk, EveryDirectoryAfterItsSubdirectoriesInFindOrderWithTheSearchsLastName) {
  TempDir c;
  fs::create_directories(c.path() / "games" / "duke3d");
  fs::create_directories(c.path() / "Games" / "Empty");  // another host spelling
  Touch(c.path() / "games" / "duke3d" / "DUKE3D.EXE");
  Touch(c.path() / "games" / "zz.txt");
  fs::create_directories(c.path() / "DOS");
  fs::create_directories(c.path() / "long directory name" / "INSIDE");  // no DOS name
  Touch(c.path() / "AUTOEXEC.BAT");
  const DosFs dfs({{'C', c.path()}});
  EXPECT_EQ(Walk(dfs, "C:"), (std::vector<std::string>{
                                 "C:\\DOS|..",
                                 "C:\\GAMES\\EMPTY|..",
                                 "C:\\GAMES|EMPTY",
                                 "C:\\GAMES\\DUKE3D|DUKE3D.EXE",
                                 "C:\\GAMES|ZZ.TXT",
                                 "C:|GAMES",
                             }));
  // A walk of one folder of the drive, and a name that is no directory.
  EXPECT_EQ(Walk(dfs, "C:\\DOS"), (std::vector<std::string>{"C:\\DOS|.."}));
  int e = 0;
  EXPECT_TRUE(Walk(dfs, "C:\\NOWHERE", &e).empty());
  EXPECT_EQ(e, err::kPathNotFound);
  // The root of an empty drive: nothing found at all.
  TempDir empty;
  EXPECT_EQ(Walk(DosFs({{'C', empty.path()}}), "C:"), (std::vector<std::string>{"C:|"}));
}

TEST(DosWalk, NeverFollowsALinkSoALoopEndsAndNothingOutsideTheDriveIsSeen) {
  TempDir c, outside;
  fs::create_directories(outside.path() / "SECRET");
  fs::create_directories(c.path() / "A" / "B");
  fs::create_directory_symlink("..", c.path() / "A" / "B" / "UP");  // a loop
  fs::create_directory_symlink(c.path() / "A", c.path() / "ALIAS");
  fs::create_directory_symlink(outside.path(), c.path() / "A" / "OUT");
  fs::create_symlink(c.path() / "NOWHERE", c.path() / "A" / "B" / "ZDANGLE");
  const DosFs dfs({{'C', c.path()}});
  // Links are no directories of the walk. As the last entry of a search a
  // link counts as the drive's find shows it: one that leads to a folder
  // of the drive is a directory (UP, ALIAS); one that leads nowhere or
  // out of the drive is not there (ZDANGLE, OUT).
  EXPECT_EQ(Walk(dfs, "C:"), (std::vector<std::string>{
                                 "C:\\A\\B|UP",
                                 "C:\\A|B",
                                 "C:|ALIAS",
                             }));
}

TEST(DosWalk, PassesOverDirectoriesItMayNotReadAndListsThem) {
  TempDir c;
  fs::permissions(c.path(), fs::perms::all);
  fs::create_directories(c.path() / "OPEN" / "SUB");
  fs::create_directories(c.path() / "SHUT" / "HIDDEN");
  Touch(c.path() / "SHUT" / "FILE.TXT");
  fs::permissions(c.path() / "OPEN", fs::perms::all);
  fs::permissions(c.path() / "OPEN" / "SUB", fs::perms::all);
  fs::permissions(c.path() / "SHUT", fs::perms::none);
  EXPECT_EQ(WalkUnprivileged(c.path()), (std::vector<std::string>{
                                            "C:\\OPEN\\SUB|..",
                                            "C:\\OPEN|SUB",
                                            "C:\\SHUT|",
                                            "C:|SHUT",
                                        }));
}

TEST(DosWalk, StaysOnTheFileSystemItStartsOn) {
  // /dev/shm is a file system of its own beneath /dev on Linux machines.
  struct stat dev {
  }, shm{};
  if (::stat("/dev", &dev) != 0 || ::stat("/dev/shm", &shm) != 0 || dev.st_dev == shm.st_dev)
    GTEST_SKIP() << "no other file system beneath /dev";
  TempDir inShm("/dev/shm", "KW");  // an 8.3 name: KW and six characters
  if (inShm.path().empty()) GTEST_SKIP() << "/dev/shm is not writable";
  fs::create_directories(inShm.path() / "DEEPER");
  const std::vector<std::string> lines = Walk(DosFs({{'C', "/dev"}}), "C:");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "C:\\SHM|"), lines.end())
      << "the mount point is listed, with no search of it";
  for (const std::string& line : lines) EXPECT_NE(line.rfind("C:\\SHM\\", 0), 0u) << line;
}

TEST(DosWalk, HoldsOneOpenDirectoryPerLevelAndClosesAllWhenTheVisitorThrows) {
  TempDir c;
  fs::create_directories(c.path() / "L1" / "L2" / "L3" / "L4");
  fs::create_directories(c.path() / "L1" / "M2");
  const DosFs dfs({{'C', c.path()}});
  const int before = OpenFds();
  int most = 0;
  WalkDirectoryTree(dfs, "C:", [&](std::string_view dir, std::string_view) {
    most = std::max(most, OpenFds() - before);
    (void)dir;
  });
  // Five levels from the root to L4, and one more descriptor for the count.
  EXPECT_LE(most, 5 + 1);
  EXPECT_EQ(OpenFds(), before);

  struct Stop {};
  EXPECT_THROW(WalkDirectoryTree(dfs, "C:",
                                 [](std::string_view dir, std::string_view) {
                                   if (dir == "C:\\L1\\L2\\L3\\L4") throw Stop{};
                                 }),
               Stop);
  EXPECT_EQ(OpenFds(), before);
}

// A tree deeper than the descriptors a process may hold: the walk keeps
// to a few of them and lists every directory; where it cannot have even
// those, it stops and says so.
TEST(DosWalk, ADeepTreeIsWalkedWholeUnderASmallDescriptorLimitOrTheWalkSaysItStopped) {
  TempDir c;
  constexpr int kDepth = 300;
  fs::path deep = c.path();
  for (int i = 0; i < kDepth; ++i) deep /= (i % 2 ? "B" : "A");
  fs::create_directories(deep);
  fs::create_directories(c.path() / "A" / "B" / "A" / "SIDE");
  const DosFs dfs({{'C', c.path()}});
  struct Case {
    int spare;  // descriptors the walk may open beyond those already open
    int result;
  };
  for (const Case& k : {Case{24, 0}, Case{1, err::kTooManyOpenFiles}}) {
    SCOPED_TRACE(k.spare);
    int result = -1;
    std::vector<std::string> lines;
    {
      const DescriptorLimit few(k.spare);
      ASSERT_TRUE(few.Set());
      lines = Walk(dfs, "C:", &result);
    }
    EXPECT_EQ(result, k.result);
    if (k.result != 0) continue;
    ASSERT_EQ(lines.size(), kDepth + 2u);
    std::string dir = "C:";
    for (int i = 0; i < kDepth; ++i) dir += i % 2 ? "\\B" : "\\A";
    EXPECT_EQ(lines.front(), dir + "|..");
    EXPECT_EQ(lines[kDepth - 3], "C:\\A\\B\\A\\SIDE|..");
    EXPECT_EQ(lines[kDepth - 2], "C:\\A\\B\\A|SIDE");
    EXPECT_EQ(lines.back(), "C:|A");
  }
}

}  // namespace
}  // namespace platform
