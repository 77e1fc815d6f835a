// The suite's writers killed at random moments. Each program that changes
// files (the launcher's password rewrite and its option files, instkov's
// KOV.INI, the installer's copies, the uninstaller's deletions) is started
// as the real binary, without a terminal and with its keys on standard
// input, 200 times, and killed with SIGKILL at moments drawn from a seeded
// generator: most a random delay after a random one of the changes the run
// makes to its files (as inotify reports them in its own drive, so that a
// kill can fall between the two steps of a rewrite or in the middle of a
// copy), the rest anywhere in the run. After each kill every file is whole,
// as it was or as the run makes it; then the next start, in-process on the
// same folder, sweeps what the killed run left and does its work.
//
// KOV_CRASH_SEED=N draws the same moments again; each writer prints its
// seed and what the kills found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "config/instkov.h"
#include "installer/rulan.h"
#include "launcher/kov.h"
#include "launcher/tests/fixture.h"
#include "platform/dos/leftovers.h"
#include "platform/headless/headless.h"
#include "platform/testing/paths.h"
#include "platform/testing/scratch.h"
#include "textui/suite.h"
#include "uninstaller/uninstall.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::HeadlessPlatform;
using platform::testing::Slurp;

constexpr int kKills = 200;
constexpr int kMaxRuns = 5 * kKills;  // runs that end before their moment included
constexpr std::size_t kAtOnce = 20;   // children running side by side (they mostly pause)
// Most moments are a delay after one of the trial's own changes, at most
// this long; the rest fall anywhere in the run.
constexpr long kAfterUs = 20000;
constexpr double kAfterAChange = 0.8;

// A file's bytes, or nullopt when it is not there.
using Content = std::optional<std::string>;

Content Read(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  return Slurp(p);
}

std::string Crlf(const std::vector<std::string>& lines) {
  return kovtest::Crlf(lines);
}

// The states a file may be found in after a kill: the first is the one
// before the run, the last the one after it.
struct Tracked {
  fs::path file;  // below the drive's folder
  std::vector<Content> states;
};

// What one kill found.
struct Found {
  bool changed = false;    // some file was no longer as before
  bool complete = true;    // every file as after the run
  bool temporary = false;  // a rewrite's temporary was left
};

// Every file below the folder whose name is a rewrite's temporary.
std::vector<fs::path> Temporaries(const fs::path& root) {
  std::vector<fs::path> found;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename().string().starts_with(platform::kRewriteTempPrefix))
      found.push_back(e.path());
  return found;
}

// A program started as a user would start it: by its path, with the
// environment of the tests, drive C the trial's folder, its keys on
// standard input (which it then finds at its end), its output thrown away,
// and no terminal (a session of its own).
struct Start {
  std::string program;  // in the build's bin folder
  std::vector<std::string> args;
  std::string folder;  // the host folder to start in, below the drive's
  std::string keys;
};

class Child {
 public:
  Child(const Start& s, const fs::path& drive) {
    std::vector<std::string> words = {(platform::testing::BinDir() / s.program).string()};
    words.insert(words.end(), s.args.begin(), s.args.end());
    std::vector<std::string> vars = {"DOS_DRIVE_C=" + drive.string(),
                                     "DOS_LPT1=" + (drive / "LPT1.TXT").string()};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string v = *e;
      if (!v.starts_with("DOS_") && !v.starts_with("KOV_")) vars.push_back(v);
    }
    std::vector<char*> argv, envp;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string cwd = (drive / s.folder).string();
    // Spawned without copying the test's memory, so that a moment a few
    // hundred microseconds into the run can still be met.
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    ::posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    ::posix_spawnattr_init(&attr);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    if (::posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    started_ = Clock::now();
    ::close(in[0]);
    [[maybe_unused]] const ssize_t w = ::write(in[1], s.keys.data(), s.keys.size());
    ::close(in[1]);
    pidfd_ = pid_ > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)) : -1;
  }
  ~Child() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      Reap();
    }
    if (pidfd_ >= 0) ::close(pidfd_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Ok() const { return pid_ > 0 && pidfd_ >= 0; }
  int PidFd() const { return pidfd_; }
  Clock::time_point Started() const { return started_; }
  // Killed now, unless it has ended; true when it was killed.
  bool Kill() {
    const bool running =
        ::waitid(P_PID, static_cast<id_t>(pid_), &info_, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info_.si_pid == 0;
    if (running) ::kill(pid_, SIGKILL);
    Reap();
    return running;
  }
  void Reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
  }
  // The exit code once it ended by itself, else -1.
  int ExitCode() const { return status_ >= 0 && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int status_ = -1;
  siginfo_t info_{};
  Clock::time_point started_;
};

long MicrosSince(Clock::time_point t) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t).count());
}

