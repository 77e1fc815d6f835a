// The directory walk, on the host's directory handles.
#include "platform/dos/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/errors.h"

namespace platform {
namespace {

struct Entry {
  std::string dos;   // the name in capitals, as the find gives it
  std::string host;  // the host's spelling
  unsigned char type = DT_UNKNOWN;
  bool operator<(const Entry& o) const { return dos != o.dos ? dos < o.dos : host < o.host; }
};

// The walk cannot go on soundly (no descriptor to be had, or the tree
// changed under it so that a directory cannot be found again): it stops
// and says so with this DOS code.
struct Stopped {
  int code;
};

class Walker {
 public:
  Walker(const WalkVisitor& visit, std::string driveRoot)
      : visit_(visit), driveRoot_(std::move(driveRoot)) {}

  void Start(int fd, const struct stat& st, std::string dosPath, std::string hostPath,
             bool atDriveRoot) {
    dev_ = st.st_dev;
    dosPath_ = std::move(dosPath);
    hostPath_ = std::move(hostPath);
    rootFd_ = fd;
    Walk(st, atDriveRoot, 0);
  }

 private:
  // At most this many directories below the start are held open at once:
  // a deep tree is walked with the same few descriptors. One that was
  // closed to keep to it is found again from its subdirectory's "..", or
  // by name from the nearest one still open, and must be the same
  // directory as before.
  static constexpr std::size_t kOpenLevels = 16;

  // Walks the directory of level depth (its dosPath_ and hostPath_ set,
  // its handle open), then reports it.
  void Walk(const struct stat& st, bool atDriveRoot, std::size_t depth) {
    path_.emplace_back(st.st_dev, st.st_ino);
    if (levels_.size() <= depth) levels_.resize(depth + 1);
    std::vector<Entry>& entries = levels_[depth];
    entries.clear();
    const bool complete = Read(Handle(depth), entries);
    std::sort(entries.begin(), entries.end());
    const std::string lastName = LastName(Handle(depth), entries, atDriveRoot);

    const std::size_t dosLen = dosPath_.size(), hostLen = hostPath_.size();
    for (const Entry& e : entries) {
      if (e.type != DT_DIR) continue;
      dosPath_.append("\\").append(e.dos);
      hostPath_.append("/").append(e.host);
      Descend(e.host, depth);
      dosPath_.resize(dosLen);
      hostPath_.resize(hostLen);
    }
    path_.pop_back();
    visit_(dosPath_, complete ? lastName : std::string());
  }

