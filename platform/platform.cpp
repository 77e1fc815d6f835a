#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {

bool IsBlank(int c) {
  return c == ' ' || c == '\t';
}

// A whole decimal number with an optional sign that fits 32 bits.
std::optional<long> ParseDecimal(std::string_view word) {
  bool negative = false;
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
  if (word.empty()) return std::nullopt;
  // Leading zeros are digits like any other; only the value must fit.
  const long long limit = negative ? 2147483648LL : 2147483647LL;
  long long value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > limit) return std::nullopt;
  }
  return static_cast<long>(negative ? -value : value);
}

// Rounds down to a whole text cell of the driver's grid.
int CellFloor(int v) {
  return v >= 0 ? v / 8 * 8 : -((-v + 7) / 8 * 8);
}

}  // namespace

Platform::Platform(DosFs fs, TextMode mode)
    : screen_(mode), fs_(std::move(fs)), video_(std::make_unique<class Video>(screen_)) {
  video_->OnTextModeSet([this] { font_.LoadRomFont(); });
}

void Platform::RestoreStartMode() {
  screen_.RestoreStartMode();
  // A text-mode set of the BIOS loads the ROM's character set again.
  font_.LoadRomFont();
}

// ---- Keyboard ---------------------------------------------------------

int Platform::ReadKey() {
  ++keyReads_;
  video_->Present();
  Flush();
  TakeInterrupt();
  if (keys_.empty()) WaitForKey();
  // The wait ends at a key, or at Ctrl+C.
  TakeInterrupt();
  const int key = keys_.front();
  // A key read leaves no trace in the buffer (a typed password among them).
  keys_.front() = 0;
  keys_.pop_front();
  shifted_.pop_front();
  return key;
}

bool Platform::KeyPressed() {
  ++keyReads_;
  // A program that waits by asking for a key must see its own output.
  Flush();
  // In the graphics mode a key is only looked at, not taken from the
  // terminal, so that it is still there for the program that started this.
  if (video_->Graphics()) {
    TakeInterrupt();
    return !keys_.empty() || video_->InputWaiting();
  }
  CheckInput();
  TakeInterrupt();
  return !keys_.empty();
}

void Platform::TakeInterrupt() {
  if (ending_ || !HostInterrupted()) return;
  ending_ = true;
  if (interruptEnding_) {
    // The ending's own end (a Halt in it, a run-time error it reports) is
    // the interrupt's.
    try {
      interruptEnding_();
    } catch (const ProgramEnd&) {
    }
  }
  throw ProgramEnd{kInterruptedCode};
}

void Platform::PushKeyBytes(std::string_view bytes) {
  for (char c : bytes) {
    keys_.push_back(static_cast<std::uint8_t>(c));
    shifted_.push_back(false);
  }
}

void Platform::PushExtendedKey(int scan, bool shifted) {
  keys_.push_back(0);
  keys_.push_back(static_cast<std::uint8_t>(scan));
  shifted_.push_back(shifted);
  shifted_.push_back(shifted);
}

void Platform::EraseKeys(std::size_t at, std::size_t count) {
  const auto from = static_cast<std::ptrdiff_t>(at);
  const auto to = static_cast<std::ptrdiff_t>(at + count);
  keys_.erase(keys_.begin() + from, keys_.begin() + to);
  shifted_.erase(shifted_.begin() + from, shifted_.begin() + to);
}

namespace {

// The line editor both line reads share: echo at the cursor, Backspace
// takes back the last character, Enter ends the line; extended keys are
// passed over. Tabs are kept only when asked for.
std::string EditTypedLine(Platform& pf, std::size_t maxLen, bool keepTabs) {
  std::string line;
  for (;;) {
    const int key = pf.ReadKey();
    if (key == 0) {
      pf.ReadKey();  // the scan code of an extended key
      continue;
    }
    if (key == 13) {
      pf.Crt().Write("\r\n");
      return line;
    }
    if (key == 8) {
      if (!line.empty()) {
        line.pop_back();
        pf.Crt().Write("\b \b");
      }
      continue;
    }
    if (key < 32 && !(keepTabs && key == '\t')) continue;
    if (line.size() >= maxLen) continue;
    line.push_back(static_cast<char>(key));
    pf.Crt().WriteChar(static_cast<std::uint8_t>(key));
  }
}

}  // namespace

std::string Platform::ReadLine(std::size_t maxLen) {
  return EditTypedLine(*this, maxLen, false);
}

std::optional<long> Platform::ReadNumber() {
  for (;;) {
    const std::string line = EditTypedLine(*this, 255, true);
    std::size_t start = 0;
    while (start < line.size() && IsBlank(static_cast<unsigned char>(line[start]))) ++start;
    if (start == line.size()) continue;  // nothing but blanks: read on
    std::size_t end = start;
    while (end < line.size() && !IsBlank(static_cast<unsigned char>(line[end]))) ++end;
    return ParseDecimal(std::string_view(line).substr(start, end - start));
  }
}

