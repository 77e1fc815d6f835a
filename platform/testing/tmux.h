// End-to-end tests of programs in a real terminal: a detached tmux session
// on a server of its own (its socket in a temporary folder of the session's,
// removed with it) runs one program (started with an argument vector,
// never through a shell), takes keys, literal text and raw bytes (mouse
// reports), and shows its screen as text. The session is killed when the
// object goes.
//
//   platform::tmux::Session s({.argv = {bin + "/kov"}, .env = {"DOS_DRIVE_C=" + dir}});
//   ASSERT_TRUE(s.WaitFor("Complete..."));
//   s.SendKeys({"Enter"}); s.SendText("abc"); s.Click(19, 17);
//   EXPECT_EQ(s.Line(17).substr(18, 3), "GO!");
//   ASSERT_TRUE(s.WaitForExit()); EXPECT_EQ(s.ExitStatus(), 0);
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace platform::tmux {

// Runs a program (looked up on PATH) with its words and gives back what it
// wrote on standard output; *status gets its exit status (-1 when it could
// not be run). Standard input is /dev/null, standard error is dropped. The
// TMUX variables of an enclosing tmux are left out of its environment.
inline std::string Run(const std::vector<std::string>& argv, int* status = nullptr) {
  if (status != nullptr) *status = -1;
  if (argv.empty()) return {};
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view v(*e);
    if (v.starts_with("TMUX=") || v.starts_with("TMUX_PANE=")) continue;
    env.emplace_back(v);
  }
  std::vector<char*> args, envp;
  std::vector<std::string> words = argv;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return {};
  }
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(null, 2);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (status != nullptr) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return text;
}

// True when a tmux client can be run.
inline bool Available() {
  int status = -1;
  Run({"tmux", "-V"}, &status);
  return status == 0;
}

struct Options {
  std::vector<std::string> argv;  // the program and its words
  std::vector<std::string> env;   // "NAME=value", on top of the test's environment
  std::filesystem::path cwd;      // empty: the test's current directory
  int cols = 80;
  int rows = 25;
};

class Session {
 public:
  explicit Session(const Options& opt) {
    // tmux keeps a killed server's socket file: it lives in a folder of
    // this session's, which goes with the session.
    std::string folder = (std::filesystem::temp_directory_path() / "kovtmux-XXXXXX").string();
    if (::mkdtemp(folder.data()) != nullptr) {
      folder_ = folder;
      socket_ = (folder_ / "socket").string();
    }
    std::vector<std::string> cmd = {"start-server",
                                    ";",
                                    "set-option",
                                    "-g",
                                    "status",
                                    "off",
                                    ";",
                                    "set-option",
                                    "-g",
                                    "remain-on-exit",
                                    "on",
                                    ";",
                                    "set-option",
                                    "-g",
                                    "history-limit",
                                    "0",
                                    ";",
                                    "new-session",
                                    "-d",
                                    "-s",
                                    "main",
                                    "-x",
                                    std::to_string(opt.cols),
                                    "-y",
                                    std::to_string(opt.rows)};
    if (!opt.cwd.empty()) {
      cmd.push_back("-c");
      cmd.push_back(opt.cwd.string());
    }
    // The programs draw in the locale's charset: UTF-8 unless a test says
    // otherwise, whatever the environment the tests run in.
    cmd.push_back("-e");
    cmd.push_back("LC_ALL=C.UTF-8");
    for (const std::string& e : opt.env) {
      cmd.push_back("-e");
      cmd.push_back(e);
    }
    cmd.push_back("--");
    // With one word tmux would hand the command to a shell; env runs it
    // directly.
    if (opt.argv.size() == 1) cmd.push_back("env");
    cmd.insert(cmd.end(), opt.argv.begin(), opt.argv.end());
    int status = -1;
    if (!socket_.empty()) Tmux(cmd, &status);
    started_ = status == 0;
  }

