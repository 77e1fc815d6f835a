// What a saver costs: the time to draw and put one frame on the screen,
// for each saver and each drawing this build drives, against the frame
// time (in the 320x200 mode the frame put into video memory, without the
// terminal's picture). Prints one line per case. Then the terminal's
// picture of each saver's 320x200 frames, as sixels and as kitty frames:
// the time and bytes of one as it is made now, beside chafa's from true
// colour (the way before sixels came from the palette indices and kitty
// frames were deflated), with the ratio.
//
//   saver_bench [--frames N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/headless/headless.h"
#include "platform/video/picture.h"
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

  std::printf("\n%-8s %-7s %10s %9s %10s %9s %7s %7s\n", "saver", "form", "us/frame", "bytes",
              "chafa us", "bytes", "time", "bytes");
  const int pictures = std::max(1, frames / 10);
  const platform::VgaPalette colours = platform::DefaultVgaPalette();
  for (SaverId id : {SaverId::kSs1, SaverId::kSs2, SaverId::kSs3, SaverId::kSs4, SaverId::kSs5,
                     SaverId::kNewYear}) {
    for (platform::PictureForm form :
         {platform::PictureForm::kSixel, platform::PictureForm::kKitty}) {
      platform::HeadlessPlatform pf;
      savers::SaverRun r(pf, id, {16, true});
      r.fromLauncher = true;
      r.driver.kind = DrawKind::kVga256;
      r.canvas = savers::Canvas(savers::SizeFor(DrawKind::kVga256));
      const std::string font(savers::SaverFont(id));
      r.font = savers::MakeFont(font.substr(0, font.find('.')));
      savers::StartLook(r);
      platform::PictureRenderer now(form, 8, 16, 1, 1, platform::PictureEncoder::kIndexed);
      platform::PictureRenderer chafa(form, 8, 16, 1, 1, platform::PictureEncoder::kChafa);
      double nowUs = 0, chafaUs = 0;
      std::size_t nowBytes = 0, chafaBytes = 0;
      for (r.frame = 0; r.frame < pictures; ++r.frame) {
        r.canvas.Clear();
        savers::DrawFrame(r);
        savers::PaintFrame(r.canvas, pf.Video());
        const platform::VgaFrame& f = pf.Video().FrameBytes();
        auto t0 = std::chrono::steady_clock::now();
        nowBytes += now.Render(f, colours).size();
        auto t1 = std::chrono::steady_clock::now();
        chafaBytes += chafa.Render(f, colours).size();
        auto t2 = std::chrono::steady_clock::now();
        nowUs += std::chrono::duration<double, std::micro>(t1 - t0).count();
        chafaUs += std::chrono::duration<double, std::micro>(t2 - t1).count();
      }
      const auto n = static_cast<std::size_t>(pictures);
      std::printf("%-8s %-7s %10.1f %9zu %10.1f %9zu %6.2fx %6.2fx\n",
                  std::string(savers::SaverName(id)).c_str(),
                  std::string(platform::PictureFormName(form)).c_str(), nowUs / pictures,
                  nowBytes / n, chafaUs / pictures, chafaBytes / n, nowUs / chafaUs,
                  static_cast<double>(nowBytes) / static_cast<double>(chafaBytes));
    }
  }
  return 0;
}
