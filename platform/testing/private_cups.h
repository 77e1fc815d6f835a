// A private print scheduler for tests: cupsd on a socket of a temporary
// folder with a raw queue LPT1 whose backend appends each job to a file.
// The print clients of the test process are pointed at it; it is stopped
// at the end. Skips where the scheduler's packages are not installed.
#pragma once

#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/scratch.h"

// Gives each test of the fixture its own print scheduler, so jobs end up in a file the test can
// read. SetUp builds the folder tree and configuration, starts the daemon, waits until its socket
// answers and only then points the clients at it and creates the queue. A job travels over the
// socket to the scheduler and through the capture script into the file that Captured polls.
// Programs are started with the environment declared here, so those started after CUPS_SERVER is
// set reach the private scheduler.
extern char** environ;

namespace platform::testing {

class PrivateCups : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/sbin/cupsd") || !HaveProgram("lpadmin"))
      GTEST_SKIP() << "cups-daemon and cups-client are not installed "
                      "(tools/install-deps.sh installs them)";
    if (::geteuid() != 0) GTEST_SKIP() << "the private scheduler runs its backends as user lp";
    root_ = dir_.path();
    // mkdtemp makes the folder for its owner alone; user lp must be able to pass through it to
    // reach the backend and the output.
    std::filesystem::permissions(root_, std::filesystem::perms(0755));
    for (const char* d : {"conf", "spool", "cache", "state", "tmp", "log"})
      std::filesystem::create_directories(root_ / d);
    std::filesystem::create_directories(root_ / "out");
    // The backend creates the capture file here as lp, not as the root user of the test.
    std::filesystem::permissions(root_ / "out", std::filesystem::perms(0777));
    // A copy of the whole tree can serve as ServerBin and take one more backend without changing
    // the installed one.
    std::filesystem::copy(
        "/usr/lib/cups", root_ / "bin",
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    const std::filesystem::path backend = root_ / "bin" / "backend" / "capture";
    // Without arguments the script answers the scheduler's device query. A sixth argument names
    // the job's file; otherwise the job comes on standard input. Stripping the scheme turns
    // capture:/x/out/lpt1.prn into /x/out/lpt1.prn.
    WriteFile(backend,
              "#!/bin/sh\n"
              "[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; }\n"
              "if [ $# -ge 6 ]; then cat \"$6\"; else cat; fi >> \"${DEVICE_URI#capture:}\"\n");
    // CUPS runs a backend as root if group and others have no access to it; 0755 makes it run as
    // lp.
    std::filesystem::permissions(backend, std::filesystem::perms(0755));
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
    // With -f the daemon stays in the foreground, so this pid is the one TearDown must signal and
    // reap.
    cupsd_ = Spawn(
        {"/usr/sbin/cupsd", "-f", "-c", r + "/conf/cupsd.conf", "-s", r + "/conf/cups-files.conf"});
    ASSERT_GT(cupsd_, 0);
    ASSERT_TRUE(WaitForSocket()) << Slurp(root_ / "log" / "error_log");
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    cupsSetServer(nullptr);  // the clients read the setting anew
    // Here -E follows -p, so it enables the queue and lets it accept jobs; before -p it would ask
    // for encryption.
    ASSERT_EQ(
        Run({"lpadmin", "-p", "LPT1", "-E", "-v", "capture:" + capture_.string(), "-m", "raw"}), 0);
  }

  void TearDown() override {
    // TearDown also runs after a skip, when the pid is still -1, and kill(-1) would signal every
    // process root may reach.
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
      if (std::filesystem::exists(std::string(d) + name)) return true;
    return false;
  }
  static void WriteFile(const std::filesystem::path& p, const std::string& text) {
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
    // The order matters: descriptor 1 is opened first, then 2 becomes its duplicate. Appending
    // keeps the output of earlier programs.
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // posix_spawnp returns an error number instead of setting errno, and searches PATH for names
    // without a slash, such as lpadmin.
    if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }
  int Run(const std::vector<std::string>& argv) {
    const pid_t pid = Spawn(argv);
    // A status of -1 does not count as a normal exit, so a failed start gives -1, as does death by
    // a signal.
    int status = -1;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool WaitForSocket() {
    // 200 tries 50 ms apart give the daemon about ten seconds.
    for (int i = 0; i < 200; ++i) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_.c_str());
      const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(fd);
      if (up) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
    // cupsDoRequest frees the request itself; only the response is left to delete.
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, req, "/admin/"));
    ASSERT_LT(cupsLastError(), IPP_STATUS_REDIRECTION_OTHER_SITE) << cupsLastErrorString();
  }
  int JobCount() {
    cups_job_t* jobs = nullptr;
    // The 0 asks for the jobs of all users, and finished jobs count too. A failed query gives -1.
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "LPT1", 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(n, jobs);
    return n;
  }
  // What the queue's backend has written, once it holds at least size bytes
  // (or after ten seconds).
  std::string Captured(std::size_t size) {
    for (int i = 0; i < 200; ++i) {
      std::error_code ec;
      // The existence check must come first: for a missing file file_size gives the largest value,
      // which would pass as enough. Jobs are appended, so after one of 10 bytes, waiting for a
      // second of 10 takes a size of 20.
      if (std::filesystem::exists(capture_, ec) && std::filesystem::file_size(capture_, ec) >= size)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Slurp(capture_);
  }

  // Removed by its destructor, after TearDown has waited for the daemon to end.
  TempDir dir_;
  std::filesystem::path root_, socket_, capture_;
  pid_t cupsd_ = -1;
};

}  // namespace platform::testing
