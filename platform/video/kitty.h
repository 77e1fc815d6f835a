// The frame of mode 13h for the kitty graphics protocol: its 320x200
// pixels in their colours, deflated with zlib, sent as one image that the
// terminal scales to the picture's cells. Every frame is sent under the
// same image and placement number, so it takes the place of the one before
// and each frame costs what it compresses to.
#pragma once

#include <memory>
#include <string>

#include "platform/video/video.h"

namespace platform {

class KittyPicture {
 public:
  // The image's number on the terminal.
  static constexpr int kImageId = 1313;

  // cols x rows: the cells the picture fills.
  KittyPicture(int cols, int rows);
  ~KittyPicture();
  KittyPicture(const KittyPicture&) = delete;
  KittyPicture& operator=(const KittyPicture&) = delete;

  // Appends the commands that show the frame at the cursor (which stays).
  void Append(const VgaFrame& frame, const VgaPalette& palette, std::string& out);
  // The command that takes the image off the terminal again.
  static std::string Delete();

 private:
  struct Deflater;
  int cols_, rows_;
  std::unique_ptr<Deflater> deflater_;
  std::string rgb_;
};

}  // namespace platform
