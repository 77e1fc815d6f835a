// A program run on the relay in process, on a pseudo-terminal of ours with
// a pipe for the terminal's keys: the keys it leaves unread are the
// user's alone (never the relay's answers to its questions), and a program
// that floods its screen still gets its keys.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/exec/child_command.h"
#include "platform/term/mirror.h"
#include "platform/term/relay.h"
#include "platform/term/renderer.h"
#include "platform/testing/pty_modes.h"

namespace platform::term {
namespace {

using platform::testing::FreshModes;

// Runs `script` with /bin/sh on the relay, `typed` already sent by the
// terminal; once the screen shows `then`, the terminal sends `later`.
// With suspend, the relay has a caller that stops with the program (it is
// handed the terminal's keys).
RelayOutcome RunScript(const std::string& script, const std::string& typed,
                       const std::string& then = "", const std::string& later = "",
                       const std::function<void(int keys)>& suspend = nullptr,
                       std::optional<int>* exitCode = nullptr) {
  int keys[2], drawn[2];
  EXPECT_EQ(::pipe2(keys, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(drawn, O_CLOEXEC), 0);
  EXPECT_EQ(::write(keys[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  // The terminal: what is drawn is read as it comes.
  std::thread terminal([&] {
    std::string shown;
    bool sent = then.empty();
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(drawn[0], buf, sizeof buf);
      if (n <= 0) break;
      shown.append(buf, static_cast<std::size_t>(n));
      if (!sent && shown.find(then) != std::string::npos) {
        sent = true;
        EXPECT_EQ(::write(keys[1], later.data(), later.size()), static_cast<ssize_t>(later.size()));
      }
      if (shown.size() > 65536) shown.erase(0, shown.size() - 1024);
    }
  });
  RelayTerminal term;
  term.in = keys[0];
  term.out = drawn[1];
  if (suspend) term.suspend = [&] { suspend(keys[1]); };
  ScreenMirror mirror(80, 25);
  HostCommand cmd;
  cmd.exe = "/bin/sh";
  cmd.exitCode = exitCode;
  const ChildCommand child(cmd, {"/bin/sh", "-c", script}, {"PATH=/usr/bin:/bin"});
  const RelayOutcome o = RunRelayed(child, term, FreshModes(), mirror, nullptr, nullptr);
  ::close(drawn[1]);
  terminal.join();
  ::close(drawn[0]);
  ::close(keys[0]);
  ::close(keys[1]);
  return o;
}

TEST(Relay, KeysLeftUnreadAreTheUsersAndNeverTheRelaysAnswers) {
  struct Case {
    const char* script;
    const char* typed;
    const char* unread;
  };
  const std::vector<Case> cases = {
      // Three cursor questions the program never reads the answers of.
      {"printf '\\033[6n\\033[6n\\033[6n'", "", ""},
      {"printf '\\033[6n\\033[6n\\033[6n'", "kz", "kz"},
      {"printf '\\033[18t'", "kz", "kz"},  // a size question
      // A key read: only the rest is left.
      {"stty raw -echo; dd bs=1 count=1 of=/dev/null 2>/dev/null", "kz", "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const RelayOutcome o = RunScript(c.script, c.typed);
    EXPECT_TRUE(o.started);
    EXPECT_FALSE(o.hangup);
    EXPECT_EQ(o.unread, c.unread);
  }
}

TEST(Relay, AProgramThatFloodsItsScreenStillGetsItsKey) {
  // It writes without pause and reads one key; it ends once it has it.
  // The key comes once the flood is on the screen.
  const RelayOutcome o = RunScript(
      "stty raw -echo; (while :; do echo flood; done) & "
      "dd bs=1 count=1 of=/dev/null 2>/dev/null; kill $!",
      "", "flood", "k");
  EXPECT_TRUE(o.started);
  EXPECT_EQ(o.unread, "");
}

// Ctrl+Z is a stop where the program's terminal makes it one: the caller
// stops with it and it goes on after (here it gets its line then); a
// program that reads raw keys gets it as a key.
TEST(Relay, CtrlZStopsAProgramWhoseTerminalMakesItAStopAndIsTheKeyOfOneThatReadsRaw) {
  struct Case {
    const char* script;
    int stops;
  };
  for (const Case& c : std::vector<Case>{
           {"echo ready; read line; test \"$line\" = on", 1},
           {"stty raw -echo; echo ready; test \"$(dd bs=1 count=1 2>/dev/null | od -An -tx1)\" = "
            "' 1a'",
            0},
       }) {
    SCOPED_TRACE(c.script);
    int stops = 0;
    std::optional<int> exitCode;
    const RelayOutcome o = RunScript(
        c.script, "", "ready", "\x1a",
        [&stops](int keys) {
          ++stops;
          EXPECT_EQ(::write(keys, "on\n", 3), 3);
        },
        &exitCode);
    EXPECT_TRUE(o.started);
    EXPECT_EQ(exitCode, std::optional<int>(0));
    EXPECT_EQ(stops, c.stops);
  }
}

TEST(Relay, WhatWentToTheProgramIsToldApartAfterwards) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  ToProgram to;
  to.Add("ab", false);
  to.Add("\x1b[3;7R", true);
  to.Add("c", false);
  to.WriteTo(p[1]);
  to.Add("d", false);  // not gone yet
  to.Add("\x1b[1;1R", true);
  EXPECT_FALSE(to.Empty());
  struct Case {
    const char* unread;  // of what went
    const char* users;
  };
  const std::vector<Case> cases = {
      {"", "d"},
      {"c", "cd"},
      {"R"
       "c",
       "cd"},  // an answer read in part
      {"b\x1b[3;7Rc", "bcd"},
      // Changed by the line discipline (a CR that went as a LF): the
      // answers are still taken out.
      {"a\n\x1b[3;7Rc", "a\ncd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unread);
    EXPECT_EQ(to.UsersOf(c.unread), c.users);
  }
  ::close(p[0]);
  ::close(p[1]);
}

}  // namespace
}  // namespace platform::term
