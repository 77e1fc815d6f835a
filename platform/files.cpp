// DOS text files and files of bytes.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr char kCtrlZ = 26;
constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kChunk = 4096;

// What an open of an existing or new file would meet.
struct Target {
  int error = 0;
  fs::path host;
  bool exists = false;
  bool isDir = false;
  bool readOnly = false;
  mode_t mode = 0;
};

Target Examine(Platform& pf, const std::string& dosName) {
  Target t;
  ResolvedPath r = pf.Fs().Resolve(dosName);
  if (r.error) {
    t.error = r.error;
    return t;
  }
  t.host = r.host;
  struct stat st {};
  if (::stat(r.host.c_str(), &st) == 0) {
    t.exists = true;
    t.isDir = S_ISDIR(st.st_mode);
    // The owner's write bit stands for the DOS read-only attribute.
    t.readOnly = (st.st_mode & S_IWUSR) == 0 || ::access(r.host.c_str(), W_OK) != 0;
    t.mode = st.st_mode & 07777;
  } else {
    struct stat lst {};
    if (::lstat(r.host.c_str(), &lst) == 0) t.error = err::kAccessDenied;  // dangling link
  }
  // A name that ends in a separator, or the drive's root, names no file.
  if (r.dosPath.size() == 3) t.isDir = true;
  return t;
}

// Opens an existing file: 0 and the stream, or a DOS code. A read-only
// file is opened in readOnlyMode, or refused when that is null.
int OpenExisting(Platform& pf, const std::string& dosName, const char* mode,
                 const char* readOnlyMode, std::FILE*& f) {
  const Target t = Examine(pf, dosName);
  if (t.error) return t.error;
  if (!t.exists) return err::kFileNotFound;
  if (t.isDir) return err::kAccessDenied;
  const char* how = t.readOnly ? readOnlyMode : mode;
  if (how == nullptr) return err::kAccessDenied;
  f = std::fopen(t.host.c_str(), how);
  return f ? 0 : DosErrorFromErrno(errno);
}

// Whether a file may be written anew where t names: not over a folder or
// a read-only file.
int RewriteRefusal(const Target& t) {
  if (t.error) return t.error;
  return t.isDir || (t.exists && t.readOnly) ? err::kAccessDenied : 0;
}

// Gives a file made with O_TMPFILE a name in dir that no DOS name can
// meet (it starts with a dot). 0, or a DOS code.
int NameUnnamedFile(int fd, const fs::path& dir, fs::path& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  for (long attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = (dir / (".kovtmp-" + std::to_string(::getpid()) + "-" +
                                          std::to_string(ts.tv_nsec + attempt)))
                                      .string();
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      name = candidate;
      return 0;
    }
    if (errno != EEXIST) return DosErrorFromErrno(errno);
  }
  return err::kAccessDenied;
}

mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// ---- TextFile ----------------------------------------------------------------

TextFile::TextFile(Platform& pf, std::string dosName) : pf_(pf), name_(std::move(dosName)) {}

TextFile::~TextFile() {
  if (f_) Finish(true);
}

int TextFile::Finish(bool keep) {
  std::FILE* f = std::exchange(f_, nullptr);
  const bool writing = std::exchange(mode_, Mode::kClosed) == Mode::kWrite;
  const bool unnamed = std::exchange(unnamed_, false);
  fs::path temp = std::exchange(temp_, {});
  const fs::path target = std::exchange(target_, {});
  buf_.clear();
  pos_ = 0;
  if (target.empty()) {  // read, or appended to in place
    const bool closed = std::fclose(f) == 0;
    return closed || !writing ? 0 : err::kDiskWriteError;
  }
  int e = std::fflush(f) == 0 ? 0 : err::kDiskWriteError;
  if (e == 0 && keep && unnamed) e = NameUnnamedFile(::fileno(f), target.parent_path(), temp);
  if (std::fclose(f) != 0 && e == 0) e = err::kDiskWriteError;
  if (e == 0 && keep && ::rename(temp.c_str(), target.c_str()) != 0) e = DosErrorFromErrno(errno);
  if ((e != 0 || !keep) && !temp.empty()) ::unlink(temp.c_str());
  return e;
}

void TextFile::Fail(int code) {
  pf_.RunError(code);
}

int TextFile::TryReset() {
  if (f_) Close();
  if (int e = OpenExisting(pf_, name_, "rb", "rb", f_)) return e;
  mode_ = Mode::kRead;
  sawEof_ = false;
  buf_.clear();
  pos_ = 0;
  return 0;
}

