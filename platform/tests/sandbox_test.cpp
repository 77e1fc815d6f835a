// The drive sandbox under attack: links swapped while files are opened,
// written and started; files that are not files; programs started from
// the checked file; stale temporaries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/beneath.h"
#include "platform/dos/files.h"
#include "platform/exec/child_command.h"
#include "platform/headless/headless.h"
#include "platform/testing/scratch.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using testing::Slurp;
using testing::TempDir;

void Write(const fs::path& p, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(p, std::ios::binary) << bytes;
  ::chmod(p.c_str(), mode);
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

// Records the host file that each start was handed, as the kernel names it.
class RecordingPlatform : public HeadlessPlatform {
 public:
  RecordingPlatform() { SetRealStarts(true); }
  std::vector<std::string> handed;

 protected:
  bool HostRun(const StartRecord&, const HostCommand& cmd) override {
    std::string link = "/proc/self/fd/" + std::to_string(cmd.fd);
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    handed.push_back(target);
    return true;
  }
};

// Starts programs for real, as the terminal back end does, and keeps their
// exit codes.
class ExecPlatform : public HeadlessPlatform {
 public:
  ExecPlatform() { SetRealStarts(true); }
  std::vector<int> exits;

 protected:
  bool HostRun(const StartRecord&, const HostCommand& cmd) override {
    std::vector<std::string> words{cmd.exe.string()};
    words.insert(words.end(), cmd.args.begin(), cmd.args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      char* env[] = {nullptr};
      ExecChecked(cmd, argv.data(), env);
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    exits.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return true;
  }
};

class Resolution : public ::testing::TestWithParam<bool> {
 protected:
  Resolution() { dos::UseComponentWalkForTests(GetParam()); }
  ~Resolution() override { dos::UseComponentWalkForTests(false); }
};

// A second thread swaps links to a folder outside the drive in and out of
// the names the program uses, while the program reads, writes, creates,
// renames, erases and starts through them.
TEST_P(Resolution, LinksSwappedDuringUseNeverLeadOutOfTheDrive) {
  RecordingPlatform pf;
  TempDir outside;
  const fs::path c = pf.DriveC();
  Write(outside.path() / "X.DAT", "secret\r\n");
  Write(outside.path() / "PROG.EXE", "#!/bin/sh outside program", 0755);
  fs::create_directory(c / "SWAP");
  Write(c / "SWAP" / "X.DAT", "inside\r\n");
  Write(c / "SWAP" / "PROG.EXE", "#!/bin/sh inside program", 0755);
  Write(c / "X.DAT", "inside\r\n");
  Write(c / "PROG.EXE", "#!/bin/sh inside program", 0755);
  fs::create_directory_symlink(outside.path(), c / ".swap");
  fs::create_symlink(outside.path() / "X.DAT", c / ".x");
  fs::create_symlink(outside.path() / "PROG.EXE", c / ".prog");

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const int dir = ::open(c.c_str(), O_PATH | O_DIRECTORY);
    while (!stop.load()) {
      ::renameat2(dir, "SWAP", dir, ".swap", RENAME_EXCHANGE);
      ::renameat2(dir, "X.DAT", dir, ".x", RENAME_EXCHANGE);
      ::renameat2(dir, "PROG.EXE", dir, ".prog", RENAME_EXCHANGE);
    }
    ::close(dir);
  });

  int done = 0;
  for (int i = 0; i < 1500; ++i) {
    try {
      for (const char* name : {"X.DAT", "SWAP\\X.DAT"}) {
        TextFile r(pf, name);
        if (r.TryReset() == 0) {
          const std::string line = r.ReadLn();
          EXPECT_TRUE(line == "inside" || line.empty()) << line;
          r.Close();
          ++done;
        }
        TextFile w(pf, name);
        if (w.TryRewrite() == 0) {
          w.WriteLn("inside");
          w.Close();
          ++done;
        }
        ByteFile b(pf, name);
        if (b.TryReset() == 0) b.Close();
      }
      ByteFile n(pf, "SWAP\\NEW.DAT");
      if (n.TryRewrite() == 0) {
        n.BlockWrite("new", 3);
        n.Close();
      }
      pf.Fs().Erase("SWAP\\NEW.DAT");
      pf.Fs().MkDir("SWAP\\NEWDIR");
      pf.Fs().RmDir("SWAP\\NEWDIR");
      if (pf.Fs().Rename("SWAP\\PROG.EXE", "SWAP\\MOVED.EXE") == 0)
        pf.Fs().Rename("SWAP\\MOVED.EXE", "SWAP\\PROG.EXE");
      pf.RunProgram("PROG.EXE", "");
      pf.RunProgram("SWAP\\PROG.EXE", "");
    } catch (const ProgramEnd&) {
      // A write that met a swapped name ends as a run-time error would.
    }
  }
  stop.store(true);
  swapper.join();

  EXPECT_GT(done, 0);
  EXPECT_EQ(Names(outside.path()), (std::set<std::string>{"PROG.EXE", "X.DAT"}));
  EXPECT_EQ(Slurp(outside.path() / "X.DAT"), "secret\r\n");
  EXPECT_EQ(Slurp(outside.path() / "PROG.EXE"), "#!/bin/sh outside program");
  EXPECT_FALSE(pf.handed.empty());
  for (const std::string& file : pf.handed)
    ASSERT_EQ(file.rfind(fs::canonical(c).string() + "/", 0), 0u) << file;
}

