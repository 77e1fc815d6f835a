// The steps of an installation typed by hand in a real terminal (tmux):
// rulan's start-up up to its key, and the questions up to the copying.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <utility>

#include "platform/testing/tmux.h"

namespace installer::testing {

// Today's month and day by the host's clock, as the programs read them.
inline std::pair<int, int> Today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  return {tm.tm_mon + 1, tm.tm_mday};
}

// Waits for rulan's "Press a Key..." after its checks; on 25 December and
// 1 January rulan first greets and waits for a key of its own.
inline ::testing::AssertionResult WaitForRulansKey(platform::tmux::Session& s) {
  using std::chrono::seconds;
  if (Today() == std::pair{12, 25} || Today() == std::pair{1, 1}) {
    if (!s.WaitFor("from OskaMarle Productions.", seconds(30)))
      return ::testing::AssertionFailure() << "no greeting:\n" << s.Capture();
    s.SendText("x");
  }
  if (!s.WaitFor("  Press a Key...", seconds(30)))
    return ::testing::AssertionFailure() << "no key asked for:\n" << s.Capture();
  return ::testing::AssertionSuccess();
}

// From rulan's key on: the key, the default directory, and "y" to go on.
inline ::testing::AssertionResult InstallIntoTheDefaultDirectory(platform::tmux::Session& s) {
  using std::chrono::seconds;
  s.SendText("x");
  if (!s.WaitFor("Enter Directory ( Default = C:\\DUKE3D )", seconds(30)))
    return ::testing::AssertionFailure() << "no directory asked for:\n" << s.Capture();
  s.SendKeys({"Enter"});
  if (!s.WaitFor("Press any key to Continue... ( Ctrl-Q to Quit )"))
    return ::testing::AssertionFailure() << "no question to go on:\n" << s.Capture();
  s.SendText("y");
  return ::testing::AssertionSuccess();
}

}  // namespace installer::testing
