// What a saver costs: the time to draw and put one frame on the screen,
// for each saver and each drawing this build drives, against the frame
// time (in the 320x200 mode the frame put into video memory, without the
// terminal's picture). Prints one line per case.
//
//   saver_bench [--frames N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/headless/headless.h"
#include "savers/saver.h"
#include "savers/strokes.h"

int main(int argc, char** argv) {
  int frames = 600;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));
  }
  using savers::DrawKind;
  using savers::SaverId;
  std::printf("%-8s %-11s %10s %12s\n", "saver", "drawing", "us/frame", "busy at 15/s");
  for (SaverId id : {SaverId::kSs1, SaverId::kSs2, SaverId::kSs3, SaverId::kSs4, SaverId::kSs5,
                     SaverId::kNewYear}) {
    for (DrawKind kind : {DrawKind::kText, DrawKind::kCgaBlocks, DrawKind::kHalfBlocks,
                          DrawKind::kBraille16, DrawKind::kVga256}) {
      platform::HeadlessPlatform pf;
      savers::SaverRun r(pf, id, {16, true});
      r.fromLauncher = true;
      r.driver.kind = kind;
      r.canvas = savers::Canvas(savers::SizeFor(kind));
      const std::string font(savers::SaverFont(id));
      r.font = savers::MakeFont(font.substr(0, font.find('.')));
      savers::StartLook(r);
      const auto start = std::chrono::steady_clock::now();
      for (r.frame = 0; r.frame < frames; ++r.frame) {
        r.canvas.Clear();
        savers::DrawFrame(r);
        // The saver's own work: the back end's picture is not counted.
        if (savers::IsVideo(kind))
          savers::PaintFrame(r.canvas, pf.Video());
        else
          savers::Present(r.canvas, kind, pf.Crt());
      }
      const double us =
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
              .count() /
          frames;
      std::printf("%-8s %-11s %10.1f %11.2f%%\n", std::string(savers::SaverName(id)).c_str(),
                  std::string(savers::KindName(kind)).c_str(), us,
                  100.0 * us / (savers::kFrameMs * 1000.0));
    }
  }
  return 0;
}