// A writer of the suite, as the test drives it.
struct Writer {
  const char* name;
  // Lays out the drive as it is before the run.
  std::function<void(const fs::path& drive)> layOut;
  Start start;
  int exitCode;                      // how a run left alone ends
  std::vector<std::string> watched;  // host folders whose changes are this writer's
  std::function<bool(const std::string& name)> mine;  // the files among them
  // The files and their states, from the laid out drive.
  std::function<std::vector<Tracked>(const fs::path& drive)> tracked;
  // A check beyond the files' own states (may be empty).
  std::function<void(const fs::path& drive)> alsoHolds;
  // The next start, in-process on the same drive; it checks its own end.
  std::function<void(const fs::path& drive)> nextStart;
  // Whether after the next start the last state of every file holds.
  bool finishes = true;
};

// The changes of a writer's files in its drive, as inotify reports them:
// a file made, removed or renamed, a write closed, and the first write to a
// file (a rewrite's unnamed file shows as "#inode") since it was last
// closed, so that a long copy counts once however many writes it takes.
class Changes {
 public:
  Changes(const Writer& w, const fs::path& drive) : mine_(w.mine) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const std::string& folder : w.watched)
      EXPECT_GE(::inotify_add_watch(fd_, (drive / folder).c_str(),
                                    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_CLOSE_WRITE | IN_MODIFY),
                0)
          << folder;
  }
  ~Changes() { ::close(fd_); }
  Changes(const Changes&) = delete;
  Changes& operator=(const Changes&) = delete;

  int Fd() const { return fd_; }
  // The changes reported since the last call.
  int Read() {
    int counted = 0;
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        p += sizeof(inotify_event) + e->len;
        if (e->len == 0) continue;
        const std::string name = e->name;
        if (!mine_(name) && name[0] != '#') continue;
        const std::string key = std::to_string(e->wd) + "/" + name;
        if ((e->mask & IN_MODIFY) != 0) {
          counted += writing_.insert(key).second;
        } else {
          if ((e->mask & IN_CLOSE_WRITE) != 0) writing_.erase(key);
          ++counted;
        }
      }
    }
    return counted;
  }

 private:
  int fd_ = -1;
  std::function<bool(const std::string&)> mine_;
  std::set<std::string> writing_;
};

// A run left alone: the moments (since its start) at which it changed the
// writer's files, and how it ended.
struct Calibration {
  std::vector<long> changesUs;
  long endUs = 0;
  int exitCode = -1;
};

Calibration Calibrate(const Writer& w, const fs::path& drive) {
  Calibration c;
  Changes changes(w, drive);
  Child child(w.start, drive);
  EXPECT_TRUE(child.Ok());
  for (bool ended = false; !ended;) {
    pollfd fds[2] = {{changes.Fd(), POLLIN, 0}, {child.PidFd(), POLLIN, 0}};
    if (::poll(fds, 2, 60000) <= 0) break;
    const long at = MicrosSince(child.Started());
    for (int n = changes.Read(); n > 0; --n) c.changesUs.push_back(at);
    ended = (fds[1].revents & POLLIN) != 0;
  }
  c.endUs = MicrosSince(child.Started());
  child.Kill();
  c.exitCode = child.ExitCode();
  return c;
}

// A key for a greeting that a program shows on this day before it reads
// anything else.
std::string GreetingKeys(const std::string& program) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  ::localtime_r(&now, &t);
  const int month = t.tm_mon + 1, day = t.tm_mday;
  if (program == "kov" && month == 12 && day == 31) return " ";
  if (program == "rulan" && ((month == 12 && day == 25) || (month == 1 && day == 1))) return " ";
  return {};
}

// ---- The launcher: its password rewrite and its option files ---------------------

