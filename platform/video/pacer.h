// The terminal's output while the VGA picture shows. A frame is queued and
// written as fast as the terminal takes it, never waited for inside a
// write; where the terminal answers a request for its device attributes
// (DA1), each frame is followed by one, and the next frame goes only once
// the answer has come: the terminal has taken the frame in. So a slow
// terminal or link gets fewer frames, the newest each time, and the retrace
// clock keeps its time however long a frame takes to arrive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Microseconds of the monotonic clock.
std::int64_t MonotonicMicros();

class FramePacer {
 public:
  // outFd: the terminal's output; inFd: its input (-1: none), whose bytes
  // other than the answers go to input.
  FramePacer(int outFd, int inFd, std::function<void(std::string_view)> input);
  ~FramePacer();
  FramePacer(const FramePacer&) = delete;
  FramePacer& operator=(const FramePacer&) = delete;

  // Whether each frame is followed by the request (the terminal answered
  // one before).
  void SetAnswered(bool on) { answered_ = on; }

  // Bytes to go after those queued (mode changes, the blackout).
  void Send(std::string_view bytes);
  // A frame: its bytes, then the request whose answer paces the next.
  void SendFrame(std::string_view bytes);
  // Whether a new frame may go: all written and answered (writes and reads
  // what can be done at once first).
  bool Ready();
  // Writes and reads until untilUs (MonotonicMicros), or until Ready when
  // untilReady.
  void Wait(std::int64_t untilUs, bool untilReady);
  // Everything written and answered; an answer is waited for no more than
  // a few seconds.
  void Finish();
  // Whether input other than the answers came; it went to input (while no
  // answer is awaited, input is only looked at, and left for the keyboard).
  bool InputWaiting();

 private:
  void Pump();
  void WriteSome();
  void ReadAnswers();
  void GiveUpAnswers();

  int outFd_;
  int ownFd_ = -1;  // our own non-blocking description of the terminal
  int inFd_;
  std::function<void(std::string_view)> input_;
  bool answered_ = false;
  bool gone_ = false;
  std::string queue_;
  std::size_t sent_ = 0;
  int awaiting_ = 0;                // answers to come
  std::int64_t awaitingSince_ = 0;  // when the last request was written
  std::string held_;                // the start of what may be an answer
  bool passedInput_ = false;
};

}  // namespace platform
