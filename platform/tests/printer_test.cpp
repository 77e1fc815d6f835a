// LPT1: the error codes of its back ends, the scripted printer, a device
// file (a FIFO, a plain file, /dev/full) and a private print scheduler.
#include "platform/printer/printer.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "platform/printer/cups.h"
#include "platform/printer/device.h"

extern char** environ;

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh folder that is removed again.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "kov-lpt-XXXXXX").string();
    if (::mkdtemp(t.data()) != nullptr) path = t;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// ---- Error codes -------------------------------------------------------------

TEST(PrinterErrors, HostErrorsBecomeTheFourDeviceErrors) {
  struct Case {
    int host, code;
  };
  for (const Case& c : {Case{ENOSPC, 159}, Case{EIO, 160}, Case{ENXIO, 152}, Case{ENODEV, 152},
                        Case{EBUSY, 152}, Case{EPIPE, 162}, Case{EACCES, 162}, Case{ENOENT, 162}})
    EXPECT_EQ(PrinterErrorFromErrno(c.host), c.code) << c.host;
}

TEST(PrinterErrors, TheQueuesStateDecides) {
  struct Case {
    bool found, accepting;
    int state;
    const char* reasons;
    int code;
  };
  const Case cases[] = {
      {false, false, 0, "", 152},
      {true, false, 3, "none", 152},
      {true, true, 3, "none", 0},
      {true, true, 4, "", 0},          // printing
      {true, true, 5, "paused", 159},  // stopped
      {true, true, 3, "media-empty-error", 159},
      {true, true, 3, "media-needed", 159},
      {true, true, 3, "toner-low-warning,media-empty-warning", 159},
      {true, true, 3, "media-jam-error", 160},
      {true, true, 3, "door-open-error", 160},
      {true, true, 3, "cover-open-error", 160},
      {true, true, 3, "marker-supply-empty-error", 160},
      {true, true, 3, "other-error", 162},
      {true, true, 3, "offline-error", 162},
      {true, true, 3, "media-jam-error,media-empty-error", 159},  // paper first
      {true, true, 3, "toner-low-warning", 0},
      {true, true, 3, "connecting-to-device-report", 0},
      {true, true, 5, "media-jam-error", 160},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrinterErrorFromQueueState(c.found, c.accepting, c.state, c.reasons), c.code)
        << c.reasons << " state " << c.state;
}

TEST(PrinterSetting, NamesTheBackEnd) {
  EXPECT_NE(dynamic_cast<CupsPrinter*>(SystemPrinter("").get()), nullptr);
  EXPECT_NE(dynamic_cast<CupsPrinter*>(SystemPrinter("cups:LPT1").get()), nullptr);
  TempDir dir;
  EXPECT_NE(dynamic_cast<DevicePrinter*>(SystemPrinter((dir.path / "out").string()).get()),
            nullptr);
}

// ---- The scripted printer -------------------------------------------------------

TEST(ScriptedPrinter, ReportsItsStateAndKeepsWhatItTook) {
  ScriptedPrinter p;
  p.QueueResults({0, 2});
  EXPECT_EQ(p.Write("a"), 0);
  EXPECT_EQ(p.Write("b"), 2);  // refused: not taken
  EXPECT_EQ(p.Write("c"), 0);
  EXPECT_EQ(p.Close(), 0);
  EXPECT_EQ(p.Close(), 0);  // nothing written: no job
  p.SetState(159);
  EXPECT_EQ(p.Write("d"), 159);
  EXPECT_EQ(p.Received(), "ac");
  EXPECT_EQ(p.Jobs(), std::vector<std::string>{"ac"});
  EXPECT_EQ(p.Writes(), 4);
}

// ---- A device or file ---------------------------------------------------------------

TEST(DevicePrinter, AFifoGetsTheBytesAndOneNobodyReadsIsNotReady) {
  TempDir dir;
  const fs::path fifo = dir.path / "lp0";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    DevicePrinter idle(fifo.string());  // no reader: neither blocks nor prints
    EXPECT_EQ(idle.Write("x"), err::kDriveNotReady);
  }
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  DevicePrinter p(fifo.string());
  EXPECT_EQ(p.Write("KOV\r\n"), 0);
  EXPECT_EQ(p.Write(std::string("\x1b\x00\xff", 3)), 0);  // raw: bytes as they are
  EXPECT_EQ(p.Close(), 0);
  char buf[64];
  const ssize_t n = ::read(reader, buf, sizeof buf);
  ASSERT_EQ(n, 8);
  EXPECT_EQ(std::string(buf, 8), std::string("KOV\r\n\x1b\x00\xff", 8));
  // The reader goes away: a general failure, and the program lives on.
  ::close(reader);
  EXPECT_EQ(p.Write("more"), err::kHardwareFailure);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(DevicePrinter, AFileIsAppendedToAndMadeWhenMissing) {
  TempDir dir;
  const fs::path file = dir.path / "printed.txt";
  {
    DevicePrinter p(file.string());
    EXPECT_TRUE(fs::exists(file));  // opened at once
    EXPECT_EQ(p.Write("one\r\n"), 0);
  }
  DevicePrinter again(file.string());
  EXPECT_EQ(again.Write("two\r\n"), 0);
  EXPECT_EQ(Slurp(file), "one\r\ntwo\r\n");
}

