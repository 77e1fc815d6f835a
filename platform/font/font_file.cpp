#include "platform/font/font_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMark = "KOVFONT1";
constexpr std::size_t kFileSize = 8 + 256 * 4 + 4;

std::uint32_t CheckSum(std::string_view bytes) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

void PutWord(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t GetWord(std::string_view in, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
  return v;
}

// A folder of the user's own that nobody else may change.
bool OwnPrivateFolder(const fs::path& dir, mode_t othersMask) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & othersMask) == 0;
}

std::optional<fs::path> MadeOwnFolder(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!OwnPrivateFolder(dir, 077)) return std::nullopt;
  return dir;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t w = ::write(fd, bytes.data(), bytes.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
  return true;
}

// The store of a terminal whose set has no place to be kept: every load
// says so.
class Unkept final : public FontStore {
 public:
  std::optional<GlyphTable> Read() override { return std::nullopt; }
  bool Write(const GlyphTable* table) override { return table == nullptr; }
};

}  // namespace

bool ValidTerminalId(std::string_view id) {
  if (id.empty() || id.size() > 64 || id.front() == '.') return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

namespace {

// A process as /proc tells of it: its session, its controlling terminal's
// device, its start (in clock ticks since the boot).
struct ProcStat {
  char state = '?';
  long session = -1;
  unsigned long long tty = 0;
  unsigned long long start = 0;
};

std::optional<ProcStat> ReadProcStat(const std::string& pid) {
  const int fd = ::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buf[1024];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  const std::string text(buf, static_cast<std::size_t>(n));
  // After the program's name in brackets (which may hold anything): the
  // state, then field 4 on.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::vector<std::string> fields;
  std::size_t i = close + 1;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\n') ++j;
    if (j > i) fields.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  // fields[0] is field 3 (the state): session 6, tty 7, start time 22.
  if (fields.size() < 20) return std::nullopt;
  ProcStat st;
  char* end = nullptr;
  st.state = fields[0].empty() ? '?' : fields[0][0];
  st.session = std::strtol(fields[3].c_str(), &end, 10);
  st.tty = std::strtoull(fields[4].c_str(), &end, 10);
  st.start = std::strtoull(fields[19].c_str(), &end, 10);
  return st;
}

// The kernel's device number in /proc's form.
dev_t DevOfProcTty(unsigned long long tty) {
  const unsigned int maj = static_cast<unsigned int>((tty >> 8) & 0xFFF);
  const unsigned int min = static_cast<unsigned int>((tty & 0xFF) | ((tty >> 12) & 0xFFF00));
  return makedev(maj, min);
}

// The name of the terminal device dev ("pts-3", "tty1"): as ttyname gives
// it for a standard file on it, else its pseudo-terminal's name, else its
// numbers.
std::string DeviceName(dev_t dev) {
  std::string path;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st {};
    if (::isatty(fd) && ::fstat(fd, &st) == 0 && st.st_rdev == dev) {
      char name[256];
      if (::ttyname_r(fd, name, sizeof name) == 0) path = name;
      break;
    }
  }
  if (path.empty() && major(dev) >= 136 && major(dev) <= 143) {
    const std::string pts = "/dev/pts/" + std::to_string((major(dev) - 136) * 256 + minor(dev));
    struct stat st {};
    if (::stat(pts.c_str(), &st) == 0 && st.st_rdev == dev) path = pts;
  }
  if (path.empty()) return "tty" + std::to_string(major(dev)) + "." + std::to_string(minor(dev));
  if (path.starts_with("/dev/")) path.erase(0, 5);
  for (char& c : path)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '-';
  return path;
}

// The session part of an identity ("4711.98765": the leader's number and
// start), nullopt for a name of another form.
std::optional<std::pair<std::string, unsigned long long>> SessionOf(std::string_view id) {
  const std::size_t dash = id.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view session = id.substr(dash + 1);
  const std::size_t dot = session.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == session.size()) return std::nullopt;
  const std::string sid(session.substr(0, dot));
  const std::string start(session.substr(dot + 1));
  for (char c : sid + start)
    if (c < '0' || c > '9') return std::nullopt;
  return std::make_pair(sid, std::strtoull(start.c_str(), nullptr, 10));
}

}  // namespace

