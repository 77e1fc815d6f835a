#include "platform/font/font_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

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

std::optional<std::string> ControllingTerminalId() {
  const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  const bool isTty = ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && ::isatty(fd);
  const pid_t sid = isTty ? ::tcgetsid(fd) : -1;
  ::close(fd);
  if (!isTty) return std::nullopt;
  // The session that owns the terminal tells a terminal from a later one
  // that got the same device.
  return "tty" + std::to_string(major(st.st_rdev)) + "." + std::to_string(minor(st.st_rdev)) + "-" +
         std::to_string(sid < 0 ? 0 : sid);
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
  if (!id) {
    id = ControllingTerminalId();
    if (!id) return nullptr;
    ::setenv(kTerminalVariable, id->c_str(), 1);
  }
  const std::optional<fs::path> folder = FontFolder();
  if (!folder) return std::make_unique<Unkept>();
  return std::make_unique<FontFile>(*folder, *id);
}

}  // namespace platform