  // One subdirectory: opened without following a link, entered when it is
  // on the same file system and not one of the directories above it.
  void Descend(const std::string& name, std::size_t depth) {
    dos::Fd child(
        ::openat(Handle(depth), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!child.ok()) {
      // Out of descriptors: the rest of the tree cannot be walked.
      if (errno == EMFILE || errno == ENFILE || errno == ENOMEM)
        throw Stopped{err::kTooManyOpenFiles};
      // Replaced by a link or a file since it was listed: no directory.
      if (errno == ENOTDIR || errno == ELOOP || errno == ENOENT) return;
      visit_(dosPath_, {});  // may not be read: listed, not entered
      return;
    }
    if (::fstat(child.get(), &st) != 0) {
      visit_(dosPath_, {});
      return;
    }
    const bool onPath = std::any_of(path_.begin(), path_.end(), [&](const auto& p) {
      return p.first == st.st_dev && p.second == st.st_ino;
    });
    if (onPath) return;  // a directory mounted beneath itself
    if (st.st_dev != dev_) {
      visit_(dosPath_, {});  // a mount point: listed, as find -xdev does
      return;
    }
    const std::size_t level = depth + 1;
    if (open_.size() <= level) open_.resize(level + 1);
    if (names_.size() <= level) names_.resize(level + 1);
    open_[level] = std::move(child);
    names_[level] = name;
    KeepToBound(level);
    Walk(st, false, level);
    // The directory being walked again, before its subdirectory goes.
    if (!open_[depth].ok() && depth > 0) Reopen(depth, open_[level].get());
    open_[level].Reset();
  }

  // The handle of a level, found again if it was closed.
  int Handle(std::size_t depth) {
    if (depth == 0) return rootFd_;
    if (!open_[depth].ok()) Reopen(depth, -1);
    return open_[depth].get();
  }

  // Closes the highest directories held open while more than the bound are.
  void KeepToBound(std::size_t deepest) {
    std::size_t held = 0;
    for (std::size_t d = 1; d <= deepest; ++d) held += open_[d].ok() ? 1 : 0;
    for (std::size_t d = 1; held > kOpenLevels && d < deepest; ++d) {
      if (!open_[d].ok()) continue;
      open_[d].Reset();
      --held;
    }
  }

  // Opens level depth again: through the ".." of its open subdirectory
  // when there is one, else by name from the nearest open level above; it
  // must be the directory walked before.
  void Reopen(std::size_t depth, int childFd) {
    const auto same = [&](int fd) {
      struct stat st {};
      return fd >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == path_[depth].first &&
             st.st_ino == path_[depth].second;
    };
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (childFd >= 0) {
      dos::Fd up(::openat(childFd, "..", kFlags));
      if (same(up.get())) {
        open_[depth] = std::move(up);
        return;
      }
    }
    std::size_t from = depth - 1;
    while (from > 0 && !open_[from].ok()) --from;
    dos::Fd cur;
    int at = from == 0 ? rootFd_ : open_[from].get();
    for (std::size_t d = from + 1; d <= depth; ++d) {
      dos::Fd next(::openat(at, names_[d].c_str(), kFlags));
      if (!next.ok() && (errno == EMFILE || errno == ENFILE || errno == ENOMEM))
        throw Stopped{err::kTooManyOpenFiles};
      cur = std::move(next);
      at = cur.get();
      if (at < 0) break;
    }
    // Moved or replaced meanwhile: the walk cannot know where it is.
    if (!same(at)) throw Stopped{err::kPathNotFound};
    open_[depth] = std::move(cur);
  }

  // Reads the entries the find would show. False when the directory could
  // not be read to its end.
  bool Read(int fd, std::vector<Entry>& entries) {
    buf_.resize(64 * 1024);
    for (;;) {
      const ssize_t n = ::getdents64(fd, buf_.data(), buf_.size());
      if (n == 0) return true;
      if (n < 0) return false;
      for (ssize_t off = 0; off < n;) {
        const auto* d = reinterpret_cast<const struct dirent64*>(buf_.data() + off);
        off += d->d_reclen;
        const std::string_view name(d->d_name);
        if (!IsDosName(name)) continue;  // the drive's find would not show it
        Entry e;
        e.host.assign(name);
        e.dos = DosUpper(name);
        e.type = d->d_type;
        if (e.type == DT_UNKNOWN) {
          struct stat st {};
          if (::fstatat(fd, e.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
          e.type = S_ISDIR(st.st_mode)   ? DT_DIR
                   : S_ISREG(st.st_mode) ? DT_REG
                   : S_ISLNK(st.st_mode) ? DT_LNK
                                         : DT_FIFO;
        }
        entries.push_back(std::move(e));
      }
    }
  }

  // The last entry that the drive's find gives, as it would give them: a
  // link counts as what it leads to when that is a file or a directory
  // inside the drive; other kinds of entries are not shown.
  std::string LastName(int fd, const std::vector<Entry>& entries, bool atDriveRoot) const {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->type == DT_DIR || it->type == DT_REG) return it->dos;
      if (it->type == DT_LNK && LinkShown(fd, it->host)) return it->dos;
    }
    return atDriveRoot ? std::string() : std::string("..");
  }

  bool LinkShown(int fd, const std::string& name) const {
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, 0) != 0) return false;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return false;
    char* real = ::realpath((hostPath_ + "/" + name).c_str(), nullptr);
    if (real == nullptr) return false;
    const std::string target(real);
    std::free(real);
    const std::string& root = driveRoot_;
    if (root == "/") return true;
    return target == root ||
           (target.size() > root.size() && target.compare(0, root.size(), root) == 0 &&
            target[root.size()] == '/');
  }

  const WalkVisitor& visit_;
  const std::string driveRoot_;  // canonical host folder of the drive
  dev_t dev_ = 0;
  int rootFd_ = -1;                 // the start, held open by the caller
  std::vector<dos::Fd> open_;       // each level's handle, when held open
  std::vector<std::string> names_;  // each level's host name in the one above
  std::string dosPath_, hostPath_;
  std::vector<std::pair<dev_t, ino_t>> path_;  // the directories being walked
  std::deque<std::vector<Entry>> levels_;      // entries of each level, reused
  std::vector<char> buf_;                      // one read at a time
};

}  // namespace

int WalkDirectoryTree(const DosFs& fs, std::string_view dosDir, const WalkVisitor& visit) {
  std::string dos(dosDir);
  while (dos.size() > 2 && (dos.back() == '\\' || dos.back() == '/')) dos.pop_back();
  const bool bareDrive = dos.size() == 2 && dos[1] == ':';
  const ResolvedPath r = fs.Resolve(bareDrive ? dos + "\\" : dos);
  if (r.error) return r.error;
  const bool atDriveRoot = r.dosPath.size() == 3;

  char* real = ::realpath(fs.DriveRoot(r.drive).c_str(), nullptr);
  if (real == nullptr) return DosErrorFromErrno(errno);
  std::string root(real);
  std::free(real);

  // Found through the drive, then opened for reading: a directory that
  // is there but may not be read is visited unsearched.
  dos::Fd where;
  if (int e = fs.Open(r, O_PATH | O_DIRECTORY, 0, where))
    return e == err::kTooManyOpenFiles ? e : err::kPathNotFound;
  struct stat st {};
  dos::Fd fd(::openat(where.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    visit(dos, {});
    return 0;
  }
  Walker walker(visit, std::move(root));
  try {
    walker.Start(fd.get(), st, dos, r.host.string(), atDriveRoot);
  } catch (const Stopped& stopped) {
    return stopped.code;
  }
  return 0;
}

}  // namespace platform
