/*
 * Sends print output to a CUPS queue as raw jobs, with the CUPS library loaded at run time. The
 * first Write after a Close loads the library if needed, checks the queue and remembers the
 * destination's name; that and later writes just collect bytes in memory. Close then hands the
 * collected bytes to Submit, which creates the job, starts its one document, sends the data and
 * finishes it. Queue state, refused jobs and failed transfers all come back as device error codes,
 * with 0 for success.
 */
#include "platform/printer/cups.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <cstdlib>

#include "platform/dos/errors.h"
#include "platform/dynamic_library.h"

namespace platform {

namespace {

// The size test comes first because the subtraction would wrap for a tail longer than s.
// "media-jam-error" has 15 characters and "-error" 6, so the part from position 9 is compared.
bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The print service never asks the user for a password: a queue that
// wants one is refused like any other.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

// Used when no job could be created: statuses where the queue is missing or will not take the job
// mean not ready, the rest a general failure.
int SubmitError(ipp_status_t status) {
  switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_NOT_POSSIBLE:
      return err::kDriveNotReady;
    default:
      return err::kHardwareFailure;
  }
}

}  // namespace

// The few calls the printer makes, found in the library at run time.
struct CupsLibrary {
  DynamicLibrary library{"libcups.so.2", RTLD_LOCAL};
  // decltype takes each signature from the CUPS header, so calls through these pointers are
  // type-checked although the functions are looked up by name.
  decltype(&cupsSetPasswordCB2) setPasswordCB2 = nullptr;
  decltype(&cupsGetNamedDest) getNamedDest = nullptr;
  decltype(&cupsGetOption) getOption = nullptr;
  decltype(&cupsFreeDests) freeDests = nullptr;
  decltype(&cupsCreateJob) createJob = nullptr;
  decltype(&cupsLastError) lastError = nullptr;
  decltype(&cupsStartDocument) startDocument = nullptr;
  decltype(&cupsWriteRequestData) writeRequestData = nullptr;
  decltype(&cupsFinishDocument) finishDocument = nullptr;
  decltype(&cupsCancelJob2) cancelJob2 = nullptr;

  // Null when the library or one of its calls is not there.
  static std::unique_ptr<CupsLibrary> Load() {
    auto lib = std::make_unique<CupsLibrary>();
    DynamicLibrary& l = lib->library;
    l.Find(lib->setPasswordCB2, "cupsSetPasswordCB2");
    l.Find(lib->getNamedDest, "cupsGetNamedDest");
    l.Find(lib->getOption, "cupsGetOption");
    l.Find(lib->freeDests, "cupsFreeDests");
    l.Find(lib->createJob, "cupsCreateJob");
    l.Find(lib->lastError, "cupsLastError");
    l.Find(lib->startDocument, "cupsStartDocument");
    l.Find(lib->writeRequestData, "cupsWriteRequestData");
    l.Find(lib->finishDocument, "cupsFinishDocument");
    l.Find(lib->cancelJob2, "cupsCancelJob2");
    // Must come before the first call through a pointer, since one that was not found is still
    // null.
    if (!l.Complete()) return nullptr;
    lib->setPasswordCB2(NoPassword, nullptr);
    return lib;
  }
};

int PrinterErrorFromQueueState(bool found, bool acceptingJobs, int printerState,
                               std::string_view stateReasons) {
  if (!found || !acceptingJobs) return err::kDriveNotReady;
  constexpr std::string_view kWriteFaults[] = {"media-jam",   "door-open",
                                               "cover-open",  "interlock-open",
                                               "toner-empty", "marker-supply-empty"};
  // 0 means that no reason has counted so far.
  int worst = 0;
  // Reasons are comma-separated keywords; the first that counts decides,
  // except that paper always wins (it is what the user can mend).
  while (!stateReasons.empty()) {
    // Without a comma, find gives npos: reason becomes the whole rest and stateReasons is emptied,
    // which ends the loop.
    const std::size_t comma = stateReasons.find(',');
    std::string_view reason = stateReasons.substr(0, comma);
    stateReasons =
        comma == std::string_view::npos ? std::string_view() : stateReasons.substr(comma + 1);
    // The suffix is cut from base only. reason keeps it, because the severity test further down
    // needs it.
    std::string_view base = reason;
    for (std::string_view suffix : {"-error", "-warning", "-report"}) {
      if (EndsWith(base, suffix)) {
        base.remove_suffix(suffix.size());
        break;
      }
    }
    if (base == "media-empty" || base == "media-needed") return err::kPrinterOutOfPaper;
    // A fault already found is kept, but the loop runs on in case paper is named later:
    // "toner-empty-error,media-empty" first sets the write fault, then returns out of paper.
    if (!EndsWith(reason, "-error") || worst != 0) continue;
    worst = err::kHardwareFailure;
    for (std::string_view fault : kWriteFaults)
      if (base == fault) worst = err::kDeviceWriteFault;
  }
  if (worst != 0) return worst;
  // The state is consulted only when no reason decided, so a stopped queue with "door-open-error"
  // still reports a write fault.
  if (printerState == IPP_PSTATE_STOPPED) return err::kPrinterOutOfPaper;
  return 0;
}