INSTANTIATE_TEST_SUITE_P(Sandbox, Resolution, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "ComponentWalk" : "Openat2"; });

// A FIFO and a socket in the drive: every kind of open and a program
// start refuse them at once with 5 (access denied), and listings pass
// them over. A blocked open ends the test by the alarm.
TEST(Sandbox, FilesThatAreNotFilesAreRefusedWithoutBlocking) {
  RecordingPlatform pf;
  const fs::path c = pf.DriveC();
  ASSERT_EQ(::mkfifo((c / "PIPE.DAT").c_str(), 0666), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = (c / "SOCK.DAT").string();
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  sockPath.copy(addr.sun_path, sockPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::listen(sock, 1);
  ::alarm(30);
  for (const char* name : {"PIPE.DAT", "sock.dat"}) {
    SCOPED_TRACE(name);
    TextFile t(pf, name);
    EXPECT_EQ(t.TryReset(), err::kAccessDenied);
    EXPECT_EQ(t.TryAppend(), err::kAccessDenied);
    EXPECT_EQ(t.TryRewrite(), err::kAccessDenied);
    ByteFile b(pf, name);
    EXPECT_EQ(b.TryReset(), err::kAccessDenied);
    EXPECT_EQ(b.TryRewrite(), err::kAccessDenied);
    EXPECT_EQ(pf.RunProgram(name, ""), err::kAccessDenied);
  }
  ::alarm(0);
  ::close(sock);
  EXPECT_TRUE(pf.handed.empty());
  EXPECT_EQ(fs::status(c / "PIPE.DAT").type(), fs::file_type::fifo);
  FindState st;
  SearchRec rec;
  EXPECT_EQ(pf.Fs().FindFirst("*.*", attr::kAnyFile, st, rec), err::kNoMoreFiles);
}

// A program copied through the DOS layer gets its run bits and starts from
// the file that was checked, in the DOS current directory; so does a
// script. Other new files get no run bits.
TEST(Sandbox, CopiedProgramsGetTheirRunBitsAndStart) {
  const mode_t old = ::umask(022);
  ExecPlatform pf;
  const fs::path c = pf.DriveC();
  std::ifstream in("/bin/true", std::ios::binary);
  const std::string binary{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(binary.empty());
  ASSERT_EQ(pf.Fs().MkDir("GAME"), 0);
  ASSERT_EQ(pf.Fs().ChDir("GAME"), 0);
  {
    ByteFile f(pf, "C:\\TRUE.EXE");
    f.Rewrite();
    f.BlockWrite(binary.data(), binary.size());
    f.Close();
    TextFile s(pf, "C:\\MARK.BAT");
    s.Rewrite();
    s.Write("#!/bin/sh\necho \"$1\" > MARKED.TXT\n");
    s.Close();
    TextFile d(pf, "C:\\NOTES.DAT");
    d.Rewrite();
    d.Close();
  }
  ::umask(old);
  EXPECT_EQ(fs::status(c / "TRUE.EXE").permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(fs::status(c / "MARK.BAT").permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(fs::status(c / "NOTES.DAT").permissions() & fs::perms::all, fs::perms(0644));

  EXPECT_EQ(pf.RunProgram("\\TRUE.EXE", " x"), 0);
  EXPECT_EQ(pf.RunProgram("\\MARK.BAT", " hello\rworld"), 0);
  EXPECT_EQ(pf.exits, (std::vector<int>{0, 0}));
  EXPECT_EQ(Slurp(c / "GAME" / "MARKED.TXT"), "hello\n");
}

// The command tail ends at its first CR: what follows never reaches the
// started program.
TEST(Sandbox, TheCommandTailEndsAtItsFirstCr) {
  HeadlessPlatform pf;
  pf.WriteHostFile("DUKE3D.EXE", "MZ");
  std::string seen;
  pf.SetStandIn("DUKE3D.EXE",
                [&](HeadlessPlatform&, const StartRecord& rec) { seen = rec.commandLine; });
  EXPECT_EQ(pf.RunProgram("DUKE3D.EXE", " /q\r2 more\r\n"), 0);
  EXPECT_EQ(seen, " /q");
  EXPECT_EQ(pf.Starts().back().commandLine, " /q");
}

// A rewrite killed between linking and renaming leaves a ".kovtmp-" file:
// the next write in that folder removes it (not one of a program that
// still runs), and no listing ever shows one.
TEST(Sandbox, StaleTemporariesGoAtTheNextWriteAndNeverShow) {
  HeadlessPlatform pf;
  const fs::path c = pf.DriveC();
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string stale = ".kovtmp-" + std::to_string(dead) + "-123";
  const std::string live = ".kovtmp-" + std::to_string(::getppid()) + "-456";
  Write(c / stale, "half");
  Write(c / live, "in use");
  Write(c / "A.TXT", "a");
  auto listing = [&] {
    std::vector<std::string> names;
    FindState st;
    SearchRec rec;
    for (int e = pf.Fs().FindFirst("*.*", attr::kAnyFile, st, rec); e == 0;
         e = pf.Fs().FindNext(st, rec))
      names.push_back(rec.name);
    return names;
  };
  EXPECT_EQ(listing(), std::vector<std::string>{"A.TXT"});
  TextFile f(pf, "B.TXT");
  f.Rewrite();
  f.WriteLn("b");
  f.Close();
  EXPECT_EQ(Names(c), (std::set<std::string>{live, "A.TXT", "B.TXT"}));
  EXPECT_EQ(listing(), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

}  // namespace
}  // namespace platform
