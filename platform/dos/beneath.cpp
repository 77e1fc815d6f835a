// Opening host files beneath a drive's folder.
#include "platform/dos/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform::dos {
namespace {

std::atomic<bool> componentWalk{false};

std::string Join(const std::vector<std::string>& parts) {
  std::string rel;
  for (const auto& p : parts) {
    if (!rel.empty()) rel += '/';
    rel += p;
  }
  return rel.empty() ? std::string(".") : rel;
}

// -1 and errno ENOSYS where the kernel has no openat2.
int OpenAt2(int dirFd, const std::string& rel, int flags, mode_t mode, unsigned long long resolve) {
#ifdef SYS_openat2
  open_how how{};
  how.flags = static_cast<unsigned long long>(flags);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  how.resolve = resolve;
  long r;
  do {
    r = ::syscall(SYS_openat2, dirFd, rel.c_str(), &how, sizeof how);
  } while (r < 0 && errno == EINTR);
  return static_cast<int>(r);
#else
  (void)dirFd, (void)rel, (void)flags, (void)mode, (void)resolve;
  errno = ENOSYS;
  return -1;
#endif
}

int Walk(int rootFd, const std::vector<std::string>& parts, int flags, mode_t mode, Fd& out) {
  if (parts.empty()) {
    int fd = ::openat(rootFd, ".", flags, mode);
    if (fd < 0) return errno;
    out.Reset(fd);
    return 0;
  }
  Fd dir;
  int cur = rootFd;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    int fd = ::openat(cur, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    dir.Reset(fd);
    cur = dir.get();
  }
  int fd = ::openat(cur, parts.back().c_str(), flags | O_NOFOLLOW, mode);
  if (fd < 0) return errno;
  out.Reset(fd);
  return 0;
}

// Opens parts beneath dirFd as openat2 resolves them with 'resolve'. Where
// the kernel cannot, a handle that need not be kept beneath (the host's
// "/") is left for the host path itself; any other is walked name by name,
// no link followed.
int Open(int dirFd, const std::vector<std::string>& parts, int flags, mode_t mode,
         unsigned long long resolve, Fd& out) {
  flags |= O_CLOEXEC;
  for (const auto& p : parts)
    if (p.empty() || p == "." || p == ".." || p.find('/') != std::string::npos) return ENOENT;
  if (!componentWalk.load()) {
    const int fd = OpenAt2(dirFd, Join(parts), flags, mode, resolve);
    if (fd >= 0) {
      out.Reset(fd);
      return 0;
    }
    if (errno != ENOSYS && errno != E2BIG && errno != EPERM) return errno;
    // EPERM: a sandbox (seccomp) that refuses the call; walk instead.
  }
  if ((resolve & RESOLVE_BENEATH) == 0) {
    const std::string abs = "/" + (parts.empty() ? std::string() : Join(parts));
    const int fd = ::open(abs.c_str(), flags, mode);
    if (fd < 0) return errno;
    out.Reset(fd);
    return 0;
  }
  return Walk(dirFd, parts, flags, mode, out);
}

}  // namespace

void Fd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int OpenRoot(const std::filesystem::path& root, Fd& out) {
  int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  out.Reset(fd);
  return 0;
}

int OpenBeneath(int rootFd, bool rootIsHostRoot, const std::vector<std::string>& parts, int flags,
                mode_t mode, Fd& out) {
  const unsigned long long beneath = rootIsHostRoot ? 0ULL : RESOLVE_BENEATH;
  return Open(rootFd, parts, flags, mode, RESOLVE_NO_MAGICLINKS | beneath, out);
}

int OpenBeneathNoLinks(int dirFd, const std::vector<std::string>& parts, int flags, mode_t mode,
                       Fd& out) {
  return Open(dirFd, parts, flags, mode, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, out);
}

void UseComponentWalkForTests(bool on) {
  componentWalk.store(on);
}

}  // namespace platform::dos
