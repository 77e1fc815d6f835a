/*
 * Chooses the printer behind a setting, turns host errnos into device errors, and implements a
 * printer whose results are scripted and whose accepted bytes are recorded by job.
 */
#include "platform/printer/printer.h"

#include <cerrno>

#include "platform/dos/errors.h"
#include "platform/printer/cups.h"
#include "platform/printer/device.h"

namespace platform {

std::unique_ptr<PrinterDevice> SystemPrinter(std::string_view setting) {
  constexpr std::string_view kCups = "cups:";
  if (setting.empty()) return std::make_unique<CupsPrinter>("");
  // substr stops at the end of a shorter setting, so "lp" simply fails to match and is taken as a
  // path.
  if (setting.substr(0, kCups.size()) == kCups)
    return std::make_unique<CupsPrinter>(std::string(setting.substr(kCups.size())));
  return std::make_unique<DevicePrinter>(std::string(setting));
}

int PrinterErrorFromErrno(int hostErrno) {
  switch (hostErrno) {
    case ENOSPC:
      return err::kPrinterOutOfPaper;
    case EIO:
      return err::kDeviceWriteFault;
    case ENXIO:
    case ENODEV:
    case EBUSY:
      return err::kDriveNotReady;
    default:
      return err::kHardwareFailure;
  }
}

// ---- The scripted printer ------------------------------------------------

int ScriptedPrinter::Write(std::string_view bytes) {
  // Counts refused writes too.
  ++writes_;
  int result = state_;
  // A queued result outranks state_ and is used up by one write.
  if (!queued_.empty()) {
    result = queued_.front();
    queued_.pop_front();
  }
  if (result == 0) {
    received_.append(bytes);
    job_.append(bytes);
  }
  return result;
}

int ScriptedPrinter::Close() {
  // The job is recorded even when closeResult_ is an error.
  if (!job_.empty()) jobs_.push_back(std::move(job_));
  job_.clear();
  return closeResult_;
}

}  // namespace platform
