// A stand-in for the game's programs (DUKE3D.EXE, COMMIT.EXE, the setup
// program, the editors, KEXTRACT.EXE): it shows the name it was started
// under, the command-line words it received and, as COMMIT.EXE, the
// COMMIT.DAT of its current folder; it appends the same to STANDIN.LOG in
// that folder, waits for a key on the terminal and ends with exit code 0.
//
// With STANDIN_NOWAIT set in the environment it does not wait.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string BaseName(const char* path) {
  std::string s = path != nullptr ? path : "standin";
  const auto slash = s.find_last_of('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

// The report: the name, the words in brackets, and COMMIT.DAT for the
// game's multiplayer driver.
std::string Report(int argc, char** argv) {
  const std::string name = BaseName(argv[0]);
  std::ostringstream out;
  out << "== " << name << " (stand-in) ==\n";
  out << "Command line:";
  if (argc <= 1) out << " (none)";
  for (int i = 1; i < argc; ++i) out << " [" << argv[i] << "]";
  out << "\n";
  if (strcasecmp(name.c_str(), "COMMIT.EXE") == 0) {
    std::ifstream dat("COMMIT.DAT", std::ios::binary);
    if (!dat) {
      out << "COMMIT.DAT: not found\n";
    } else {
      out << "COMMIT.DAT:\n";
      std::string line;
      while (std::getline(dat, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out << "  " << line << "\n";
      }
    }
  }
  return out.str();
}

// One key from the terminal, without echo; the rest of a key's sequence
// (cursor keys send several bytes) is read and dropped.
void WaitForKey() {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return;
  termios saved{};
  if (::tcgetattr(tty, &saved) != 0) {
    ::close(tty);
    return;
  }
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(tty, TCSANOW, &raw);
  char c = 0;
  if (::read(tty, &c, 1) == 1) {
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;
    ::tcsetattr(tty, TCSANOW, &raw);
    char rest[64];
    while (::read(tty, rest, sizeof rest) > 0) {
    }
  }
  ::tcsetattr(tty, TCSANOW, &saved);
  ::close(tty);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string report = Report(argc, argv);
  std::fputs(report.c_str(), stdout);
  std::ofstream log("STANDIN.LOG", std::ios::app | std::ios::binary);
  log << report;
  log.close();
  if (std::getenv("STANDIN_NOWAIT") == nullptr) {
    std::fputs("Press a key to go back...\n", stdout);
    std::fflush(stdout);
    WaitForKey();
  }
  return 0;
}
