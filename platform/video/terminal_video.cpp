#include "platform/video/terminal_video.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/video/chafa_library.h"
#include "platform/video/pacer.h"

extern char** environ;

namespace platform {

namespace {

// How long the terminal is given to answer the graphics queries.
constexpr int kReplyTimeoutMs = 500;
// A cell when the terminal does not say: the common 1:2 of text fonts.
constexpr int kDefaultCellW = 8, kDefaultCellH = 16;

constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

// The numbers of a CSI reply's parameters ("6;16;8").
std::vector<int> Params(std::string_view s) {
  std::vector<int> out;
  int v = 0;
  bool any = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      any = true;
      if (v > 100000) v = 100000;
    } else if (c == ';') {
      out.push_back(any ? v : 0);
      v = 0;
      any = false;
    }
  }
  out.push_back(any ? v : 0);
  return out;
}

class TerminalVideo final : public VideoOutput {
 public:
  explicit TerminalVideo(TerminalVideoHooks hooks)
      : hooks_(std::move(hooks)),
        start_(MonotonicMicros()),
        pacer_(hooks_.outFd, hooks_.inFd, hooks_.takeInput) {}

  std::int64_t NowUs() override { return MonotonicMicros() - start_; }

  // The wait for a retrace: meanwhile the terminal is given what it can
  // take, and the newest frame once it has taken the one before.
  void SleepUntilUs(std::int64_t us) override {
    const std::int64_t at = start_ + us;
    for (;;) {
      if (graphics_ && pending_ && pacer_.Ready()) Draw();
      if (MonotonicMicros() >= at) return;
      pacer_.Wait(at, graphics_ && pending_);
    }
  }

  void ModeSet(int mode, const VgaFrame& frame, const VgaPalette& palette) override {
    frame_ = &frame;
    palette_ = &palette;
    pending_ = false;
    if (mode == bios::kVga320x200) {
      if (!renderer_) Probe();
      const bool keepMouse = hooks_.mouseInUse && hooks_.mouseInUse();
      // No cursor over the picture (the text screen drawn anew at mode 03h
      // shows it again where the program has it).
      Write(std::string(keepMouse ? "" : kMouseOff) + "\x1b[?25l" +
            (Fits()            ? renderer_->Blackout()
             : hooks_.tooSmall ? hooks_.tooSmall()
                               : std::string()));
      graphics_ = true;
      return;
    }
    if (graphics_) {
      // Every picture off the terminal; the text screen drawn whole.
      Write(renderer_->Remove() + "\x1b[0m\x1b[2J" + hooks_.textModeSequence);
      if (hooks_.redrawText) hooks_.redrawText();
      graphics_ = false;
    }
  }

  void PaletteSet(const VgaFrame& frame, const VgaPalette& palette, std::int64_t,
                  bool late) override {
    frame_ = &frame;
    palette_ = &palette;
    if (!graphics_) return;
    // The newest frame waits until the terminal has taken the one before;
    // one that comes late is left to the next wait.
    pending_ = true;
    if (!late && pacer_.Ready()) Draw();
  }

  void Present() override {
    if (!graphics_) return;
    pacer_.Finish();
    if (pending_) {
      Draw();
      pacer_.Finish();
    }
  }

