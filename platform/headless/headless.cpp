#include "platform/headless.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/dos/drives.h"
#include "platform/dos/errors.h"
#include "platform/exec/spawn.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// A fresh folder under the host's temporary folder.
fs::path MakeTempFolder(const char* pattern) {
  std::string templ = (fs::temp_directory_path() / pattern).string();
  if (::mkdtemp(templ.data()) == nullptr)
    throw std::runtime_error(std::string("cannot create a temporary folder ") + pattern);
  return fs::path(templ);
}

int DaysInMonth(int year, int month) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && leap) return 29;
  return month >= 1 && month <= 12 ? kDays[month - 1] : 31;
}

fs::path DriveFolder(const fs::path& given) {
  return given.empty() ? MakeTempFolder("kov-drive-c-XXXXXX") : given;
}

// The entry of a folder whose name matches without regard to case, or the
// name as given when there is none.
fs::path FindEntry(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  if (fs::exists(folder / name, ec)) return folder / name;
  const std::string wanted = DosUpper(name);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (DosUpper(it->path().filename().string()) == wanted) return it->path();
  }
  return folder / name;
}

}  // namespace

HeadlessPlatform::HeadlessPlatform(std::filesystem::path driveC, TextMode mode)
    : Platform(DosFs({{'C', DriveFolder(driveC)}}), mode), ownsDrive_(driveC.empty()) {
  driveC_ = Fs().DriveRoot('C');
  for (const char* name : {"PATH", "HOME", "SHELL"}) {
    if (const char* value = std::getenv(name)) hostEnv_[name] = value;
  }
  hostEnv_["SDL_VIDEODRIVER"] = "dummy";
  hostEnv_["SDL_AUDIODRIVER"] = "dummy";
  Exec().SetEnv([this](const std::string& name) -> std::optional<std::string> {
    if (name == "XDG_CACHE_HOME" && !hostEnv_.contains(name)) {
      if (cacheFolder_.empty()) cacheFolder_ = MakeTempFolder("kov-cache-XXXXXX");
      return cacheFolder_.string();
    }
    const auto it = hostEnv_.find(name);
    return it == hostEnv_.end() ? std::nullopt : it->second;
  });
  Exec().SetScript([this](const StartRecord& rec, const StartPlan& plan) -> std::optional<bool> {
    hostStarts_.push_back(plan);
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
    if (realStarts_) return std::nullopt;
    return true;
  });
  auto lpt = std::make_unique<ScriptedPrinter>();
  lpt_ = lpt.get();
  SetPrinter(std::move(lpt));
  auto video = std::make_unique<VideoRecorder>([this] { return TotalDelayMs(); });
  video_ = video.get();
  Video().SetOutput(std::move(video));
}

HeadlessPlatform::~HeadlessPlatform() {
  std::error_code ec;
  if (ownsDrive_ && !driveC_.empty()) fs::remove_all(driveC_, ec);
  if (!cacheFolder_.empty()) fs::remove_all(cacheFolder_, ec);
}

std::filesystem::path HeadlessPlatform::HostPath(std::string_view dosPath) const {
  // Always from the root of drive C, whatever the current directories.
  if (dosPath.size() >= 2 && dosPath[1] == ':') dosPath.remove_prefix(2);
  fs::path host = driveC_;
  std::string part;
  auto take = [&] {
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (host != driveC_) host = host.parent_path();
    } else {
      host = FindEntry(host, part);
    }
    part.clear();
  };
  for (char c : dosPath) {
    if (c == '\\' || c == '/')
      take();
    else
      part.push_back(c);
  }
  take();
  return host;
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
  std::string out;
  for (int i = 0; i < len; ++i) out.push_back(static_cast<char>(Crt().At(col + i, row).ch));
  return out;
}

std::uint8_t HeadlessPlatform::AttrAt(int col, int row) const {
  return Crt().At(col, row).attr;
}

std::string HeadlessPlatform::DrawnRow(int row) const {
  std::string out;
  for (unsigned char b : Row(row)) out += Font().Utf8(b);
  return out;
}

std::string HeadlessPlatform::Dump() const {
  std::ostringstream out;
  for (int row = 1; row <= Crt().Rows(); ++row) {
    out << (row < 10 ? " " : "") << row << '|' << Row(row) << "|\n";
  }
  return out.str();
}

std::string HeadlessPlatform::TrimmedRow(int row) const {
  std::string s = Row(row);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::vector<std::string> HeadlessPlatform::Lines(int from) const {
  std::vector<std::string> rows;
  for (int row = from; row <= Crt().Rows(); ++row) rows.push_back(TrimmedRow(row));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

void HeadlessPlatform::WaitForKey() {
  if (KeyBuffer().empty()) throw ScriptExhausted{"a key was read but no scripted keys are left"};
}

void HeadlessPlatform::SampleMouse() {
  if (mouseNext_ >= mouseScript_.size()) {
    throw ScriptExhausted{"the mouse was polled but all " + std::to_string(mouseScript_.size()) +
                          " scripted mouse states are used"};
  }
  SetPhysicalMouse(mouseScript_[mouseNext_++]);
}

void HeadlessPlatform::HostDelay(int ms) {
  delays_.push_back(ms);
  // The clock counts every millisecond, also those of pauses shorter than
  // a hundredth, and the date turns at midnight.
  constexpr long long kDayMs = 24LL * 60 * 60 * 1000;
  long long t = ((now_.hour * 60LL + now_.minute) * 60 + now_.second) * 1000 +
                now_.hundredths * 10LL + subHundredthMs_ + ms;
  long long days = t / kDayMs;
  t %= kDayMs;
  subHundredthMs_ = static_cast<int>(t % 10);
  now_.hundredths = static_cast<int>(t / 10 % 100);
  now_.second = static_cast<int>(t / 1000 % 60);
  now_.minute = static_cast<int>(t / 60000 % 60);
  now_.hour = static_cast<int>(t / 3600000);
  for (; days > 0; --days) {
    now_.dayOfWeek = (now_.dayOfWeek + 1) % 7;
    if (++now_.day > DaysInMonth(now_.year, now_.month)) {
      now_.day = 1;
      if (++now_.month > 12) {
        now_.month = 1;
        ++now_.year;
      }
    }
  }
}

bool HeadlessPlatform::HostRun(const StartRecord& /*rec*/, const HostCommand& cmd) {
  // Only real starts come here; scripted ones were taken before.
  return SpawnAndWait(cmd);
}

}  // namespace platform
