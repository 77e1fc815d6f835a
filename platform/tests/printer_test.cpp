// LPT1: the error codes of its back ends, the scripted printer, a device
// file (a FIFO, a plain file, /dev/full) and a private print scheduler.
#include "platform/printer/printer.h"
#include "platform/testing/scratch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/errors.h"
#include "platform/printer/cups.h"
#include "platform/printer/device.h"
#include "platform/testing/private_cups.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using testing::Slurp;
using testing::TempDir;

// ---- Error codes -------------------------------------------------------------

TEST(PrinterErrors, HostErrorsBecomeTheFourDeviceErrors) {
  struct Case {
    int host, code;
  };
  // A full disk gives the paper-out code 159 and an I/O error 160. A device that is absent or busy
  // gives 152, and a broken pipe, denied access or a missing path all end in the general failure,
  // 162.
  for (const Case& c : {Case{ENOSPC, 159}, Case{EIO, 160}, Case{ENXIO, 152}, Case{ENODEV, 152},
                        Case{EBUSY, 152}, Case{EPIPE, 162}, Case{EACCES, 162}, Case{ENOENT, 162}})
    EXPECT_EQ(PrinterErrorFromErrno(c.host), c.code) << c.host;
}

TEST(PrinterErrors, TheQueuesStateDecides) {
  struct Case {
    bool found, accepting;
    int state;
    const char* reasons;
    int code;
  };
  // The rows pin an order of precedence. A queue not found or not accepting jobs gives 152
  // whatever its reasons. Then the reasons count before the state: state 5 with "paused" gives
  // 159, but state 5 with "media-jam-error" gives 160. An empty paper tray counts even as a
  // warning, while "toner-low-warning" alone leaves the queue usable.
  const Case cases[] = {
      {false, false, 0, "", 152},
      {true, false, 3, "none", 152},
      {true, true, 3, "none", 0},
      {true, true, 4, "", 0},          // printing
      {true, true, 5, "paused", 159},  // stopped
      {true, true, 3, "media-empty-error", 159},
      {true, true, 3, "media-needed", 159},
      {true, true, 3, "toner-low-warning,media-empty-warning", 159},
      {true, true, 3, "media-jam-error", 160},
      {true, true, 3, "door-open-error", 160},
      {true, true, 3, "cover-open-error", 160},
      {true, true, 3, "marker-supply-empty-error", 160},
      {true, true, 3, "other-error", 162},
      {true, true, 3, "offline-error", 162},
      {true, true, 3, "media-jam-error,media-empty-error", 159},  // paper first
      {true, true, 3, "toner-low-warning", 0},
      {true, true, 3, "connecting-to-device-report", 0},
      {true, true, 5, "media-jam-error", 160},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrinterErrorFromQueueState(c.found, c.accepting, c.state, c.reasons), c.code)
        << c.reasons << " state " << c.state;
}

TEST(PrinterSetting, NamesTheBackEnd) {
  EXPECT_NE(dynamic_cast<CupsPrinter*>(SystemPrinter("").get()), nullptr);
  EXPECT_NE(dynamic_cast<CupsPrinter*>(SystemPrinter("cups:LPT1").get()), nullptr);
  TempDir dir;
  // The path does not exist beforehand. Making the back end opens it, so it has to lie in the
  // temporary folder, which takes the new file away again.
  EXPECT_NE(dynamic_cast<DevicePrinter*>(SystemPrinter((dir.path() / "out").string()).get()),
            nullptr);
}

// ---- The scripted printer -------------------------------------------------------

TEST(ScriptedPrinter, ReportsItsStateAndKeepsWhatItTook) {
  ScriptedPrinter p;
  // Queued results are used up one per write, ahead of the state: "a" gets 0 and "b" gets 2. The
  // queue is then empty, so "c" gets the state, still 0 here.
  p.QueueResults({0, 2});
  EXPECT_EQ(p.Write("a"), 0);
  EXPECT_EQ(p.Write("b"), 2);  // refused: not taken
  EXPECT_EQ(p.Write("c"), 0);
  EXPECT_EQ(p.Close(), 0);
  EXPECT_EQ(p.Close(), 0);  // nothing written: no job
  p.SetState(159);
  EXPECT_EQ(p.Write("d"), 159);
  EXPECT_EQ(p.Received(), "ac");
  EXPECT_EQ(p.Jobs(), std::vector<std::string>{"ac"});
  // Refused writes are counted too: a, b, c and d make 4, though only "ac" was taken.
  EXPECT_EQ(p.Writes(), 4);
}

// ---- A device or file ---------------------------------------------------------------

TEST(DevicePrinter, AFifoGetsTheBytesAndOneNobodyReadsIsNotReady) {
  TempDir dir;
  const fs::path fifo = dir.path() / "lp0";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    DevicePrinter idle(fifo.string());  // no reader: neither blocks nor prints
    EXPECT_EQ(idle.Write("x"), err::kDriveNotReady);
  }
  // O_NONBLOCK lets the reading end open at once although nobody writes yet. It must be open
  // before the next printer is made, for a FIFO without a reader was just shown to be not ready.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  DevicePrinter p(fifo.string());
  EXPECT_EQ(p.Write("KOV\r\n"), 0);
  // The length 3 is given because the zero byte would otherwise end the string after its first
  // character.
  EXPECT_EQ(p.Write(std::string("\x1b\x00\xff", 3)), 0);  // raw: bytes as they are
  EXPECT_EQ(p.Close(), 0);
  char buf[64];
  const ssize_t n = ::read(reader, buf, sizeof buf);
  // 5 bytes of text and 3 raw ones. The pipe holds both writes until they are read, so a single
  // read gets all 8.
  ASSERT_EQ(n, 8);
  EXPECT_EQ(std::string(buf, 8), std::string("KOV\r\n\x1b\x00\xff", 8));
  // The reader goes away: a general failure, and the program lives on.
  ::close(reader);
  EXPECT_EQ(p.Write("more"), err::kHardwareFailure);
  sigset_t pending;
  sigpending(&pending);
  // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process. Nor may
  // one be left blocked and pending, since it would strike as soon as it was unblocked.
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(DevicePrinter, AFileIsAppendedToAndMadeWhenMissing) {
  TempDir dir;
  const fs::path file = dir.path() / "printed.txt";
  {
    DevicePrinter p(file.string());
    EXPECT_TRUE(fs::exists(file));  // opened at once
    EXPECT_EQ(p.Write("one\r\n"), 0);
  }
  // The first printer is destroyed by now, so this one opens a file that already has content and
  // must add to it, not cut it short.
  DevicePrinter again(file.string());
  EXPECT_EQ(again.Write("two\r\n"), 0);
  EXPECT_EQ(Slurp(file), "one\r\ntwo\r\n");
}