constexpr const char* kPassword = "pw";
constexpr platform::DateTime kOrdinaryDay{1997, 6, 14, 6, 12, 0, 0, 0};

// A game directory as a first start of the launcher leaves it (the password
// set), with the option files of a game set up before, no font program and
// no saver.
void LayOutLauncher(const fs::path& drive) {
  HeadlessPlatform pf(drive);
  pf.SetNow(kOrdinaryDay);
  kovtest::Install in;
  in.iniLines[6] = in.iniLines[7] = "";
  kovtest::LayOut(pf, in);
  pf.TypeKeys(std::string(kPassword) + "\r" + kPassword + "\r ");
  ASSERT_EQ(kovtest::RunKov(pf), kovtest::kScriptEnd) << pf.Dump();
  for (int d = 0; d <= 8; ++d)
    pf.WriteHostFile("DUKE3D\\DUKEDAT\\$000" + std::to_string(d) + ".dat",
                     "/option" + std::to_string(d) + "\r\n");
  pf.WriteHostFile("DUKE3D\\DUKEDAT\\$0009.dat", "DUKE\r\n");
}

Start LauncherStart() {
  return {"kov", {}, "DUKE3D", GreetingKeys("kov") + kPassword + "\n"};
}

// The password file as the launcher keeps it, and as it is while the gate
// reads it.
std::string Scrambled(const fs::path& drive) {
  return Slurp(drive / "DUKE3D" / "gen3dl.dll");
}
std::string Plain(const fs::path& drive) {
  platform::testing::TempDir scratch;
  fs::copy(drive, scratch.path(), fs::copy_options::recursive);
  HeadlessPlatform pf(scratch.path());
  EXPECT_EQ(pf.Fs().ChDir("C:\\DUKE3D"), 0);
  kov::Kov k(pf, {});
  kov::UnscrambleFile(k);
  return pf.ReadHostFile("DUKE3D\\gen3dl.dll");
}

// The launcher started again: the password still opens the gate, the main
// screen is drawn.
void LauncherAgain(const fs::path& drive) {
  HeadlessPlatform pf(drive);
  pf.SetNow(kOrdinaryDay);
  ASSERT_EQ(pf.Fs().ChDir("C:\\DUKE3D"), 0);
  pf.TypeKeys(std::string(kPassword) + "\r ");
  EXPECT_EQ(kovtest::RunKov(pf), kovtest::kScriptEnd) << pf.Dump();
  EXPECT_NE(pf.Row(2).find("KOV v2.0"), std::string::npos) << pf.Dump();
}

bool InDataDir(const std::string& name) {
  return name.starts_with("$000") || name.starts_with(platform::kRewriteTempPrefix);
}

Writer PasswordWriter() {
  Writer w;
  w.name = "the password rewrite";
  w.layOut = LayOutLauncher;
  w.start = LauncherStart();
  w.exitCode = 1;  // at the closing note, which wants a key no one types
  w.watched = {"DUKE3D"};
  w.mine = [](const std::string& name) {
    return name == "gen3dl.dll" || name == "tmp005.dat" ||
           name.starts_with(platform::kRewriteTempPrefix);
  };
  w.tracked = [](const fs::path& drive) {
    const std::string s = Scrambled(drive), p = Plain(drive);
    return std::vector<Tracked>{
        {"DUKE3D/gen3dl.dll", {s, p, std::nullopt, s}},
        // Only ever a finished copy, between the two steps of a rewrite.
        {"DUKE3D/tmp005.dat", {std::nullopt, s, p, std::nullopt}},
    };
  };
  w.alsoHolds = [](const fs::path& drive) {
    // The lock is never lost: the password file, or its finished copy.
    EXPECT_TRUE(fs::exists(drive / "DUKE3D" / "gen3dl.dll") ||
                fs::exists(drive / "DUKE3D" / "tmp005.dat"));
  };
  w.nextStart = LauncherAgain;
  return w;
}

