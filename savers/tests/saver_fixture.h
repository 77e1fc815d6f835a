// A headless machine for the savers: keys and mouse moves that arrive when
// the virtual clock has run so far, the screen taken down at every pause
// (each pause follows one frame), and the savers' data files on drive C.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "savers/saver.h"

namespace savers::testing {

namespace fs = std::filesystem;

inline fs::path DataDir() {
  return KOV_SAVER_DATA_DIR;
}

// The drivers that draw with a character set of their own or in the
// 320x200 mode.
inline const std::vector<std::string> kOwnSurfaces = {"SCREENS.BGI", "VESA16.BGI", "VGA256.BGI",
                                                      "IBM8514.BGI"};
inline const std::vector<std::string> kTextScreenDrivers = {"*text*"};

class SaverMachine : public platform::HeadlessPlatform {
 public:
  // Keys typed once the clock has run ms milliseconds since the machine was
  // made.
  void KeysAt(long ms, std::string bytes) { keys_.emplace(ms, std::move(bytes)); }
  // The mouse stands still at (1,1) until moved.
  void MouseAt(long ms, platform::MouseInput state) { moves_.emplace(ms, state); }

  // The screen after each frame: one snapshot per pause.
  struct Snapshot {
    std::vector<platform::Cell> cells;  // 80x25, row by row
    platform::GlyphTable font;          // the character set in force
    bool cursor = true;                 // the cursor is shown
    const platform::Cell& At(int col, int row) const {
      return cells[static_cast<std::size_t>((row - 1) * 80 + (col - 1))];
    }
    std::string Row(int row) const {
      std::string s;
      for (int col = 1; col <= 80; ++col) s.push_back(static_cast<char>(At(col, row).ch));
      return s;
    }
    bool operator==(const Snapshot&) const = default;
  };
  std::vector<Snapshot> frames;
  long elapsed = 0;
  // Called at each pause, after the snapshot.
  std::function<void()> onFrame;

  Snapshot Take() const {
    Snapshot s;
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) s.cells.push_back(Crt().At(col, row));
    s.font = Font().Table();
    s.cursor = Crt().CursorVisible();
    return s;
  }

  // Copies the shipped data files into a folder of drive C ("SS", or "" for
  // the root), all or those named (kTextScreenDrivers: the fonts and the
  // drivers that draw with the standard glyphs).
  void InstallData(const std::string& folder, const std::vector<std::string>& only = {}) {
    const fs::path to = folder.empty() ? DriveC() : DriveC() / folder;
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(DataDir())) {
      const std::string name = e.path().filename().string();
      if (only == kTextScreenDrivers) {
        if (std::find(kOwnSurfaces.begin(), kOwnSurfaces.end(), name) != kOwnSurfaces.end())
          continue;
      } else if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) {
        continue;
      }
      fs::copy_file(e.path(), to / name, fs::copy_options::overwrite_existing);
    }
  }

 protected:
  void HostDelay(int ms) override {
    frames.push_back(Take());
    if (onFrame) onFrame();
    HeadlessPlatform::HostDelay(ms);
    elapsed += ms;
    for (auto it = keys_.begin(); it != keys_.end() && it->first <= elapsed;) {
      TypeKeys(it->second);
      it = keys_.erase(it);
    }
  }
  void SampleMouse() override {
    for (auto it = moves_.begin(); it != moves_.end() && it->first <= elapsed;) {
      now_ = it->second;
      it = moves_.erase(it);
    }
    SetPhysicalMouse(now_);
  }

 private:
  std::multimap<long, std::string> keys_;
  std::multimap<long, platform::MouseInput> moves_;
  platform::MouseInput now_{1, 1, 0};
};

// A screen as a launcher leaves it: text in a few colours, a window and a
// cursor that the saver must give back.
inline void PaintLauncherScreen(platform::Screen& s) {
  s.TextBackground(1);
  s.TextColor(14);
  s.ClrScr();
  for (int row = 1; row <= 25; ++row) {
    s.GotoXY(1, row);
    s.TextColor(row % 15 + 1);
    s.Write(row == 25 ? std::string(79, '\xCD')
                      : "Row " + std::to_string(row) + " of the main screen \xB2\xB2");
  }
  s.Window(19, 10, 50, 14);
  s.TextBackground(4);
  s.TextColor(0);
  s.GotoXY(3, 3);
}

}  // namespace savers::testing