  ~Session() {
    if (socket_.empty()) return;
    Tmux({"kill-server"});
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool Started() const { return started_; }
  // The server's socket file.
  const std::string& SocketPath() const { return socket_; }

  // Any tmux command on this session's server.
  std::string Tmux(std::vector<std::string> args, int* status = nullptr) const {
    args.insert(args.begin(), {"tmux", "-S", socket_, "-f", "/dev/null"});
    return Run(args, status);
  }

  // Text typed as it is (UTF-8 allowed).
  void SendText(std::string_view text) const {
    if (!text.empty()) Tmux({"send-keys", "-t", "main", "-l", std::string(text)});
  }
  // Keys by tmux name: "Enter", "Escape", "Up", "F1", "C-c", "BSpace", "DC".
  void SendKeys(const std::vector<std::string>& names) const {
    std::vector<std::string> cmd = {"send-keys", "-t", "main"};
    cmd.insert(cmd.end(), names.begin(), names.end());
    Tmux(cmd);
  }
  // Raw bytes, as a terminal would send them ("\x1b[<0;19;17M").
  void SendBytes(std::string_view bytes) const {
    std::vector<std::string> cmd = {"send-keys", "-t", "main", "-H"};
    for (char c : bytes) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
      cmd.emplace_back(hex);
    }
    Tmux(cmd);
  }
  // SGR mouse reports: a press, a release; button 0 left, 1 middle, 2 right.
  // A click holds the button as a hand does: the mouse driver reports the
  // buttons as they are when a program polls, so a press and release that
  // reach it together are no click.
  void Press(int col, int row, int button = 0) const { SendBytes(Sgr(button, col, row, 'M')); }
  void Release(int col, int row, int button = 0) const { SendBytes(Sgr(button, col, row, 'm')); }
  void MoveTo(int col, int row) const { SendBytes(Sgr(35, col, row, 'M')); }
  void Click(int col, int row, int button = 0) const {
    Press(col, row, button);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Release(col, row, button);
  }

  // The pane's text, one line per row (trailing blanks cut by tmux); with
  // escapes, colours and attributes as SGR sequences.
  std::string Capture(bool escapes = false) const {
    std::vector<std::string> cmd = {"capture-pane", "-p", "-t", "main"};
    if (escapes) cmd.push_back("-e");
    return Tmux(cmd);
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    const std::string text = Capture();
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  // One row, 1-based; "" past the end.
  std::string Line(int row) const {
    const std::vector<std::string> lines = Lines();
    return row >= 1 && row <= static_cast<int>(lines.size()) ? lines[row - 1] : std::string();
  }

  // Polls the screen until text shows anywhere on it.
  bool WaitFor(std::string_view text,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    return Until([&] { return Capture().find(text) != std::string::npos; }, timeout);
  }
  // Polls until text no longer shows.
  bool WaitForGone(std::string_view text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    return Until([&] { return Capture().find(text) == std::string::npos; }, timeout);
  }

  // A tmux format of the pane: "#{cursor_x}", "#{mouse_any_flag}",
  // "#{cursor_flag}", "#{pane_tty}", "#{pane_pid}" ...
  std::string Format(const std::string& format) const {
    std::string s = Tmux({"display-message", "-p", "-t", "main", format});
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }

  bool Dead() const { return Format("#{pane_dead}") == "1"; }
  // Waits until the program has ended and tmux knows how (the pane can be
  // dead a moment before its exit status is in).
  bool WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    int tries = 0;
    return Until(
        [&] {
          if (ExitStatus() || ExitSignal()) return true;
          // The tmux server at times misses the SIGCHLD of a pane's program
          // and leaves it a zombie without a status: remind it.
          if (Dead() && ++tries % 5 == 0) {
            try {
              ::kill(std::stoi(Format("#{pid}")), SIGCHLD);
            } catch (...) {
            }
          }
          return false;
        },
        timeout);
  }
  // The program's exit status once it ended; nullopt while it runs or when a
  // signal ended it (see ExitSignal).
  std::optional<int> ExitStatus() const { return DeadNumber("#{pane_dead_status}"); }
  std::optional<int> ExitSignal() const { return DeadNumber("#{pane_dead_signal}"); }

  std::string PaneTty() const { return Format("#{pane_tty}"); }
  int PanePid() const {
    try {
      return std::stoi(Format("#{pane_pid}"));
    } catch (...) {
      return -1;
    }
  }
  // The terminal's modes as `stty -g` prints them (while the program lives).
  std::string SttyState() const {
    std::string s = Run({"stty", "-g", "-F", PaneTty()});
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

  void Resize(int cols, int rows) const {
    Tmux({"resize-window", "-t", "main", "-x", std::to_string(cols), "-y", std::to_string(rows)});
  }

 private:
  static std::string Sgr(int code, int col, int row, char final) {
    return "\x1b[<" + std::to_string(code) + ";" + std::to_string(col) + ";" + std::to_string(row) +
           final;
  }

  std::optional<int> DeadNumber(const std::string& format) const {
    const std::string s = Format("#{pane_dead}:" + format);
    if (s.size() < 3 || s.compare(0, 2, "1:") != 0) return std::nullopt;
    try {
      return std::stoi(s.substr(2));
    } catch (...) {
      return std::nullopt;
    }
  }

  template <typename Pred>
  static bool Until(Pred pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (pred()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::filesystem::path folder_;
  std::string socket_;
  bool started_ = false;
};

}  // namespace platform::tmux
