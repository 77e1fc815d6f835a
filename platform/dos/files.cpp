// DOS text files and files of bytes.
#include "platform/dos/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "platform/dos/drives.h"
#include "platform/dos/errors.h"
#include "platform/dos/leftovers.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr char kCtrlZ = 26;
constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kChunk = 4096;

// What a rewrite of a name would meet: the folder that holds it (a handle
// beneath the drive's folder) and the name in it. A symbolic link that
// stays in the drive is followed to the name it leads to, so that the
// file is written through the link, not over it.
struct Target {
  int error = 0;
  dos::Fd dir;
  std::string leaf;
  bool exists = false;
  bool isDir = false;
  bool regular = false;
  bool readOnly = false;
  mode_t mode = 0;
};

// The names below the drive's folder that a link's text leads to from the
// folder 'parts', or false when it leads out of the drive.
bool FollowLink(std::vector<std::string>& parts, const std::string& text) {
  if (text.empty() || text[0] == '/') return false;
  parts.pop_back();
  std::size_t i = 0;
  while (i <= text.size()) {
    const std::size_t j = std::min(text.find('/', i), text.size());
    const std::string part = text.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  return !parts.empty();
}

void Examine(FileHost& pf, const std::string& dosName, Target& t) {
  ResolvedPath r = pf.Fs().Resolve(dosName);
  if (r.error) {
    t.error = r.error;
    return;
  }
  // A name that ends in a separator, or the drive's root, names no file.
  if (r.parts.empty()) {
    t.exists = t.isDir = true;
    return;
  }
  constexpr int kMaxLinks = 40;
  for (int hops = 0;; ++hops) {
    if (int e = pf.Fs().OpenParent(r, t.dir, t.leaf)) {
      t.error = hops > 0 ? err::kAccessDenied : e;
      return;
    }
    struct stat st {};
    if (::fstatat(t.dir.get(), t.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // A link that leads nowhere is refused, as is one that leads out.
      if (hops > 0) t.error = err::kAccessDenied;
      return;
    }
    if (S_ISLNK(st.st_mode)) {
      std::string text(PATH_MAX, '\0');
      const ssize_t n = ::readlinkat(t.dir.get(), t.leaf.c_str(), text.data(), text.size());
      if (n <= 0 || hops == kMaxLinks) {
        t.error = err::kAccessDenied;
        return;
      }
      text.resize(static_cast<std::size_t>(n));
      if (!FollowLink(r.parts, text)) {
        t.error = err::kAccessDenied;
        return;
      }
      continue;
    }
    t.exists = true;
    t.isDir = S_ISDIR(st.st_mode);
    t.regular = S_ISREG(st.st_mode);
    // The owner's write bit stands for the DOS read-only attribute.
    t.readOnly =
        (st.st_mode & S_IWUSR) == 0 || ::faccessat(t.dir.get(), t.leaf.c_str(), W_OK, 0) != 0;
    t.mode = st.st_mode & 07777;
    return;
  }
}

// Opens an existing file beneath its drive: 0 and the stream, or a DOS
// code. writeMode (may be null) is wanted; a read-only file is opened in
// readMode instead, or refused when that is null.
int OpenExisting(FileHost& pf, const std::string& dosName, const char* writeMode,
                 const char* readMode, std::FILE*& f) {
  const ResolvedPath r = pf.Fs().Resolve(dosName);
  if (r.error) return r.error;
  if (r.parts.empty()) return err::kAccessDenied;
  dos::Fd fd;
  if (int e = pf.Fs().Open(r, O_RDONLY, 0, fd)) return e;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return DosErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return err::kAccessDenied;  // a folder
  const char* how = readMode;
  if (writeMode != nullptr) {
    bool readOnly = (st.st_mode & S_IWUSR) == 0;
    if (!readOnly) {
      dos::Fd rw;
      const int e = pf.Fs().Open(r, O_RDWR, 0, rw);
      struct stat again {};
      if (e == err::kAccessDenied || e == err::kWriteProtected) {
        readOnly = true;
      } else if (e != 0) {
        return e;
      } else if (::fstat(rw.get(), &again) != 0 || again.st_dev != st.st_dev ||
                 again.st_ino != st.st_ino) {
        return err::kAccessDenied;  // replaced between the two opens
      } else {
        fd = std::move(rw);
        how = writeMode;
      }
    }
    if (readOnly && readMode == nullptr) return err::kAccessDenied;
  }
  f = ::fdopen(fd.get(), how);
  if (!f) return DosErrorFromErrno(errno);
  fd.release();
  return 0;
}

// Whether a file may be written anew where t names: not over a folder, a
// read-only file or anything that is not a file.
int RewriteRefusal(const Target& t) {
  if (t.error) return t.error;
  if (t.isDir || (t.exists && (t.readOnly || !t.regular))) return err::kAccessDenied;
  return t.dir.ok() ? 0 : err::kAccessDenied;
}

// A name for a rewrite's temporary file: the prefix, this process's number
// and n.
std::string TemporaryName(long n) {
  return std::string(kRewriteTempPrefix) + std::to_string(::getpid()) + "-" + std::to_string(n);
}

// Gives a file made with O_TMPFILE a name in dir that no DOS name can
// meet (it starts with a dot). 0, or a DOS code.
int NameUnnamedFile(int fd, int dir, std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  for (long attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = TemporaryName(ts.tv_nsec + attempt);
    if (::linkat(AT_FDCWD, self.c_str(), dir, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      name = candidate;
      return 0;
    }
    if (errno != EEXIST) return DosErrorFromErrno(errno);
  }
  return err::kAccessDenied;
}

// A named temporary file in dir, for hosts without unnamed files.
int CreateNamedTemporary(int dir, mode_t mode, std::string& name) {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  for (long attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = TemporaryName(ts.tv_nsec + attempt);
    const int fd = ::openat(dir, candidate.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      name = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Programs get their run bits, as the user's umask allows.
bool IsProgramName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string ext = DosUpper(name.substr(dot + 1));
  return ext == "EXE" || ext == "COM" || ext == "BAT";
}

}  // namespace

// ---- TextFile ----------------------------------------------------------------

TextFile::TextFile(FileHost& pf, std::string dosName) : pf_(pf), name_(std::move(dosName)) {}

TextFile::~TextFile() {
  // Only Close commits a rewrite: one that is left open here was cut short.
  if (f_) Finish(false);
}

int TextFile::Finish(bool keep) {
  std::FILE* f = std::exchange(f_, nullptr);
  const bool writing = std::exchange(mode_, Mode::kClosed) == Mode::kWrite;
  const bool unnamed = std::exchange(unnamed_, false);
  std::string temp = std::exchange(temp_, {});
  const std::string leaf = std::exchange(leaf_, {});
  const dos::Fd dir = std::move(dir_);
  buf_.clear();
  pos_ = 0;
  if (!dir.ok()) {  // read, or appended to in place
    const bool closed = std::fclose(f) == 0;
    return closed || !writing ? 0 : err::kDiskWriteError;
  }
  int e = std::fflush(f) == 0 ? 0 : err::kDiskWriteError;
  if (e == 0 && keep && unnamed) e = NameUnnamedFile(::fileno(f), dir.get(), temp);
  if (std::fclose(f) != 0 && e == 0) e = err::kDiskWriteError;
  if (e == 0 && keep && ::renameat(dir.get(), temp.c_str(), dir.get(), leaf.c_str()) != 0)
    e = DosErrorFromErrno(errno);
  if ((e != 0 || !keep) && !temp.empty()) ::unlinkat(dir.get(), temp.c_str(), 0);
  return e;
}

void TextFile::Fail(int code) {
  pf_.RunError(code);
  throw ProgramEnd{code};  // a machine whose report does not end the program
}

int TextFile::TryReset() {
  if (f_) Close();
  if (int e = OpenExisting(pf_, name_, nullptr, "rb", f_)) return e;
  mode_ = Mode::kRead;
  sawEof_ = false;
  buf_.clear();
  pos_ = 0;
  return 0;
}

int TextFile::TryRewrite() {
  if (f_) Close();
  Target t;
  Examine(pf_, name_, t);
  if (int e = RewriteRefusal(t)) return e;
  // The new text is written into a file of its own beside the target. It
  // has no name until Close, so that nothing is left behind whichever way
  // the program ends; where the host has no unnamed files, its name starts
  // with a dot, which no DOS name can meet and listings pass over.
  RemoveStaleFiles(t.dir.get(), kRewriteTempPrefix);
  // A new file gets the mode that the user's umask leaves of 0666 (0777
  // for a program); a rewritten one keeps its own.
  const mode_t mode = t.exists ? t.mode : IsProgramName(t.leaf) ? 0777 : 0666;
  std::string temp;
  int fd = -1;
  if (::access("/proc/self/fd", X_OK) == 0)
    fd = ::openat(t.dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode & 0777);
  const bool unnamed = fd >= 0;
  if (!unnamed) {
    fd = CreateNamedTemporary(t.dir.get(), mode & 0777, temp);
    if (fd < 0) return DosErrorFromErrno(errno);
  }
  if (t.exists) ::fchmod(fd, mode);
  f_ = ::fdopen(fd, "wb");
  if (!f_) {
    const int e = errno;
    ::close(fd);
    if (!temp.empty()) ::unlinkat(t.dir.get(), temp.c_str(), 0);
    return DosErrorFromErrno(e);
  }
  mode_ = Mode::kWrite;
  dir_ = std::move(t.dir);
  leaf_ = t.leaf;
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
  dir_.Reset();
  leaf_.clear();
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
  if (const int e = TryWrite(text)) Fail(e);
}

void TextFile::WriteLn(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void TextFile::Close() {
  if (const int e = TryClose()) Fail(e);
}

int TextFile::TryWrite(std::string_view text) {
  if (mode_ != Mode::kWrite)
    return mode_ == Mode::kClosed ? err::kFileNotOpen : err::kFileNotOpenForOutput;
  if (text.empty()) return 0;
  if (std::fwrite(text.data(), 1, text.size(), f_) == text.size()) return 0;
  Finish(false);  // a failed write never replaces the old file
  return err::kDiskWriteError;
}

int TextFile::TryWriteLn(std::string_view text) {
  return TryWrite(std::string(text) + "\r\n");
}

void TextFile::Discard() {
  if (f_) Finish(false);
}

int TextFile::TryClose() {
  if (!f_) return err::kFileNotOpen;
  return Finish(true);
}

// ---- ByteFile ----------------------------------------------------------------

ByteFile::ByteFile(FileHost& pf, std::string dosName) : pf_(pf), name_(std::move(dosName)) {}

ByteFile::~ByteFile() {
  if (f_) std::fclose(f_);
}

void ByteFile::Fail(int code) {
  pf_.RunError(code);
  throw ProgramEnd{code};  // a machine whose report does not end the program
}

int ByteFile::TryReset() {
  if (f_) Close();
  return OpenExisting(pf_, name_, "r+b", "rb", f_);
}

int ByteFile::TryRewrite() {
  if (f_) Close();
  Target t;
  Examine(pf_, name_, t);
  if (int e = RewriteRefusal(t)) return e;
  RemoveStaleFiles(t.dir.get(), kRewriteTempPrefix);
  // Opened without waiting and without following a link swapped in since
  // the look; emptied only once it is known to be a file.
  const mode_t mode = IsProgramName(t.leaf) ? 0777 : 0666;
  dos::Fd fd(::openat(t.dir.get(), t.leaf.c_str(),
                      O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.ok())
    return errno == ELOOP || errno == ENXIO ? err::kAccessDenied : DosErrorFromErrno(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return DosErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return err::kAccessDenied;
  const int fl = ::fcntl(fd.get(), F_GETFL);
  if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0 || ::ftruncate(fd.get(), 0) != 0)
    return DosErrorFromErrno(errno);
  f_ = ::fdopen(fd.get(), "w+b");
  if (!f_) return DosErrorFromErrno(errno);
  fd.release();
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