Writer OptionFilesWriter() {
  Writer w;
  w.name = "the option files";
  w.layOut = LayOutLauncher;
  w.start = LauncherStart();
  w.exitCode = 1;
  w.watched = {"DUKE3D/DUKEDAT"};
  w.mine = InDataDir;
  w.tracked = [](const fs::path&) {
    std::vector<Tracked> files;
    for (int d = 0; d <= 8; ++d)
      files.push_back({"DUKE3D/DUKEDAT/$000" + std::to_string(d) + ".dat",
                       {"/option" + std::to_string(d) + "\r\n", ""}});
    files.push_back({"DUKE3D/DUKEDAT/$0009.dat", {"DUKE\r\n"}});  // the name is kept
    return files;
  };
  w.nextStart = LauncherAgain;
  return w;
}

// ---- instkov: KOV.INI ------------------------------------------------------------------

const std::vector<std::string> kIniHead = {"[KOV v2.0]", "DUKE3D.GRP", "DIRDAT.DAT",
                                           "SETUP.EXE",  "BUILD.EXE",  "EDITART.EXE"};

std::vector<std::string> IniWith(std::vector<std::string> tail) {
  std::vector<std::string> lines = kIniHead;
  lines.insert(lines.end(), tail.begin(), tail.end());
  return lines;
}

Writer InstKovWriter() {
  Writer w;
  w.name = "KOV.INI (instkov)";
  w.layOut = [](const fs::path& drive) {
    HeadlessPlatform pf(drive);
    kovtest::Install in;
    in.iniLines = IniWith({"C:\\DUKE3D\\FONTS\\KOVFONT.COM", "C:\\DUKE3D\\SS\\KOVSS.EXE", "v1.3D"});
    kovtest::LayOut(pf, in);
    pf.WriteHostFile("DUKE3D\\FONTS\\BLOODY.COM", "a font");
    pf.WriteHostFile("DUKE3D\\SS\\SS1.EXE", "a saver");
  };
  w.start = {"instkov", {"BLOODY.COM", "SS1.EXE"}, "DUKE3D", ""};
  w.exitCode = 0;
  w.watched = {"DUKE3D"};
  w.mine = [](const std::string& name) {
    return name == "KOV.INI" || name == "DIRDAT.DAT" ||
           name.starts_with(platform::kRewriteTempPrefix);
  };
  w.tracked = [](const fs::path& drive) {
    const std::string font = "C:\\DUKE3D\\fonts\\BLOODY.COM";
    return std::vector<Tracked>{
        {"DUKE3D/KOV.INI",
         {Slurp(drive / "DUKE3D" / "KOV.INI"),
          // The font's pass (the old saver and line 9 kept), and the saver's.
          Crlf(IniWith({font, "C:\\DUKE3D\\SS\\KOVSS.EXE", "v1.3D", textui::MakerNotice()})),
          Crlf(IniWith({font, "C:\\DUKE3D\\ss\\SS1.EXE", "v1.3D", textui::MakerNotice()}))}},
        {"DUKE3D/DIRDAT.DAT", {Slurp(drive / "DUKE3D" / "DIRDAT.DAT")}},
    };
  };
  w.nextStart = [](const fs::path& drive) {
    HeadlessPlatform pf(drive);
    ASSERT_EQ(pf.Fs().ChDir("C:\\DUKE3D"), 0);
    EXPECT_EQ(instkov::Run(pf, {"BLOODY.COM", "SS1.EXE"}), 0) << pf.Dump();
  };
  return w;
}

// ---- rulan: the installer's copies -------------------------------------------------------

constexpr std::array<const char*, rulan::kSlots> kNames = {
    "$1$1$1", "KOV", "KOV", "KOV", "KOV", "INSTKOV", "UNINSTAL", "README", "README", "LOGO"};

std::string Shipped(int slot) {
  // The launcher large enough that its copy takes a while.
  const std::size_t size = slot == 1 ? 4u << 20 : 3000u + 500u * static_cast<unsigned>(slot);
  std::string s = "slot " + std::to_string(slot);
  s.resize(size, static_cast<char>('a' + slot));
  return s;
}

std::string Installed(int slot) {
  return std::string(kNames[static_cast<std::size_t>(slot)]) +
         rulan::Slots()[static_cast<std::size_t>(slot)].installed;
}

const std::string kExtractor = "#!/bin/sh\nexit 0\n";

