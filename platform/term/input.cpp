/*
 * Waits on the wake pipe, the terminal and gpm together and hands what arrives to the sink.
 * Terminal bytes pass through one parser, which keeps an unfinished sequence between reads, while
 * gpm's events go to the sink directly. Configure may replace that parser, so it belongs before
 * the first bytes, or a pending sequence and the held buttons would be lost.
 */
#include "platform/term/input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace platform::term {

namespace {

// How long a lone Esc waits for the rest of a sequence.
constexpr int kEscTimeoutMs = 25;
// How long the terminal is given to answer a status request.
constexpr int kReplyWaitMs = 300;

long long NowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

void Input::Configure() {
  if (tty_.linesEndInLf) parser_ = InputParser(/*lfIsEnter=*/true);
  // Comes after the possible replacement above, since a new parser starts without a table.
  if (tty_.caps.utf8 == false) parser_.SetHighBytes(&tty_.highBytes);
}

void Input::SwallowMouseReports(bool keepKeys) {
  if (tty_.source != KeySource::kTerminal || tty_.inputEof) return;
  tty_.Out("\x1b[5n");
  const long long deadline = NowMs() + kReplyWaitMs;
  for (;;) {
    const long long left = deadline - NowMs();
    if (left <= 0) break;
    pollfd p{tty_.inFd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[4096];
    const ssize_t got = ::read(tty_.inFd, buf, sizeof buf);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      break;
    }
    bool answered = false;
    for (const InputEvent& e : parser_.Feed(std::string_view(buf, static_cast<std::size_t>(got)))) {
      if (e.kind == InputEvent::Kind::kReply && e.key.size() >= 3 && e.key.back() == 'n')
        answered = true;
      else if (e.kind == InputEvent::Kind::kKey && keepKeys && !answered)
        sink_.TakeKeys(e.key, e.shifted);
    }
    if (answered) break;
  }
  // Mouse events were dropped above, but the parser still tracked their buttons; a press whose
  // release never came would stay held.
  parser_.ForgetButtons();
}

bool Input::Apply(const std::vector<InputEvent>& events) {
  bool any = false;
  bool replied = false;
  for (const InputEvent& e : events) {
    switch (e.kind) {
      case InputEvent::Kind::kKey:
        sink_.TakeKeys(e.key, e.shifted);
        any = true;
        break;
      case InputEvent::Kind::kMouse:
        sink_.TakeMouse(e.mouse);
        any = true;
        break;
      case InputEvent::Kind::kReply:
        replied = true;  // no question of ours waits for it
        break;
    }
  }
  if (any) arrived_ = true;
  // An answer alone ends a wait in Pump but leaves arrived_ unset, since it is neither key nor
  // mouse.
  return any || replied;
}

bool Input::Pump(int timeoutMs) {
  const long long deadline = timeoutMs < 0 ? 0 : NowMs() + timeoutMs;
  for (;;) {
    if (sink_.Interrupted()) return false;
    const bool reading = tty_.inFd >= 0 && !tty_.inputEof;
    if (timeoutMs < 0 && !reading) return false;
    long long wait = timeoutMs < 0 ? -1 : std::max(0LL, deadline - NowMs());
    if (parser_.Pending()) {
      // A pending sequence shortens the wait: with its last byte at 1000 ms and now 1010, poll
      // gets at most 15 ms even if the caller allows 100.
      const long long esc = std::max(0LL, lastByteMs_ + kEscTimeoutMs - NowMs());
      wait = wait < 0 ? esc : std::min(wait, esc);
    }
    pollfd fds[3];
    nfds_t n = 0;
    fds[n++] = pollfd{tty_.wakeRead, POLLIN, 0};
    // 99 marks a descriptor left out of this poll; the checks below test for it before indexing
    // fds.
    const nfds_t iIn = reading ? n++ : 99;
    if (reading) fds[iIn] = pollfd{tty_.inFd, POLLIN, 0};
    const int gpmFd = gpm_.Fd();
    const nfds_t iGpm = gpmFd >= 0 ? n++ : 99;
    if (gpmFd >= 0) fds[iGpm] = pollfd{gpmFd, POLLIN, 0};
    const int r = ::poll(fds, n, static_cast<int>(wait));
    if (r < 0 && errno != EINTR) return false;
    if (r > 0 && (fds[0].revents & POLLIN)) {
      tty_.DrainWake();
      sink_.Redraw();
    }
    if (r < 0) sink_.Redraw();  // a signal: a resize or a resume wants drawing
    bool took = false;
    if (r > 0 && iGpm != 99 && (fds[iGpm].revents & POLLIN)) {
      for (const MouseInput& m : gpm_.Read()) sink_.TakeMouse(m);
      arrived_ = true;
      took = true;
    }
    if (r > 0 && iIn != 99 && (fds[iIn].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[4096];
      const ssize_t got = ::read(tty_.inFd, buf, sizeof buf);
      if (got > 0) {
        lastByteMs_ = NowMs();
        // Apply stands before took so that its events are taken even when gpm already set took.
        took = Apply(parser_.Feed(std::string_view(buf, static_cast<std::size_t>(got)))) || took;
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        tty_.inputEof = true;
        // No more bytes can complete a sequence, so a lone Esc is delivered now, before HangUp,
        // which does not return.
        took = Apply(parser_.Expire()) || took;
        // A terminal that ends its input has gone away.
        if (tty_.source == KeySource::kTerminal) sink_.HangUp();
      }
    }
    if (took) return true;
    if (parser_.Pending() && NowMs() - lastByteMs_ >= kEscTimeoutMs) {
      if (Apply(parser_.Expire())) return true;
    }
    // Tested only after a poll, so a timeout of 0 still looks once.
    if (timeoutMs >= 0 && NowMs() >= deadline) return false;
  }
}

}  // namespace platform::term