// ---- Mouse driver -------------------------------------------------------

namespace {

// What a key does to the keyboard mouse: a move in cells, or a click.
struct MouseKey {
  int dx = 0, dy = 0;
  bool click = false;
  bool Any() const { return dx != 0 || dy != 0 || click; }
};

MouseKey MouseKeyAt(const std::deque<std::uint8_t>& keys, std::size_t i, bool shifted) {
  MouseKey k;
  if (keys[i] == key::kEnter || keys[i] == ' ') {
    k.click = true;
    return k;
  }
  if (keys[i] != 0 || i + 1 >= keys.size()) return k;
  const int col = shifted ? Platform::kBigStepCols : 1;
  const int row = shifted ? Platform::kBigStepRows : 1;
  switch (keys[i + 1]) {
    case key::kUp:
      k.dy = -row;
      break;
    case key::kDown:
      k.dy = row;
      break;
    case key::kLeft:
      k.dx = -col;
      break;
    case key::kRight:
      k.dx = col;
      break;
    case key::kPgUp:
      k.dy = -Platform::kBigStepRows;
      break;
    case key::kPgDn:
      k.dy = Platform::kBigStepRows;
      break;
    case key::kHome:
      k.dx = -Platform::kBigStepCols;
      break;
    case key::kEnd:
      k.dx = Platform::kBigStepCols;
      break;
    default:
      break;
  }
  return k;
}

// The setting's value as the mouse driver reads it: "" for unset.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int Platform::MouseResetDriver() {
  const std::optional<std::string> setting = exec_.Env()("DOS_MOUSE");
  const std::string choice = Lower(setting.value_or(""));
  keyMouse_ = false;
  keyClick_ = false;
  if (choice == "none") {
    mousePresent_ = false;
  } else if (choice == "keys") {
    mousePresent_ = true;
    keyMouse_ = true;
    HasMouse();  // the console's mouse as well, where there is one
  } else if (choice.empty() || choice == "auto") {
    mousePresent_ = HasMouse();
    keyMouse_ = !mousePresent_;
    mousePresent_ = true;
  } else {
    // As a mouse driver that cannot make sense of its options says so.
    std::string shown;
    for (char c : setting->substr(0, 20)) shown += (c >= ' ' && c < 0x7F) ? c : '?';
    screen_.Write("DOS_MOUSE=" + shown + " is not auto, keys or none\r\n");
    mousePresent_ = false;
  }
  keyReadsAtPoll_ = keyReads_;
  minX_ = 0;
  maxX_ = 639;
  minY_ = 0;
  maxY_ = 199;
  pointerLevel_ = -1;
  mouseButtons_ = 0;
  mouseX_ = 320;
  mouseY_ = 96;  // the middle of the screen, on a whole cell
  ClampMouse();
  return mousePresent_ ? 0xFFFF : 0;
}

void Platform::MouseShowPointer() {
  if (pointerLevel_ < 0) ++pointerLevel_;
}

void Platform::MouseHidePointer() {
  --pointerLevel_;
}

void Platform::MousePoll() {
  SampleMouse();
  TakeInterrupt();
  if (KeyboardMouse()) KeysMoveMouse();
}

bool Platform::KeysForTheMouse() const {
  for (std::size_t i = 0; i < keys_.size(); i += keys_[i] == 0 ? 2 : 1)
    if (MouseKeyAt(keys_, i, shifted_[i]).Any()) return true;
  return false;
}

int Platform::TakeKey(const std::function<bool(int key)>& wanted) {
  TakeInterrupt();
  for (std::size_t i = 0; i < keys_.size();) {
    const bool extended = keys_[i] == 0 && i + 1 < keys_.size();
    const int key = extended ? key::Extended(keys_[i + 1]) : keys_[i];
    const std::size_t len = extended ? 2 : 1;
    // What comes after a key of the keyboard mouse waits for its move.
    if (KeyboardMouse() && MouseKeyAt(keys_, i, shifted_[i]).Any()) return 0;
    if (key != 0 && wanted(key)) {
      EraseKeys(i, len);
      return key;
    }
    i += len;
  }
  return 0;
}