Writer RulanWriter() {
  Writer w;
  w.name = "the installer's copies";
  w.layOut = [](const fs::path& drive) {
    HeadlessPlatform pf(drive);
    pf.WriteHostFile("DIST\\rulan.dat",
                     Crlf({"0", "KOV v2.0", "C:\\GAME", "", "0", "", "KOV v2.0", "", "line 2", "",
                           "line 3", "", "line 4", "", "KOV v2.0 is installed.", "Now INSTKOV."}));
    std::vector<std::string> cfg = {"KOVFILES"};
    cfg.insert(cfg.end(), kNames.begin(), kNames.end());
    pf.WriteHostFile("DIST\\install.cfg", Crlf(cfg));
    for (int slot = 0; slot < rulan::kSlots; ++slot) {
      pf.WriteHostFile(std::string("DIST\\KOVFILES\\") + kNames[static_cast<std::size_t>(slot)] +
                           rulan::Slots()[static_cast<std::size_t>(slot)].shipped,
                       Shipped(slot));
      // An earlier installation's file.
      pf.WriteHostFile("GAME\\" + Installed(slot), "installed before: " + Installed(slot));
    }
    pf.WriteHostFile("DIST\\KOVFILES\\modems.v_x",
                     Crlf({";", "Hayes Optima 28.8", "AT&F", "ATH0"}));
    for (const char* x : {"DIST\\_setup.dll", "DIST\\_ss.dll"}) pf.WriteHostFile(x, kExtractor);
    pf.WriteHostFile("GAME\\modems.vox", "modems before\r\n");
    pf.WriteHostFile("GAME\\KOV.TP", "record before");
    pf.WriteHostFile("GAME\\deisvox.un", "list before\r\n");
    fs::create_directories(drive / "GAME" / "Fonts");
    fs::create_directories(drive / "GAME" / "ss");
  };
  w.start = {"rulan", {std::string(rulan::kSwitch)}, "DIST", GreetingKeys("rulan") + "x\n "};
  w.exitCode = 0;
  w.watched = {"GAME", "DIST"};
  w.mine = [](const std::string&) { return true; };
  w.tracked = [](const fs::path& drive) {
    std::vector<Tracked> files;
    std::vector<std::string> list = {"C:\\GAME"};
    for (int slot = 0; slot < rulan::kSlots; ++slot) {
      files.push_back(
          {"GAME/" + Installed(slot), {Slurp(drive / "GAME" / Installed(slot)), Shipped(slot)}});
      list.push_back("C:\\GAME\\" + Installed(slot));
    }
    list.push_back("C:\\GAME\\KOV.TP");
    list.push_back("C:\\GAME\\DIRS.VLX");
    files.push_back({"GAME/modems.vox",
                     {"modems before\r\n", Slurp(drive / "DIST" / "KOVFILES" / "modems.v_x")}});
    files.push_back({"GAME/KOV.TP", {"record before", rulan::KovTpRecord()}});
    files.push_back({"GAME/deisvox.un", {"list before\r\n", Crlf(list)}});
    // The extractors' copies, made at the start and gone at the end.
    for (const char* x : {"DIST/_setup.exe", "DIST/_ss.exe"})
      files.push_back({x, {std::nullopt, kExtractor, std::nullopt}});
    return files;
  };
  w.nextStart = [](const fs::path& drive) {
    HeadlessPlatform pf(drive);
    pf.SetNow(kOrdinaryDay);
    ASSERT_EQ(pf.Fs().ChDir("C:\\DIST"), 0);
    pf.TypeKeys("x\r ");
    EXPECT_EQ(rulan::Run(pf, {std::string(rulan::kSwitch)}), 0) << pf.Dump();
  };
  return w;
}

// ---- uninstall: its deletions ------------------------------------------------------------

const std::vector<std::string> kSuiteFiles = {
    "KOV.PCX",     "KOV.EXE",           "KOV.INI",           "KOV.ICO",         "KOV.TXT",
    "INSTKOV.EXE", "UNINSTAL.EXE",      "README.VOX",        "LOGO.EXE",        "README.EXE",
    "KOV.TP",      "DIRS.VLX",          "fonts/bloody.com",  "fonts/greek.com", "ss/ss1.exe",
    "ss/trip.chr", "dukedat/$0000.dat", "dukedat/$0009.dat", "gen3dl.dll",      "$1.vox",
    "modems.vox",  "dirdat.dat",        "deisvox.un"};