  void TextRows(int rows) override {
    winsize ws{};
    if (::ioctl(hooks_.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row < rows)
      Write("\x1b[8;" + std::to_string(rows) + ";80t");
  }

  bool ColourDisplay() override {
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
  }

  bool InputWaiting() override { return pacer_.InputWaiting(); }

 private:
  void Draw() {
    pending_ = false;
    if (frame_ && palette_ && renderer_ && Fits())
      pacer_.SendFrame(renderer_->Render(*frame_, *palette_));
  }

  // A terminal smaller than the 80x25 area gets no picture (it would wrap
  // and scroll), but the notice to enlarge it.
  bool Fits() const {
    winsize ws{};
    if (::ioctl(hooks_.outFd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return true;
    return ws.ws_col >= hooks_.originCol + 79 && ws.ws_row >= hooks_.originRow + 24;
  }

  // Sends queries and reads what comes back until the DA1 reply that ends
  // them, or the time is up.
  std::string Ask(const std::string& queries) {
    Write(queries);
    std::string replies;
    const std::int64_t deadline = MonotonicMicros() + kReplyTimeoutMs * 1000LL;
    while (!ParseGraphicsReplies(replies).answered) {
      const std::int64_t left = (deadline - MonotonicMicros()) / 1000;
      if (left <= 0) break;
      pollfd p{hooks_.inFd, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      char buf[512];
      const ssize_t n = ::read(hooks_.inFd, buf, sizeof buf);
      if (n <= 0) break;
      replies.append(buf, static_cast<std::size_t>(n));
    }
    // The answers are the terminal's; a key typed meanwhile is the user's.
    if (hooks_.takeInput && !replies.empty()) hooks_.takeInput(replies);
    return replies;
  }

  // Asks the terminal what it can show and how large its cells are.
  void Probe() {
    TerminalGraphics answers;
    if (hooks_.inFd >= 0) {
      answers = ParseGraphicsReplies(Ask(GraphicsQueries()));
      if (answers.answered && answers.sixel) {
        const TerminalGraphics more = ParseGraphicsReplies(Ask(SixelRegisterQuery()));
        answers.colourRegisters = more.colourRegisters;
      }
    }
    // A terminal that answers has each frame answered too: the frames go
    // at its pace.
    pacer_.SetAnswered(answers.answered);
    int cellW = answers.cellW, cellH = answers.cellH;
    winsize ws{};
    if (::ioctl(hooks_.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0 &&
        ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      cellW = ws.ws_xpixel / ws.ws_col;
      cellH = ws.ws_ypixel / ws.ws_row;
    }
    if (cellW <= 0 || cellH <= 0) {
      cellW = kDefaultCellW;
      cellH = kDefaultCellH;
    }
    renderer_ =
        std::make_unique<PictureRenderer>(ChooseForm(answers, environ), cellW, cellH,
                                          hooks_.originCol, hooks_.originRow, EncoderFor(answers));
  }

  // Bytes that go before anything else is drawn.
  void Write(std::string_view bytes) {
    pacer_.Send(bytes);
    pacer_.Finish();
  }

  TerminalVideoHooks hooks_;
  std::int64_t start_;
  FramePacer pacer_;
  std::unique_ptr<PictureRenderer> renderer_;
  const VgaFrame* frame_ = nullptr;
  const VgaPalette* palette_ = nullptr;
  bool graphics_ = false;
  bool pending_ = false;
};

}  // namespace

std::string GraphicsQueries() {
  return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
         "\x1b[16t"
         "\x1b[c";
}

std::string SixelRegisterQuery() {
  return "\x1b[?1;1;0S"
         "\x1b[c";
}

PictureEncoder EncoderFor(const TerminalGraphics& answers) {
  return answers.colourRegisters > 0 && answers.colourRegisters < 256 ? PictureEncoder::kChafa
                                                                      : PictureEncoder::kIndexed;
}

TerminalGraphics ParseGraphicsReplies(std::string_view bytes) {
  TerminalGraphics g;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') continue;
    if (bytes[i + 1] == '_') {
      // APC G ... ST: the kitty reply, "i=31;OK" when images work.
      const std::size_t end = bytes.find("\x1b\\", i + 2);
      if (end == std::string_view::npos) break;
      const std::string_view body = bytes.substr(i + 2, end - i - 2);
      if (body.starts_with("Gi=31") && body.find(";OK") != std::string_view::npos) g.kitty = true;
      i = end + 1;
      continue;
    }
    if (bytes[i + 1] != '[') continue;
    // CSI: parameters up to the final byte.
    std::size_t j = i + 2;
    while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7E)) ++j;
    if (j >= bytes.size()) break;
    const std::string_view params = bytes.substr(i + 2, j - i - 2);
    if (bytes[j] == 'c' && params.starts_with("?")) {
      g.answered = true;
      const std::vector<int> p = Params(params.substr(1));
      for (std::size_t k = 1; k < p.size(); ++k)
        if (p[k] == 4) g.sixel = true;
    } else if (bytes[j] == 'S' && params.starts_with("?")) {
      // XTSMGRAPHICS: item 1 (colour registers), status 0, the number.
      const std::vector<int> p = Params(params.substr(1));
      if (p.size() == 3 && p[0] == 1 && p[1] == 0 && p[2] > 0) g.colourRegisters = p[2];
    } else if (bytes[j] == 't') {
      const std::vector<int> p = Params(params);
      if (p.size() == 3 && p[0] == 6 && p[1] > 0 && p[2] > 0) {
        g.cellH = p[1];
        g.cellW = p[2];
      }
    }
    i = j;
  }
  return g;
}

PictureForm ChooseForm(const TerminalGraphics& answers, char** envp) {
  bool guessKitty = false, guessSixel = false, direct = false;
  if (const std::shared_ptr<const ChafaLibrary> lib = ChafaLibrary::Load()) {
    ChafaTermInfo* guess = lib->termDbDetect(lib->termDbGetDefault(), envp);
    guessKitty = lib->termInfoHaveSeq(guess, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
    guessSixel = lib->termInfoHaveSeq(guess, CHAFA_TERM_SEQ_BEGIN_SIXELS);
    direct = lib->termInfoHaveSeq(guess, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT);
    lib->termInfoUnref(guess);
  }
  for (char** e = envp; e != nullptr && *e != nullptr; ++e) {
    if (std::strcmp(*e, "COLORTERM=truecolor") == 0 || std::strcmp(*e, "COLORTERM=24bit") == 0)
      direct = true;
  }
  if (answers.answered ? answers.kitty : guessKitty) return PictureForm::kKitty;
  if (answers.answered ? answers.sixel : guessSixel) return PictureForm::kSixel;
  return direct ? PictureForm::kSymbolsTrueColour : PictureForm::kSymbols256;
}

std::unique_ptr<VideoOutput> MakeTerminalVideo(TerminalVideoHooks hooks) {
  return std::make_unique<TerminalVideo>(std::move(hooks));
}

}  // namespace platform
