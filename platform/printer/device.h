// LPT1 on a host device or file: the kernel's printer device
// (/dev/usb/lp0), a serial line, a FIFO or a plain file. The bytes go out
// as they are written.
#pragma once

#include <string>

#include "platform/printer/printer.h"

namespace platform {

class DevicePrinter : public PrinterDevice {
 public:
  // Opens the device at once (printing nothing). A device that cannot be
  // opened now is tried again at the next write.
  explicit DevicePrinter(std::string path);
  ~DevicePrinter() override;
  DevicePrinter(const DevicePrinter&) = delete;
  DevicePrinter& operator=(const DevicePrinter&) = delete;

  int Write(std::string_view bytes) override;
  int Close() override;

 private:
  int Open();  // 0, or the device error

  std::string path_;
  int fd_ = -1;
};

}  // namespace platform