void Platform::KeysMoveMouse() {
  // The press of the last poll's Enter is over.
  if (keyClick_) {
    mouseButtons_ &= ~1;
    keyClick_ = false;
  }
  // A program that reads keys has them all.
  if (keyReads_ != keyReadsAtPoll_) {
    keyReadsAtPoll_ = keyReads_;
    return;
  }
  // The keys in the order typed: the moves up to the first click, and the
  // click at the place they lead to; what follows waits for the next poll.
  for (std::size_t i = 0; i < keys_.size();) {
    const MouseKey k = MouseKeyAt(keys_, i, shifted_[i]);
    const std::size_t len = keys_[i] == 0 ? 2 : 1;
    if (!k.Any()) {
      i += len;
      continue;
    }
    EraseKeys(i, std::min(len, keys_.size() - i));
    mouseX_ += 8 * k.dx;
    mouseY_ += 8 * k.dy;
    ClampMouse();
    if (k.click) {
      mouseButtons_ |= 1;
      keyClick_ = true;
      return;
    }
  }
}

MouseStatus Platform::MouseGetStatus() const {
  return MouseStatus{mouseButtons_, mouseX_, mouseY_};
}

void Platform::MouseSetPosition(int x, int y) {
  mouseX_ = x;
  mouseY_ = y;
  ClampMouse();
}

void Platform::MouseSetXRange(int minX, int maxX) {
  if (minX > maxX) std::swap(minX, maxX);
  minX_ = minX;
  maxX_ = maxX;
  ClampMouse();
}

void Platform::MouseSetYRange(int minY, int maxY) {
  if (minY > maxY) std::swap(minY, maxY);
  minY_ = minY;
  maxY_ = maxY;
  ClampMouse();
}

void Platform::SetPhysicalMouse(const MouseInput& in) {
  mouseX_ = 8 * (in.col - 1);
  mouseY_ = 8 * (in.row - 1);
  mouseButtons_ = in.buttons;
  ClampMouse();
}

void Platform::ClampMouse() {
  mouseX_ = CellFloor(std::clamp(mouseX_, minX_, maxX_));
  mouseY_ = CellFloor(std::clamp(mouseY_, minY_, maxY_));
}

// ---- Programs -------------------------------------------------------------

namespace {

// The program file of a start, found and opened beneath its drive, so that
// the file checked is the file started. 0, or a DOS code.
int OpenProgramFile(const DosFs& fs, std::string_view program, dos::Fd& fd,
                    std::filesystem::path& host) {
  const ResolvedPath resolved = fs.Resolve(program);
  if (resolved.error) return resolved.error;
  if (resolved.parts.empty()) return err::kFileNotFound;
  if (int e = fs.Open(resolved, O_RDONLY, 0, fd)) return e;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return err::kFileNotFound;
  host = resolved.host;
  return 0;
}

}  // namespace

int Platform::RunProgram(std::string_view program, std::string_view commandLine) {
  StartRecord rec;
  rec.program = std::string(program);
  // The command tail ends at its first CR, as DOS ends it.
  rec.commandLine = std::string(commandLine.substr(0, commandLine.find('\r')));
  rec.curDir = fs_.CurrentDir();
  // The program file is opened once, beneath its drive: the file checked
  // is the file started.
  const ResolvedPath resolved = fs_.Resolve(program);
  HostCommand checked;
  dos::Fd exe, dir, programDir;
  const int openError = OpenProgramFile(fs_, program, exe, checked.exe);
  if (openError == 0 && fs_.OpenParent(resolved, programDir, checked.programName) == 0)
    checked.programDirFd = programDir.get();
  const ResolvedPath cwd = fs_.Resolve(rec.curDir);
  if (fs_.Open(cwd, O_RDONLY | O_DIRECTORY, 0, dir) == 0) {
    checked.dirFd = dir.get();
    checked.cwd = cwd.host;
  }
  checked.fd = exe.get();

  const std::size_t index = starts_.size();
  starts_.push_back(rec);
  // The record is kept by its place: a program started meanwhile adds its own.
  const ProgramStart::Hooks hooks{
      [this, index](const StartRecord& r) {
        starts_[index] = r;
        Flush();
      },
      [this](const StartRecord& r, const HostCommand& c) { return HostRun(r, c); },
      [this](const StartStatus& status) { return ShowStartStatus(status); }};
  // However the start ends (refused, thrown), a status it showed gives the
  // screen's last rows back.
  struct StatusCleared {
    Platform& p;
    ~StatusCleared() {
      if (!p.statusUnder_.empty() || !p.statusTitle_.empty()) p.ShowStartStatus(StartStatus{});
    }
  } statusCleared{*this};
  const int result = exec_.Start(rec, resolved, checked, openError, fs_, hooks);
  starts_[index] = std::move(rec);
  // The started program may have loaded a character set into the terminal.
  font_.Refresh();
  return result;
}