TEST(DevicePrinter, DeviceErrorsComeBackAsCodes) {
  DevicePrinter full("/dev/full");
  EXPECT_EQ(full.Write("page"), err::kPrinterOutOfPaper);
  TempDir dir;
  DevicePrinter folder(dir.path.string());
  EXPECT_EQ(folder.Write("page"), err::kHardwareFailure);
  DevicePrinter missing("/dev/kov-no-such-printer");
  EXPECT_EQ(missing.Write("page"), err::kHardwareFailure);
  EXPECT_FALSE(fs::exists("/dev/kov-no-such-printer"));  // never made among the devices
}

// ---- A private print scheduler ------------------------------------------------------

// Starts cupsd on a socket of a temporary folder with a raw queue LPT1
// whose backend appends each job to a file, points the print clients at
// it, and stops it at the end.
class PrivateCups : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/sbin/cupsd") || !HaveProgram("lpadmin"))
      GTEST_SKIP() << "cups-daemon and cups-client are not installed "
                      "(tools/install-deps.sh installs them)";
    if (::geteuid() != 0) GTEST_SKIP() << "the private scheduler runs its backends as user lp";
    root_ = dir_.path;
    fs::permissions(root_, fs::perms(0755));
    for (const char* d : {"conf", "spool", "cache", "state", "tmp", "log"})
      fs::create_directories(root_ / d);
    fs::create_directories(root_ / "out");
    fs::permissions(root_ / "out", fs::perms(0777));
    fs::copy("/usr/lib/cups", root_ / "bin",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path backend = root_ / "bin" / "backend" / "capture";
    WriteFile(backend,
              "#!/bin/sh\n"
              "[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; }\n"
              "if [ $# -ge 6 ]; then cat \"$6\"; else cat; fi >> \"${DEVICE_URI#capture:}\"\n");
    fs::permissions(backend, fs::perms(0755));
    socket_ = root_ / "cups.sock";
    capture_ = root_ / "out" / "lpt1.prn";
    WriteFile(root_ / "conf" / "cupsd.conf",
              "Listen " + socket_.string() +
                  "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
                  "  </Limit>\n</Policy>\n");
    const std::string r = root_.string();
    WriteFile(root_ / "conf" / "cups-files.conf",
              "User lp\nGroup lp\nServerRoot " + r + "/conf\nRequestRoot " + r +
                  "/spool\nCacheDir " + r + "/cache\nStateDir " + r + "/state\nTempDir " + r +
                  "/tmp\nServerBin " + r + "/bin\nDataDir /usr/share/cups\nAccessLog " + r +
                  "/log/access_log\nErrorLog " + r + "/log/error_log\nPageLog " + r +
                  "/log/page_log\nPrintcap " + r + "/printcap\n");
    cupsd_ = Spawn(
        {"/usr/sbin/cupsd", "-f", "-c", r + "/conf/cupsd.conf", "-s", r + "/conf/cups-files.conf"});
    ASSERT_GT(cupsd_, 0);
    ASSERT_TRUE(WaitForSocket()) << Slurp(root_ / "log" / "error_log");
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    cupsSetServer(nullptr);  // the clients read the setting anew
    ASSERT_EQ(
        Run({"lpadmin", "-p", "LPT1", "-E", "-v", "capture:" + capture_.string(), "-m", "raw"}), 0);
  }

  void TearDown() override {
    if (cupsd_ > 0) {
      ::kill(cupsd_, SIGTERM);
      int status = 0;
      ::waitpid(cupsd_, &status, 0);
    }
    ::unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
  }

  static bool HaveProgram(const char* name) {
    for (const char* d : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"})
      if (fs::exists(std::string(d) + name)) return true;
    return false;
  }
  static void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  // Starts a program with its output into the log folder; gives its pid.
  pid_t Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string log = (root_ / "log" / "programs").string();
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }
  int Run(const std::vector<std::string>& argv) {
    const pid_t pid = Spawn(argv);
    int status = -1;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool WaitForSocket() {
    for (int i = 0; i < 200; ++i) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_.c_str());
      const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(fd);
      if (up) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // An administrative request on the queue, as lpadmin and cupsdisable send
  // them; reasons, when given, become the queue's state reasons.
  void Admin(ipp_op_t op, std::vector<const char*> reasons = {}) {
    ipp_t* req = ippNewRequest(op);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 "ipp://localhost/printers/LPT1");
    if (!reasons.empty())
      ippAddStrings(req, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons",
                    static_cast<int>(reasons.size()), nullptr, reasons.data());
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, req, "/admin/"));
    ASSERT_LT(cupsLastError(), IPP_STATUS_REDIRECTION_OTHER_SITE) << cupsLastErrorString();
  }
  int JobCount() {
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "LPT1", 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(n, jobs);
    return n;
  }
  // What the queue's backend has written, once it holds at least size bytes
  // (or after ten seconds).
  std::string Captured(std::size_t size) {
    for (int i = 0; i < 200; ++i) {
      std::error_code ec;
      if (fs::exists(capture_, ec) && fs::file_size(capture_, ec) >= size) break;
      std::this_thread::sleep_for(50ms);
    }
    return Slurp(capture_);
  }

  TempDir dir_;
  fs::path root_, socket_, capture_;
  pid_t cupsd_ = -1;
};

