#include "platform/video/pacer.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace platform {

namespace {

constexpr std::string_view kRequest = "\x1b[c";
// How long an answer is waited for once its request is out: then the
// terminal is taken to have dropped it, and frames go on.
constexpr std::int64_t kAnswerWaitUs = 2000000;
// Without a description of our own, writes go in pieces that a terminal
// that says it is writable takes at once.
constexpr std::size_t kBlockingPiece = 512;

// The length of a DA1 answer ("ESC [ ? 6 2 ; 4 c") at the start of s; 0
// when s starts otherwise, -1 when s is the beginning of one.
int AnswerAt(std::string_view s) {
  constexpr std::string_view kStart = "\x1b[?";
  const std::size_t head = std::min(s.size(), kStart.size());
  if (s.substr(0, head) != kStart.substr(0, head)) return 0;
  if (s.size() < kStart.size()) return -1;
  std::size_t i = kStart.size();
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
  if (i == s.size()) return -1;
  return s[i] == 'c' ? static_cast<int>(i + 1) : 0;
}

}  // namespace

std::int64_t MonotonicMicros() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

FramePacer::FramePacer(int outFd, int inFd, std::function<void(std::string_view)> input)
    : outFd_(outFd), inFd_(inFd), input_(std::move(input)) {
  // A description of the terminal of our own, so that its writes can be
  // non-blocking without touching the one the text screen and the
  // keyboard share (nor a shell's that we inherited).
  if (outFd_ >= 0 && ::isatty(outFd_)) {
    const std::string path = "/proc/self/fd/" + std::to_string(outFd_);
    ownFd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
}

FramePacer::~FramePacer() {
  if (ownFd_ >= 0) ::close(ownFd_);
}

void FramePacer::Send(std::string_view bytes) {
  if (gone_ || outFd_ < 0) return;
  if (sent_ == queue_.size()) {
    queue_.clear();
    sent_ = 0;
  }
  queue_.append(bytes);
  Pump();
}

void FramePacer::SendFrame(std::string_view bytes) {
  Send(bytes);
  if (answered_ && !gone_ && outFd_ >= 0) {
    ++awaiting_;
    Send(kRequest);
    if (sent_ == queue_.size()) awaitingSince_ = MonotonicMicros();
  }
}

bool FramePacer::Ready() {
  Pump();
  if (awaiting_ > 0 && sent_ == queue_.size() && MonotonicMicros() - awaitingSince_ > kAnswerWaitUs)
    GiveUpAnswers();
  return sent_ == queue_.size() && awaiting_ == 0;
}

void FramePacer::Pump() {
  WriteSome();
  if (awaiting_ > 0) ReadAnswers();
}

void FramePacer::WriteSome() {
  while (!gone_ && sent_ < queue_.size()) {
    std::size_t n = queue_.size() - sent_;
    int fd = ownFd_;
    if (fd < 0) {
      // Only what the terminal takes now, a piece at a time.
      pollfd p{outFd_, POLLOUT, 0};
      if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLOUT) == 0) return;
      fd = outFd_;
      n = std::min(n, kBlockingPiece);
    }
    const ssize_t w = ::write(fd, queue_.data() + sent_, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (w <= 0) {
      gone_ = true;  // the terminal is gone: nothing more is sent
      queue_.clear();
      sent_ = 0;
      GiveUpAnswers();
      return;
    }
    sent_ += static_cast<std::size_t>(w);
    if (sent_ == queue_.size()) awaitingSince_ = MonotonicMicros();
  }
}

void FramePacer::ReadAnswers() {
  if (inFd_ < 0) return;
  for (;;) {
    pollfd p{inFd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) break;
    char buf[4096];
    const ssize_t n = ::read(inFd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      GiveUpAnswers();  // the input has ended: no answer comes
      break;
    }
    held_.append(buf, static_cast<std::size_t>(n));
  }
  // The answers out; the rest, a key typed meanwhile, is the keyboard's.
  std::string rest;
  std::size_t i = 0;
  while (i < held_.size()) {
    if (awaiting_ > 0 && held_[i] == '\x1b') {
      const int len = AnswerAt(std::string_view(held_).substr(i));
      if (len < 0) break;  // the rest may be an answer still coming
      if (len > 0) {
        --awaiting_;
        i += static_cast<std::size_t>(len);
        continue;
      }
    }
    rest.push_back(held_[i++]);
  }
  held_.erase(0, i);
  if (!rest.empty()) {
    passedInput_ = true;
    if (input_) input_(rest);
  }
}

void FramePacer::GiveUpAnswers() {
  awaiting_ = 0;
  if (!held_.empty()) {
    passedInput_ = true;
    const std::string rest = std::move(held_);
    held_.clear();
    if (input_) input_(rest);
  }
}

void FramePacer::Wait(std::int64_t untilUs, bool untilReady) {
  for (;;) {
    const bool ready = Ready();
    if (untilReady && ready) return;
    const std::int64_t now = MonotonicMicros();
    if (now >= untilUs) return;
    // Woken when the terminal takes more or answers, and in time to give
    // up an answer that does not come.
    pollfd p[2];
    nfds_t n = 0;
    if (!gone_ && sent_ < queue_.size()) p[n++] = pollfd{outFd_, POLLOUT, 0};
    if (awaiting_ > 0 && inFd_ >= 0) p[n++] = pollfd{inFd_, POLLIN, 0};
    std::int64_t left = untilUs - now;
    if (awaiting_ > 0 && sent_ == queue_.size())
      left = std::min(left, std::max<std::int64_t>(0, awaitingSince_ + kAnswerWaitUs - now) + 1000);
    const timespec ts{static_cast<time_t>(left / 1000000),
                      static_cast<long>(left % 1000000 * 1000)};
    if (n == 0)
      ::nanosleep(&ts, nullptr);
    else
      ::ppoll(p, n, &ts, nullptr);
  }
}

void FramePacer::Finish() {
  // Beyond any moment: only the terminal's answer or its silence ends it.
  while (!Ready()) Wait(MonotonicMicros() + kAnswerWaitUs, true);
}

bool FramePacer::InputWaiting() {
  if (awaiting_ > 0 || !held_.empty()) {
    passedInput_ = false;
    ReadAnswers();
    return passedInput_;
  }
  if (inFd_ < 0) return false;
  pollfd p{inFd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace platform