bool Platform::ShowStartStatus(const StartStatus& status) {
  const int last = screen_.Rows(), first = std::max(1, last - 1);
  const std::size_t cols = static_cast<std::size_t>(screen_.Cols());
  if (status.running != statusTitle_) {
    statusTitle_ = status.running;
    HostTitle(statusTitle_);
  }
  if (status == StartStatus{}) {
    for (int row = first; row <= last && !statusUnder_.empty(); ++row) {
      const auto from = statusUnder_.begin() + static_cast<std::ptrdiff_t>(cols) * (row - first);
      screen_.PutCells(1, row, std::vector<Cell>(from, from + static_cast<std::ptrdiff_t>(cols)));
    }
    statusUnder_.clear();
    Flush();
    return true;
  }
  if (statusUnder_.empty()) {
    for (int row = first; row <= last; ++row)
      for (int col = 1; col <= screen_.Cols(); ++col) statusUnder_.push_back(screen_.At(col, row));
  }
  const auto put = [&](int row, const std::string& text) {
    std::vector<Cell> cells(cols);
    for (std::size_t i = 0; i < cells.size() && i < text.size(); ++i)
      cells[i].ch = static_cast<std::uint8_t>(text[i]);
    screen_.PutCells(1, row, cells);
  };
  if (first < last) put(first, status.links);
  put(last, status.line);
  Flush();
  if (!status.escGivesUp) return true;
  // Esc typed meanwhile gives up; other keys stay for the program.
  CheckInput();
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == 0) {
      ++i;  // an extended key's scan code
    } else if (keys_[i] == 27) {
      EraseKeys(i, 1);
      return false;
    }
  }
  return true;
}

// ---- Printer -------------------------------------------------------------------

PrinterDevice& Platform::Printer() {
  if (!printer_) {
    printer_ = SystemPrinter(exec_.Env()("DOS_LPT1").value_or(""));
  }
  return *printer_;
}

void Platform::SetPrinter(std::unique_ptr<PrinterDevice> printer) {
  if (printer_) printer_->Close();
  printer_ = std::move(printer);
}

// ---- Clock and system -------------------------------------------------------

DateTime LocalDateTime() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  ::localtime_r(&ts.tv_sec, &local);
  DateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.dayOfWeek = local.tm_wday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return t;
}

void Platform::Sound(int hz, int ms) {
  HostSound(hz, ms);
  Delay(ms);
}

void Platform::Delay(int ms) {
  ++clockAsks_;
  video_->Present();
  Flush();
  if (ms > 0) HostDelay(ms);
  TakeInterrupt();
}

DateTime Platform::Now() {
  ++clockAsks_;
  return HostNow();
}

void Platform::Randomize() {
  // The DOS time as the registers give it: CX = hour:minute, DX =
  // second:hundredths, CX into the low word.
  const DateTime t = Now();
  const std::uint32_t cx = static_cast<std::uint32_t>(((t.hour & 0xFF) << 8) | (t.minute & 0xFF));
  const std::uint32_t dx =
      static_cast<std::uint32_t>(((t.second & 0xFF) << 8) | (t.hundredths & 0xFF));
  randSeed_ = (dx << 16) | cx;
}

int Platform::Random(int n) {
  if (n <= 0) return 0;
  randSeed_ = randSeed_ * 134775813u + 1u;
  return static_cast<int>((static_cast<std::uint64_t>(randSeed_) * static_cast<std::uint32_t>(n)) >>
                          32);
}

void Platform::RunError(int code) {
  video_->ShowText();  // the report is text, whatever the mode
  // The report stands on a line of its own, in light grey on black, below
  // everything the screen shows and never over it (a box's frame, a line
  // the cursor is in the middle of): the screen scrolls up when that line
  // would be past its last row.
  const int rows = screen_.Rows();
  int lastUsed = 0;
  for (int row = rows; row >= 1 && lastUsed == 0; --row) {
    for (int col = 1; col <= screen_.Cols(); ++col) {
      const Cell& c = screen_.At(col, row);
      if ((c.ch != ' ' && c.ch != 0) || (c.attr & 0x70) != 0) {
        lastUsed = row;
        break;
      }
    }
  }
  const int cursorLine = screen_.CursorRow() + (screen_.CursorCol() > 1 ? 1 : 0);
  const int line = std::max(lastUsed + 1, cursorLine);
  screen_.Window(1, 1, screen_.Cols(), rows);
  screen_.SetTextAttr(0x07);
  screen_.GotoXY(1, std::min(line, rows));
  for (int extra = line - rows; extra > 0; --extra) screen_.Write("\n");
  screen_.Write("Runtime error " + std::to_string(code) + ": " + std::string(ErrorText(code)));
  screen_.Write("\r\n");
  Flush();
  throw ProgramEnd{code};
}

// ---- Free functions -----------------------------------------------------------

int RunGuarded(Platform& pf, const std::function<void()>& body) {
  int code = 0;
  try {
    body();
  } catch (const ProgramEnd& end) {
    code = end.code;
  }
  pf.Flush();
  return code;
}

}  // namespace platform
