// The PC that the programs run on: text screen, keyboard, mouse driver,
// DOS drives and files, program start, clock and system facts. A program
// reaches the machine only through a Platform. Back ends (terminal,
// headless) derive from it and supply the few host hooks at the bottom.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/command_tail.h"
#include "platform/dos/drives.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/exec/program_start.h"
#include "platform/font/screen_font.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/printer/printer.h"
#include "platform/screen.h"
#include "platform/video/video.h"

namespace platform {

struct DosVersion {
  int major = 6, minor = 22;
};

class Platform : public FileHost {
 public:
  explicit Platform(DosFs fs, TextMode mode = {});
  virtual ~Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // ---- Console ------------------------------------------------------
  Screen& Crt() { return screen_; }
  const Screen& Crt() const { return screen_; }
  void Sound(int hz, int ms);  // a tone: delays ms; back ends may beep
  // The loadable character set: the glyph each byte shows.
  // The text mode found at the start set again, as the BIOS sets a mode:
  // the screen cleared and the standard character set loaded.
  void RestoreStartMode();
  ScreenFont& Font() { return font_; }
  const ScreenFont& Font() const { return font_; }

  // ---- VGA adapter (mode 13h, colour registers, display queries) -------
  class Video& Video() {
    return *video_;
  }

  // ---- Keyboard -----------------------------------------------------
  // Reads a key without echo: an extended key gives 0 and then its scan
  // code on the next read. Blocks (after a flush) until a key is there.
  int ReadKey();
  bool KeyPressed();
  // Takes the first key of the buffer that wanted accepts (a character
  // code, or key::Extended(scan) for an extended key) out of it and gives
  // it, or 0 when none is: every other key stays where it was, for the
  // reads to come. Looks at the buffer as the last input left it, and no
  // further than a key that the keyboard mouse will take (what was typed
  // after a move or a click belongs after it).
  int TakeKey(const std::function<bool(int key)>& wanted);
  // Puts key bytes into the buffer (back ends, and tests); an extended key
  // may come with Shift held.
  void PushKeyBytes(std::string_view bytes);
  void PushExtendedKey(int scan, bool shifted = false);
  // A typed line with echo at the cursor: Backspace removes the last
  // character, Enter ends the line (written as CR LF). At most maxLen
  // characters are kept.
  std::string ReadLine(std::size_t maxLen = 255);
  // Number entry: blanks and empty lines before the first word are
  // skipped; the first word is taken as a decimal integer and the rest of
  // its line is dropped. nullopt when that word is no number (or does not
  // fit 32 bits).
  std::optional<long> ReadNumber();

  // ---- Mouse driver (interrupt 0x33) ------------------------------------
  // Text-mode units: x = 8 * (column - 1), y = 8 * (row - 1).
  //
  // The setting DOS_MOUSE picks the mouse at each reset: "auto" (or unset)
  // the back end's mouse where there is one, else the keyboard mouse;
  // "keys" the keyboard mouse (the back end's mouse as well, where there is
  // one); "none" no driver at all. Any other value gives no driver and a
  // line on the screen that names the setting.
  //
  // The keyboard mouse, as the keyboard mouse drivers of DOS: while a
  // program polls the mouse and has read no key since its last poll, the
  // arrow keys move the pointer a cell (with Shift, and PgUp, PgDn, Home and
  // End, kBigStepCols columns or kBigStepRows rows), and Enter or Space is a
  // press of the left button until the next poll. Those keys are taken from
  // the keyboard buffer, every other key stays there; a program that reads
  // keys gets them all.
  static constexpr int kBigStepCols = 8, kBigStepRows = 4;
  int MouseResetDriver();   // function 0: 0xFFFF when a mouse is there, else 0
  void MouseShowPointer();  // function 1
  void MouseHidePointer();  // function 2
  // Samples the mouse (and the keyboard: keys typed meanwhile go to the key
  // buffer). May wait for input when nothing has happened since the last
  // sample; the headless machine takes one scripted state per call.
  void MousePoll();
  MouseStatus MouseGetStatus() const;       // function 3, from the last sample
  void MouseSetPosition(int x, int y);      // function 4
  void MouseSetXRange(int minX, int maxX);  // function 7
  void MouseSetYRange(int minY, int maxY);  // function 8
  bool MousePointerVisible() const { return pointerLevel_ >= 0 && mousePresent_; }
  // The program has reset the driver and a mouse is there.
  bool MouseInUse() const { return mousePresent_; }
  // The keys work the pointer (see above).
  bool KeyboardMouse() const { return mousePresent_ && keyMouse_; }

  // ---- Files and directories -------------------------------------------
  DosFs& Fs() override { return fs_; }
  // Free bytes of a drive (0 = current, 1 = A, ...); -1 for an invalid
  // drive. The headless machine can be told a figure.
  virtual std::int64_t DiskFree(int drive = 0) { return fs_.DiskFree(drive); }

  // ---- Programs ----------------------------------------------------------
  // Runs a program file with a command line and waits until it ends. The
  // terminal is handed back for the duration. How it is started (a host
  // program, a DOS program in DOSBox, the user's shell for COMMAND.COM) is
  // Exec()'s choice. A program that cannot be started is passed over; the
  // result is 0 or a DOS error code, and the start's record tells why when
  // the user can do something about it (its refusal).
  int RunProgram(std::string_view program, std::string_view commandLine);
  const std::vector<StartRecord>& Starts() const { return starts_; }
  // The device that decides how a program file is started.
  ProgramStart& Exec() { return exec_; }