int TextFile::TryRewrite() {
  if (f_) Close();
  const Target t = Examine(pf_, name_);
  if (int e = RewriteRefusal(t)) return e;
  fs::path target = t.host;
  if (t.exists) {
    std::error_code ec;
    target = fs::canonical(t.host, ec);  // write through a link, not over it
    if (ec) return err::kAccessDenied;
  }
  // The new text is written into a file of its own beside the target. It
  // has no name until Close, so that nothing is left behind whichever way
  // the program ends; where the host has no unnamed files, its name starts
  // with a dot, which no DOS name can meet and listings pass over.
  const fs::path dir = target.parent_path();
  const mode_t mode = t.exists ? t.mode : NewFileMode();
  std::string temp;
  int fd = -1;
  if (::access("/proc/self/fd", X_OK) == 0)
    fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode & 0777);
  const bool unnamed = fd >= 0;
  if (!unnamed) {
    temp = (dir / ".kovtmp-XXXXXX").string();
    fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return DosErrorFromErrno(errno);
  }
  ::fchmod(fd, mode);
  f_ = ::fdopen(fd, "wb");
  if (!f_) {
    const int e = errno;
    ::close(fd);
    if (!temp.empty()) ::unlink(temp.c_str());
    return DosErrorFromErrno(e);
  }
  mode_ = Mode::kWrite;
  target_ = target;
  temp_ = temp;
  unnamed_ = unnamed;
  return 0;
}

int TextFile::TryAppend() {
  if (f_) Close();
  if (int e = OpenExisting(pf_, name_, "r+b", nullptr, f_)) return e;
  // A Ctrl+Z that ended the old text is dropped, so that what is appended
  // can be read.
  if (std::fseek(f_, 0, SEEK_END) == 0) {
    long size = std::ftell(f_);
    long from = size > 128 ? size - 128 : 0;
    if (size > 0 && std::fseek(f_, from, SEEK_SET) == 0) {
      std::string tail(static_cast<std::size_t>(size - from), '\0');
      std::size_t got = std::fread(tail.data(), 1, tail.size(), f_);
      std::size_t z = tail.substr(0, got).find(kCtrlZ);
      if (z != std::string::npos) {
        std::fflush(f_);
        if (::ftruncate(::fileno(f_), from + static_cast<long>(z)) != 0) {
          int e = errno;
          std::fclose(f_);
          f_ = nullptr;
          return DosErrorFromErrno(e);
        }
      }
    }
    std::fseek(f_, 0, SEEK_END);
  }
  mode_ = Mode::kWrite;
  target_.clear();
  temp_.clear();
  unnamed_ = false;
  return 0;
}

void TextFile::Reset() {
  if (int e = TryReset()) Fail(e);
}
void TextFile::Rewrite() {
  if (int e = TryRewrite()) Fail(e);
}
void TextFile::Append() {
  if (int e = TryAppend()) Fail(e);
}

int TextFile::Fill() {
  if (sawEof_ || !f_) return 0;
  buf_.erase(0, pos_);
  pos_ = 0;
  std::size_t old = buf_.size();
  buf_.resize(old + kChunk);
  std::size_t got = std::fread(buf_.data() + old, 1, kChunk, f_);
  buf_.resize(old + got);
  if (got == 0) {
    if (std::ferror(f_)) Fail(err::kDiskReadError);
    sawEof_ = true;
  }
  return static_cast<int>(got);
}

std::string TextFile::ReadLn() {
  if (mode_ != Mode::kRead)
    Fail(mode_ == Mode::kClosed ? err::kFileNotOpen : err::kFileNotOpenForInput);
  std::string line;
  for (;;) {
    if (pos_ >= buf_.size() && Fill() == 0) break;
    char c = buf_[pos_];
    if (c == kCtrlZ) {
      // The end of the text: whatever follows is never read.
      buf_.resize(pos_);
      sawEof_ = true;
      break;
    }
    ++pos_;
    if (c == '\n') break;
    if (c == '\r') {
      if (pos_ >= buf_.size()) Fill();
      if (pos_ < buf_.size() && buf_[pos_] == '\n') {
        ++pos_;
        break;
      }
    }
    if (line.size() < kMaxLine) line += c;
  }
  return line;
}

