// The logo as sixels in a real xterm: xterm started as a VT340 on a virtual
// X display (Xvfb), checked on screenshots: the picture's colours in place,
// black around it, then the screen of the program that started the viewer
// whole again with no picture left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "platform/testing/paths.h"
#include "platform/testing/tmux.h"

namespace logotest {
namespace {

namespace fs = std::filesystem;
using Rgb = std::array<int, 3>;

// A program started with its words, killed when the object goes.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    std::vector<std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) vars.emplace_back(*e);
    vars.insert(vars.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::execvpe(args[0], args.data(), envp.data());
      ::_exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGTERM);
      ::kill(pid_, SIGTERM);
      int st = 0;
      ::waitpid(pid_, &st, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

 private:
  pid_t pid_ = -1;
};

bool Have(const char* program) {
  int status = -1;
  platform::tmux::Run({"sh", "-c", std::string("command -v ") + program}, &status);
  return status == 0;
}

// A screenshot of the display as a PPM picture.
struct Shot {
  int width = 0, height = 0;
  std::string rgb;
  Rgb At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          3;
    return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
            static_cast<unsigned char>(rgb[i + 2])};
  }
};

std::optional<Shot> Screenshot(const std::string& display, const fs::path& dir) {
  const fs::path xwd = dir / "shot.xwd";
  int status = -1;
  platform::tmux::Run({"xwd", "-root", "-silent", "-display", display, "-out", xwd.string()},
                      &status);
  if (status != 0) return std::nullopt;
  const std::string ppm = platform::tmux::Run({"xwdtopnm", xwd.string()}, &status);
  if (status != 0 || ppm.compare(0, 2, "P6") != 0) return std::nullopt;
  // "P6\nW H\n255\n" then the pixels.
  Shot s;
  std::size_t pos = 2;
  auto number = [&] {
    while (pos < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
    int v = 0;
    while (pos < ppm.size() && std::isdigit(static_cast<unsigned char>(ppm[pos])))
      v = v * 10 + (ppm[pos++] - '0');
    return v;
  };
  s.width = number();
  s.height = number();
  number();
  s.rgb = ppm.substr(pos + 1);
  if (s.rgb.size() < static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height) * 3)
    return std::nullopt;
  return s;
}

bool Near(Rgb got, Rgb want) {
  for (std::size_t k = 0; k < 3; ++k)
    if (std::abs(got[k] - want[k]) > 40) return false;
  return true;
}

TEST(LogoXtermE2e, SixelPictureThenTheCallersScreenWhole) {
  for (const char* p : {"Xvfb", "xterm", "xwd", "xwdtopnm"})
    if (!Have(p)) GTEST_SKIP() << "no " << p;
  char tmpl[] = "/tmp/kov-logo-xterm-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path drive = tmpl;
  struct Cleanup {
    fs::path p;
    ~Cleanup() { fs::remove_all(p); }
  } cleanup{drive};
  const fs::path bin = platform::testing::BinDir();
  std::ofstream(drive / "$1.VOX", std::ios::binary) << "2500\r\n";
  // Red, green, blue and yellow quarters.
  Picture q;
  q.width = 320;
  q.height = 200;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      q.pixels.push_back(static_cast<std::uint8_t>(1 + (x >= 160) + 2 * (y >= 100)));
  const int c[5][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 3; ++k)
      q.palette[static_cast<std::size_t>(i * 3 + k)] = static_cast<std::uint8_t>(c[i][k]);
  std::ofstream(drive / "QUART.PCX", std::ios::binary) << q.Pcx();
  fs::copy_file(bin / "logo", drive / "LOGO.EXE");

  const std::string display = ":" + std::to_string(200 + ::getpid() % 300);
  Child xvfb({"Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {});
  const fs::path socket = "/tmp/.X11-unix/X" + display.substr(1);
  for (int i = 0; i < 100 && !fs::exists(socket); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(socket)) << "Xvfb did not start";
  // The cells come out 10x20 pixels; a light background, so that black
  // around the picture is the program's own.
  Child xterm({"xterm",      "-display",
               display,      "-ti",
               "vt340",      "-fa",
               "Monospace",  "-fs",
               "10",         "-bg",
               "white",      "-fg",
               "black",      "-geometry",
               "80x25+0+0",  "-e",
               "env",        "DOS_DRIVE_C=" + drive.string(),
               "TERM=xterm", (bin / "logo_host").string(),
               "--now",      "QUART.PCX"},
              {});

  // The picture at full colour: sample each quarter's middle.
  std::optional<Shot> shot;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    shot = Screenshot(display, drive);
    // The window stands at the display's corner, its cells 10x20 pixels:
    // the picture in columns 7 to 73 and rows 1 to 24.
    seen = shot && Near(shot->At(200, 100), {255, 0, 0}) && Near(shot->At(600, 100), {0, 255, 0}) &&
           Near(shot->At(200, 350), {0, 0, 255}) && Near(shot->At(600, 350), {255, 255, 0});
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(seen) << "the picture's colours did not show";
  // Black around the picture inside the 80x25 area (which is white unless
  // painted).
  EXPECT_TRUE(Near(shot->At(20, 100), {0, 0, 0}));
  EXPECT_TRUE(Near(shot->At(780, 100), {0, 0, 0}));

  // Back in the caller: its blue screen with no colour of the picture left.
  bool back = false;
  const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!back && std::chrono::steady_clock::now() < later) {
    shot = Screenshot(display, drive);
    if (shot) {
      int blue = 0, picture = 0;
      for (int y = 30; y < 480; y += 15) {
        for (int x = 30; x < 780; x += 15) {
          const Rgb p = shot->At(x, y);
          blue += p[2] > 150 && p[0] < 60 && p[1] < 60;
          picture += Near(p, {255, 0, 0}) || Near(p, {0, 255, 0}) || Near(p, {255, 255, 0});
        }
      }
      back = blue > 1000 && picture == 0;
    }
    if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(back) << "the caller's screen did not come back whole";
}

}  // namespace
}  // namespace logotest
