// The DOS printer device LPT1, switched to raw output: what a program
// writes reaches the printer unchanged, and a device error comes back as
// the run-time's error code (152 drive not ready, 159 out of paper, 160
// device write fault, 162 general failure) without any prompt.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  // Sends bytes to the printer: 0, or the device error (the bytes were
  // not taken).
  virtual int Write(std::string_view bytes) = 0;
  // Ends what was written since the last Close; for a print queue that is
  // one job. A printer that was written nothing gets nothing. 0, or the
  // device error.
  virtual int Close() = 0;
};

// The printer the platform setting DOS_LPT1 names: "cups:QUEUE" a queue of
// the system's print service, empty (or "cups:") its default destination,
// anything else the path of a device or file.
std::unique_ptr<PrinterDevice> SystemPrinter(std::string_view setting);

// The device error for a host errno: ENOSPC out of paper (159), EIO write
// fault (160), ENXIO/ENODEV/EBUSY not ready (152), anything else 162.
int PrinterErrorFromErrno(int hostErrno);

// The headless machine's printer: a state to set and the bytes it was sent.
class ScriptedPrinter : public PrinterDevice {
 public:
  // What every write reports from now on (0: ready).
  void SetState(int code) { state_ = code; }
  // What the next writes report, one result each, before the state applies
  // again: {0, 0, 160} takes two writes and fails on the third.
  void QueueResults(std::vector<int> results) { queued_.assign(results.begin(), results.end()); }
  // What Close reports.
  void SetCloseResult(int code) { closeResult_ = code; }

  // Every byte taken, across jobs.
  const std::string& Received() const { return received_; }
  // The jobs ended by Close, each with the bytes taken for it.
  const std::vector<std::string>& Jobs() const { return jobs_; }
  int Writes() const { return writes_; }

  int Write(std::string_view bytes) override;
  int Close() override;

 private:
  int state_ = 0;
  int closeResult_ = 0;
  std::deque<int> queued_;
  std::string received_;
  std::string job_;
  std::vector<std::string> jobs_;
  int writes_ = 0;
};

}  // namespace platform