TEST(DevicePrinter, DeviceErrorsComeBackAsCodes) {
  // Every write to /dev/full fails with ENOSPC, which the errno table turns into the paper-out
  // code.
  DevicePrinter full("/dev/full");
  EXPECT_EQ(full.Write("page"), err::kPrinterOutOfPaper);
  TempDir dir;
  // A folder cannot be opened for writing, and that failure comes back from Write as a code.
  DevicePrinter folder(dir.path().string());
  EXPECT_EQ(folder.Write("page"), err::kHardwareFailure);
  DevicePrinter missing("/dev/kov-no-such-printer");
  EXPECT_EQ(missing.Write("page"), err::kHardwareFailure);
  EXPECT_FALSE(fs::exists("/dev/kov-no-such-printer"));  // never made among the devices
}

// ---- A private print scheduler ------------------------------------------------------

using testing::PrivateCups;

TEST_F(PrivateCups, EverythingWrittenGoesOutAsOneRawJob) {
  {
    CupsPrinter nothing("LPT1");  // opened and closed, never written: no job
    EXPECT_EQ(nothing.Close(), 0);
  }
  const std::string page = std::string("KOV v2.0\r\nTesting Printer\r\n\x0c\x1b@\x00\xff", 31);
  CupsPrinter p("LPT1");
  // The cut at 10 falls just after the first CR LF, so the job has to join the two pieces in order
  // with nothing between them.
  EXPECT_EQ(p.Write(page.substr(0, 10)), 0);
  EXPECT_EQ(p.Write(page.substr(10)), 0);
  EXPECT_EQ(JobCount(), 0);  // nothing sent before the job ends
  EXPECT_EQ(p.Close(), 0);
  EXPECT_EQ(JobCount(), 1);
  EXPECT_EQ(Captured(page.size()), page);
}

TEST_F(PrivateCups, TheQueuesStateIsTheErrorBeforeAnythingIsSent) {
  struct Case {
    const char* what;
    // All cases share one scheduler and its queue, so whatever set changes, reset must undo, or
    // the next case would see the wrong state.
    std::function<void()> set, reset;
    std::string queue;
    int code;
  };
  const std::vector<Case> cases = {
      {"no such queue", [] {}, [] {}, "NOPE", err::kDriveNotReady},
      {"no default destination", [] {}, [] {}, "", err::kDriveNotReady},
      {"stopped", [this] { Admin(IPP_OP_PAUSE_PRINTER); }, [this] { Admin(IPP_OP_RESUME_PRINTER); },
       "LPT1", err::kPrinterOutOfPaper},
      {"accepts no jobs", [this] { Admin(IPP_OP_CUPS_REJECT_JOBS); },
       [this] { Admin(IPP_OP_CUPS_ACCEPT_JOBS); }, "LPT1", err::kDriveNotReady},
      {"out of paper", [this] { Admin(IPP_OP_CUPS_ADD_MODIFY_PRINTER, {"media-empty-error"}); },
       [this] { Admin(IPP_OP_CUPS_ADD_MODIFY_PRINTER, {"none"}); }, "LPT1",
       err::kPrinterOutOfPaper},
      {"jammed", [this] { Admin(IPP_OP_CUPS_ADD_MODIFY_PRINTER, {"media-jam-error"}); },
       [this] { Admin(IPP_OP_CUPS_ADD_MODIFY_PRINTER, {"none"}); }, "LPT1", err::kDeviceWriteFault},
      {"other fault", [this] { Admin(IPP_OP_CUPS_ADD_MODIFY_PRINTER, {"other-error"}); },
       [this] { Admin(IPP_OP_CUPS_ADD_MODIFY_PRINTER, {"none"}); }, "LPT1", err::kHardwareFailure},
  };
  for (const Case& c : cases) {
    c.set();
    CupsPrinter p(c.queue);
    EXPECT_EQ(p.Write("KOV v2.0\r\n"), c.code) << c.what;
    // The refused write left nothing to send, so closing succeeds without making a job. The count
    // after the loop confirms this for all cases together.
    EXPECT_EQ(p.Close(), 0) << c.what;
    c.reset();
  }
  EXPECT_EQ(JobCount(), 0);
  // The scheduler gone: not ready.
  ::kill(cupsd_, SIGTERM);
  ::waitpid(cupsd_, nullptr, 0);
  // The process has been reaped and its number may be given to another one, so the fixture must
  // not keep it.
  cupsd_ = -1;
  CupsPrinter gone("LPT1");
  EXPECT_EQ(gone.Write("KOV v2.0\r\n"), err::kDriveNotReady);
}

}  // namespace
}  // namespace platform