std::optional<std::string> ControllingTerminalId() {
  const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  const bool isTty = ::isatty(fd) != 0;
  const pid_t sid = isTty ? ::tcgetsid(fd) : -1;
  ::close(fd);
  if (!isTty) return std::nullopt;
  // /dev/tty itself is one device for every terminal: the real one is the
  // controlling terminal /proc names.
  const std::optional<ProcStat> self = ReadProcStat("self");
  if (!self || self->tty == 0) return std::nullopt;
  const std::string name = DeviceName(DevOfProcTty(self->tty));
  // The session's leader by number and start: a terminal that gets the
  // same device later, or a leader with a number used before, is another.
  unsigned long long start = 0;
  if (sid > 0) {
    if (const std::optional<ProcStat> leader = ReadProcStat(std::to_string(sid)))
      start = leader->start;
  }
  std::string id =
      name.substr(0, 32) + "-" + std::to_string(sid < 0 ? 0 : sid) + "." + std::to_string(start);
  return id;
}

bool TerminalStillThere(std::string_view id) {
  const auto session = SessionOf(id);
  if (!session) return false;
  const std::optional<ProcStat> leader = ReadProcStat(session->first);
  // A leader that has ended but is not yet reaped (a zombie, or one being
  // taken away) has no terminal any more.
  return leader && leader->state != 'Z' && leader->state != 'X' &&
         std::to_string(leader->session) == session->first && leader->start == session->second;
}

void RemoveGoneTerminals(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> gone;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A kept set ("ID.font") or the temporary file of its write ("ID.XXXXXX").
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.front() == '.') continue;
    const std::string id = name.substr(0, dot);
    if (!ValidTerminalId(id) || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    if (!TerminalStillThere(id)) gone.push_back(it->path());
  }
  for (const fs::path& file : gone) ::unlink(file.c_str());
}

std::optional<fs::path> FontFolder() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && run[0] == '/') {
    if (OwnPrivateFolder(run, 022)) {
      if (auto dir = MadeOwnFolder(fs::path(run) / "kov-fonts")) return dir;
    }
  }
  return MadeOwnFolder(fs::path("/tmp") / ("kov-fonts-" + std::to_string(::geteuid())));
}

std::string EncodeFontFile(const GlyphTable& table) {
  std::string out(kMark);
  for (char32_t cp : table) PutWord(out, static_cast<std::uint32_t>(cp));
  PutWord(out, CheckSum(out));
  return out;
}

std::optional<GlyphTable> DecodeFontFile(std::string_view bytes) {
  if (bytes.size() != kFileSize || bytes.substr(0, kMark.size()) != kMark) return std::nullopt;
  if (GetWord(bytes, kFileSize - 4) != CheckSum(bytes.substr(0, kFileSize - 4)))
    return std::nullopt;
  GlyphTable t{};
  for (std::size_t b = 0; b < t.size(); ++b) t[b] = GetWord(bytes, kMark.size() + 4 * b);
  if (!DrawableTable(t)) return std::nullopt;
  return t;
}

FontFile::FontFile(fs::path folder, std::string id)
    : folder_(std::move(folder)), path_(folder_ / (id + ".font")) {}

std::optional<GlyphTable> FontFile::Read() {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      st.st_size == static_cast<off_t>(kFileSize)) {
    char buf[kFileSize + 1];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      bytes.append(buf, static_cast<std::size_t>(n));
      if (bytes.size() > kFileSize) break;
    }
  }
  ::close(fd);
  return DecodeFontFile(bytes);
}

bool FontFile::Write(const GlyphTable* table) {
  if (table == nullptr) return ::unlink(path_.c_str()) == 0 || errno == ENOENT;
  std::string tmp = (folder_ / (path_.stem().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, EncodeFontFile(*table));
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tmp.c_str(), path_.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

std::unique_ptr<FontStore> OpenTerminalFontStore() {
  std::optional<std::string> id;
  if (const char* given = std::getenv(kTerminalVariable);
      given != nullptr && ValidTerminalId(given))
    id = given;
  bool outermost = false;
  if (!id) {
    id = ControllingTerminalId();
    if (!id) return nullptr;
    ::setenv(kTerminalVariable, id->c_str(), 1);
    outermost = true;
  }
  const std::optional<fs::path> folder = FontFolder();
  if (!folder) return std::make_unique<Unkept>();
  // The first program of a terminal clears away the sets of those gone.
  if (outermost) RemoveGoneTerminals(*folder);
  return std::make_unique<FontFile>(*folder, *id);
}

}  // namespace platform
