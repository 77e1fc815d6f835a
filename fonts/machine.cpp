/*
 * Runs a program's entry on a platform whose font store is the terminal's own while screen
 * flushes, keys and mouse are stubs. The constructor attaches that store and the write observer,
 * so both are in place before the entry runs. RunWithoutScreen builds the machine, turns argv into
 * DOS parameters, and calls the entry inside the platform's guard.
 */
#include "fonts/machine.h"

#include <unistd.h>

#include <string_view>

#include "platform/cp437.h"
#include "platform/font/font_file.h"

extern char** environ;

namespace fonts {

namespace {

class QuietMachine final : public platform::Platform {
 public:
  QuietMachine() : Platform(platform::DosFs::FromEnvironment()) {
    Font().Attach(platform::OpenTerminalFontStore());
    Crt().SetWriteObserver(&QuietMachine::Observe, this);
  }

  platform::DosVersion GetDosVersion() override { return {6, 22}; }
  int ProcessorClass() override { return 486; }
  long MemAvailKb() override { return 580; }
  long MaxAvailKb() override { return 560; }
  std::vector<std::string> Environment() override {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
    return env;
  }
  void Flush() override {}

 protected:
  void WaitForKey() override { platform::Halt(0); }  // no keys come here
  void CheckInput() override {}
  void SampleMouse() override {}
  bool HasMouse() override { return false; }
  void HostDelay(int ms) override {
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // A signal cuts the sleep short and leaves the unslept rest in ts, so the next pass sleeps
    // just that rest.
    while (::nanosleep(&ts, &ts) != 0) {
    }
  }
  platform::DateTime HostNow() override { return platform::LocalDateTime(); }
  bool HostRun(const platform::StartRecord&, const platform::HostCommand&) override {
    return false;  // a font program starts nothing
  }

 private:
  static void Observe(void* /*ctx*/, std::string_view bytes, int /*col*/, int /*row*/) {
    std::string text;
    for (char c : bytes) {
      const auto b = static_cast<std::uint8_t>(c);
      if (b == '\n') {
        // Control bytes other than newline and tab are dropped, so a "\r\n" comes out as a plain
        // '\n'.
        text += '\n';
      } else if (b >= 0x20 || b == '\t') {
        text += platform::cp437::ToUtf8(b);
      }
    }
    for (std::string_view rest = text; !rest.empty();) {
      // A write may take part of the text; the loop sends the remainder.
      const ssize_t w = ::write(STDERR_FILENO, rest.data(), rest.size());
      if (w <= 0) return;
      rest.remove_prefix(static_cast<std::size_t>(w));
    }
  }
};

}  // namespace

int RunWithoutScreen(int argc, char** argv, const Entry& entry) {
  QuietMachine pf;
  const std::vector<std::string> params = platform::ParamsFromArgv(argc, argv);
  int code = 0;
  const int guarded = platform::RunGuarded(pf, [&] { code = entry(pf, params); });
  // A non-zero status from the guard wins; otherwise the entry's own result counts, so a returned
  // 1 still reaches the shell.
  return guarded != 0 ? guarded : code;
}

}  // namespace fonts