TEST_F(PrivateCups, EverythingWrittenGoesOutAsOneRawJob) {
  {
    CupsPrinter nothing("LPT1");  // opened and closed, never written: no job
    EXPECT_EQ(nothing.Close(), 0);
  }
  const std::string page = std::string("KOV v2.0\r\nTesting Printer\r\n\x0c\x1b@\x00\xff", 31);
  CupsPrinter p("LPT1");
  EXPECT_EQ(p.Write(page.substr(0, 10)), 0);
  EXPECT_EQ(p.Write(page.substr(10)), 0);
  EXPECT_EQ(JobCount(), 0);  // nothing sent before the job ends
  EXPECT_EQ(p.Close(), 0);
  EXPECT_EQ(JobCount(), 1);
  EXPECT_EQ(Captured(page.size()), page);
}

TEST_F(PrivateCups, TheQueuesStateIsTheErrorBeforeAnythingIsSent) {
  struct Case {
    const char* what;
    std::function<void()> set, reset;
    std::string queue;
    int code;
  };
  const std::vector<Case> cases = {
      {"no such queue", [] {}, [] {}, "NOPE", err::kDriveNotReady},
      {"no default destination", [] {}, [] {}, "", err::kDriveNotReady},
      {"stopped", [this] { Admin(IPP_OP_PAUSE_PRINTER); }, [this] { Admin(IPP_OP_RESUME_PRINTER); },
       "LPT1", err::kPrinterOutOfPaper},
      {"accepts no jobs", [this] { Admin(IPP_OP_CUPS_REJECT_JOBS); },
       [this] { Admin(IPP_OP_CUPS_ACCEPT_JOBS); }, "LPT1", err::kDriveNotReady},
      {"out of paper", [this] { Admin(IPP_OP_CUPS_ADD_MODIFY_PRINTER, {"media-empty-error"}); },
       [this] { Admin(IPP_OP_CUPS_ADD_MODIFY_PRINTER, {"none"}); }, "LPT1",
       err::kPrinterOutOfPaper},
      {"jammed", [this] { Admin(IPP_OP_CUPS_ADD_MODIFY_PRINTER, {"media-jam-error"}); },
       [this] { Admin(IPP_OP_CUPS_ADD_MODIFY_PRINTER, {"none"}); }, "LPT1", err::kDeviceWriteFault},
      {"other fault", [this] { Admin(IPP_OP_CUPS_ADD_MODIFY_PRINTER, {"other-error"}); },
       [this] { Admin(IPP_OP_CUPS_ADD_MODIFY_PRINTER, {"none"}); }, "LPT1", err::kHardwareFailure},
  };
  for (const Case& c : cases) {
    c.set();
    CupsPrinter p(c.queue);
    EXPECT_EQ(p.Write("KOV v2.0\r\n"), c.code) << c.what;
    EXPECT_EQ(p.Close(), 0) << c.what;
    c.reset();
  }
  EXPECT_EQ(JobCount(), 0);
  // The scheduler gone: not ready.
  ::kill(cupsd_, SIGTERM);
  ::waitpid(cupsd_, nullptr, 0);
  cupsd_ = -1;
  CupsPrinter gone("LPT1");
  EXPECT_EQ(gone.Write("KOV v2.0\r\n"), err::kDriveNotReady);
}

}  // namespace
}  // namespace platform