  // ---- Printer ---------------------------------------------------------------
  // The DOS device LPT1 (raw output), opened on first use: the headless
  // machine's scripted printer, else the one the setting DOS_LPT1 names.
  PrinterDevice& Printer();

  // ---- Clock and system --------------------------------------------------
  void Delay(int ms);  // flushes the screen first
  DateTime Now();
  void Randomize();  // seeds the generator from the clock
  // A whole number from 0 to n - 1 (0 when n <= 0).
  int Random(int n);
  void SetRandSeed(std::uint32_t seed) { randSeed_ = seed; }
  virtual DosVersion GetDosVersion() = 0;
  virtual int ProcessorClass() = 0;  // 86 for an 8086/8088, 286, 386, 486...
  virtual long MemAvailKb() = 0;
  virtual long MaxAvailKb() = 0;
  virtual std::vector<std::string> Environment() = 0;

  // Ends the program with a run-time error report ("Runtime error 3: Path
  // not found" on a line of its own) and the code as the exit code.
  [[noreturn]] void RunError(int code) final;

  // Draws the screen model on the back end's output (only changed cells).
  virtual void Flush() = 0;

  // ---- Interrupt (Ctrl+C) ------------------------------------------------
  // Ctrl+C never enters the keyboard buffer: it ends the program at its
  // next look at the keyboard, the mouse or the clock (a key read, a look
  // for a key, a mouse poll, a delay), never in the middle of its own work,
  // so that a file it writes is closed whole or, unclosed, dropped whole.
  // The program's own ending runs first (what its exit does; nothing by
  // default), then the program ends with kInterruptedCode.
  void OnInterrupt(std::function<void()> ending) { interruptEnding_ = std::move(ending); }

  // ---- Host hooks for back ends ------------------------------------------
 protected:
  // Blocks until at least one key is in the buffer or (headless) throws
  // ScriptExhausted.
  virtual void WaitForKey() = 0;
  // Non-blocking look for input (keys into the buffer, mouse into
  // SetPhysicalMouse).
  virtual void CheckInput() = 0;
  // One mouse sample; may wait a while for input when idle.
  virtual void SampleMouse() = 0;
  virtual bool HasMouse() = 0;
  virtual void HostDelay(int ms) = 0;
  virtual DateTime HostNow() = 0;
  // Starts a host command and waits: a program of a DOS drive from the
  // handle of the file that was checked (cmd.fd), else by its host path.
  // Returns false if it could not be started.
  virtual bool HostRun(const StartRecord& rec, const HostCommand& cmd) = 0;
  virtual void HostSound(int /*hz*/, int /*ms*/) {}
  // The terminal's title names a program that runs meanwhile; "" gives the
  // title back as it was.
  virtual void HostTitle(const std::string& /*title*/) {}
  // Whether Ctrl+C came since the last look (each told once).
  virtual bool HostInterrupted() { return false; }

  // For back ends: the physical mouse moved or its buttons changed.
  void SetPhysicalMouse(const MouseInput& in);
  // For back ends: the device behind LPT1 (what was written to the old one
  // is ended first).
  void SetPrinter(std::unique_ptr<PrinterDevice> printer);
  const std::deque<std::uint8_t>& KeyBuffer() const { return keys_; }
  // The keyboard buffer holds a key that the keyboard mouse would take.
  bool KeysForTheMouse() const;
  // How often the program has asked the clock (a delay, a tone, the time):
  // a program that has not asked since the last look at the mouse can only
  // be waiting for input.
  std::uint64_t ClockAsks() const { return clockAsks_; }

 private:
  void ClampMouse();
  void KeysMoveMouse();
  // A look for Ctrl+C: when it came, the program's ending, then its end.
  void TakeInterrupt();
  void EraseKeys(std::size_t at, std::size_t count);
  // A start's status over what was there, light grey on black, until an
  // empty one takes it back: its line on the screen's last row, its links
  // on the row above, and the program that runs as the terminal's title;
  // false once Esc has been typed (the user gives up waiting).
  bool ShowStartStatus(const StartStatus& status);

  Screen screen_;
  ScreenFont font_;
  DosFs fs_;
  std::unique_ptr<class Video> video_;
  std::deque<std::uint8_t> keys_;
  std::deque<bool> shifted_;  // beside each byte of keys_: Shift was held
  std::vector<StartRecord> starts_;
  std::vector<Cell> statusUnder_;  // the last two rows under a start's status
  std::string statusTitle_;        // the title a start's status gave
  ProgramStart exec_;
  std::uint32_t randSeed_ = 0;
  std::uint64_t clockAsks_ = 0;
  std::function<void()> interruptEnding_;
  bool ending_ = false;  // the ending of an interrupt runs
  // mouse driver state
  bool mousePresent_ = false;
  int pointerLevel_ = -1;  // shown when >= 0
  int mouseX_ = 0, mouseY_ = 0, mouseButtons_ = 0;
  bool keyMouse_ = false;       // the keys work the pointer
  bool keyClick_ = false;       // Enter or Space pressed the left button
  std::uint64_t keyReads_ = 0;  // keys read or looked for so far
  std::uint64_t keyReadsAtPoll_ = 0;
  int minX_ = 0, maxX_ = 639, minY_ = 0, maxY_ = 199;
  std::unique_ptr<PrinterDevice> printer_;  // last: ended before the rest goes
};

// Runs a program body: catches ProgramEnd and gives its code. Every exit
// path of every program goes through here.
int RunGuarded(Platform& pf, const std::function<void()>& body);

}  // namespace platform