const std::vector<std::string> kGameFiles = {"DUKE3D.EXE", "DUKE3D.GRP", "E1L1.MAP"};

Writer UninstallWriter() {
  Writer w;
  w.name = "the uninstaller's deletions";
  w.layOut = [](const fs::path& drive) {
    const fs::path dir = drive / "DUKE3D";
    for (const char* sub : {"fonts", "ss", "dukedat"}) fs::create_directories(dir / sub);
    for (const std::string& f : kSuiteFiles)
      std::ofstream(dir / f, std::ios::binary) << "suite file " << f << "\r\n";
    for (const std::string& f : kGameFiles)
      std::ofstream(dir / f, std::ios::binary) << "game file " << f;
    std::vector<std::string> list = {"C:\\DUKE3D"};
    for (std::size_t i = 0; i < 12; ++i) list.push_back("C:\\DUKE3D\\" + kSuiteFiles[i]);
    std::ofstream(dir / "deisvox.un", std::ios::binary) << Crlf(list);
  };
  w.start = {"uninstall", {}, "DUKE3D", "yy"};
  w.exitCode = 0;
  w.watched = {"DUKE3D", "DUKE3D/fonts", "DUKE3D/ss", "DUKE3D/dukedat"};
  w.mine = [](const std::string&) { return true; };
  w.tracked = [](const fs::path& drive) {
    std::vector<Tracked> files;
    for (const std::string& f : kSuiteFiles)
      files.push_back({"DUKE3D/" + f, {Slurp(drive / "DUKE3D" / f), std::nullopt}});
    for (const std::string& f : kGameFiles)
      files.push_back({"DUKE3D/" + f, {Slurp(drive / "DUKE3D" / f)}});
    return files;
  };
  w.nextStart = [](const fs::path& drive) {
    // The list goes last of the files: while it is there the next run
    // removes what is left; once it is gone only empty folders can be.
    const bool listed = fs::exists(drive / "DUKE3D" / "deisvox.un");
    HeadlessPlatform pf(drive);
    ASSERT_EQ(pf.Fs().ChDir("C:\\DUKE3D"), 0);
    pf.TypeKeys("yy");
    EXPECT_EQ(uninstall::Run(pf, {}), listed ? 0 : platform::kFailedRun) << pf.Dump();
    for (const char* sub : {"fonts", "ss", "dukedat"}) {
      const fs::path folder = drive / "DUKE3D" / sub;
      EXPECT_TRUE(listed ? !fs::exists(folder) : !fs::exists(folder) || fs::is_empty(folder))
          << sub;
    }
  };
  return w;
}

// ---- The kills ------------------------------------------------------------------------------

// Which state each file is in; a file in none of them fails.
Found Inspect(const fs::path& drive, const std::vector<Tracked>& files) {
  Found f;
  for (const Tracked& t : files) {
    const Content now = Read(drive / t.file);
    bool known = false;
    for (const Content& s : t.states) known = known || s == now;
    EXPECT_TRUE(known) << t.file << " is in none of its states: "
                       << (now ? std::to_string(now->size()) + " bytes" : "missing");
    f.changed = f.changed || now != t.states.front();
    f.complete = f.complete && now == t.states.back();
  }
  f.temporary = !Temporaries(drive).empty();
  return f;
}

std::uint64_t Seed() {
  if (const char* s = std::getenv("KOV_CRASH_SEED"); s != nullptr && *s != '\0')
    return std::strtoull(s, nullptr, 10);
  return std::random_device{}();
}

class KilledWriter : public ::testing::TestWithParam<std::function<Writer()>> {};

