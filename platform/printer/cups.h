// LPT1 as a queue of the system's print service (CUPS). Everything written
// between one Close and the next goes out as one raw job. The queue's state
// decides the device error before anything is sent:
//   no scheduler, no such queue, no default destination,
//   or a queue that accepts no jobs                        152 drive not ready
//   media-empty / media-needed reasons, or a stopped queue  159 out of paper
//   media-jam, door-open, cover-open, interlock-open,
//   toner-empty, marker-supply-empty errors                160 device write fault
//   any other reason ending in "-error"                     162 general failure
// Reasons ending in "-warning" or "-report" do not count.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/printer/printer.h"

namespace platform {

// The device error for a queue's state as the print service reports it.
int PrinterErrorFromQueueState(bool found, bool acceptingJobs, int printerState,
                               std::string_view stateReasons);

// The print service's library, loaded when a job first needs it (so that a
// launcher that never prints never maps it).
struct CupsLibrary;

class CupsPrinter : public PrinterDevice {
 public:
  // "" for the default destination. Opening prints nothing and asks the
  // print service nothing.
  explicit CupsPrinter(std::string queue);
  ~CupsPrinter() override;  // a job still open goes out
  CupsPrinter(const CupsPrinter&) = delete;
  CupsPrinter& operator=(const CupsPrinter&) = delete;

  int Write(std::string_view bytes) override;
  int Close() override;

 private:
  int CheckQueue();  // 0 and dest_ set, or the device error
  int Submit();

  std::unique_ptr<CupsLibrary> cups_;  // null until first needed
  std::string queue_;
  std::string dest_;
  bool inJob_ = false;
  std::string job_;
};

}  // namespace platform