CupsPrinter::CupsPrinter(std::string queue) : queue_(std::move(queue)) {}

// Nobody can receive the result of this Close, so a caller who wants the job's error must call
// Close first.
CupsPrinter::~CupsPrinter() {
  Close();
}

// Runs once per job, before any byte is accepted. A failed load leaves cups_ null, so the next
// write tries to load again.
int CupsPrinter::CheckQueue() {
  // No print service on this machine: no printer is ready.
  if (!cups_) cups_ = CupsLibrary::Load();
  if (!cups_) return err::kDriveNotReady;
  // "QUEUE/INSTANCE" names an instance of a queue, as lp -d does.
  const std::size_t slash = queue_.find('/');
  // "office/duplex" gives queue "office" and instance "duplex"; without a slash the whole name is
  // the queue. Empty parts are passed on as null, which asks CUPS for the default.
  const std::string queue = queue_.substr(0, slash);
  const std::string instance = slash == std::string::npos ? "" : queue_.substr(slash + 1);
  cups_dest_t* dest =
      cups_->getNamedDest(CUPS_HTTP_DEFAULT, queue.empty() ? nullptr : queue.c_str(),
                          instance.empty() ? nullptr : instance.c_str());
  if (dest == nullptr) return PrinterErrorFromQueueState(false, false, 0, "");
  // The views point into dest's own options, so they must not be used after freeDests. A missing
  // option reads as "".
  auto option = [this, dest](const char* name) -> std::string_view {
    const char* v = cups_->getOption(name, dest->num_options, dest->options);
    return v != nullptr ? v : "";
  };
  const std::string_view accepting = option("printer-is-accepting-jobs");
  const std::string state(option("printer-state"));
  // A queue that does not say whether it accepts jobs counts as accepting, and a missing state
  // becomes 0, which is not the stopped state.
  const int code = PrinterErrorFromQueueState(true, accepting != "false",
                                              state.empty() ? 0 : std::atoi(state.c_str()),
                                              option("printer-state-reasons"));
  // Copied before dest is freed. This is the name CUPS resolved, so the default destination has a
  // real name by the time Submit needs it.
  dest_ = dest->name;
  cups_->freeDests(1, dest);
  return code;
}

int CupsPrinter::Write(std::string_view bytes) {
  if (!inJob_) {
    // inJob_ stays false on an error, so the bytes are not kept and the next write checks the
    // queue afresh.
    if (const int e = CheckQueue(); e != 0) return e;
    inJob_ = true;
  }
  job_.append(bytes);
  return 0;
}

int CupsPrinter::Close() {
  if (!inJob_) return 0;
  // Reset before submitting, and job_ is cleared whatever the outcome: a failed job is reported
  // once and not sent again by a later Close.
  inJob_ = false;
  const int code = job_.empty() ? 0 : Submit();
  job_.clear();
  return code;
}

// Relies on cups_ and dest_ being set, which holds because inJob_ becomes true only after
// CheckQueue has succeeded.
int CupsPrinter::Submit() {
  const int id = cups_->createJob(CUPS_HTTP_DEFAULT, dest_.c_str(), "LPT1", 0, nullptr);
  if (id == 0) return SubmitError(cups_->lastError());
  // The raw format keeps CUPS from converting the bytes; the final 1 marks this as the job's last
  // document.
  bool sent = cups_->startDocument(CUPS_HTTP_DEFAULT, dest_.c_str(), id, "LPT1", CUPS_FORMAT_RAW,
                                   1) == HTTP_STATUS_CONTINUE;
  sent = sent && cups_->writeRequestData(CUPS_HTTP_DEFAULT, job_.data(), job_.size()) ==
                     HTTP_STATUS_CONTINUE;
  // The job already exists on the server here, so the request is finished and the job cancelled
  // rather than left there incomplete.
  if (!sent) {
    cups_->finishDocument(CUPS_HTTP_DEFAULT, dest_.c_str());
    cups_->cancelJob2(CUPS_HTTP_DEFAULT, dest_.c_str(), id, 0);
    return err::kDeviceWriteFault;
  }
  // IPP success codes lie at or below this one and errors above it, so a success with a remark
  // still counts as printed.
  if (cups_->finishDocument(CUPS_HTTP_DEFAULT, dest_.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE)
    return err::kDeviceWriteFault;
  return 0;
}

}  // namespace platform
