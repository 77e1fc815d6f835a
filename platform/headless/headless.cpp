/*
 * Runs the machine from scripts instead of a terminal. The constructor hooks the start of
 * programs, the printer and the video output, so that starts and output are recorded. Keys go
 * straight into the key buffer until a Ctrl+C is scripted; later ones are held back until
 * InterruptComes releases them. The input hooks take what was scripted and throw ScriptExhausted
 * when a wait or a mouse sample finds nothing left, so a test ends instead of hanging.
 */
#include "platform/headless/headless.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <system_error>

#include "platform/dos/drives.h"
#include "platform/dos/errors.h"
#include "platform/exec/spawn.h"
#include "platform/headless/drive_folder.h"
#include "platform/headless/screen_text.h"

namespace platform {

namespace fs = std::filesystem;

using headless::DriveFolder;
using headless::MakeTempFolder;

HeadlessPlatform::HeadlessPlatform(std::filesystem::path driveC, TextMode mode)
    : Platform(DosFs({{'C', DriveFolder(driveC)}}), mode), ownsDrive_(driveC.empty()) {
  // Asked back from the file system because the parameter is still empty when a temporary folder
  // was made.
  driveC_ = Fs().DriveRoot('C');
  for (const char* name : {"PATH", "HOME", "SHELL"}) {
    if (const char* value = std::getenv(name)) hostEnv_[name] = value;
  }
  hostEnv_["SDL_VIDEODRIVER"] = "dummy";
  hostEnv_["SDL_AUDIODRIVER"] = "dummy";
  Exec().SetEnv([this](const std::string& name) -> std::optional<std::string> {
    // Never the user's own folders: a cache of the machine's, and a
    // configuration folder beside it that holds what a test puts there.
    if ((name == "XDG_CACHE_HOME" || name == "XDG_CONFIG_HOME") && !hostEnv_.contains(name)) {
      // Made at the first question and shared by both variables. A value set with SetHostEnv, even
      // nullopt, goes before it.
      if (cacheFolder_.empty()) cacheFolder_ = MakeTempFolder("kov-cache-XXXXXX");
      return (name == "XDG_CACHE_HOME" ? cacheFolder_ : cacheFolder_ / "config").string();
    }
    const auto it = hostEnv_.find(name);
    return it == hostEnv_.end() ? std::nullopt : it->second;
  });
  Exec().SetScript([this](const StartRecord& rec, const StartPlan& plan) -> std::optional<bool> {
    hostStarts_.push_back(plan);
    // Cuts at the last separator or drive colon: "C:\DUKE3D\DUKE3D.EXE" and "C:DUKE3D.EXE" both
    // give "DUKE3D.EXE".
    const std::size_t cut = rec.program.find_last_of("\\/:");
    const std::string name =
        DosUpper(cut == std::string::npos ? rec.program : rec.program.substr(cut + 1));
    const auto it = standIns_.find(name);
    if (it != standIns_.end()) {
      // The started program's own end does not end its caller.
      try {
        it->second(*this, rec);
      } catch (const ProgramEnd&) {
      }
      return true;
    }
    // No answer lets the start go on to HostRun; true counts it as done without running anything.
    if (realStarts_) return std::nullopt;
    return true;
  });
  auto lpt = std::make_unique<ScriptedPrinter>();
  // The plain pointer is taken before the move, which hands over the ownership but leaves the
  // object where it is.
  lpt_ = lpt.get();
  SetPrinter(std::move(lpt));
  // Virtual time here is the sum of the recorded delays, not the clock, so ClearDelays sets it
  // back to 0 and SetNow does not touch it.
  auto video = std::make_unique<VideoRecorder>([this] { return TotalDelayMs(); });
  video_ = video.get();
  Video().SetOutput(std::move(video));
}

HeadlessPlatform::~HeadlessPlatform() {
  std::error_code ec;
  // The error code keeps a failed removal from throwing out of the destructor. A folder the test
  // gave is left alone.
  if (ownsDrive_ && !driveC_.empty()) fs::remove_all(driveC_, ec);
  if (!cacheFolder_.empty()) fs::remove_all(cacheFolder_, ec);
}

std::filesystem::path HeadlessPlatform::HostPath(std::string_view dosPath) const {
  // Always from the root of drive C, whatever the current directories.
  return headless::HostPathIn(driveC_, dosPath);
}

void HeadlessPlatform::WriteHostFile(std::string_view dosPath, std::string_view bytes) {
  const fs::path host = HostPath(dosPath);
  fs::create_directories(host.parent_path());
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + host.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string HeadlessPlatform::ReadHostFile(std::string_view dosPath) const {
  std::ifstream in(HostPath(dosPath), std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool HeadlessPlatform::HostFileExists(std::string_view dosPath) const {
  std::error_code ec;
  return fs::exists(HostPath(dosPath), ec);
}

long HeadlessPlatform::TotalDelayMs() const {
  return std::accumulate(delays_.begin(), delays_.end(), 0L);
}

void HeadlessPlatform::SetStandIn(std::string fileName, StandIn fn) {
  standIns_[DosUpper(fileName)] = std::move(fn);
}

std::string HeadlessPlatform::Row(int row) const {
  return Crt().RowBytes(row);
}

std::string HeadlessPlatform::Text(int col, int row, int len) const {
  return headless::Text(Crt(), col, row, len);
}

std::uint8_t HeadlessPlatform::AttrAt(int col, int row) const {
  return Crt().At(col, row).attr;
}

std::string HeadlessPlatform::DrawnRow(int row) const {
  return headless::DrawnRow(Crt(), Font(), row);
}

std::string HeadlessPlatform::Dump() const {
  return headless::Dump(Crt());
}

std::string HeadlessPlatform::TrimmedRow(int row) const {
  return headless::TrimmedRow(Crt(), row);
}

std::vector<std::string> HeadlessPlatform::Lines(int from) const {
  return headless::Lines(Crt(), from);
}

void HeadlessPlatform::TypeKeys(std::string_view bytes) {
  if (interruptAt_) {
    keysAfterInterrupt_.push_back({std::string(bytes)});
  } else {
    PushKeyBytes(bytes);
  }
}

void HeadlessPlatform::TypeExtended(int scan, bool shifted) {
  if (interruptAt_) {
    keysAfterInterrupt_.push_back({{}, scan, shifted});
  } else {
    PushExtendedKey(scan, shifted);
  }
}

// A look for a key needs only an empty key buffer, whatever mouse states are left. A mouse sample
// needs the earlier states taken: with two scripted before Ctrl+C, interruptAt_ is 2, so the
// samples at 0 and 1 go on as usual and the third brings it.
bool HeadlessPlatform::InterruptComes(bool sampling) {
  if (!interruptAt_ || (sampling ? mouseNext_ < *interruptAt_ : !KeyBuffer().empty()))
    return false;
  // From here on newly typed keys go straight to the buffer again, behind the held ones released
  // below.
  interruptAt_.reset();
  interrupted_ = true;
  for (const LaterKey& k : std::exchange(keysAfterInterrupt_, {})) {
    if (k.scan >= 0) {
      PushExtendedKey(k.scan, k.shifted);
    } else {
      PushKeyBytes(k.bytes);
    }
  }
  return true;
}

void HeadlessPlatform::WaitForKey() {
  // The buffer may still be empty on return, when Ctrl+C came with no keys after it;
  // HostInterrupted then reports it once.
  if (KeyBuffer().empty() && !InterruptComes(false))
    throw ScriptExhausted{"a key was read but no scripted keys are left"};
}

void HeadlessPlatform::CheckInput() {
  InterruptComes(false);
}

void HeadlessPlatform::SampleMouse() {
  // Ctrl+C uses up no mouse state, so the next sample takes the one that was due.
  if (InterruptComes(true)) return;
  if (mouseNext_ >= mouseScript_.size()) {
    // The keys typed are the mouse's to take.
    if (KeyboardMouse() && KeysForTheMouse()) return;
    throw ScriptExhausted{"the mouse was polled but all " + std::to_string(mouseScript_.size()) +
                          " scripted mouse states are used"};
  }
  SetPhysicalMouse(mouseScript_[mouseNext_++]);
}

void HeadlessPlatform::HostDelay(int ms) {
  delays_.push_back(ms);
  clock_.Advance(ms);
  // Counts down per pause: with 2, the first leaves 1 and the second reaches 0 and interrupts.
  // Keys held for TypeInterrupt stay held.
  if (pausesToInterrupt_ > 0 && --pausesToInterrupt_ == 0) interrupted_ = true;
}

bool HeadlessPlatform::HostRun(const StartRecord& /*rec*/, const HostCommand& cmd) {
  // Only real starts come here; scripted ones were taken before.
  return SpawnAndWait(cmd);
}

}  // namespace platform