TEST_P(KilledWriter, EveryFileStaysWholeAndTheNextStartRecovers) {
  const Writer w = GetParam()();
  // The kills' drives, kept when a check fails.
  struct Work {
    Work() {
      std::string t = (fs::temp_directory_path() / "kov-kills-XXXXXX").string();
      if (::mkdtemp(t.data()) != nullptr) folder = t;
    }
    ~Work() {
      std::error_code ec;
      if (keep)
        std::cout << "The drives of the failed kills are kept in " << folder << "\n";
      else if (!folder.empty())
        fs::remove_all(folder, ec);
    }
    const fs::path& path() const { return folder; }
    fs::path folder;
    bool keep = false;
  } work;
  ASSERT_FALSE(work.path().empty());
  const fs::path templ = work.path() / "template";
  fs::create_directories(templ);
  w.layOut(templ);
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<Tracked> files = w.tracked(templ);

  // A run left alone: it changes its files, ends as it should, and leaves
  // every file in its last state.
  const fs::path calibrated = work.path() / "calibration";
  fs::copy(templ, calibrated, fs::copy_options::recursive);
  const Calibration cal = Calibrate(w, calibrated);
  ASSERT_EQ(cal.exitCode, w.exitCode) << w.name;
  ASSERT_FALSE(cal.changesUs.empty()) << w.name << ": no change was seen";
  const Found alone = Inspect(calibrated, files);
  EXPECT_TRUE(alone.complete) << w.name;
  EXPECT_FALSE(alone.temporary) << w.name;

  const std::uint64_t seed = Seed();
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> share(0, 1);
  std::uniform_int_distribution<std::size_t> change(0, cal.changesUs.size() - 1);

  // A moment: a delay after the trial's own n-th change (for most), or
  // after its start.
  struct Moment {
    std::size_t afterChange = 0;  // 0: after the start
    long delayUs = 0;
  };
  const auto draw = [&] {
    Moment m;
    if (share(rng) < kAfterAChange) {
      // No later than the next change came in the run alone (or its end),
      // and at most a few milliseconds later.
      const std::size_t c = change(rng);
      const long next = c + 1 < cal.changesUs.size() ? cal.changesUs[c + 1] : cal.endUs;
      m.afterChange = c + 1;
      m.delayUs = std::uniform_int_distribution<long>(
          0, std::clamp(next - cal.changesUs[c], 1L, kAfterUs))(rng);
    } else {
      m.delayUs = std::uniform_int_distribution<long>(0, cal.endUs)(rng);
    }
    return m;
  };

  struct Trial {
    int index = 0;
    Moment moment;
    fs::path drive;
    std::unique_ptr<Changes> changes;
    std::unique_ptr<Child> child;
    std::size_t changed = 0;
    std::optional<Clock::time_point> due;
    long killUs = -1;  // when it was killed, since its start
  };
  int next = 0, killsMade = 0, killed = 0, untouched = 0, partWay = 0, done = 0, temporaries = 0,
      ended = 0;
  // What a kill left, looked at while no other kill is near.
  const auto inspect = [&](const Trial& t) {
    SCOPED_TRACE(std::string(w.name) + ": kill " + std::to_string(t.index) + " at " +
                 std::to_string(t.killUs) + " us, after " + std::to_string(t.changed) +
                 " changes, seed " + std::to_string(seed));
    if (t.killUs < 0) {
      ++ended;
    } else {
      ++killed;
      const Found f = Inspect(t.drive, files);
      if (w.alsoHolds) w.alsoHolds(t.drive);
      (!f.changed ? untouched : f.complete ? done : partWay) += 1;
      temporaries += f.temporary;
      // The next start sweeps what is left and does its work whole.
      w.nextStart(t.drive);
      if (w.finishes) {
        for (const Tracked& tr : files)
          EXPECT_EQ(Read(t.drive / tr.file), tr.states.back())
              << tr.file << " after the next start";
      }
      EXPECT_EQ(Temporaries(t.drive), std::vector<fs::path>{}) << "after the next start";
    }
    if (!HasFailure()) fs::remove_all(t.drive);
  };
  int laidOut = 0;
  const auto prepare = [&] {
    const fs::path drive = work.path() / ("drive-" + std::to_string(laidOut++));
    fs::copy(templ, drive, fs::copy_options::recursive);
    return drive;
  };
  std::vector<Trial> running;
  std::deque<Trial> over;      // killed or ended, to be looked at
  std::deque<fs::path> ready;  // drives laid out for the next starts
  constexpr auto kIdle = std::chrono::milliseconds(30);
  constexpr auto kSpawnSlack = std::chrono::milliseconds(5);
  while (!HasFailure()) {
    // Runs that end before their moment do not count: others are started
    // until the kills are made.
    const std::size_t wanted =
        next >= kMaxRuns ? 0 : static_cast<std::size_t>(std::max(0, kKills - killsMade));
    const std::size_t toStart = wanted > running.size() ? wanted - running.size() : 0;
    if (running.empty() && over.empty() && toStart == 0) break;
    // Until the next moment, a change, or a child's end.
    const Clock::time_point now = Clock::now();
    Clock::time_point soonest = now + std::chrono::seconds(60);
    // When a kill may come next: at a trial's moment, or about when the
    // change it waits for came in the run alone.
    Clock::time_point mayKill = soonest;
    std::vector<pollfd> fds;
    for (const Trial& t : running) {
      if (t.due) soonest = std::min(soonest, *t.due);
      mayKill = std::min(
          mayKill, t.due ? *t.due
                         : t.child->Started() +
                               std::chrono::microseconds(cal.changesUs[t.moment.afterChange - 1]) -
                               kIdle);
      fds.push_back({t.child->PidFd(), POLLIN, 0});
      fds.push_back({t.changes->Fd(), POLLIN, 0});
    }
    // The slow work only while no kill can come soon.
    const bool calm = running.empty() || mayKill - now > kIdle;
    if (running.size() < kAtOnce && toStart > 0 && !ready.empty() &&
        (running.empty() || mayKill - now > kSpawnSlack)) {
      Trial t;
      t.index = next++;
      t.moment = draw();
      t.drive = ready.front();
      ready.pop_front();
      t.changes = std::make_unique<Changes>(w, t.drive);
      t.child = std::make_unique<Child>(w.start, t.drive);
      ASSERT_TRUE(t.child->Ok());
      if (t.moment.afterChange == 0)
        t.due = t.child->Started() + std::chrono::microseconds(t.moment.delayUs);
      running.push_back(std::move(t));
      continue;
    }
    // What kills left is looked at when calm, or when it piles up.
    if (!over.empty() && (calm || over.size() >= kAtOnce / 2)) {
      inspect(over.front());
      over.pop_front();
      continue;
    }
    if (ready.size() < std::min(toStart, kAtOnce) &&
        (calm || (ready.empty() && running.size() < kAtOnce))) {
      ready.push_back(prepare());
      continue;
    }
    const auto wait = std::max(Clock::duration::zero(), soonest - Clock::now());
    const timespec ts{
        static_cast<time_t>(wait / std::chrono::seconds(1)),
        static_cast<long>((wait % std::chrono::seconds(1)) / std::chrono::nanoseconds(1))};
    ::ppoll(fds.data(), fds.size(), &ts, nullptr);
    for (std::size_t i = 0; i < running.size();) {
      Trial& t = running[i];
      t.changed += static_cast<std::size_t>(t.changes->Read());
      const Clock::time_point at = Clock::now();
      if (!t.due && t.changed >= t.moment.afterChange)
        t.due = at + std::chrono::microseconds(t.moment.delayUs);
      const bool endedByItself = (fds[2 * i].revents & POLLIN) != 0;
      if (!endedByItself && (!t.due || at < *t.due)) {
        ++i;
        continue;
      }
      const long sinceStart = MicrosSince(t.child->Started());
      if (t.child->Kill()) {
        t.killUs = sinceStart;
        ++killsMade;
      }
      t.child.reset();
      t.changes.reset();
      over.push_back(std::move(t));
      fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(2 * i),
                fds.begin() + static_cast<std::ptrdiff_t>(2 * i + 2));
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  work.keep = HasFailure();
  std::cout << w.name << ": seed " << seed << " (KOV_CRASH_SEED=" << seed
            << " draws the same moments); the run alone took " << cal.endUs / 1000
            << " ms and changed its files " << cal.changesUs.size() << " times; " << killed
            << " kills: " << untouched << " found nothing changed, " << partWay << " a part done, "
            << done << " all done; " << temporaries << " left a temporary; " << ended
            << " runs had ended before their moment\n";
}

std::string WriterName(const ::testing::TestParamInfo<std::function<Writer()>>& p) {
  static const char* const kTestNames[] = {"PasswordRewrite", "OptionFiles", "KovIniOfInstKov",
                                           "InstallerCopies", "UninstallerDeletions"};
  return kTestNames[p.index];
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledWriter,
                         ::testing::Values(PasswordWriter, OptionFilesWriter, InstKovWriter,
                                           RulanWriter, UninstallWriter),
                         WriterName);

}  // namespace
