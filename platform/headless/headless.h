// The headless machine for tests: the screen readable as text and
// attributes, scripted keys and mouse states, a virtual clock that records
// every delay and never sleeps, every program start recorded (with optional
// in-process stand-ins), injectable system facts, and a temporary host
// folder as drive C.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/headless/virtual_clock.h"
#include "platform/platform.h"
#include "platform/video/recorder.h"

namespace platform {

class HeadlessPlatform : public Platform {
 public:
  // With no folder given, a fresh temporary folder becomes drive C and is
  // removed again when the machine is destroyed. The current directory
  // starts at C:\.
  explicit HeadlessPlatform(std::filesystem::path driveC = {}, TextMode mode = {});
  ~HeadlessPlatform() override;

  std::filesystem::path DriveC() const { return driveC_; }
  // Host path of a DOS path on drive C ("C:\DUKE3D\KOV.INI" or "DUKE3D\KOV.INI").
  std::filesystem::path HostPath(std::string_view dosPath) const;
  void WriteHostFile(std::string_view dosPath, std::string_view bytes);
  std::string ReadHostFile(std::string_view dosPath) const;  // "" when missing
  bool HostFileExists(std::string_view dosPath) const;

  // ---- Script ----------------------------------------------------------
  // Keys typed after Ctrl+C (TypeInterrupt) come once it has come.
  void TypeKeys(std::string_view bytes);
  void TypeKey(int code) { TypeKeys(std::string(1, static_cast<char>(code))); }
  void TypeExtended(int scan, bool shifted = false);
  // One state per MousePoll, in order. Polling past the end throws
  // ScriptExhausted, unless the keyboard mouse has keys to take.
  void AddMouse(MouseInput state) { mouseScript_.push_back(state); }
  void AddClick(int col, int row) {
    AddMouse({col, row, 1});
    AddMouse({col, row, 0});
  }
  std::size_t MouseStatesLeft() const { return mouseScript_.size() - mouseNext_; }
  // Ctrl+C, typed after the keys and mouse states scripted so far: it
  // comes at the first look for a key that finds no key typed before it
  // waiting, or at the first mouse sample once the mouse states before it
  // are taken. Keys scripted after it come after it.
  void TypeInterrupt() { interruptAt_ = mouseScript_.size(); }
  // Ctrl+C, typed during the n-th pause from now (1: the next).
  void InterruptInPause(int n = 1) { pausesToInterrupt_ = n; }
  std::size_t KeysLeft() { return KeyBuffer().size(); }

  // ---- Records -------------------------------------------------------------
  const std::vector<int>& Delays() const { return delays_; }
  long TotalDelayMs() const;
  void ClearDelays() { delays_.clear(); }
  int Flushes() const { return flushes_; }

  // A stand-in runs in place of a program whose file name (without folder,
  // any case: "DUKE3D.EXE") matches; it sees the machine as the started
  // program would (current directory, files). Without one, a program whose
  // file exists counts as started and does nothing.
  using StandIn = std::function<void(HeadlessPlatform&, const StartRecord&)>;
  void SetStandIn(std::string fileName, StandIn fn);
  // Every start that got as far as the host, as the machine planned it.
  const std::vector<StartPlan>& HostStarts() const { return hostStarts_; }
  // With real starts on, a program without a stand-in really runs (a host
  // program, DOSBox for a DOS program, the shell) and is waited for.
  void SetRealStarts(bool on) { realStarts_ = on; }
  // The host environment that program start sees: at first the process's
  // PATH, HOME and SHELL, SDL_VIDEODRIVER and SDL_AUDIODRIVER "dummy" (DOSBox
  // runs blind), and a cache folder of the machine's own, removed with it.
  void SetHostEnv(const std::string& name, std::optional<std::string> value) {
    hostEnv_[name] = std::move(value);
  }

  // ---- Screen readout --------------------------------------------------------
  std::string Row(int row) const;  // CP437 bytes of an absolute row
  std::string Text(int col, int row, int len) const;
  std::uint8_t AttrAt(int col, int row) const;
  std::string Dump() const;  // all rows, for failure messages
  // A row without its trailing blanks, and the rows so from `from` down to
  // the last one that holds anything: what a line-by-line program showed.
  std::string TrimmedRow(int row) const;
  std::vector<std::string> Lines(int from = 1) const;
  // An absolute row as the terminal would draw it: the glyphs of the loaded
  // character set, as UTF-8.
  std::string DrawnRow(int row) const;

