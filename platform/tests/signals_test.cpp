// A fatal signal gives the terminal back and then goes on to the action
// that was in place before: a sanitizer's, which reports the crash with
// its stack, another handler's, or the default one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "platform/term/signals.h"
#include "platform/term/tty.h"
#include "platform/testing/sanitizer.h"

namespace platform::term {
namespace {

using platform::testing::kAddressSanitizer;

void Before(int sig, siginfo_t* info, void*) {
  const char text[] = "[the action before: signal   ]\n";
  char line[sizeof text];
  for (std::size_t i = 0; i < sizeof text; ++i) line[i] = text[i];
  line[sizeof text - 4] = static_cast<char>('0' + sig % 10);
  line[sizeof text - 5] = static_cast<char>('0' + sig / 10);
  [[maybe_unused]] const ssize_t w = ::write(STDERR_FILENO, line, sizeof text - 1);
  ::_exit(info != nullptr && info->si_code > 0 ? 42 : 43);
}

// The terminal machine's handlers in place, drawing on standard error,
// over the given action before them (none: as the process found it).
void Armed(bool handlerBefore, int sig) {
  if (handlerBefore) {
    struct sigaction sa {};
    sa.sa_sigaction = Before;
    sa.sa_flags = SA_SIGINFO;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
  static Tty tty;
  tty.drawing = true;
  tty.outFd = STDERR_FILENO;
  static Signals signals;
  signals.Install(tty);
  signals.KeepLeave(true, false, false, 1, 1, false);
  signals.SetRaw(true);
}

// A fault no sanitizer sees coming: a write to a page that may only be
// read.
void Fault() {
  void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile char*>(page) = 1;
}

using SignalsDeathTest = ::testing::Test;

TEST_F(SignalsDeathTest, AFaultGivesTheTerminalBackThenTheActionBeforeTakesIt) {
  // The bytes that give the terminal back end with the cursor shown, then
  // the handler that was there before runs, with the fault's own details.
  EXPECT_EXIT(
      {
        Armed(true, SIGSEGV);
        Fault();
      },
      ::testing::ExitedWithCode(42), "\\?25h.*the action before: signal 11");
  // A signal sent is sent on.
  EXPECT_EXIT(
      {
        Armed(true, SIGTERM);
        ::raise(SIGTERM);
      },
      ::testing::ExitedWithCode(43), "\\?25h.*the action before: signal 15");
  // With none before it, the default action.
  EXPECT_EXIT(
      {
        Armed(false, SIGTERM);
        ::raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "\\?25h");
}

TEST_F(SignalsDeathTest, UnderTheSanitizerACrashPrintsItsReport) {
  if (!kAddressSanitizer) GTEST_SKIP() << "not a sanitizer build";
  EXPECT_DEATH(
      {
        Armed(false, SIGSEGV);
        Fault();
      },
      "\\?25h.*AddressSanitizer: SEGV");
}

}  // namespace
}  // namespace platform::term
