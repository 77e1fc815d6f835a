#include "platform/printer/device.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace platform {

namespace {

// A write to a FIFO or socket whose reader is gone raises SIGPIPE, which
// would end the program: it is held back for the write and taken off again.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~PipeSignalHeld() {
    if (raised_ && !wasPending_) {
      const timespec zero{};
      while (sigtimedwait(&pipe_, nullptr, &zero) == -1 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;
  void Raised() { raised_ = true; }

 private:
  sigset_t pipe_{};
  sigset_t old_{};
  bool wasPending_ = false;
  bool raised_ = false;
};

bool UnderDev(const std::string& path) {
  return path.rfind("/dev/", 0) == 0;
}

}  // namespace

DevicePrinter::DevicePrinter(std::string path) : path_(std::move(path)) {
  Open();
}

DevicePrinter::~DevicePrinter() {
  if (fd_ >= 0) ::close(fd_);
}

// Opened without waiting: a FIFO nobody reads, or a device that is off,
// reports "not ready" at once instead of hanging the program. A plain file
// is appended to, and made when it is missing (but never a new file among
// the devices).
int DevicePrinter::Open() {
  int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0 && errno == ENOENT && !UnderDev(path_)) flags |= O_CREAT;
  const int fd = ::open(path_.c_str(), flags, 0666);
  if (fd < 0) return PrinterErrorFromErrno(errno);
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  // Raw output on a serial line: no translation of line ends.
  termios tio{};
  if (::isatty(fd) && ::tcgetattr(fd, &tio) == 0) {
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ::tcsetattr(fd, TCSANOW, &tio);
  }
  fd_ = fd;
  return 0;
}

int DevicePrinter::Write(std::string_view bytes) {
  if (fd_ < 0) {
    if (const int e = Open(); e != 0) return e;
  }
  PipeSignalHeld held;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      if (e == EPIPE) held.Raised();
      // The device is opened anew at the next write (a printer switched
      // back on, a reader come back).
      ::close(fd_);
      fd_ = -1;
      return PrinterErrorFromErrno(e);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int DevicePrinter::Close() {
  if (fd_ >= 0 && ::isatty(fd_)) ::tcdrain(fd_);
  return 0;
}

}  // namespace platform