  // ---- Printer -------------------------------------------------------------------
  // LPT1 is a scripted printer unless a test puts a real back end in its
  // place (the scripted one is gone then).
  ScriptedPrinter& Lpt() {
    if (lpt_ == nullptr) throw std::logic_error("LPT1 is no scripted printer any more");
    return *lpt_;
  }
  void UsePrinter(std::unique_ptr<PrinterDevice> printer) {
    lpt_ = nullptr;
    SetPrinter(std::move(printer));
  }

  // ---- System facts ------------------------------------------------------------
  void SetNow(DateTime t) { clock_.Set(t); }
  void SetDosVersion(DosVersion v) { dos_ = v; }
  void SetProcessor(int cls) { cpu_ = cls; }
  void SetMemory(long availKb, long maxKb) {
    memKb_ = availKb;
    maxKb_ = maxKb;
  }
  void SetDiskFree(std::int64_t bytes) { diskFree_ = bytes; }
  // A figure told is that of drive C, the machine's only drive, whether
  // asked for as the current drive (0) or by its number (3).
  std::int64_t DiskFree(int drive = 0) override {
    const bool driveC = drive == 0 || drive == 3;
    return diskFree_ >= 0 && driveC ? diskFree_ : Platform::DiskFree(drive);
  }
  void SetEnvironment(std::vector<std::string> env) { env_ = std::move(env); }
  void SetMousePresent(bool present) { mouse_ = present; }

  // ---- Video -----------------------------------------------------------------
  // Every mode set and palette write as shown, with its virtual time; a
  // display without colours fails the display queries.
  const VideoRecorder& VideoLog() const { return *video_; }
  void SetColourDisplay(bool colour) { video_->SetColourDisplay(colour); }
  void OnVideoRecord(std::function<void(const VideoRecord&)> fn) {
    video_->SetObserver(std::move(fn));
  }
  // Every tone sounded: its pitch in Hz and its length in ms.
  struct Tone {
    int hz = 0, ms = 0;
    bool operator==(const Tone&) const = default;
  };
  const std::vector<Tone>& Tones() const { return tones_; }
  // Every title the terminal was given ("" its own again).
  const std::vector<std::string>& Titles() const { return titles_; }

  DosVersion GetDosVersion() override { return dos_; }
  int ProcessorClass() override { return cpu_; }
  long MemAvailKb() override { return memKb_; }
  long MaxAvailKb() override { return maxKb_; }
  std::vector<std::string> Environment() override { return env_; }
  void Flush() override { ++flushes_; }

 protected:
  void WaitForKey() override;
  void CheckInput() override;
  void SampleMouse() override;
  bool HasMouse() override { return mouse_; }
  void HostDelay(int ms) override;  // recorded; the clock moves on by ms
  DateTime HostNow() override { return clock_.Now(); }
  bool HostRun(const StartRecord& rec, const HostCommand& cmd) override;
  void HostSound(int hz, int ms) override { tones_.push_back({hz, ms}); }
  void HostTitle(const std::string& title) override { titles_.push_back(title); }
  bool HostInterrupted() override { return std::exchange(interrupted_, false); }

 private:
  std::filesystem::path driveC_;
  bool ownsDrive_ = false;
  VideoRecorder* video_ = nullptr;  // owned by the adapter
  std::vector<Tone> tones_;
  std::vector<std::string> titles_;
  std::vector<MouseInput> mouseScript_;
  std::size_t mouseNext_ = 0;
  std::optional<std::size_t> interruptAt_;  // the mouse states before Ctrl+C
  // Keys typed after Ctrl+C: bytes, or an extended key's scan code.
  struct LaterKey {
    std::string bytes;
    int scan = -1;
    bool shifted = false;
  };
  std::vector<LaterKey> keysAfterInterrupt_;
  bool interrupted_ = false;
  int pausesToInterrupt_ = 0;
  // Ctrl+C comes now, if it was typed and what came before it is taken.
  bool InterruptComes(bool sampling);
  std::vector<int> delays_;
  int flushes_ = 0;
  std::map<std::string, StandIn> standIns_;
  std::vector<StartPlan> hostStarts_;
  bool realStarts_ = false;
  std::map<std::string, std::optional<std::string>> hostEnv_;
  std::filesystem::path cacheFolder_;
  headless::VirtualClock clock_{DateTime{1996, 6, 14, 5, 12, 0, 0, 0}};
  DosVersion dos_{6, 22};
  int cpu_ = 486;
  long memKb_ = 580, maxKb_ = 560;
  std::int64_t diskFree_ = -1;  // -1: the host's figure
  std::vector<std::string> env_{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "PROMPT=$P$G"};
  bool mouse_ = true;
  ScriptedPrinter* lpt_ = nullptr;  // owned by the platform as its LPT1
};

}  // namespace platform