bool TextFile::Eof() {
  if (mode_ != Mode::kRead)
    Fail(mode_ == Mode::kClosed ? err::kFileNotOpen : err::kFileNotOpenForInput);
  if (pos_ >= buf_.size() && Fill() == 0) return true;
  return buf_[pos_] == kCtrlZ;
}

void TextFile::Write(std::string_view text) {
  if (mode_ != Mode::kWrite)
    Fail(mode_ == Mode::kClosed ? err::kFileNotOpen : err::kFileNotOpenForOutput);
  if (text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), f_) != text.size()) {
    Finish(false);  // a failed write never replaces the old file
    Fail(err::kDiskWriteError);
  }
}

void TextFile::WriteLn(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void TextFile::Close() {
  if (!f_) Fail(err::kFileNotOpen);
  if (int e = Finish(true)) Fail(e);
}

// ---- ByteFile ----------------------------------------------------------------

ByteFile::ByteFile(Platform& pf, std::string dosName) : pf_(pf), name_(std::move(dosName)) {}

ByteFile::~ByteFile() {
  if (f_) std::fclose(f_);
}

void ByteFile::Fail(int code) {
  pf_.RunError(code);
}

int ByteFile::TryReset() {
  if (f_) Close();
  return OpenExisting(pf_, name_, "r+b", "rb", f_);
}

int ByteFile::TryRewrite() {
  if (f_) Close();
  const Target t = Examine(pf_, name_);
  if (int e = RewriteRefusal(t)) return e;
  f_ = std::fopen(t.host.c_str(), "w+b");
  if (!f_) return DosErrorFromErrno(errno);
  return 0;
}

void ByteFile::Reset() {
  if (int e = TryReset()) Fail(e);
}
void ByteFile::Rewrite() {
  if (int e = TryRewrite()) Fail(e);
}

std::int64_t ByteFile::Size() {
  if (!f_) Fail(err::kFileNotOpen);
  std::fflush(f_);
  struct stat st {};
  if (::fstat(::fileno(f_), &st) != 0) Fail(DosErrorFromErrno(errno));
  return st.st_size;
}

std::int64_t ByteFile::Position() {
  if (!f_) Fail(err::kFileNotOpen);
  long p = std::ftell(f_);
  if (p < 0) Fail(err::kSeekError);
  return p;
}

void ByteFile::Seek(std::int64_t pos) {
  if (!f_) Fail(err::kFileNotOpen);
  if (pos < 0 || std::fseek(f_, static_cast<long>(pos), SEEK_SET) != 0) Fail(err::kSeekError);
}

std::size_t ByteFile::BlockRead(void* data, std::size_t n) {
  if (!f_) Fail(err::kFileNotOpen);
  std::fseek(f_, 0, SEEK_CUR);  // a positioning call between writes and reads
  std::size_t got = std::fread(data, 1, n, f_);
  if (got < n && std::ferror(f_)) Fail(err::kDiskReadError);
  return got;
}

void ByteFile::BlockWrite(const void* data, std::size_t n) {
  if (!f_) Fail(err::kFileNotOpen);
  std::fseek(f_, 0, SEEK_CUR);
  if (std::fwrite(data, 1, n, f_) != n || std::fflush(f_) != 0)
    Fail(errno == EBADF ? err::kAccessDenied : err::kDiskWriteError);
}

std::size_t ByteFile::TryBlockWrite(const void* data, std::size_t n, int* error) {
  int e = 0;
  std::size_t done = 0;
  if (!f_) {
    e = err::kFileNotOpen;
  } else if (std::fseek(f_, 0, SEEK_CUR) != 0 || std::fflush(f_) != 0) {
    e = DosErrorFromErrno(errno);
  } else {
    // Straight to the descriptor, so that a short write is seen as it
    // happens and nothing is left in the stream's buffer to fail later.
    const int fd = ::fileno(f_);
    const char* p = static_cast<const char*>(data);
    while (done < n) {
      const ssize_t w = ::write(fd, p + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        e = w == 0 ? err::kDiskWriteError : DosErrorFromErrno(errno);
        break;
      }
      done += static_cast<std::size_t>(w);
    }
    std::fseek(f_, ::lseek(fd, 0, SEEK_CUR), SEEK_SET);
  }
  if (error != nullptr) *error = e;
  return done;
}

void ByteFile::Close() {
  if (!f_) Fail(err::kFileNotOpen);
  bool ok = std::fclose(f_) == 0;
  f_ = nullptr;
  if (!ok) Fail(err::kDiskWriteError);
}

}  // namespace platform
