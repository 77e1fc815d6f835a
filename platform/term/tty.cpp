#include "platform/term/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform::term {

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      // A descriptor that does not block: wait until it takes more.
      pollfd pf{fd, POLLOUT, 0};
      ::poll(&pf, 1, 100);
      continue;
    }
    if (w <= 0) return;  // the terminal is gone
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void Tty::Open() {
  // Looked at before any file of ours can take a closed descriptor's number.
  const bool haveStdin = ::fcntl(STDIN_FILENO, F_GETFD) != -1;
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead = wake[0];
    wakeWrite = wake[1];
  }
  ttyFd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  const bool stdoutTty = ::isatty(STDOUT_FILENO) != 0;
  const int probeFd = ttyFd >= 0 ? ttyFd : STDOUT_FILENO;
  caps = ReadCapabilities(std::getenv("TERM"), probeFd);
  plainTerminal = stdoutTty && !caps.Draws();
  if (!caps.utf8) {
    glyphs = GlyphsFor(caps.codeset);
    highBytes = HighBytesOf(caps.codeset);
  }
  if (ttyFd >= 0) {
    inFd = ttyFd;
    source = KeySource::kTerminal;
    if (stdoutTty && caps.Draws()) {
      drawing = true;
      outFd = ttyFd;
    }
  } else if (stdoutTty && ::isatty(STDIN_FILENO)) {
    inFd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    source = inFd >= 0 ? KeySource::kTerminal : KeySource::kNone;
    if (caps.Draws()) {
      drawing = true;
      outFd = STDOUT_FILENO;
    }
  } else if (haveStdin && !::isatty(STDIN_FILENO)) {
    // Keys from standard input, whose lines end in LF.
    linesEndInLf = true;
    inFd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    source = inFd >= 0 ? KeySource::kStream : KeySource::kNone;
  }
  if (source == KeySource::kTerminal && ::tcgetattr(inFd, &userModes) == 0) {
    haveModes = true;
    rawModes = userModes;
    rawModes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                               ICRNL | IXON | IXOFF);
    rawModes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    // The user's interrupt and suspend keys (Ctrl+C, Ctrl+Z) stay signals,
    // so that they never reach the keyboard buffer; nothing typed or
    // written is flushed by them. Every other key is the program's,
    // Ctrl+\ among them.
    rawModes.c_lflag |= ISIG | NOFLSH;
    rawModes.c_cc[VQUIT] = _POSIX_VDISABLE;
    rawModes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    rawModes.c_cflag |= CS8;
    rawModes.c_cc[VMIN] = 1;
    rawModes.c_cc[VTIME] = 0;
  }
  QuerySize();
}

void Tty::Close() {
  if (ttyFd >= 0) ::close(ttyFd);
  if (inFd >= 0 && inFd != ttyFd) ::close(inFd);
  if (wakeRead >= 0) ::close(wakeRead);
  if (wakeWrite >= 0) ::close(wakeWrite);
}

void Tty::SetRawModes() const {
  if (source == KeySource::kTerminal && haveModes && !inputEof)
    ::tcsetattr(inFd, TCSADRAIN, &rawModes);
}

void Tty::SetUserModes() const {
  if (haveModes) ::tcsetattr(inFd, inputEof ? TCSANOW : TCSADRAIN, &userModes);
}

void Tty::SetRelayModes() const {
  termios relayModes = rawModes;
  relayModes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // Every key is the program's, Ctrl+C and Ctrl+Z among them: its own
  // terminal makes them its signals.
  relayModes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  if (haveModes) ::tcsetattr(inFd, TCSADRAIN, &relayModes);
}

void Tty::Out(std::string_view bytes) const {
  if (outFd >= 0) WriteAll(outFd, bytes.data(), bytes.size());
}

void Tty::QuerySize() {
  winsize ws{};
  const int fd = drawing ? outFd : inFd;
  if (fd >= 0 && ::ioctl(fd, TIOCGWINSZ, &ws) == 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
  }
}

void Tty::DrainWake() const {
  char buf[64];
  while (wakeRead >= 0 && ::read(wakeRead, buf, sizeof buf) > 0) {
  }
}

}  // namespace platform::term
